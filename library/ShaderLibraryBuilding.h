// ShaderLibraryBuilding.h: small steps shared by the builders of the
// standard shader libraries and camera definitions.
#ifndef GV_LIBRARY_SHADERLIBRARYBUILDING_H
#define GV_LIBRARY_SHADERLIBRARYBUILDING_H

#include "function/Function.h"

#include "framework/ParentComponent.h"

#include <string>

class CRoot;

// Where the shadow-map functions of the shader libraries are defined.
inline constexpr const char *kShadowFunctions = "/Definition/Function/Shadow/";

// Adds to the parent a function instance of the definition at the path,
// named `name` (the path's last element when empty), and returns it; the
// parent owns it.
CFunction &AddFunction(CParentComponent &parent, const std::string &name,
                       const std::string &definitionPath);

// The root's top-level branch of that name ("Definition", "World", ...),
// which the tree builder made before the builders run.
CParentComponent &Branch(CRoot &root, const std::string &name);

// Deletes the parent's child of that name; nothing without one.
void RemoveChild(CParentComponent &parent, const std::string &name);

#endif
