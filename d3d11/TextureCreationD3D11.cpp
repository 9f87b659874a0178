// TextureCreationD3D11.cpp: the constructors of 2D and volume texture data:
// textures from image data with their CPU mip chains, colour and
// depth-stencil textures, volumes from image slices.
#include "d3d11/TextureContextDataD3D11.h"

#include "d3d11/MipChainGenerator.h"
#include "d3d11/MipImageSet.h"
#include "d3d11/TexelFormats.h"
#include "d3d11/TextureUploadD3D11.h"

#include "render/ComReference.h"

#include "texel/D3D11TextureUpload.h"
#include "texel/D3D11VolumeUpload.h"

#include "foundation/ImageData.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kMaxUint32 = std::numeric_limits<std::uint32_t>::max();

// The format a texture from main-memory data is made in.
struct SUploadFormat {
  SVectorType Storage;
  DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  // The element type the upload conversion writes.
  std::uint8_t ConversionType = 0;
};

// The storage format of `requested`, or its fallback when the device's
// support mask lacks `dimensionBit`. False when the format is outside the
// mapping or the device cannot be asked.
bool ChooseUploadFormat(ID3D11Device *device, SVectorType requested,
                        UINT dimensionBit, SUploadFormat &chosen) {
  chosen.Storage = requested;
  chosen.Format = GetDXGIFormat(chosen.Storage);
  if (chosen.Format == DXGI_FORMAT_UNKNOWN)
    return false;
  UINT support = 0;
  if (FAILED(device->CheckFormatSupport(chosen.Format, &support)))
    return false;
  bool fallback = false;
  if (!(support & dimensionBit)) {
    // Applied once; the device is not asked about the fallback.
    chosen.Format = GetFallbackDXGIFormat(chosen.Storage);
    if (chosen.Format == DXGI_FORMAT_UNKNOWN)
      return false;
    fallback = true;
  }
  chosen.ConversionType = UploadElementType(
      requested.ScalarType, chosen.Storage.ScalarType, fallback);
  return true;
}

// The texels of a texture from main-memory data, tightly packed: rows of
// RowPitch bytes, slices of SlicePitch bytes.
struct SStaging {
  std::vector<std::uint8_t> Bytes;
  std::uint64_t TexelSize = 0;
  std::uint64_t RowPitch = 0;
  std::uint64_t SlicePitch = 0;

  // A zero-filled buffer of width x height x depth texels of texelSize
  // bytes. False when a pitch does not fit 32 bits (Direct3D's pitches).
  bool Allocate(std::uint64_t texelSize, std::uint64_t width,
                std::uint64_t height, std::uint64_t depth) {
    TexelSize = texelSize;
    RowPitch = width * texelSize;
    SlicePitch = RowPitch * height;
    if (texelSize == 0 || RowPitch / texelSize != width ||
        SlicePitch / RowPitch != height || RowPitch > kMaxUint32 ||
        SlicePitch > kMaxUint32 ||
        SlicePitch > std::numeric_limits<std::size_t>::max() / depth)
      return false;
    Bytes.assign(static_cast<std::size_t>(SlicePitch * depth), 0);
    return true;
  }

  // Turns three 16-bit words per texel into one packed 32-bit texel when
  // the format is a 10:10:10:2 one.
  void PackFor(DXGI_FORMAT format) {
    if (!IsPacked1010102(format))
      return;
    const std::uint64_t texels = Bytes.size() / TexelSize;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(texels * 4));
    Pack1010102(Bytes.data(), texels, format == DXGI_FORMAT_R10G10B10A2_UNORM,
                packed.data());
    RowPitch = RowPitch / TexelSize * 4;
    SlicePitch = SlicePitch / TexelSize * 4;
    TexelSize = 4;
    Bytes.swap(packed);
  }
};

