// ReadBackD3D9.cpp: the read-back of the back buffer or level 0 of a 2D
// texture into image data.
#include "d3d9/DeviceContextD3D9.h"

#include "d3d9/TexelFormatsD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "texel/D3D9ReadBack.h"

#include "foundation/ImageData.h"

#include "render/BackEndHelpers.h"
#include "render/ComReference.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace {

// The interfaces and the lock of one read-back, released and unlocked in
// reverse order when it ends.
struct SReadBackObjects {
  IDirect3DSurface9 *Surface = nullptr;
  IDirect3DSurface9 *ResolvedTarget = nullptr;
  IDirect3DTexture9 *Staging = nullptr;
  IDirect3DSurface9 *StagingLevel = nullptr;
  // An alias of Surface or StagingLevel that holds no reference of its own: it is unlocked at the
  // end but not released.
  IDirect3DSurface9 *Locked = nullptr;

  // The unlock comes first because the releases below may drop the last reference to the locked
  // surface.
  ~SReadBackObjects() {
    if (Locked)
      Locked->UnlockRect();
    ReleaseComObject(&StagingLevel);
    ReleaseComObject(&Staging);
    ReleaseComObject(&ResolvedTarget);
    ReleaseComObject(&Surface);
  }
};

// A shader of the profile compiled from the text; null on failure.
template <class Shader>
CComReference<Shader> CompileDrawShader(IDirect3DDevice9 *device,
                                        const char *text, const char *profile) {
  CComReference<ID3DXBuffer> code;
  CComReference<Shader> shader;
  if (FAILED(D3DXCompileShader(text, static_cast<UINT>(std::strlen(text)),
                               nullptr, nullptr, "Main", profile, 0,
                               code.Out(), nullptr, nullptr)) ||
      !code)
    return shader;
  const auto *words = static_cast<const DWORD *>(code->GetBufferPointer());
  // The choice must be made at compile time: shader.Out() fits only one of the two calls, so an
  // ordinary if would not compile. The results are not tested here; a caller recognises failure by
  // the null reference.
  if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>)
    device->CreateVertexShader(words, shader.Out());
  else
    device->CreatePixelShader(words, shader.Out());
  return shader;
}

// The device state that the depth copy changes, taken when it starts and
// put back when it ends.
class CDrawStateKeeper {
public:
  // Each Get call for an interface adds a reference, which the members hold until the destructor
  // has put the object back. A target slot with nothing bound stays null, and restoring that null
  // unbinds the slot again.
  explicit CDrawStateKeeper(IDirect3DDevice9 *device) : m_pDevice(device) {
    for (DWORD i = 0; i < kTargets; ++i)
      device->GetRenderTarget(i, m_aTargets[i].Out());
    device->GetDepthStencilSurface(m_depth.Out());
    device->GetViewport(&m_viewport);
    device->GetVertexShader(m_vertexShader.Out());
    device->GetPixelShader(m_pixelShader.Out());
    device->GetVertexDeclaration(m_declaration.Out());
    device->GetTexture(0, m_texture.Out());
    for (std::size_t i = 0; i < std::size(kStates); ++i)
      device->GetRenderState(kStates[i], &m_aStates[i]);
    for (std::size_t i = 0; i < std::size(kSamplerStates); ++i)
      device->GetSamplerState(0, kSamplerStates[i], &m_aSamplerStates[i]);
  }
  ~CDrawStateKeeper() {
    IDirect3DDevice9 *device = m_pDevice;
    // Target 0 cannot be unbound.
    for (DWORD i = 0; i < kTargets; ++i)
      if (i != 0 || m_aTargets[0])
        device->SetRenderTarget(i, m_aTargets[i].Get());
    device->SetDepthStencilSurface(m_depth.Get());
    // Must follow the render targets, because setting target 0 resets the viewport to the whole of
    // that target.
    device->SetViewport(&m_viewport);
    device->SetVertexShader(m_vertexShader.Get());
    device->SetPixelShader(m_pixelShader.Get());
    device->SetVertexDeclaration(m_declaration.Get());
    device->SetTexture(0, m_texture.Get());
    // Stream 0 is cleared, not restored, so that the device does not keep the temporary quad
    // bound. Code that draws afterwards has to set its own stream source.
    device->SetStreamSource(0, nullptr, 0, 0);
    for (std::size_t i = 0; i < std::size(kStates); ++i)
      device->SetRenderState(kStates[i], m_aStates[i]);
    for (std::size_t i = 0; i < std::size(kSamplerStates); ++i)
      device->SetSamplerState(0, kSamplerStates[i], m_aSamplerStates[i]);
  }
  // A copy would put the state back a second time, at the end of its own life.
  CDrawStateKeeper(const CDrawStateKeeper &) = delete;
  CDrawStateKeeper &operator=(const CDrawStateKeeper &) = delete;

