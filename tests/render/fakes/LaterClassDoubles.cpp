// LaterClassDoubles.cpp: the doubles and the instances of their bindings.
#include "tests/render/fakes/LaterClassDoubles.h"

#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "shader/ShaderOutputParameter.h"

#include "tests/render/fakes/BatchClassDoubles.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CContext, CPipeline>;
template class CTypedBinding<CNamedBindingContext<CShaderOutputCollection>,
                             CComponent>;
template class CNamedBindingContext<CShaderOutputCollection>;
template class CTypedBinding<CShaderPackContext, CComponent>;
template class CTypedBinding<CPipelineOutputContext, CComponent>;

CShaderOutputCollection::CShaderOutputCollection(const std::string &name)
    : CNamedCollection<CParentComponent>(name, "ShaderOutput") {}

CContextBinding *
CShaderOutputCollection::CreateNamedElementBinding(const std::string &name) {
  return new CContextBinding(name, false, ORVCS_COMPILED, false);
}

// The renderer's table holds "ShaderOutputBinding", so the renderer is
// registered with the archives where CShaderOutputCollection exists.
GV_REGISTER_COMPONENT("Renderer", CRenderer);

// Shader outputs and their parameters bind the doubles of the shader pack,
// shader manager and pipeline output, so both are registered with the
// archives here.
GV_REGISTER_COMPONENT("ShaderOutput", CShaderOutput);
GV_REGISTER_COMPONENT("ShaderOutputParameter", CShaderOutputParameter);