// The initial data of every level of a chain, from its first image of each
// level (item 0, slice 0). False when a pitch does not fit 32 bits.
bool ChainData(const MipImageSet &chain, std::uint64_t levels,
               std::vector<D3D11_SUBRESOURCE_DATA> &data) {
  data.clear();
  for (std::uint64_t level = 0; level < levels; ++level) {
    const MipImage *image = chain.FindImage(level, 0, 0);
    if (!image || image->rowPitch > kMaxUint32 ||
        image->slicePitch > kMaxUint32)
      return false;
    data.push_back({image->pixels, static_cast<UINT>(image->rowPitch),
                    static_cast<UINT>(image->slicePitch)});
  }
  return true;
}

// The initial data of a one-level texture: the staging buffer itself. A
// one-level chain is not generated (the generator refuses it).
std::vector<D3D11_SUBRESOURCE_DATA> SingleLevelData(const SStaging &staging) {
  return {{staging.Bytes.data(), static_cast<UINT>(staging.RowPitch),
           static_cast<UINT>(staging.SlicePitch)}};
}

// The top level of a texture from main-memory data: the image's own texels
// or the staging buffer. Its pitches fit 32 bits.
struct SLevelSource {
  std::uint8_t *Pixels = nullptr;
  std::uint64_t RowPitch = 0;
  std::uint64_t SlicePitch = 0;
  D3D11_SUBRESOURCE_DATA Data() const {
    return {Pixels, static_cast<UINT>(RowPitch), static_cast<UINT>(SlicePitch)};
  }
};

// The formats of a depth-stencil texture: the typeless texture, the
// depth-stencil view and the shader-resource view.
struct SDepthFormats {
  DXGI_FORMAT Texture, DepthView, ShaderView;
};

SDepthFormats DepthFormatsOf(std::uint8_t depthStencilType) {
  switch (depthStencilType) {
  case ORVDST_D32_FLOAT:
    return {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT,
            DXGI_FORMAT_R32_FLOAT};
  case ORVDST_D32_FLOAT_S8_DEPTH:
    return {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
            DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS};
  case ORVDST_D32_FLOAT_S8_STENCIL:
    return {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
            DXGI_FORMAT_X32_TYPELESS_G8X24_UINT};
  case ORVDST_D24_UNORM_S8_STENCIL:
    return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
            DXGI_FORMAT_X24_TYPELESS_G8_UINT};
  case ORVDST_D16_UNORM:
    return {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM,
            DXGI_FORMAT_R16_UNORM};
  default: // ORVDST_D24_UNORM_S8_DEPTH and every value above the last
    return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
            DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
  }
}

D3D11_TEXTURE2D_DESC Texture2DDesc(SSize size, UINT mipLevels,
                                   DXGI_FORMAT format, UINT sampleCount,
                                   UINT sampleQuality) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = size.Width;
  desc.Height = size.Height;
  desc.MipLevels = mipLevels;
  desc.ArraySize = 1;
  desc.Format = format;
  desc.SampleDesc = {sampleCount, sampleQuality};
  desc.Usage = D3D11_USAGE_DEFAULT;
  return desc;
}

} // namespace

