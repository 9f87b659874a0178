// RendererContextData.cpp: the shader-output collection and output of a
// renderer's data, and the lookup of a pack's output context.
#include "render/RendererContextData.h"

#include "framework/BindingLookup.h"
#include "framework/Collection.h"
#include "framework/Component.h"
#include "framework/ContextBinding.h"

#include <string>

CRendererContextData::CRendererContextData(
    const CNamedBindingContext<CShaderOutputCollection> *outputBinding) {
  CContext *collectionContext =
      GetBoundContextByName(outputBinding, "Collection");
  if (!collectionContext || collectionContext->GetState() == ORVCS_CREATED)
    return;
  m_pCollection = collectionContext->GetComponent();
  const auto *collection =
      dynamic_cast<const CCollection<CParentComponent> *>(m_pCollection);
  if (collection)
    m_pOutputElement =
        collection->GetEntryBinding(outputBinding->GetElementIndex());
}

CRendererContextData::~CRendererContextData() = default;

CContext *CRendererContextData::GetShaderOutputContext(
    const CContext *shaderPackContext) const {
  // Made once: the lookup runs for every batch of every frame, and a name
  // this long would be allocated anew on each call.
  static const std::string kCollectionBinding = "ShaderOutputCollection";
  const CContext *collectionContext =
      GetBoundContextByName(shaderPackContext, kCollectionBinding);
  if (!collectionContext || !m_pCollection || !m_pOutputElement ||
      collectionContext->GetState() == ORVCS_CREATED ||
      collectionContext->GetComponent() != m_pCollection)
    return nullptr;
  const std::vector<CContext *> &bound = collectionContext->GetBoundContexts();
  const std::uint32_t index = m_pOutputElement->GetIndex();
  return index < bound.size() ? bound[index] : nullptr;
}
