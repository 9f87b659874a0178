// SamplerValue.cpp: the sampler value, its shader type, and the sampler data
// context.
#include "render/SamplerValue.h"

#include "image/3DTextureBase.h"
#include "image/RenderTarget.h"
#include "image/Sampler.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/SamplerType.h"
#include "foundation/VectorType.h"

#include <typeinfo>

// Derives the shader type of a sampler from its component's settings and the context bound at its
// "Texture". Compiling the data context stores the parent sampler in the value, and GetType starts
// from that pointer. It reads the texture afresh on each call and keeps no result.
template class CTypedBinding<CSamplerDataContext, CComponent>;

std::unique_ptr<CType> CSamplerValue::GetType() const {
  auto *texture = dynamic_cast<const CTextureBaseContext *>(
      GetBoundContextByName(m_pContext, "Texture"));
  if (!texture)
    return nullptr;
  const auto *sampler =
      dynamic_cast<const CSampler *>(m_pContext->GetComponent());
  SVectorType format(0, 0);
  // A forced type wins before the texture data is looked at, so such a sampler has a type even
  // while its texture has no data.
  if (sampler && sampler->ForcedTexelType.EntrySet != 0) {
    format = sampler->ForcedTexelType;
  } else {
    const CTextureBaseContextData *data = texture->GetTextureData();
    if (!data)
      return nullptr;
    format = data->TexelType.GetEquivalentVectorType();
  }
  // No channels (or more than four) name no shader type.
  std::unique_ptr<CType> texelType = CreateTypeFromVectorType(format);
  if (!texelType || !texelType->IsValid())
    return nullptr;

  if (dynamic_cast<const C2DTextureBaseContext *>(texture)) {
    const auto *output =
        dynamic_cast<const C2DOutputTexture *>(texture->GetComponent());
    // Zero stands for a texture that is not multisampled: nSample 4 gives 4 with the flag set, but
    // 0 without it.
    const std::uint32_t sampleCount =
        output && output->Multisampled ? output->nSample : 0;
    return std::make_unique<C2DSamplerType>(*texelType, sampleCount);
  }
  if (dynamic_cast<const C3DTextureBaseContext *>(texture))
    return std::make_unique<C3DSamplerType>(*texelType);
  return nullptr;
}

CSamplerDataContext::~CSamplerDataContext() = default;

bool CSamplerDataContext::DoCompile() {
  auto *sampler =
      dynamic_cast<CSamplerContext *>(GetBoundContextByName(this, "Parent"));
  // Having a sampler as parent is not enough, since that sampler may bind another context as its
  // data. The throw comes before the value is changed.
  if (!sampler || GetBoundContextByName(sampler, "SamplerData") != this)
    throw CCausalException("Failed to compile the sampler data context at " +
                               GetPathString() + ".",
                           "The sampler data is not bound as SamplerData in "
                           "its parent.");
  m_value.SetContext(sampler);
  return true;
}
