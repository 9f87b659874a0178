// TextureContextDataD3D9.cpp: the creation of 2D textures from images,
// render targets, depth-stencil surfaces and volume textures, and the
// release of what texture data own.
#include "d3d9/TextureContextDataD3D9.h"

#include "d3d9/TexelFormatsD3D9.h"

#include "texel/D3D9TextureUpload.h"
#include "texel/D3D9VolumeUpload.h"

#include "foundation/ImageData.h"
#include "render/BackEndHelpers.h"
#include "render/ComReference.h"
#include "render/FactoryContext.h"

namespace {

// The Direct3D object of the device, the adapter and type the device was
// created with, and the format of the adapter's display mode: what a check
// of a texture format is asked with.
struct SFormatCheck {
  // Holds the reference that GetDirect3D adds and gives it back when the check goes out of scope.
  // Until Query has succeeded it may be null, so Takes may be called only after Query returned
  // true.
  CComReference<IDirect3D9> Direct3D;
  D3DDEVICE_CREATION_PARAMETERS Creation{};
  D3DDISPLAYMODE Mode{};

  // False when any of the three queries fails.
  bool Query(IDirect3DDevice9 *device) {
    // The order matters: the Direct3D object has to be obtained and found non-null before the
    // display mode can be asked of it. The first failure ends the chain and leaves the later
    // members zeroed.
    return SUCCEEDED(device->GetDirect3D(Direct3D.Out())) && Direct3D &&
           SUCCEEDED(device->GetCreationParameters(&Creation)) &&
           SUCCEEDED(Direct3D->GetAdapterDisplayMode(0, &Mode));
  }
  // Whether the device takes the format for the resource and usage; a
  // success code such as D3DOK_NOAUTOGEN counts as taken.
  bool Takes(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    return SUCCEEDED(Direct3D->CheckDeviceFormat(
        Creation.AdapterOrdinal, Creation.DeviceType, Mode.Format, usage, type,
        format));
  }
};

// The format of a texture whose levels the device generates: the format of
// the stored texel format, or of its fall-back when the device refuses it.
// `stored` and `maps` follow the format chosen.
D3DFORMAT ChooseGeneratedFormat(const SFormatCheck &check, D3DRESOURCETYPE type,
                                SVectorType &stored, SChannelMap &maps) {
  // This call rewrites `stored`, so the fall-back below starts from the stored type, not the
  // requested one. A 10-bit request, for example, becomes unsigned 16-bit here and, if refused,
  // four half channels.
  D3DFORMAT format = GetD3D9TextureFormat(stored, maps);
  // The fall-back is not checked in turn; if the device refuses that too, it shows as a failed
  // creation in the calling constructor.
  if (!check.Takes(D3DUSAGE_AUTOGENMIPMAP, type, format))
    format = GetD3D9FallbackTextureFormat(stored, maps);
  return format;
}

// From 2 to 16 the enumeration's values equal the sample counts, so 4 casts to
// D3DMULTISAMPLE_4_SAMPLES. The value 1 is D3DMULTISAMPLE_NONMASKABLE, which is why a count of 1
// must not be cast and, like 0, gives D3DMULTISAMPLE_NONE.
D3DMULTISAMPLE_TYPE MultiSampleTypeOf(std::uint32_t sampleCount) {
  return sampleCount <= 1 ? D3DMULTISAMPLE_NONE
                          : static_cast<D3DMULTISAMPLE_TYPE>(sampleCount);
}

D3DFORMAT DepthStencilFormatOf(std::uint8_t depthStencilType) {
  switch (depthStencilType) {
  case ORVDST_D32_FLOAT:
    return D3DFMT_D32F_LOCKABLE;
  case ORVDST_D16_UNORM:
    return D3DFMT_D16;
  default:
    return D3DFMT_D24S8;
  }
}

} // namespace

CTextureContextDataD3D9::~CTextureContextDataD3D9() {
  ReleaseComObject(&Texture);
}

