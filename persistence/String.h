// String.h: the string class that archives store for names and suffixes, a
// thin wrapper of std::string.
#ifndef GV_PERSISTENCE_STRING_H
#define GV_PERSISTENCE_STRING_H

#include "persistence/Serializable.h"

#include <string>
#include <utility>

// Behaves as the std::string it wraps: every string operation applies, and
// it orders byte by byte like std::string. Archives write it as an object of
// its own whose one field "StandardString" holds the text.
class CString : public std::string {
public:
  using std::string::string;
  CString() = default;
  CString(const std::string &text) : std::string(text) {}
  CString(std::string &&text) : std::string(std::move(text)) {}

  // The wrapped standard string.
  const std::string &GetStandardString() const { return *this; }
  std::string &GetStandardString() { return *this; }

private:
  GV_DECLARE_SERIALIZE();
};

#endif
