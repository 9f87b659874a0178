// CPUImplementationDeclaration.h: attaching a CPU implementation to the
// function definition found at a component path.
#ifndef GV_FUNCTION_CPUIMPLEMENTATIONDECLARATION_H
#define GV_FUNCTION_CPUIMPLEMENTATIONDECLARATION_H

#include "function/CPUFunction.h"

#include "foundation/ComponentPath.h"

#include <memory>
#include <typeinfo>

class CComponent;

// Resolves `path` from `start` (ResolveComponentPath). When it reaches a
// CFunctionDefinition whose parameters the implementation made by `create`
// matches (MatchCPUFunction), the implementation replaces the definition's
// one (which is destroyed) and the definition is marked changed, so an
// update scope must be open. Otherwise logs a warning naming `implementation`
// and the path, and changes nothing. Never throws for a missing definition.
void AttachCPUImplementation(CComponent *start, const CComponentPath &path,
                             const std::type_info &implementation,
                             std::unique_ptr<CCPUFunction> (*create)());

// Attaches a new C, made with every member zero, to the definition at the
// path (see AttachCPUImplementation). C is a CCPUFunction with a default
// constructor.
template <class C>
void DeclareCPUImplementation(CComponent *start, const CComponentPath &path) {
  AttachCPUImplementation(start, path, typeid(C),
                          []() -> std::unique_ptr<CCPUFunction> {
                            return CCPUFunction::Create<C>();
                          });
}

#endif
