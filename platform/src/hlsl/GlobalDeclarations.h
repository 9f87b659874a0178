// GlobalDeclarations.h: the declarations on which glslang's HLSL front end
// crashes instead of refusing them, found before it parses them:
// - a global name declared again as something else: a global variable or
//   constant-buffer member of another type or array size, a structure or
//   a typedef, in one text or across the main text and its includes
//   (glslang reads `float X Y;` as `float X, Y;`, and a name after a
//   function's parameters and semantic as a variable of its return type,
//   and so does this check);
// - a parameter without a name in the definition of the entry point;
// - a function defined inside another function's body;
// - brackets that do not match in the parameters of a function, or an
//   array size there that is not made of integers, names and arithmetic;
// - a global in, out or inout declaration without a name;
// - a uniform parameter of the entry point (glslang makes it a global)
//   named like a global of another type;
// - an increment or decrement of a global constant, or of something
//   that is not a variable (a literal, an expression in brackets, a name the
//   text does not declare when no directive or macro can).
// Functions may share their names (overloads). Declarations that a macro
// makes, or that a preprocessor condition other than an include guard
// holds, are not seen: the compile server's process boundary still keeps
// a crash there from the program.
#ifndef GV_PLATFORM_SRC_HLSL_GLOBALDECLARATIONS_H
#define GV_PLATFORM_SRC_HLSL_GLOBALDECLARATIONS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::hlsl {

// The global names of the texts checked so far, each with what it was
// first declared as ("a variable of type float4[2]", "a structure", ...).
using GlobalNames = std::map<std::string, std::string>;

// Returns (line, message) for each such declaration of `text` and adds the
// text's global names to `names`. `entryPoint` names the entry point;
// `macros` says whether the compilation defines macros.
std::vector<std::pair<int, std::string>>
CheckGlobalDeclarations(const std::string &text, const std::string &entryPoint,
                        bool macros, GlobalNames &names);

} // namespace platform::hlsl

#endif
