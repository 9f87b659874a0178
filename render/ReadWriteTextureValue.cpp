// ReadWriteTextureValue.cpp: the read-write texture value and data context.
#include "render/ReadWriteTextureValue.h"

#include "image/RenderTarget.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/VectorType.h"

#include <typeinfo>

// Ties a read-write data context to the render target that is its parent. Compiling checks that
// the target supports read-write access and binds this very context back, then points the value at
// the target; the value's type is derived from the target's texture data on demand.
template class CTypedBinding<CReadWriteTextureDataContext, CComponent>;

// Returns null while there is no context or no texture data, so callers must test the result.
std::unique_ptr<CType> CReadWriteTextureValue::GetType() const {
  const C2DTextureContextData *data =
      m_pContext ? m_pContext->GetContextData() : nullptr;
  if (!data)
    return nullptr;
  return std::make_unique<CReadWriteTextureType>(
      CreateTypeFromVectorType(data->TexelType.GetEquivalentVectorType()));
}

CReadWriteTextureDataContext::~CReadWriteTextureDataContext() = default;

// Failures are thrown, not returned as false. A missing parent, one of another type and one
// without read-write support all give the same first message.
bool CReadWriteTextureDataContext::DoCompile() {
  auto *target = dynamic_cast<C2DTextureBaseContext *>(
      GetBoundContextByName(this, "Parent"));
  const auto *component =
      target ? dynamic_cast<const C2DRenderTargetBase *>(target->GetComponent())
             : nullptr;
  const std::string text =
      "Failed to compile the read write texture context at path " +
      GetPathString() + ".";
  if (!component || !component->SupportReadWrite)
    throw CCausalException(
        text, "The bound render target does not support read write access.");
  // The target is not null here, since the component tested above was reached through it.
  if (GetBoundContextByName(target, "ReadWriteTextureData") != this)
    throw CCausalException(
        text, "The bound render target is not in a mutual binding with this "
              "read write texture data. Each render target with read write "
              "support must have exactly one child of type "
              "CReadWriteTextureData named ReadWriteTextureData.");
  // Set only after both checks, so a failed compile does not point the value at a rejected target.
  m_value.SetContext(target);
  return true;
}
