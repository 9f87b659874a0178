// BackEndHelpers.cpp: ATL exceptions, case conversion and include texts.
#include "render/BackEndHelpers.h"

#include <atlexcept.h>

#include <locale>

// Holds the parts of the back-end helpers that are not templates; an include text is identified by
// the address of its characters, not by its content.
void ThrowAtlException(HRESULT hr) { throw CAtlException(hr); }

void ToUpperInPlace(std::string &text) {
  const std::locale locale;
  for (char &c : text)
    c = std::toupper(c, locale);
}

void ToLowerInPlace(std::string &text) {
  const std::locale locale;
  for (char &c : text)
    c = std::tolower(c, locale);
}

// The list keeps its own copy, and std::list does not move its entries when others come or go, so
// an unchanged text can later be found by its data() address.
void AppendIncludeBuffer(CIncludeBufferList &list, const std::string &text) {
  list.push_back(text);
}

bool EraseIncludeBuffer(CIncludeBufferList &list, const void *data) {
  for (auto entry = list.begin(); entry != list.end(); ++entry)
    if (static_cast<const void *>(entry->data()) == data) {
      list.erase(entry);
      return true;
    }
  return false;
}

void DestroyStringList(CIncludeBufferList &list) { list.clear(); }