C2DTextureContextDataD3D11::C2DTextureContextDataD3D11(
    ID3D11Device *device, CTexelType texelType,
    const CImageData &image) noexcept {
  try {
    Resolution = image.Size;
    const std::uint64_t width = image.Size.Width;
    const std::uint64_t height = image.Size.Height;
    if (!device || texelType.Category != ORVTC_COLOR || width == 0 ||
        height == 0)
      return;
    SampleCount = 1;
    SUploadFormat format;
    if (!ChooseUploadFormat(device, texelType.VectorType,
                            D3D11_FORMAT_SUPPORT_TEXTURE2D, format))
      return;
    TexelType = CTexelType::Color(format.Storage);

    // 8-bit texels stored as the image holds them are read where they lie;
    // others are converted into a staging copy.
    SStaging staging;
    const bool asHeld =
        image.Format.ToWord() == format.Storage.ToWord() &&
        format.Storage.ScalarType == ORVST_UNSIGNED_CHAR_NORMALIZED &&
        format.ConversionType == format.Storage.ScalarType &&
        !IsPacked1010102(format.Format) && image.Pixels &&
        image.GetByteSize() == width * height * format.Storage.GetSize();
    if (!asHeld) {
      if (!staging.Allocate(format.Storage.GetSize(), width, height, 1))
        return;
      const STexelBuffer buffer{static_cast<std::uint32_t>(staging.TexelSize),
                                static_cast<std::uint32_t>(staging.RowPitch),
                                staging.Bytes.data(), image.Size.Width,
                                image.Size.Height};
      SImageRegion region{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
      ClampRectToImage(image, region);
      const STexelConversionRequest<STexelBuffer> request{
          image, format.Storage.EntrySet, buffer, region, SChannelMap()};
      if (!CopyConvertImageRegion(request, format.ConversionType))
        return;
      staging.PackFor(format.Format);
    }
    const SLevelSource top =
        asHeld ? SLevelSource{image.Pixels.get(),
                              width * format.Storage.GetSize(),
                              width * height * format.Storage.GetSize()}
               : SLevelSource{staging.Bytes.data(), staging.RowPitch,
                              staging.SlicePitch};
    if (top.RowPitch > kMaxUint32 || top.SlicePitch > kMaxUint32)
      return;

    std::uint64_t levels = 0;
    if (!CountMipLevels2D(width, height, levels))
      return;
    MipImageSet chain;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    if (levels == 1) {
      data = {top.Data()};
    } else {
      const MipImage topImage{width,         height,        format.Format,
                              top.RowPitch,  top.SlicePitch, top.Pixels};
      // The levels below the top, made from it where it lies where the
      // scaler can; else the whole chain, whose copy of the top is not
      // used: level 0 is the converted image itself (the generator's path
      // through four-float pixels writes its top level back from floats,
      // which rounds 32-bit integers above 2^24 and changes NaN halves).
      const HRESULT below = GenerateMipLevelsBelowTop2D(topImage, chain);
      if (SUCCEEDED(below)) {
        if (!ChainData(chain, chain.GetImageCount(), data))
          return;
        data.insert(data.begin(), top.Data());
      } else {
        const MipImageDesc desc{width,         height,          1, 1, 1, 0, 0,
                                format.Format, MIP_DIMENSION_2D};
        if (below != HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) ||
            FAILED(GenerateMipChain2D(&topImage, 1, desc, 0, 0, chain)) ||
            !ChainData(chain, chain.GetImageCount(), data))
          return;
        data[0] = top.Data();
      }
    }

    D3D11_TEXTURE2D_DESC desc = Texture2DDesc(
        image.Size, static_cast<UINT>(data.size()), format.Format, 1, 0);
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    CComReference<ID3D11Texture2D> texture;
    CComReference<ID3D11ShaderResourceView> view;
    if (FAILED(device->CreateTexture2D(&desc, data.data(), texture.Out())) ||
        FAILED(device->CreateShaderResourceView(texture.Get(), nullptr,
                                                view.Out())))
      return;
    SetViews(view.Detach(), nullptr, nullptr, nullptr);
  } catch (...) {
    // Out of memory: the data stays without views.
  }
}

