// ReadBackD3D11.cpp: CDeviceContextD3D11::ReadBack, which copies level 0 of a
// texture or the back buffer through a staging texture into image data.
#include "d3d11/DeviceContextD3D11.h"

#include "d3d11/MipImageSet.h"
#include "d3d11/TexelFormats.h"
#include "d3d11/TextureContextDataD3D11.h"
#include "d3d11/TextureUploadD3D11.h"
#include "d3d11/Unpack1010102.h"

#include "render/ComReference.h"

#include "texel/D3D11ReadBack.h"

#include "foundation/ImageData.h"

#include "foundation/CausalException.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Keeps a subresource mapped until the holder goes.
class CMapping {
public:
  CMapping(ID3D11DeviceContext *context, ID3D11Resource *resource)
      : m_pContext(context), m_pResource(resource) {}
  ~CMapping() {
    if (m_bMapped)
      m_pContext->Unmap(m_pResource, 0);
  }
  CMapping(const CMapping &) = delete;
  CMapping &operator=(const CMapping &) = delete;

  bool Map() {
    m_bMapped =
        SUCCEEDED(m_pContext->Map(m_pResource, 0, D3D11_MAP_READ, 0, &Mapped));
    return m_bMapped;
  }

  D3D11_MAPPED_SUBRESOURCE Mapped{};

private:
  ID3D11DeviceContext *m_pContext;
  ID3D11Resource *m_pResource;
  bool m_bMapped = false;
};

// The image of the mapped texture, built apart; false when it cannot be
// allocated or the mapping cannot give its texels.
bool ConvertMapped(const D3D11_MAPPED_SUBRESOURCE &mapped,
                   const D3D11_TEXTURE2D_DESC &desc, SVectorType format,
                   CImageData &image) {
  try {
    image.Resize(SSize{desc.Width, desc.Height}, format);
  } catch (const CCausalException &) {
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (IsPacked1010102(desc.Format)) {
    Unpack1010102(static_cast<const std::uint8_t *>(mapped.pData),
                  mapped.RowPitch, desc.Width, desc.Height,
                  desc.Format == DXGI_FORMAT_R10G10B10A2_UNORM,
                  image.Pixels.get());
    return true;
  }
  SMappedTexture texture;
  texture.Data = mapped.pData;
  texture.TexelSize = format.GetSize();
  texture.RowPitch = mapped.RowPitch;
  texture.Width = desc.Width;
  texture.Height = desc.Height;
  constexpr std::int32_t kWhole = std::numeric_limits<std::int32_t>::max();
  const SImageRegion region{0, 0, kWhole, kWhole};
  const STexelConversionRequest<SMappedTexture> request{
      image, format.EntrySet, texture, region, SChannelMap()};
  return CopyConvertImageRegion(request, format.ScalarType);
}

// How the texels of a depth-stencil texture are read: the view format
// through which shaders sample it gives the channel (depth or stencil),
// its byte offset within the mapped texel and the image's texel format,
// the one-channel format the texel type samples as.
struct SDepthLayout {
  SVectorType Format;
  std::uint32_t Offset = 0;
  bool Widen24 = false; // 24-bit normalised depth into 32 bits
};

bool DepthLayoutOf(DXGI_FORMAT view, SDepthLayout &layout) {
  switch (view) {
  case DXGI_FORMAT_R32_FLOAT:
  case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    layout = {SVectorType(ORVST_FLOAT, 1), 0, false};
    return true;
  case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
    layout = {SVectorType(ORVST_UNSIGNED_CHAR, 1), 4, false};
    return true;
  case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    layout = {SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 1), 0, true};
    return true;
  case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
    layout = {SVectorType(ORVST_UNSIGNED_CHAR, 1), 3, false};
    return true;
  case DXGI_FORMAT_R16_UNORM:
    layout = {SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1), 0, false};
    return true;
  default:
    return false;
  }
}

// The image of the mapped depth-stencil texture: one channel per texel,
// taken from its place in the mapped texel; false when it cannot be
// allocated.
bool ConvertMappedDepth(const D3D11_MAPPED_SUBRESOURCE &mapped,
                        const D3D11_TEXTURE2D_DESC &desc,
                        const SDepthLayout &layout, CImageData &image) {
  try {
    image.Resize(SSize{desc.Width, desc.Height}, layout.Format);
  } catch (const CCausalException &) {
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  const std::uint32_t stride = FormatBitsPerTexel(desc.Format) / 8;
  const std::uint32_t size = layout.Format.GetSize();
  std::uint8_t *out = image.Pixels.get();
  for (std::uint32_t y = 0; y < desc.Height; ++y) {
    const auto *row = static_cast<const std::uint8_t *>(mapped.pData) +
                      std::size_t{mapped.RowPitch} * y;
    for (std::uint32_t x = 0; x < desc.Width; ++x, out += size) {
      const std::uint8_t *texel = row + std::size_t{stride} * x + layout.Offset;
      if (!layout.Widen24) {
        std::memcpy(out, texel, size);
        continue;
      }
      std::uint32_t bits = 0;
      std::memcpy(&bits, texel, 4);
      bits &= 0xFFFFFFu;
      // 1.0 stays 1.0: the 24 bits repeat into the low byte.
      const std::uint32_t widened = (bits << 8) | (bits >> 16);
      std::memcpy(out, &widened, 4);
    }
  }
  return true;
}

// Whether the device can resolve multisampled texels of the format.
bool CanResolve(ID3D11Device *device, DXGI_FORMAT format) {
  UINT support = 0;
  return SUCCEEDED(device->CheckFormatSupport(format, &support)) &&
         (support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE) != 0;
}

// Whether the texture is drawn into a multisampled resource apart from the
// sampled one (its resolve texture) in a format the device cannot resolve:
// the sampled resource then never receives the drawing.
bool DrawnBeyondResolve(ID3D11Device *device,
                        const C2DTextureContextDataD3D11 &data,
                        ID3D11Resource *sampled) {
  if (!data.GetRenderTargetView())
    return false;
  CComReference<ID3D11Resource> drawn;
  data.GetRenderTargetView()->GetResource(drawn.Out());
  CComReference<ID3D11Texture2D> texture;
  if (!drawn || drawn.Get() == sampled ||
      FAILED(drawn->QueryInterface(IID_ID3D11Texture2D, texture.OutVoid())))
    return false;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  return desc.SampleDesc.Count > 1 && !CanResolve(device, desc.Format);
}

} // namespace

