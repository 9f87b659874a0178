// Path.cpp: text form, appending and parsing of paths, and the archive
// layout of a path.
#include "foundation/Path.h"

#include "foundation/Identifier.h"

#include "persistence/Archive.h"
#include "persistence/String.h"

#include <string_view>

// Converts a path between its element list and its slash-separated text, and joins paths. Archives
// hold only the text: saving stores what ToString builds, and loading hands the stored text to
// ParseComponentPath, which takes an element only when IsIdentifier accepts it.
std::string CPath::ToString() const {
  std::string text = m_bAbsolute ? "/" : "";
  for (std::size_t i = 0; i < m_vElements.size(); ++i) {
    if (i)
      text += '/';
    text += m_vElements[i];
  }
  return text;
}

void CPath::AppendPath(const CPath &other) {
  if (other.m_bAbsolute) {
    *this = other;
    return;
  }
  // Copy first: other may be this path.
  std::vector<std::string> tail = other.m_vElements;
  m_vElements.insert(m_vElements.end(), tail.begin(), tail.end());
}

const std::string &GetIdentifierPattern() {
  static const std::string pattern = "[a-zA-Z_][a-zA-Z0-9_]*";
  return pattern;
}

bool ParseComponentPath(CPath &path, const std::string &text) {
  if (text.empty()) {
    path = CPath();
    return true;
  }
  // The root needs its own case, because without its slash the loop would be left with one empty
  // element to test.
  if (text == "/") {
    path = CPath();
    path.SetAbsolute(true);
    return true;
  }
  const bool absolute = text[0] == '/';
  std::vector<std::string> elements;
  std::string_view rest(text);
  rest.remove_prefix(absolute ? 1 : 0);
  // "/A/B" enters as "A/B": the first pass takes "A" and drops "A/", the second finds no slash, so
  // substr takes the whole rest, "B", and the loop ends.
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view element = rest.substr(0, slash);
    if (!IsIdentifier(element))
      return false;
    elements.emplace_back(element);
    if (slash == std::string_view::npos)
      break;
    rest.remove_prefix(slash + 1);
  }
  // The path is written only after the last element has passed, so an early return cannot leave it
  // half filled.
  path.GetElements() = std::move(elements);
  path.SetAbsolute(absolute);
  return true;
}

template <class Archive>
void CPath::serialize(Archive &archive, const unsigned int /*version*/) {
  CString text;
  if constexpr (Archive::is_saving::value)
    text = ToString();
  archive &boost::serialization::make_nvp("PathString", text);
  if constexpr (Archive::is_loading::value)
    ParseComponentPath(*this, text);
}

GV_INSTANTIATE_ARCHIVES(CPath);
