// RendererRegistration.cpp: the renderer's registration with the archives.
// The renderer's table binds the shader output collection's named-binding
// context, and shader/ is the lowest folder that has every class the table
// binds (the render and image contexts among them), so the engine registers
// the renderer here, for every program on it.
#include "shader/ShaderOutputCollection.h"

#include "render/Renderer.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"

GV_REGISTER_COMPONENT("Renderer", CRenderer);
