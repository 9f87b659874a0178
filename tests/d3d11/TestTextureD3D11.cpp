// TestTextureD3D11.cpp: colour and depth test textures with their views.
#include "tests/d3d11/TestTextureD3D11.h"

#include "d3d11/TexelFormats.h"

#include "render/ComReference.h"

namespace {

// Makes a colour or depth texture directly on a device and hands its views to the base class. The
// constructor takes one of two paths by texel category: depth uses a typeless texture with a
// separate format for each view, colour takes its format from GetDXGIFormat and may add a
// one-sample resolve texture for shaders to read. Both paths hold new views in counted references
// and give them up in a single SetViews call at the end, while the texture drawn into is released
// by the destructor.
struct SDepthFormats {
  DXGI_FORMAT Texture, DepthView, ShaderView;
};

SDepthFormats DepthFormatsOf(std::uint8_t type) {
  if (type == ORVDST_D24_UNORM_S8_DEPTH)
    return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
            DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
  return {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT,
          DXGI_FORMAT_R32_FLOAT};
}

D3D11_TEXTURE2D_DESC TextureDesc(const STestTextureDesc &desc,
                                 DXGI_FORMAT format, UINT samples, UINT mips,
                                 UINT binds) {
  D3D11_TEXTURE2D_DESC d{};
  d.Width = desc.Size.Width;
  d.Height = desc.Size.Height;
  d.MipLevels = mips;
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc = {samples, 0};
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = binds;
  // Textures drawn into with more than one level get their mips made.
  if ((binds & D3D11_BIND_RENDER_TARGET) &&
      (binds & D3D11_BIND_SHADER_RESOURCE) && mips != 1)
    d.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
  return d;
}

} // namespace

CTestTexture2D::CTestTexture2D(ID3D11Device *device,
                               const STestTextureDesc &desc) {
  Resolution = desc.Size;
  SampleCount = desc.SampleCount;
  // A creation that fails leaves its reference null, and Detach then passes that null on to
  // SetViews. Detach also gives up ownership, so these locals do not release the views a second
  // time.
  CComReference<ID3D11ShaderResourceView> srv;
  CComReference<ID3D11RenderTargetView> rtv;
  CComReference<ID3D11UnorderedAccessView> uav;
  CComReference<ID3D11DepthStencilView> dsv;

  if (desc.TexelType.Category == ORVTC_DEPTH_STENCIL) {
    TexelType = desc.TexelType;
    const SDepthFormats formats =
        DepthFormatsOf(desc.TexelType.DepthStencilType);
    const UINT binds =
        D3D11_BIND_DEPTH_STENCIL |
        (desc.ShaderResource ? UINT{D3D11_BIND_SHADER_RESOURCE} : 0u);
    const D3D11_TEXTURE2D_DESC d =
        TextureDesc(desc, formats.Texture, desc.SampleCount, 1, binds);
    if (FAILED(device->CreateTexture2D(&d, nullptr, &m_pRendered)))
      return;
    const bool ms = desc.SampleCount > 1;
    D3D11_DEPTH_STENCIL_VIEW_DESC dv{};
    dv.Format = formats.DepthView;
    dv.ViewDimension =
        ms ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    if (desc.DepthStencilView)
      device->CreateDepthStencilView(m_pRendered, &dv, dsv.Out());
    if (desc.ShaderResource) {
      D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
      sv.Format = formats.ShaderView;
      sv.ViewDimension =
          ms ? D3D_SRV_DIMENSION_TEXTURE2DMS : D3D_SRV_DIMENSION_TEXTURE2D;
      // The zeroed descriptor would ask for no levels at all. With the multisampled dimension this
      // field is not read.
      sv.Texture2D.MipLevels = 1;
      device->CreateShaderResourceView(m_pRendered, &sv, srv.Out());
    }
    SetViews(srv.Detach(), nullptr, nullptr, dsv.Detach());
    return;
  }

  SVectorType storage = desc.TexelType.VectorType;
  // The call rewrites storage to the format really used, so TexelType has to be set after it.
  // Three normalized unsigned bytes (0x0303) become four (0x0403).
  const DXGI_FORMAT format = GetDXGIFormat(storage);
  TexelType = CTexelType::Color(storage);
  const bool resolve = desc.SampleCount > 1 && desc.ResolveTexture;
  UINT binds = D3D11_BIND_SHADER_RESOURCE;
  if (desc.RenderTarget)
    binds |= D3D11_BIND_RENDER_TARGET;
  if (desc.UnorderedAccess)
    binds |= D3D11_BIND_UNORDERED_ACCESS;
  // A multisampled texture can have only one level, so the requested chain goes to the resolve
  // texture. With 4 samples, ResolveTexture and MipLevels 0, mips is 0: the rendered texture still
  // gets one level and the resolve texture the full chain.
  const UINT mips = desc.SampleCount > 1 && !resolve ? 1 : desc.MipLevels;
  D3D11_TEXTURE2D_DESC d = TextureDesc(desc, format, desc.SampleCount,
                                       desc.SampleCount > 1 ? 1 : mips, binds);
  if (FAILED(device->CreateTexture2D(&d, nullptr, &m_pRendered)))
    return;
  if (desc.RenderTarget)
    device->CreateRenderTargetView(m_pRendered, nullptr, rtv.Out());
  if (desc.UnorderedAccess)
    device->CreateUnorderedAccessView(m_pRendered, nullptr, uav.Out());
  if (resolve) {
    // The local reference ends with this block; from then on the shader resource view keeps the
    // resolve texture alive. It is also bound as a render target because GenerateMips needs both
    // binds.
    CComReference<ID3D11Texture2D> sampled;
    const D3D11_TEXTURE2D_DESC r =
        TextureDesc(desc, format, 1, mips,
                    D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    if (SUCCEEDED(device->CreateTexture2D(&r, nullptr, sampled.Out())))
      device->CreateShaderResourceView(sampled.Get(), nullptr, srv.Out());
  } else {
    device->CreateShaderResourceView(m_pRendered, nullptr, srv.Out());
  }
  SetViews(srv.Detach(), rtv.Detach(), uav.Detach(), nullptr);
}

CTestTexture2D::~CTestTexture2D() {
  if (m_pRendered)
    m_pRendered->Release();
}
