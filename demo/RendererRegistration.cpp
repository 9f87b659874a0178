// RendererRegistration.cpp: the renderer's registration with the archives.
// The renderer's table binds the shader output collection's named-binding
// context, so the renderer is registered where every class it binds is
// built.
#include "render/Renderer.h"

#include "shader/ShaderOutputCollection.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"

GV_REGISTER_COMPONENT("Renderer", CRenderer);
