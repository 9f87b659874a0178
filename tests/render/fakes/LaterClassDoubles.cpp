// LaterClassDoubles.cpp: the doubles and the instances of their bindings.
#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/TypedBinding.h"

template class CTypedBinding<CContext, CPipeline>;
template class CTypedBinding<CContext, CRenderTargetCollection>;
template class CTypedBinding<CNamedBindingContext<CShaderOutputCollection>,
                             CComponent>;
template class CNamedBindingContext<CShaderOutputCollection>;

CRenderTargetCollection::CRenderTargetCollection(const std::string &name,
                                                 std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  SetCount(count);
}

CContextBinding *
CRenderTargetCollection::CreateElementBinding(std::uint32_t index) {
  return new CContextBinding("RenderTarget" + std::to_string(index), false,
                             ORVCS_COMPILED, false);
}

CShaderOutputCollection::CShaderOutputCollection(const std::string &name)
    : CNamedCollection<CParentComponent>(name, "ShaderOutput") {}

CContextBinding *
CShaderOutputCollection::CreateNamedElementBinding(const std::string &name) {
  return new CContextBinding(name, false, ORVCS_COMPILED, false);
}