bool CDeviceContextD3D11::ReadBack(CImageData &image,
                                   C2DTextureContextData *texture) {
  if (!m_pDevice)
    return false;
  auto *data = dynamic_cast<C2DTextureContextDataD3D11 *>(texture);
  if (texture && !data)
    return false;

  // The source: the resource of the texture's shader-resource view, which
  // must belong to this device, or the back buffer.
  CComReference<ID3D11Resource> resource;
  if (data) {
    if (!data->GetShaderResourceView())
      return false;
    data->GetShaderResourceView()->GetResource(resource.Out());
    if (!resource)
      return false;
    CComReference<ID3D11Device> owner;
    resource->GetDevice(owner.Out());
    if (owner.Get() != m_pDevice)
      return false;
  } else {
    m_pBackBufferView->GetResource(resource.Out());
    if (!resource)
      return false;
  }
  CComReference<ID3D11Texture2D> source;
  if (FAILED(resource->QueryInterface(IID_ID3D11Texture2D, source.OutVoid())))
    return false;
  D3D11_TEXTURE2D_DESC desc{};
  source->GetDesc(&desc);
  const SVectorType format = GetTexelFormatFromDXGI(desc.Format);
  // A depth-stencil texture is stored typeless; its image takes the one
  // channel that its shader-resource view samples.
  SDepthLayout depth;
  const bool depthStencil = data && data->TexelType.Category != ORVTC_COLOR;
  if (depthStencil) {
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    data->GetShaderResourceView()->GetDesc(&view);
    if (!DepthLayoutOf(view.Format, depth) ||
        FormatBitsPerTexel(desc.Format) <
            8 * (depth.Offset + depth.Format.GetSize()))
      return false;
  }
  // The image holds texels as they are mapped, apart from the packed
  // 10:10:10:2 ones, which are unpacked; a format whose mapped texels are
  // of another size (typeless ones) would read past the rows.
  if (!depthStencil && !IsPacked1010102(desc.Format) &&
      FormatBitsPerTexel(desc.Format) != format.GetSize() * 8)
    return false;
  // A multisampled source is resolved first. The resolve has no result, so
  // a format it cannot resolve (integer, typeless) is refused here rather
  // than read back as undefined texels; so is a target drawn into a
  // multisampled texture of such a format and sampled through its resolve
  // texture, which never receives the drawing.
  if (desc.SampleDesc.Count != 1 && !CanResolve(m_pDevice, desc.Format))
    return false;
  if (data && DrawnBeyondResolve(m_pDevice, *data, resource.Get()))
    return false;

  // A target written since it was last sampled holds its new texels in the
  // resource of its shader-resource view only after the preparation a
  // sampling would run (its resolve); without it they would read stale.
  if (data && data->NeedsPreparation()) {
    data->PrepareForSampling(m_pImmediateContext);
    data->SetNeedsPreparation(false);
  }

  CComReference<ID3D11Texture2D> resolved;
  ID3D11Texture2D *copySource = source.Get();
  if (desc.SampleDesc.Count != 1) {
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    if (FAILED(m_pDevice->CreateTexture2D(&desc, nullptr, resolved.Out())))
      return false;
    m_pImmediateContext->ResolveSubresource(resolved.Get(), 0, source.Get(), 0,
                                            desc.Format);
    copySource = resolved.Get();
  }

  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  CComReference<ID3D11Texture2D> staging;
  if (FAILED(m_pDevice->CreateTexture2D(&desc, nullptr, staging.Out())))
    return false;
  m_pImmediateContext->CopyResource(staging.Get(), copySource);

  CImageData result;
  {
    CMapping mapping(m_pImmediateContext, staging.Get());
    if (!mapping.Map() ||
        !(depthStencil
              ? ConvertMappedDepth(mapping.Mapped, desc, depth, result)
              : ConvertMapped(mapping.Mapped, desc, format, result)))
      return false;
  }
  image.Swap(result);
  return true;
}
