// WidePath.cpp: joining wide-character file-system paths.
#include "foundation/WidePath.h"

// Joins two wide paths, adding a forward slash only where the base needs one.
std::wstring JoinWidePath(const std::wstring &base, const std::wstring &tail) {
  if (base.empty())
    return tail;
  if (base.back() == L'/' || base.back() == L'\\')
    return base + tail;
  return base + L"/" + tail;
}
