// NamespaceNames.h: names inside and into namespaces written the way
// glslang finds them.
//
// glslang finds a function or constant of a namespace by its whole name
// (`Shadow::Detail::f`) and a structure by its own name (`Tap`), wherever
// they are declared; it finds neither a sibling named plainly inside the
// namespace (`h(x)`), nor a name relative to an enclosing namespace
// (`Detail::f` inside `Shadow`), nor a structure by its qualified name
// (`Shadow::Tap` as the type of a member or a local). Within one text,
// those names become the ones it finds:
//
//   namespace Shadow { namespace Detail { float f(float x){...} }
//     struct Tap {...}; float h(float x){...}
//     float k(float x){ return h(x) + Detail::f(x); } }
//   cbuffer B { Shadow::Tap T; };
// becomes
//   ... float k(float x){ return Shadow::h(x) + Shadow::Detail::f(x); } }
//   cbuffer B { Tap T; };
//
// A name is looked up from the innermost namespace around it outwards, as
// the language looks it up; `::` before a name starts at the global scope.
// Names of namespaces declared in other texts are left as they are.
// Member accesses (`a.f`) and the declarations themselves keep their text.
#ifndef GV_PLATFORM_SRC_HLSL_NAMESPACENAMES_H
#define GV_PLATFORM_SRC_HLSL_NAMESPACENAMES_H

#include <string>

namespace platform::hlsl {

// `text` with its names in and into namespaces rewritten; line breaks are
// kept.
std::string QualifyNamespaceNames(const std::string &text);

} // namespace platform::hlsl

#endif
