// CPUImplementationDeclaration.cpp: attaching CPU implementations to
// function definitions by path.
#include "function/CPUImplementationDeclaration.h"

#include "function/CPUFunctionMatch.h"
#include "function/FunctionDefinition.h"

#include "framework/Component.h"

#include "foundation/Logger.h"
#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"

#include <string>

// Looks up the definition, builds the implementation, compares their parameters and only then
// hands it over, so both failure paths leave the definition as it was.
void AttachCPUImplementation(CComponent *start, const CComponentPath &path,
                             const std::type_info &implementation,
                             std::unique_ptr<CCPUFunction> (*create)()) {
  const std::string prefix = "Failed to declare a CPU implementation of type " +
                             GetReadableClassName(implementation) +
                             " for the function at path " + path.ToString() +
                             ".";
  // dynamic_cast passes null through, so an unresolved path and a component of another class both
  // end in the same warning.
  auto *definition =
      dynamic_cast<CFunctionDefinition *>(ResolveComponentPath(start, path));
  if (!definition) {
    GetLogger().LogWarning(prefix +
                           " There is no function definition at this path.");
    return;
  }
  // Created only once a definition is found, because the match needs a real instance to read
  // parameters from. On a mismatch the unique_ptr destroys it on return.
  std::unique_ptr<CCPUFunction> function = create();
  SCPUFunctionMismatch mismatch;
  if (!MatchCPUFunction(definition->GetParameters(), *function, &mismatch)) {
    // Attached, a mismatched implementation would read and write values of
    // other classes than its parameters expect.
    GetLogger().LogWarning(
        prefix +
        FormatString(true,
                     " Its parameter %u does not match the parameter of the "
                     "function definition: ",
                     mismatch.ParameterIndex) +
        mismatch.Description + ".");
    return;
  }
  // Ownership passes to the definition here; function must not be used afterwards.
  definition->SetCPUImplementation(std::move(function));
}