C2DTextureContextDataD3D11::C2DTextureContextDataD3D11(
    ID3D11Device *device, CTexelType texelType, SSize size,
    std::uint32_t sampleCount, std::uint32_t sampleQuality,
    std::uint32_t mipLevels, bool multisampledShaderResource, bool renderTarget,
    bool unorderedAccess) noexcept {
  Resolution = size;
  if (!device || texelType.Category != ORVTC_COLOR)
    return;
  SampleCount = sampleCount;
  SVectorType storage = texelType.VectorType;
  const DXGI_FORMAT format = GetDXGIFormat(storage);
  if (format == DXGI_FORMAT_UNKNOWN)
    return;
  TexelType = CTexelType::Color(storage);
  // Levels below the top are only ever filled by GenerateMips. A format the
  // device cannot generate mips for (every integer format) would refuse the
  // flag, so such a texture keeps its single level.
  if (mipLevels != 1) {
    UINT support = 0;
    if (SUCCEEDED(device->CheckFormatSupport(format, &support)) &&
        !(support & D3D11_FORMAT_SUPPORT_MIP_AUTOGEN))
      mipLevels = 1;
  }

  D3D11_TEXTURE2D_DESC desc =
      Texture2DDesc(size, mipLevels, format, sampleCount, sampleQuality);
  const UINT miscFlags =
      mipLevels != 1 ? UINT{D3D11_RESOURCE_MISC_GENERATE_MIPS} : 0u;
  desc.MiscFlags = miscFlags;

  CComReference<ID3D11Texture2D> drawn;
  CComReference<ID3D11ShaderResourceView> srv;
  if (sampleCount > 1 && !multisampledShaderResource) {
    D3D11_TEXTURE2D_DESC drawing = desc;
    drawing.MipLevels = 1;
    drawing.BindFlags = D3D11_BIND_RENDER_TARGET;
    drawing.MiscFlags = 0;
    D3D11_TEXTURE2D_DESC resolve = desc;
    resolve.SampleDesc = {1, 0};
    resolve.BindFlags =
        mipLevels == 1
            ? UINT{D3D11_BIND_SHADER_RESOURCE}
            : UINT{D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET};
    CComReference<ID3D11Texture2D> resolved;
    if (FAILED(device->CreateTexture2D(&drawing, nullptr, drawn.Out())) ||
        FAILED(device->CreateTexture2D(&resolve, nullptr, resolved.Out())) ||
        FAILED(device->CreateShaderResourceView(resolved.Get(), nullptr,
                                                srv.Out())))
      return;
  } else {
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    if (renderTarget || mipLevels != 1)
      desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
    if (unorderedAccess)
      desc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = format;
    if (multisampledShaderResource) {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    } else {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      view.Texture2D.MostDetailedMip = 0;
      view.Texture2D.MipLevels = static_cast<UINT>(-1);
    }
    if (FAILED(device->CreateTexture2D(&desc, nullptr, drawn.Out())) ||
        FAILED(device->CreateShaderResourceView(drawn.Get(), &view, srv.Out())))
      return;
  }
  CComReference<ID3D11RenderTargetView> rtv;
  CComReference<ID3D11UnorderedAccessView> uav;
  if (renderTarget &&
      FAILED(device->CreateRenderTargetView(drawn.Get(), nullptr, rtv.Out())))
    return;
  if (unorderedAccess && FAILED(device->CreateUnorderedAccessView(
                             drawn.Get(), nullptr, uav.Out())))
    return;
  SetViews(srv.Detach(), rtv.Detach(), uav.Detach(), nullptr);
}

C2DTextureContextDataD3D11::C2DTextureContextDataD3D11(
    ID3D11Device *device, CTexelType texelType, SSize size,
    std::uint32_t sampleCount, std::uint32_t sampleQuality,
    bool multisampledShaderResource, bool shaderResource) noexcept {
  Resolution = size;
  if (!device ||
      (sampleCount > 1 && !multisampledShaderResource && shaderResource))
    return;
  SampleCount = sampleCount;
  if (texelType.Category != ORVTC_DEPTH_STENCIL)
    return;
  TexelType = texelType;
  const SDepthFormats formats = DepthFormatsOf(texelType.DepthStencilType);

  D3D11_TEXTURE2D_DESC desc =
      Texture2DDesc(size, 1, formats.Texture, sampleCount, sampleQuality);
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  if (shaderResource)
    desc.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
  CComReference<ID3D11Texture2D> texture;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, texture.Out())))
    return;

  D3D11_DEPTH_STENCIL_VIEW_DESC depthView{};
  depthView.Format = formats.DepthView;
  depthView.ViewDimension = sampleCount > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                            : D3D11_DSV_DIMENSION_TEXTURE2D;
  depthView.Flags = 0;
  CComReference<ID3D11DepthStencilView> dsv;
  if (FAILED(
          device->CreateDepthStencilView(texture.Get(), &depthView, dsv.Out())))
    return;
  CComReference<ID3D11ShaderResourceView> srv;
  if (shaderResource) {
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = formats.ShaderView;
    if (multisampledShaderResource) {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    } else {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      view.Texture2D.MostDetailedMip = 0;
      view.Texture2D.MipLevels = 1;
    }
    if (FAILED(
            device->CreateShaderResourceView(texture.Get(), &view, srv.Out())))
      return;
  }
  SetViews(srv.Detach(), nullptr, nullptr, dsv.Detach());
}

