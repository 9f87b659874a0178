// Path.h: a path as a list of element names with an absolute flag, and its
// text form "/A/B" or "A/B", shared by component and context paths.
#ifndef GV_FOUNDATION_PATH_H
#define GV_FOUNDATION_PATH_H

#include "persistence/Serializable.h"

#include <string>
#include <vector>

// Text form: "/" when absolute, then the elements joined by "/". The empty
// relative path is the empty text, the empty absolute path (the root) "/".
// Elements made by parsing match GetIdentifierPattern(); "Parent" is an
// element like any other here. A default path is relative and empty.
// Archives hold the text form as the CString "PathString"; a stored text that
// is not a path leaves the path read into unchanged.
class CPath {
public:
  CPath() = default;

  const std::vector<std::string> &GetElements() const { return m_vElements; }
  std::vector<std::string> &GetElements() { return m_vElements; }
  bool IsAbsolute() const { return m_bAbsolute; }
  void SetAbsolute(bool absolute) { m_bAbsolute = absolute; }

  std::string ToString() const;

  // An absolute other path replaces this one (elements and flag); the
  // elements of a relative one are appended and this path's flag stays.
  void AppendPath(const CPath &other);

  bool operator==(const CPath &other) const = default;

private:
  GV_DECLARE_SERIALIZE();

  std::vector<std::string> m_vElements;
  bool m_bAbsolute = false;
};

// "[a-zA-Z_][a-zA-Z0-9_]*": the pattern of a component name and of a path
// element.
const std::string &GetIdentifierPattern();

// Fills the path from its text form and returns true. A text that is not a
// path (two slashes in a row, a slash at the end, an element that is not an
// identifier) gives false and leaves the path unchanged.
bool ParseComponentPath(CPath &path, const std::string &text);

#endif