// Textures in the default pool cannot be locked here, so the texels are converted into a lockable
// system-memory texture and UpdateTexture copies them across. Texture is assigned as the last
// step, so each early return leaves IsValid() false while the local references release what was
// created.
C2DTextureContextDataD3D9::C2DTextureContextDataD3D9(IDirect3DDevice9 *device,
                                                     CTexelType texelType,
                                                     const CImageData &image) {
  Resolution = image.Size;
  SampleCount = 1;
  if (!device || texelType.Category != ORVTC_COLOR)
    return;
  SVectorType stored(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
  SChannelMap maps;
  // Recorded before the device is queried, so that data left invalid by a failed query still carry
  // a texel type.
  TexelType = CTexelType::Color(stored);
  SFormatCheck check;
  if (!check.Query(device))
    return;
  const D3DFORMAT format =
      ChooseGeneratedFormat(check, D3DRTYPE_TEXTURE, stored, maps);
  // ChooseGeneratedFormat may have changed `stored`; the recorded type has to match the texels
  // that the copy below writes.
  TexelType = CTexelType::Color(stored);

  const UINT width = image.Size.Width;
  const UINT height = image.Size.Height;
  CComReference<IDirect3DTexture9> texture;
  if (FAILED(device->CreateTexture(width, height, 0, D3DUSAGE_AUTOGENMIPMAP,
                                   format, D3DPOOL_DEFAULT, texture.Out(),
                                   nullptr)) ||
      !texture)
    return;
  // Level 0 must have the image's exact size, because UpdateTexture needs the staging texture and
  // its destination to agree in size and format.
  D3DSURFACE_DESC level{};
  if (FAILED(texture->GetLevelDesc(0, &level)) || level.Width != width ||
      level.Height != height)
    return;

  CComReference<IDirect3DTexture9> staging;
  // One level is enough: a texture with D3DUSAGE_AUTOGENMIPMAP exposes only its level 0 to the
  // application, and the levels below are generated from it.
  if (FAILED(device->CreateTexture(width, height, 1, 0, format,
                                   D3DPOOL_SYSTEMMEM, staging.Out(),
                                   nullptr)) ||
      !staging)
    return;
  D3DLOCKED_RECT locked{};
  if (FAILED(staging->LockRect(0, &locked, nullptr, 0)))
    return;
  SLockedTexelTarget target;
  target.Owner = this;
  target.TexelSize = stored.GetSize();
  target.Data = locked.pBits;
  // The distance between rows comes from the lock and can exceed the packed row: 100 texels of 4
  // bytes take 400 bytes, but the pitch may be larger.
  target.Pitch = locked.Pitch;
  const SImageRegion region{0, 0, static_cast<std::int32_t>(width),
                            static_cast<std::int32_t>(height)};
  // `maps` puts the channels in the memory order of the format. In D3DFMT_A8R8G8B8 blue comes
  // first, so opaque red (255, 0, 0, 255) is written as the bytes 0, 0, 255, 255.
  CopyConvertImageRegion(
      STexelConversionRequest<SLockedTexelTarget>{image, stored.EntrySet,
                                                  target, region, maps},
      stored.ScalarType);
  // The staging texture must be unlocked before UpdateTexture may read it.
  if (FAILED(staging->UnlockRect(0)) ||
      FAILED(device->UpdateTexture(staging.Get(), texture.Get())))
    return;
  // Detach passes the reference to Texture without releasing it; the base destructor gives it
  // back.
  Texture = texture.Detach();
}

C2DTextureContextDataD3D9::C2DTextureContextDataD3D9(
    IDirect3DDevice9 *device, CTexelType texelType,
    const SColorTarget &target) {
  Resolution = target.Size;
  SampleCount = 1;
  SVectorType stored = texelType.VectorType;
  SChannelMap maps;
  // `stored` may now have more channels than requested. A request for two 8-bit channels is stored
  // as four but recorded as two below, whereas three channels widen to four and are recorded as
  // four.
  const D3DFORMAT format = GetD3D9RenderTargetFormat(stored, maps);
  // Shaders read a target of one or two 8-bit channels, rendered into four,
  // as the channels it was asked for: the sampler's shader type is the one
  // the library functions take.
  TexelType = CTexelType::Color(
      texelType.VectorType.EntrySet <= 2 &&
              stored.EntrySet > texelType.VectorType.EntrySet
          ? SVectorType(stored.ScalarType, texelType.VectorType.EntrySet)
          : stored);
  if (!device)
    return;
  IDirect3DTexture9 *texture = nullptr;
  if (FAILED(device->CreateTexture(
          target.Size.Width, target.Size.Height, target.MipLevelCount,
          D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, format,
          D3DPOOL_DEFAULT, &texture, nullptr)))
    return;
  Texture = texture;
  // Set only when a texture exists, so failed data never pass for a render target.
  RenderTarget = Texture != nullptr;
}

C2DTextureContextDataD3D9::C2DTextureContextDataD3D9(
    IDirect3DDevice9 *device, CTexelType texelType,
    const SDepthStencil &target) {
  Resolution = target.Size;
  // A count of 0 is recorded as 1, and MultiSampleTypeOf treats both alike.
  SampleCount = target.SampleCount <= 1 ? 1 : target.SampleCount;
  TexelType = CTexelType::DepthStencil(texelType.DepthStencilType);
  if (!device)
    return;
  if (!target.Readable) {
    // The result code is not examined; IsValid() judges by the surface pointer. TRUE is the
    // discard flag: the depth contents are undefined once another depth-stencil surface has been
    // set in its place.
    device->CreateDepthStencilSurface(
        target.Size.Width, target.Size.Height,
        DepthStencilFormatOf(texelType.DepthStencilType),
        MultiSampleTypeOf(target.SampleCount), 0, TRUE, &DepthStencilSurface,
        nullptr);
    return;
  }
  // Shaders read depth through a texture of the published format INTZ,
  // whose level 0 is the depth-stencil surface; such textures have one
  // sample.
  if (SampleCount != 1)
    return;
  SFormatCheck check;
  if (!check.Query(device) ||
      !check.Takes(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ))
    return;
  CComReference<IDirect3DTexture9> texture;
  CComReference<IDirect3DSurface9> level;
  if (FAILED(device->CreateTexture(target.Size.Width, target.Size.Height, 1,
                                   D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ,
                                   D3DPOOL_DEFAULT, texture.Out(), nullptr)) ||
      !texture || FAILED(texture->GetSurfaceLevel(0, level.Out())) || !level)
    return;
  // Both members are filled together, after the texture and its level have been obtained, so a
  // depth texture never exists here without its surface. Each holds its own reference.
  Texture = texture.Detach();
  DepthStencilSurface = level.Detach();
}

// Gives back the surface; the base destructor then runs and gives back Texture.
C2DTextureContextDataD3D9::~C2DTextureContextDataD3D9() {
  ReleaseComObject(&DepthStencilSurface);
}

bool C2DTextureContextDataD3D9::IsValid() const {
  return Texture != nullptr || DepthStencilSurface != nullptr;
}

C3DTextureContextDataD3D9::C3DTextureContextDataD3D9(
    IDirect3DDevice9 *device, CTexelType texelType, const SVolumeSize &size,
    const std::vector<const CImageData *> &slices) {
  Width = size.Width;
  Height = size.Height;
  Depth = size.Depth;
  SVectorType stored = texelType.VectorType;
  SChannelMap maps;
  // Called only for its effect on `stored`, so that the texel type is recorded even if a check
  // below ends the construction.
  GetD3D9TextureFormat(stored, maps);
  TexelType = CTexelType::Color(stored);
  if (!device || texelType.Category != ORVTC_COLOR || slices.size() < Depth)
    return;
  // The copy loop dereferences the slices without testing them, so all that it uses are tested
  // here. Slices beyond Depth are ignored: of 10 slices for a depth of 8, the first 8 are used.
  for (std::uint32_t z = 0; z < Depth; ++z)
    if (!slices[z] || slices[z]->Size.Width != Width ||
        slices[z]->Size.Height != Height)
      return;
  SFormatCheck check;
  if (!check.Query(device))
    return;
  // `stored` was already mapped above; starting again from the requested type keeps the mapping
  // from being applied twice.
  stored = texelType.VectorType;
  const D3DFORMAT format =
      ChooseGeneratedFormat(check, D3DRTYPE_VOLUMETEXTURE, stored, maps);
  TexelType = CTexelType::Color(stored);

  CComReference<IDirect3DVolumeTexture9> volume;
  if (FAILED(device->CreateVolumeTexture(
          Width, Height, Depth, 0, D3DUSAGE_AUTOGENMIPMAP, format,
          D3DPOOL_DEFAULT, volume.Out(), nullptr)) ||
      !volume)
    return;
  D3DVOLUME_DESC level{};
  if (FAILED(volume->GetLevelDesc(0, &level)) || level.Width != Width ||
      level.Height != Height || level.Depth != Depth)
    return;

  CComReference<IDirect3DVolumeTexture9> staging;
  if (FAILED(device->CreateVolumeTexture(Width, Height, Depth, 1, 0, format,
                                         D3DPOOL_SYSTEMMEM, staging.Out(),
                                         nullptr)) ||
      !staging)
    return;
  D3DLOCKED_BOX box{};
  // One lock covers the whole volume, so it is taken once before the loop and released once after
  // it.
  if (FAILED(staging->LockBox(0, &box, nullptr, 0)))
    return;
  const SImageRegion region{0, 0, static_cast<std::int32_t>(Width),
                            static_cast<std::int32_t>(Height)};
  for (std::uint32_t z = 0; z < Depth; ++z) {
    SLockedVolumeSlice slice;
    slice.Owner = this;
    slice.TexelSize = stored.GetSize();
    // Data is the start of the whole box for every slice; SliceIndex and the pitches in Box tell
    // the slices apart. In a locked box slice z begins z * SlicePitch bytes in, so with a slice
    // pitch of 4096 slice 3 begins at byte 12288.
    slice.Data = box.pBits;
    slice.Box = box;
    slice.SliceIndex = z;
    CopyConvertImageRegion(
        STexelConversionRequest<SLockedVolumeSlice>{*slices[z], stored.EntrySet,
                                                    slice, region, maps},
        stored.ScalarType);
  }
  if (FAILED(staging->UnlockBox(0)) ||
      FAILED(device->UpdateTexture(staging.Get(), volume.Get())))
    return;
  Texture = volume.Detach();
}

// Nothing of its own to release: the volume is held in Texture, which the base destructor gives
// back.
C3DTextureContextDataD3D9::~C3DTextureContextDataD3D9() = default;
