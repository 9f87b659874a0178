// FunctionCode.cpp: shader function implementations given as program text.
#include "function/FunctionCode.h"

#include "foundation/TypeNames.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>

#include <cstring>
#include <typeinfo>

// Holds a shader function as program text and orders such functions by it. Compare casts the other
// side to its own class, then leaves the texts to CompareCodeText and turns the sign into its less
// flag. CFunctionCodeHLSL calls it first and looks at its own data only when it returns true.
CFunctionCode::CFunctionCode(const std::string &name,
                             const std::string &definition)
    : CFunctionImplementation(name), m_Definition(definition) {}

CFunctionCode::~CFunctionCode() = default;

bool CFunctionCode::Compare(const CFunctionImplementation &other,
                            bool &less) const {
  const CFunctionCode *code = CastToClassOf(*this, other);
  // Without a common class the texts are not looked at; the type infos decide the order.
  if (!code)
    return CompareTypeInfos(less, typeid(*this), typeid(other));
  const int order = CompareCodeText(m_Definition, code->m_Definition);
  less = order < 0;
  return order == 0;
}

template <class Archive>
void CFunctionCode::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFunctionImplementation>(*this));
  SerializeStringField(archive, "Definition", m_Definition);
}

GV_INSTANTIATE_ARCHIVES(CFunctionCode);

int CompareCodeText(const std::string &a, const std::string &b) {
  // strcmp stops at the first NUL and compares unsigned characters.
  const int order = std::strcmp(a.c_str(), b.c_str());
  // strcmp promises only a sign, so a result of 42 becomes 1 here.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
