// ReadBackD3D9.cpp: the read-back of the back buffer or level 0 of a 2D
// texture into image data.
#include "d3d9/DeviceContextD3D9.h"

#include "d3d9/TexelFormatsD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "texel/D3D9ReadBack.h"

#include "foundation/ImageData.h"

#include "render/BackEndHelpers.h"

#include <new>

namespace {

// The interfaces and the lock of one read-back, released and unlocked in
// reverse order when it ends.
struct SReadBackObjects {
  IDirect3DSurface9 *Surface = nullptr;
  IDirect3DSurface9 *ResolvedTarget = nullptr;
  IDirect3DTexture9 *Staging = nullptr;
  IDirect3DSurface9 *StagingLevel = nullptr;
  IDirect3DSurface9 *Locked = nullptr;

  ~SReadBackObjects() {
    if (Locked)
      Locked->UnlockRect();
    ReleaseComObject(&StagingLevel);
    ReleaseComObject(&Staging);
    ReleaseComObject(&ResolvedTarget);
    ReleaseComObject(&Surface);
  }
};

} // namespace

bool CDeviceContextD3D9::ReadBack(CImageData &image,
                                  C2DTextureContextData *texture) {
  if (!m_pDevice)
    return false;
  SReadBackObjects objects;
  if (texture) {
    auto *data = dynamic_cast<C2DTextureContextDataD3D9 *>(texture);
    IDirect3DTexture9 *source = data ? data->Get2DTexture() : nullptr;
    if (!source)
      return false;
    IDirect3DDevice9 *owner = nullptr;
    if (FAILED(source->GetDevice(&owner)) || !owner)
      return false;
    owner->Release();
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

  D3DLOCKED_RECT locked{};
  if (texture && SUCCEEDED(objects.Surface->LockRect(&locked, nullptr,
                                                     D3DLOCK_READONLY))) {
    objects.Locked = objects.Surface;
  } else {
    IDirect3DSurface9 *readable = objects.Surface;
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
    objects.Locked = objects.StagingLevel;
  }

  std::uint32_t bytesPerTexel = 0;
  SChannelMap maps;
  const SVectorType format =
      GetTexelTypeFromD3D9Format(desc.Format, bytesPerTexel, maps);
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
  image.Swap(filled);
  return true;
}