  // Every render state the depth copy sets has to be listed here, or its change would outlast the
  // copy. Values are saved and restored by position in this list.
  static constexpr D3DRENDERSTATETYPE kStates[] = {
      D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,     D3DRS_STENCILENABLE,
      D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE,         D3DRS_COLORWRITEENABLE,
      D3DRS_SRGBWRITEENABLE,  D3DRS_SCISSORTESTENABLE};
  // The same rule holds for the states of sampler 0.
  static constexpr D3DSAMPLERSTATETYPE kSamplerStates[] = {
      D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER,
      D3DSAMP_ADDRESSU,  D3DSAMP_ADDRESSV,  D3DSAMP_SRGBTEXTURE};

private:
  // Direct3D 9 has at most four simultaneous render targets.
  static constexpr DWORD kTargets = 4;
  IDirect3DDevice9 *m_pDevice;
  CComReference<IDirect3DSurface9> m_aTargets[kTargets];
  CComReference<IDirect3DSurface9> m_depth;
  D3DVIEWPORT9 m_viewport{};
  CComReference<IDirect3DVertexShader9> m_vertexShader;
  CComReference<IDirect3DPixelShader9> m_pixelShader;
  CComReference<IDirect3DVertexDeclaration9> m_declaration;
  CComReference<IDirect3DBaseTexture9> m_texture;
  DWORD m_aStates[std::size(kStates)] = {};
  DWORD m_aSamplerStates[std::size(kSamplerStates)] = {};
};

