// ShaderLibraryBuilding.h: small steps shared by the builders of the
// standard shader libraries and camera definitions.
#ifndef GV_LIBRARY_SHADERLIBRARYBUILDING_H
#define GV_LIBRARY_SHADERLIBRARYBUILDING_H

#include "function/Function.h"

#include "framework/ParentComponent.h"

#include <string>

// Adds to the parent a function instance of the definition at the path,
// named `name` (the path's last element when empty), and returns it; the
// parent owns it.
CFunction &AddFunction(CParentComponent &parent, const std::string &name,
                       const std::string &definitionPath);

// Deletes the parent's child of that name; nothing without one.
void RemoveChild(CParentComponent &parent, const std::string &name);

#endif
