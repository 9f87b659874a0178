// BatchClassDoubles.cpp: the instances of the bindings that name the
// doubles, and the shader manager context that makes no shaders.
#include "tests/render/fakes/BatchClassDoubles.h"

#include "render/ShaderSetup.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CIndexBufferContext, CComponent>;
template class CTypedBinding<CIndexSetCollectionContext, CComponent>;

std::unique_ptr<CShaderSetup>
CTestShaderManagerContext::CreateShader(CShaderOutputContext *) {
  return nullptr;
}

// The batch's table holds the bindings above, so the batch is registered
// with the archives where its classes exist.
GV_REGISTER_TYPE(CBatch);
