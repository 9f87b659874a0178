// WidePath.h: joining wide-character file-system paths.
#ifndef GV_FOUNDATION_WIDEPATH_H
#define GV_FOUNDATION_WIDEPATH_H

#include <string>

// The base path with the tail appended as a further component: "a" and "b"
// give "a/b". An empty base gives the tail; a base that ends in a separator
// gets none added. The wide texts are joined as they are, without any
// conversion, so every character survives.
std::wstring JoinWidePath(const std::wstring &base, const std::wstring &tail);

#endif