// Direct3D 9 neither locks nor copies a depth texture: its depth is drawn,
// texel for texel, into a float target that is then read like any other.
// The image takes the one channel the texel type samples as (32-bit float
// depth as float, 24-bit depth as 32-bit normalised, 16-bit depth as
// 16-bit normalised); a stencil type, which the texture does not sample,
// gives false.
bool ReadDepthTexture(IDirect3DDevice9 *device, IDirect3DTexture9 *texture,
                      const D3DSURFACE_DESC &desc, CTexelType texelType,
                      CImageData &image) {
  // The scalar type of the equivalent vector type decides both whether the texture can be read and
  // how each depth is encoded in the loop below.
  const SVectorType format = texelType.GetEquivalentVectorType();
  if (format.ScalarType == ORVST_UNSIGNED_CHAR)
    return false;
  static const char kVertexProgram[] =
      "void Main(float4 Position : POSITION0, float2 TexCoord : TEXCOORD0, "
      "out float4 OutPosition : POSITION0, out float2 OutTexCoord : "
      "TEXCOORD0) { OutPosition = Position; OutTexCoord = TexCoord; }\n";
  // The depth is repeated in all four channels; the single-channel target keeps the red one.
  static const char kPixelProgram[] =
      "sampler2D Depth : register(s0);\n"
      "float4 Main(float2 TexCoord : TEXCOORD0) : COLOR0 { return "
      "tex2D(Depth, TexCoord).rrrr; }\n";
  const auto vertexShader = CompileDrawShader<IDirect3DVertexShader9>(
      device, kVertexProgram, "vs_3_0");
  const auto pixelShader =
      CompileDrawShader<IDirect3DPixelShader9>(device, kPixelProgram, "ps_3_0");
  // The texture coordinate starts at byte 16, after the four position floats, which makes a vertex
  // 24 bytes, the size of one row of the vertices array.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION,
       0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD,
       0},
      D3DDECL_END()};
  CComReference<IDirect3DVertexDeclaration9> declaration;
  CComReference<IDirect3DVertexBuffer9> quad;
  CComReference<IDirect3DSurface9> target;
  CComReference<IDirect3DTexture9> staging;
  CComReference<IDirect3DSurface9> stagingLevel;
  // Pixel centres lie on integers: coordinates half a texel on put each
  // pixel on its texel's centre.
  const float u = 0.5f / static_cast<float>(desc.Width);
  // With a height of 4, v is 0.125, so pixel rows 0 to 3 sample at 0.125, 0.375, 0.625 and 0.875,
  // the centres of the four texel rows.
  const float v = 0.5f / static_cast<float>(desc.Height);
  // Two triangles cover the whole target. Each row holds x, y, z, w, u, v, with positions already
  // in clip space, so the vertex program passes them through unchanged.
  const float vertices[6][6] = {
      {-1, 1, 0.5f, 1, u, v},     {1, 1, 0.5f, 1, 1 + u, v},
      {-1, -1, 0.5f, 1, u, 1 + v}, {-1, -1, 0.5f, 1, u, 1 + v},
      {1, 1, 0.5f, 1, 1 + u, v},  {1, -1, 0.5f, 1, 1 + u, 1 + v}};
  void *mapped = nullptr;
  // Everything the draw needs is created before any device state is touched, so a failure up to
  // the keeper can simply return. The order of the tests matters: the quad is locked only once its
  // creation has succeeded.
  if (!vertexShader || !pixelShader ||
      FAILED(device->CreateVertexDeclaration(elements, declaration.Out())) ||
      FAILED(device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_DEFAULT, quad.Out(),
                                        nullptr)) ||
      FAILED(quad->Lock(0, sizeof vertices, &mapped, 0)))
    return false;
  std::memcpy(mapped, vertices, sizeof vertices);
  quad->Unlock();
  // GetRenderTargetData demands a system-memory destination of the same size and format as the
  // target, hence the matching pair.
  if (FAILED(device->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_R32F,
                                        D3DMULTISAMPLE_NONE, 0, FALSE,
                                        target.Out(), nullptr)) ||
      FAILED(device->CreateTexture(desc.Width, desc.Height, 1, 0, D3DFMT_R32F,
                                   D3DPOOL_SYSTEMMEM, staging.Out(),
                                   nullptr)) ||
      FAILED(staging->GetSurfaceLevel(0, stagingLevel.Out())))
    return false;
  {
    // The enclosing block bounds the keeper's life: the old state returns before the read-back
    // below, and also when the draw fails and the function returns early.
    CDrawStateKeeper keeper(device);
    device->SetRenderTarget(0, target.Get());
    // Targets left bound by earlier rendering would be drawn to as well, or clash with the new
    // target's size.
    for (DWORD i = 1; i < 4; ++i)
      device->SetRenderTarget(i, nullptr);
    // The texture being read may itself be the bound depth surface, and it must not be sampled
    // while bound for depth.
    device->SetDepthStencilSurface(nullptr);
    const D3DVIEWPORT9 viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    // Set after target 0, which would otherwise replace it.
    device->SetViewport(&viewport);
    for (D3DRENDERSTATETYPE state :
         {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_STENCILENABLE,
          D3DRS_ALPHABLENDENABLE, D3DRS_SRGBWRITEENABLE,
          D3DRS_SCISSORTESTENABLE})
      device->SetRenderState(state, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Point filtering and clamping make each pixel take exactly one texel; blending neighbours
    // would invent depths that the texture does not hold.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    device->SetVertexShader(vertexShader.Get());
    device->SetPixelShader(pixelShader.Get());
    device->SetVertexDeclaration(declaration.Get());
    device->SetTexture(0, texture);
    device->SetStreamSource(0, quad.Get(), 0, sizeof vertices[0]);
    // Outside a scene (a read-back after the frame) the draw needs one of
    // its own; inside one it runs in that scene.
    const bool ownScene = SUCCEEDED(device->BeginScene());
    // The count is in triangles, so two of them use all six vertices.
    const bool drawn =
        SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
    // BeginScene fails inside an open scene, and that scene belongs to the caller, who must still
    // be able to end it.
    if (ownScene)
      device->EndScene();
    if (!drawn)
      return false;
  }
  D3DLOCKED_RECT locked{};
  // The copy has to come before the lock, which gives the processor access to the copied texels.
  if (FAILED(device->GetRenderTargetData(target.Get(), stagingLevel.Get())) ||
      FAILED(stagingLevel->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    return false;
  CImageData filled;
  try {
    filled.Resize(SSize{desc.Width, desc.Height}, format);
  } catch (...) {
    // No guard object owns this lock, so each exit after it must unlock by hand.
    stagingLevel->UnlockRect();
    return false;
  }
  // The image is written without gaps between rows, while source rows start Pitch bytes apart,
  // which can be more than four times the width.
  std::uint8_t *out = filled.Pixels.get();
  for (UINT y = 0; y < desc.Height; ++y) {
    const auto *row =
        reinterpret_cast<const float *>(static_cast<const std::uint8_t *>(
                                            locked.pBits) +
                                        std::size_t(locked.Pitch) * y);
    for (UINT x = 0; x < desc.Width; ++x) {
      const float depth = row[x];
      // Float depth is copied bit for bit, without the clamping that the normalised types get.
      if (format.ScalarType == ORVST_FLOAT) {
        std::memcpy(out, &depth, 4);
        out += 4;
        continue;
      }
      // Normalised depth, rounded to its nearest step.
      const double clamped = std::clamp(static_cast<double>(depth), 0.0, 1.0);
      // Depth 0.5 gives 32767.5, which lround takes away from zero to 32768; depth 1 gives 65535,
      // the largest value that fits.
      if (format.ScalarType == ORVST_UNSIGNED_SHORT_NORMALIZED) {
        const auto value =
            static_cast<std::uint16_t>(std::lround(clamped * 65535.0));
        std::memcpy(out, &value, 2);
        out += 2;
      } else {
        // A float has too few mantissa bits for 32-bit steps, so the scaling is done in double.
        // llround is needed because long has 32 bits on Windows and could not hold the upper half
        // of the range.
        const auto value =
            static_cast<std::uint32_t>(std::llround(clamped * 4294967295.0));
        std::memcpy(out, &value, 4);
        out += 4;
      }
    }
  }
  stagingLevel->UnlockRect();
  image.Swap(filled);
  return true;
}

} // namespace

// A null texture selects the back buffer. Colour surfaces are locked directly or through a
// system-memory copy and then converted; other texel types go to ReadDepthTexture. On false the
// image is unchanged.
bool CDeviceContextD3D9::ReadBack(CImageData &image,
                                  C2DTextureContextData *texture) {
  if (!m_pDevice)
    return false;
  SReadBackObjects objects;
  if (texture) {
    // A texture of another back end gives null here and is refused. Success also justifies the
    // static_cast further down.
    auto *data = dynamic_cast<C2DTextureContextDataD3D9 *>(texture);
    IDirect3DTexture9 *source = data ? data->Get2DTexture() : nullptr;
    if (!source)
      return false;
    IDirect3DDevice9 *owner = nullptr;
    if (FAILED(source->GetDevice(&owner)) || !owner)
      return false;
    // GetDevice added a reference. It can be dropped at once because the pointer is only compared
    // afterwards, not used.
    owner->Release();
    // The copies below run on this context's device, which cannot work with another device's
    // surfaces.
    if (owner != m_pDevice ||
        FAILED(source->GetSurfaceLevel(0, &objects.Surface)) ||
        !objects.Surface)
      return false;
  } else if (FAILED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                             &objects.Surface)) ||
             !objects.Surface) {
    return false;
  }
  D3DSURFACE_DESC desc{};
  if (FAILED(objects.Surface->GetDesc(&desc)))
    return false;
  // A type that is not colour is read only when the surface really is a depth-stencil one;
  // otherwise the answer is false.
  if (texture && texture->TexelType.Category != ORVTC_COLOR) {
    auto *data = static_cast<C2DTextureContextDataD3D9 *>(texture);
    return desc.Usage & D3DUSAGE_DEPTHSTENCIL &&
           ReadDepthTexture(m_pDevice, data->Get2DTexture(), desc,
                            texture->TexelType, image);
  }

  D3DLOCKED_RECT locked{};
  // Only textures try the direct lock. One that the device refuses to lock, such as a render
  // target, falls through to the copying branch, as does the back buffer.
  if (texture && SUCCEEDED(objects.Surface->LockRect(&locked, nullptr,
                                                     D3DLOCK_READONLY))) {
    objects.Locked = objects.Surface;
  } else {
    IDirect3DSurface9 *readable = objects.Surface;
    // GetRenderTargetData accepts only a render target without multisampling. Any other surface is
    // first stretched into such a target of equal size and format, which also resolves its
    // samples; a plain render target skips this step.
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE ||
        !(desc.Usage & D3DUSAGE_RENDERTARGET)) {
      if (FAILED(m_pDevice->CreateRenderTarget(
              desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0,
              FALSE, &objects.ResolvedTarget, nullptr)) ||
          !objects.ResolvedTarget ||
          FAILED(m_pDevice->StretchRect(readable, nullptr,
                                        objects.ResolvedTarget, nullptr,
                                        D3DTEXF_NONE)))
        return false;
      readable = objects.ResolvedTarget;
    }
    if (FAILED(m_pDevice->CreateTexture(desc.Width, desc.Height, 1, 0,
                                        desc.Format, D3DPOOL_SYSTEMMEM,
                                        &objects.Staging, nullptr)) ||
        !objects.Staging ||
        FAILED(objects.Staging->GetSurfaceLevel(0, &objects.StagingLevel)) ||
        !objects.StagingLevel ||
        FAILED(
            m_pDevice->GetRenderTargetData(readable, objects.StagingLevel)) ||
        FAILED(
            objects.StagingLevel->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
      return false;
    // Recorded only after the lock has succeeded, so the destructor never unlocks a surface that
    // was not locked.
    objects.Locked = objects.StagingLevel;
  }

  std::uint32_t bytesPerTexel = 0;
  SChannelMap maps;
  const SVectorType format =
      GetTexelTypeFromD3D9Format(desc.Format, bytesPerTexel, maps);
  // An empty entry set means there is no texel layout to convert to, so the read-back gives up
  // before allocating.
  if (format.EntrySet == 0 || !locked.pBits)
    return false;

  // Built apart and handed over whole, so that a failed allocation leaves
  // the image as it was.
  CImageData filled;
  try {
    filled.Resize(SSize{desc.Width, desc.Height}, format);
  } catch (...) {
    return false;
  }
  // CopySize comes from the image's vector type and Stride from the surface format, so the two may
  // differ. Pitch comes from the lock and includes any padding at the end of a row.
  SForeignTexelBuffer buffer;
  buffer.Address = locked.pBits;
  buffer.CopySize = format.GetSize();
  buffer.Stride = bytesPerTexel;
  buffer.Pitch = static_cast<std::uint32_t>(locked.Pitch);
  const SImageRegion region{0, 0, static_cast<std::int32_t>(desc.Width),
                            static_cast<std::int32_t>(desc.Height)};
  const SCopyConvertRequest request{filled, format.EntrySet, buffer, region,
                                    maps};
  CopyConvertImageRegion(request, format);
  // The caller's old pixels move into the local image and are freed with it; the surface stays
  // locked until objects is destroyed.
  image.Swap(filled);
  return true;
}
