// StructConstants.h: the static constants of structures and classes made
// constants of a namespace of the same name before glslang parses them.
// glslang drops the initializer of a static member ("struct-member
// initializers ignored") and knows no `Kernel::Taps`, so that neither an
// array size nor an expression can name one; `Kernel::Taps` of a namespace
// it reads wherever a constant may stand, parameter array sizes included.
//
//   struct Kernel { static const int Taps = 5; float W(){return Taps;} };
// becomes, on the same lines,
//   namespace Kernel{static const int Taps = 5 ;}
//   struct Kernel {  float W(){return Kernel::Taps;} };
// Array sizes of the other members name them the same way (`float W[Taps];`).
// A method that declares a variable or parameter of the constant's name
// keeps its text. Only structures outside functions are looked at, and only
// members that are `static const` with an initializer.
#ifndef GV_PLATFORM_SRC_HLSL_STRUCTCONSTANTS_H
#define GV_PLATFORM_SRC_HLSL_STRUCTCONSTANTS_H

#include <string>

namespace platform::hlsl {

// `text` with the static constants of its structures moved into namespaces;
// line breaks are kept.
std::string HoistStructConstants(const std::string &text);

} // namespace platform::hlsl

#endif
