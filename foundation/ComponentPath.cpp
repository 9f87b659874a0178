// ComponentPath.cpp: construction from text, appending and collapsing of
// component paths, and their archive layout.
#include "foundation/ComponentPath.h"

#include "persistence/Archive.h"

CComponentPath::CComponentPath(const char *text)
    : CComponentPath(std::string(text ? text : "")) {}

CComponentPath::CComponentPath(const std::string &text) {
  ParseComponentPath(*this, text);
}

CComponentPath CComponentPath::Append(const CComponentPath &p,
                                      const CComponentPath &q) {
  CComponentPath result = p;
  result.AppendPath(q);
  return result;
}

void CComponentPath::CollapseParentSteps(CPath &path) {
  static const std::string parent = "Parent";
  std::vector<std::string> &elements = path.GetElements();
  std::size_t i = 1;
  while (i < elements.size()) {
    if (elements[i] != parent || elements[i - 1] == parent) {
      ++i;
      continue;
    }
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i - 1),
                   elements.begin() + static_cast<std::ptrdiff_t>(i + 1));
    // Go on at the element that now follows the one before the pair.
    i = i >= 2 ? i - 1 : 1;
  }
}

template <class Archive>
void CComponentPath::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPath>(*this));
}

GV_REGISTER_TYPE(CComponentPath);