C3DTextureContextDataD3D11::C3DTextureContextDataD3D11(
    ID3D11Device *device, CTexelType texelType, const SVolumeSize &size,
    const std::vector<const CImageData *> &slices) noexcept {
  try {
    Width = size.Width;
    Height = size.Height;
    Depth = size.Depth;
    if (!device || texelType.Category != ORVTC_COLOR || size.Width == 0 ||
        size.Height == 0 || size.Depth == 0 || slices.size() < size.Depth)
      return;
    for (std::uint32_t i = 0; i < size.Depth; ++i)
      if (!slices[i] || slices[i]->Size.Width > size.Width ||
          slices[i]->Size.Height > size.Height)
        return;

    SUploadFormat format;
    if (!ChooseUploadFormat(device, texelType.VectorType,
                            D3D11_FORMAT_SUPPORT_TEXTURE3D, format))
      return;
    TexelType = CTexelType::Color(format.Storage);

    SStaging staging;
    if (!staging.Allocate(format.Storage.GetSize(), size.Width, size.Height,
                          size.Depth))
      return;
    for (std::uint32_t i = 0; i < size.Depth; ++i) {
      const CImageData &slice = *slices[i];
      const SVolumeSliceDestination destination{
          static_cast<std::uint32_t>(staging.TexelSize),
          static_cast<std::uint32_t>(staging.RowPitch),
          static_cast<std::uint32_t>(staging.SlicePitch), staging.Bytes.data(),
          i};
      const SImageRegion region{0, 0,
                                static_cast<std::int32_t>(slice.Size.Width),
                                static_cast<std::int32_t>(slice.Size.Height)};
      const STexelConversionRequest<SVolumeSliceDestination> request{
          slice, format.Storage.EntrySet, destination, region, SChannelMap()};
      CopyConvertImageRegion(request, format.ConversionType);
    }
    staging.PackFor(format.Format);

    std::uint64_t levels = 0;
    if (!CountMipLevels3D(size.Width, size.Height, size.Depth, levels))
      return;
    MipImageSet chain;
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    if (levels == 1) {
      data = SingleLevelData(staging);
    } else {
      std::vector<MipImage> images;
      for (std::uint32_t i = 0; i < size.Depth; ++i)
        images.push_back({size.Width, size.Height, format.Format,
                          staging.RowPitch, staging.SlicePitch,
                          staging.Bytes.data() + i * staging.SlicePitch});
      if (FAILED(GenerateMipChain3D(images.data(), size.Depth, 0, 0, chain)) ||
          !ChainData(chain, chain.GetDesc().mipLevels, data))
        return;
    }

    D3D11_TEXTURE3D_DESC desc{};
    desc.Width = size.Width;
    desc.Height = size.Height;
    desc.Depth = size.Depth;
    desc.MipLevels = static_cast<UINT>(data.size());
    desc.Format = format.Format;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    CComReference<ID3D11Texture3D> texture;
    CComReference<ID3D11ShaderResourceView> view;
    if (FAILED(device->CreateTexture3D(&desc, data.data(), texture.Out())) ||
        FAILED(device->CreateShaderResourceView(texture.Get(), nullptr,
                                                view.Out())))
      return;
    SetViews(view.Detach(), nullptr, nullptr, nullptr);
  } catch (...) {
    // Out of memory: the data stays without views.
  }
}
