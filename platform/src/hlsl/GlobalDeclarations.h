// GlobalDeclarations.h: the constructs on which glslang's HLSL front end
// crashes instead of refusing them, found in the preprocessed text (the
// main text with its includes and the branches the preprocessor takes)
// before glslang parses it:
// - a global name declared again as something else: a global variable or
//   constant-buffer member of another type or array size, a structure or
//   a typedef (types compared by meaning: "vector<float,4>" is "float4",
//   a typedef its type; glslang reads `float X Y;` as `float X, Y;`, and a
//   name after a function's parameters and semantic as a variable of its
//   return type, and so does this check);
// - a parameter without a name in the definition of the entry point, and
//   an input primitive of a geometry shader that is not an array;
// - a function defined inside another function's body (the bodies of
//   structures, classes, interfaces and namespaces hold functions);
// - brackets that do not match in the parameters of a function, or an
//   array size there that is not an integer constant expression, or that
//   names something declared nowhere, or one of integers alone that is not
//   positive, or more elements than a signature
//   holds (32) in a varying parameter of the entry point;
// - a global in, out or inout declaration without a name;
// - a uniform parameter of the entry point (glslang makes it a global)
//   named like a global of another type;
// - an increment or decrement of a global constant that no parameter or
//   local variable of the function (nor a member of the structure whose
//   method it is) shadows, or of something that is not a
//   variable (a literal, an expression in brackets, a scalar type's
//   keyword, a name the text uses nowhere else).
// - brackets ((), [] and {} together) nested more than kNestingLimit deep,
//   which glslang's recursive parser does not survive, and statements
//   nested as deep (an `else if` ladder of that many rungs), which it
//   parses without end;
// - comparison gathers of the green, blue or alpha channel
//   (GatherCmpGreen, ...), which SPIR-V cannot express and glslang refuses
//   with parse errors after its own.
// Functions may share their names (overloads). What a check cannot decide
// goes to glslang: the compile server's process boundary keeps a crash
// there from the program.
#ifndef GV_PLATFORM_SRC_HLSL_GLOBALDECLARATIONS_H
#define GV_PLATFORM_SRC_HLSL_GLOBALDECLARATIONS_H

#include <string>
#include <vector>

namespace platform::hlsl {

constexpr int kNestingLimit = 256;

// A refusal: the text (as its line directives name it; empty for none),
// its line and the reason.
struct LocatedMessage {
  std::string file;
  int line = 0;
  std::string message;
};

// The refusals for the preprocessed text `preprocessed`, whose lines before
// its first line directive belong to `mainName`. `entryPoint` names the
// entry point.
std::vector<LocatedMessage>
CheckGlobalDeclarations(const std::string &preprocessed,
                        const std::string &mainName,
                        const std::string &entryPoint);

} // namespace platform::hlsl

#endif
