// TextureContextDataD3D11.cpp: the views of texture data, their
// preparation for sampling and the slots where shaders may still read them.
#include "d3d11/TextureContextDataD3D11.h"

#include "render/BackEndHelpers.h"

#include <algorithm>
#include <utility>

namespace {

// Replaces the held reference by the given one, whose reference it takes
// over, and releases the old.
template <class T> void Replace(T *&held, T *given) {
  // The old reference goes first, so a caller passing the pointer already held must bring a second
  // reference with it.
  ReleaseComObject(&held);
  held = given;
}

} // namespace

CTextureContextDataD3D11::~CTextureContextDataD3D11() {
  ReleaseComObject(&m_pShaderResourceView);
  ReleaseComObject(&m_pRenderTargetView);
  ReleaseComObject(&m_pUnorderedAccessView);
  ReleaseComObject(&m_pDepthStencilView);
}

void CTextureContextDataD3D11::SetViews(
    ID3D11ShaderResourceView *shaderResourceView,
    ID3D11RenderTargetView *renderTargetView,
    ID3D11UnorderedAccessView *unorderedAccessView,
    ID3D11DepthStencilView *depthStencilView) {
  Replace(m_pRenderTargetView, renderTargetView);
  Replace(m_pUnorderedAccessView, unorderedAccessView);
  Replace(m_pShaderResourceView, shaderResourceView);
  Replace(m_pDepthStencilView, depthStencilView);
}

void CTextureContextDataD3D11::PrepareForSampling(
    ID3D11DeviceContext *context) {
  if (!context)
    return;
  // The first view held decides which resource counts as written: render target, then unordered
  // access, then depth-stencil.
  ID3D11View *writtenView = m_pRenderTargetView;
  if (!writtenView)
    writtenView = m_pUnorderedAccessView;
  if (!writtenView)
    writtenView = m_pDepthStencilView;
  ID3D11Resource *written = nullptr;
  ID3D11Resource *sampled = nullptr;
  // GetResource adds a reference to what it returns, which is why both resources are released at
  // the end.
  if (writtenView)
    writtenView->GetResource(&written);
  if (m_pShaderResourceView)
    m_pShaderResourceView->GetResource(&sampled);

  // Views on one texture return the same resource pointer, so this is true only for a separate
  // resolve texture.
  if (written && sampled && written != sampled) {
    ID3D11Texture2D *sampledTexture = nullptr;
    if (SUCCEEDED(sampled->QueryInterface(
            IID_ID3D11Texture2D, reinterpret_cast<void **>(&sampledTexture)))) {
      D3D11_TEXTURE2D_DESC desc{};
      sampledTexture->GetDesc(&desc);
      // Only the top level is resolved, so this must come before GenerateMips, which builds the
      // lower levels from it.
      context->ResolveSubresource(sampled, 0, written, 0, desc.Format);
      sampledTexture->Release();
    }
  }
  if ((m_pRenderTargetView || m_pUnorderedAccessView) && m_pShaderResourceView)
    context->GenerateMips(m_pShaderResourceView);

  ReleaseComObject(&written);
  ReleaseComObject(&sampled);
}

void CTextureContextDataD3D11::NoteBoundAsInput(std::uint32_t stage,
                                                std::uint32_t slot) {
  if (stage >= m_aInputSlots.size())
    return;
  SInputSlots &slots = m_aInputSlots[stage];
  m_bInputNoted = true;
  // Without this case the minimum below would keep the default First of 0: a first note of slot 5
  // would give 0 to 5 instead of 5 alone.
  if (slots.End == 0) {
    slots = {slot, slot + 1};
    return;
  }
  // One range covers all notes, gaps included: slots 2 and 5 give First 2 and End 6, so 3 and 4
  // are emptied as well.
  slots.First = std::min(slots.First, slot);
  slots.End = std::max(slots.End, slot + 1);
}

void CTextureContextDataD3D11::UnbindNotedInputs(ID3D11DeviceContext *context) {
  m_bInputNoted = false;
  static ID3D11ShaderResourceView
      *const kNone[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
  using SetViews = void (ID3D11DeviceContext::*)(
      UINT, UINT, ID3D11ShaderResourceView *const *);
  // A stage left out of this table would keep its noted range and its bound views.
  static constexpr std::pair<ORV_SHADER_STAGE_D3D11, SetViews> kStages[] = {
      {ORVSS11_VERTEX, &ID3D11DeviceContext::VSSetShaderResources},
      {ORVSS11_GEOMETRY, &ID3D11DeviceContext::GSSetShaderResources},
      {ORVSS11_FRAGMENT, &ID3D11DeviceContext::PSSetShaderResources},
      {ORVSS11_COMPUTE, &ID3D11DeviceContext::CSSetShaderResources}};
  for (const auto &[stage, set] : kStages) {
    SInputSlots &slots = m_aInputSlots[stage];
    if (slots.End == 0)
      continue;
    // With 128 slots, a range of 126 to 130 is cut to 126 and 127, which also keeps the read
    // inside kNone.
    const UINT end =
        std::min<UINT>(slots.End, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT);
    // A range starting past the last slot is skipped, as the unsigned subtraction would wrap.
    if (context && slots.First < end)
      (context->*set)(slots.First, end - slots.First, kNone);
    slots = {};
  }
}

C2DTextureContextDataD3D11::~C2DTextureContextDataD3D11() = default;

// The constructors call SetViews as their last step, so a failure leaves both views null. A depth
// texture that shaders don't read has only the second.
bool C2DTextureContextDataD3D11::IsValid() const {
  return GetShaderResourceView() || GetDepthStencilView();
}

C3DTextureContextDataD3D11::~C3DTextureContextDataD3D11() = default;

bool C3DTextureContextDataD3D11::IsValid() const {
  return GetShaderResourceView() || GetDepthStencilView();
}
