// LaterClassDoubles.cpp: the doubles and the instances of their bindings.
#include "tests/render/fakes/LaterClassDoubles.h"

#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "shader/ShaderOutputParameter.h"

#include "tests/render/fakes/BatchClassDoubles.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CShaderPackContext, CComponent>;

// The renderer's table binds classes that the doubles stand for, so the
// renderer is registered with the archives here.
GV_REGISTER_COMPONENT("Renderer", CRenderer);

// Shader outputs and their parameters bind the doubles of the shader pack
// and shader manager, so both are registered with the archives here.
GV_REGISTER_COMPONENT("ShaderOutput", CShaderOutput);
GV_REGISTER_COMPONENT("ShaderOutputParameter", CShaderOutputParameter);
