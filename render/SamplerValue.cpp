// SamplerValue.cpp: the sampler value, its shader type, and the sampler data
// context.
#include "render/SamplerValue.h"

#include "image/3DTextureBase.h"
#include "image/RenderTarget.h"
#include "image/Sampler.h"
#include "render/BindingLookup.h"
#include "render/TextureContextData.h"

#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/SamplerType.h"
#include "foundation/VectorType.h"

#include <typeinfo>

template class CTypedBinding<CSamplerDataContext, CComponent>;

std::unique_ptr<CType> CSamplerValue::GetType() const {
  auto *texture = dynamic_cast<const CTextureBaseContext *>(
      GetBoundContextByName(m_pContext, "Texture"));
  if (!texture)
    return nullptr;
  const auto *sampler = dynamic_cast<const CSampler *>(
      m_pContext->GetComponent());
  SVectorType format(0, 0);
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
    const std::uint32_t sampleCount =
        output && output->Multisampled ? output->nSample : 0;
    return std::make_unique<C2DSamplerType>(*texelType, sampleCount);
  }
  if (dynamic_cast<const C3DTextureBaseContext *>(texture))
    return std::make_unique<C3DSamplerType>(*texelType);
  return nullptr;
}

std::string CSamplerValue::ToString() const { return std::string(); }

ORV_SHADER_SCALAR_TYPE CSamplerValue::GetElementType() const {
  return ORVSST_VOID;
}

std::uint32_t CSamplerValue::GetRegisterCount() const { return 1; }

bool CSamplerValue::CopyFrom(const CValue &other) {
  if (typeid(other) != typeid(CSamplerValue))
    return false;
  m_pContext = static_cast<const CSamplerValue &>(other).m_pContext;
  return true;
}

std::unique_ptr<CValue> CSamplerValue::Clone() const {
  return std::make_unique<CSamplerValue>(m_pContext);
}

CSamplerDataContext::~CSamplerDataContext() = default;

bool CSamplerDataContext::DoCompile() {
  auto *sampler =
      dynamic_cast<CSamplerContext *>(GetBoundContextByName(this, "Parent"));
  if (!sampler || GetBoundContextByName(sampler, "SamplerData") != this)
    throw CCausalException("Failed to compile the sampler data context at " +
                               GetPathString() + ".",
                           "The sampler data is not bound as SamplerData in "
                           "its parent.");
  m_value.SetContext(sampler);
  return true;
}

void CSamplerDataContext::DoDecompile() { m_value.SetContext(nullptr); }

bool CSamplerDataContext::DoRegister() { return true; }

std::unique_ptr<CType> CSamplerDataContext::CreateValueType() const {
  return m_value.GetType();
}

const CValue *CSamplerDataContext::GetValue() const {
  return GetState() >= ORVCS_COMPILED ? &m_value : nullptr;
}

void CSamplerDataContext::AddDependent(SFunctionEvaluation *) {}

void CSamplerDataContext::RemoveDependent(SFunctionEvaluation *) {}
