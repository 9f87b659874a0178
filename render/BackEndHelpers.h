// BackEndHelpers.h: small helpers that both back ends share: COM release,
// ATL exceptions, case conversion, lookup by name and include-text lists.
#ifndef GV_RENDER_BACKENDHELPERS_H
#define GV_RENDER_BACKENDHELPERS_H

#include <winerror.h>

#include <list>
#include <string>

// Releases the interface once when the pointer holds one; the pointer is
// left as it was.
template <class T> void ReleaseComObject(T **ppObject) {
  if (ppObject != nullptr && *ppObject != nullptr)
    (*ppObject)->Release();
}

// Throws the ATL exception carrying hr.
[[noreturn]] void ThrowAtlException(HRESULT hr);

// Convert every character with the global locale.
void ToUpperInPlace(std::string &text);
void ToLowerInPlace(std::string &text);

// The first object of [first, last) whose GetName() equals name exactly, or
// last.
template <class Iterator>
Iterator FindByName(Iterator first, Iterator last, const std::string &name) {
  for (; first != last; ++first)
    if ((*first).GetName() == name)
      return first;
  return last;
}

// The texts of the files an include handler has opened, kept until the
// compile is done.
using CIncludeBufferList = std::list<std::string>;

void AppendIncludeBuffer(CIncludeBufferList &list, const std::string &text);
// Frees the text whose characters start at `data`; false when no text of
// the list starts there.
bool EraseIncludeBuffer(CIncludeBufferList &list, const void *data);
void DestroyStringList(CIncludeBufferList &list);

#endif
