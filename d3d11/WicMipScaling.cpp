// WicMipScaling.cpp: mip levels scaled by the imaging component's bitmap
// scaler.
#include "d3d11/WicMipScaling.h"

#include "d3d11/ScanlineCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Fills mip levels by having the Windows Imaging Component resample the top level for each lower
// one. ScaleMipChain2DWithWic picks the route: ScaleDirect works in the image's own format when
// WIC has a match for it, ScaleThroughFloat4 in a four-float copy. Both call ScaleMipChainWithWic
// for each item, which checks its input through PrepareWicScaling, copies level 0 and leaves the
// rest to ScaleLevelsFromTop. ScaleLevelsBelowTopWithWic uses the same two helpers but stores its
// results one level lower. The factory pointer is shared by all of them, and COM must be
// initialised before the first call creates it.
IWICImagingFactory *g_wicFactory = nullptr;

// The deleter of ComRef. unique_ptr does not call it for a null pointer, so Release needs no
// check, and an early return gives back whatever was acquired up to then.
struct SComRelease {
  void operator()(IUnknown *object) const { object->Release(); }
};

// An owned COM reference.
template <class T> using ComRef = std::unique_ptr<T, SComRelease>;

// Takes 64 bits so that a value can be tested before a cast to UINT cuts it: 4294967295 passes,
// while 4294967296, which would become 0, does not.
bool Fits32(std::uint64_t value) { return value <= UINT32_MAX; }

bool PitchesFit32(const MipImage &image) {
  return Fits32(image.rowPitch) && Fits32(image.slicePitch);
}

// Copies all of `source` (a null rectangle means the whole of it) straight into the image's
// memory, with the row pitch as stride and the slice pitch as buffer size. Scalers and converters
// do their work when pixels are asked for, so their failures can surface here rather than at
// Initialize.
HRESULT CopyInto(IWICBitmapSource *source, const MipImage &image) {
  // PrepareWicScaling looks at the base image's pitches only; those of the destination image are
  // checked here.
  if (!PitchesFit32(image))
    return E_INVALIDARG;
  return source->CopyPixels(nullptr, static_cast<UINT>(image.rowPitch),
                            static_cast<UINT>(image.slicePitch), image.pixels);
}

// A top level in main memory as a bitmap source, read where it lies: the
// scaler asks for its rows, so no copy of the whole image is made. It
// lives on the stack of the scaling, which releases every object that
// holds it before it ends.
class CMemoryBitmapSource : public IWICBitmapSource {
public:
  CMemoryBitmapSource(const MipImage &image, REFGUID format)
      : m_image(image), m_format(format) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **object) override {
    if (!object)
      return E_POINTER;
    *object = nullptr;
    // Any other interface gets E_NOINTERFACE with *object already null, as COM asks. On success no
    // AddRef is needed, because the count of this object is fixed.
    if (!IsEqualGUID(riid, IID_IUnknown) &&
        !IsEqualGUID(riid, IID_IWICBitmapSource))
      return E_NOINTERFACE;
    *object = static_cast<IWICBitmapSource *>(this);
    return S_OK;
  }
  // Constant counts: the object is never deleted through a reference, so the returned number says
  // nothing about who still holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The casts lose nothing, since PrepareWicScaling refuses a width or height above 32 bits before
  // ScaleLevelsFromTop builds this object.
  HRESULT STDMETHODCALLTYPE GetSize(UINT *width, UINT *height) override {
    if (!width || !height)
      return E_INVALIDARG;
    *width = static_cast<UINT>(m_image.width);
    *height = static_cast<UINT>(m_image.height);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID *format) override {
    if (!format)
      return E_INVALIDARG;
    *format = m_format;
    return S_OK;
  }
  // Serves the scaler's reads: settles the rectangle, checks it against the image, works out the
  // byte span of one row, checks the caller's buffer and then copies. With 4-byte texels, a
  // rectangle at X 2 of width 3 skips 8 bytes of each row and copies 12.
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *rect, UINT stride,
                                       UINT bufferSize, BYTE *buffer) override {
    const WICRect whole{0, 0, static_cast<INT>(m_image.width),
                        static_cast<INT>(m_image.height)};
    const WICRect &r = rect ? *rect : whole;
    // Negative members are refused first, so the 64-bit sums work on non-negative values and
    // cannot wrap: X 2147483647 plus width 1 is compared as 2147483648.
    if (!buffer || r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        std::uint64_t(r.X) + r.Width > m_image.width ||
        std::uint64_t(r.Y) + r.Height > m_image.height)
      return E_INVALIDARG;
    // An empty rectangle succeeds without touching the buffer. Leaving here also keeps Height - 1
    // in the size check below from becoming -1.
    if (r.Height == 0 || r.Width == 0)
      return S_OK;
    // The bytes of the rectangle's rows and of the columns before it; a
    // format of less than a byte a texel is read in whole rows only.
    const std::uint64_t skippedBits =
        std::uint64_t{FormatBitsPerTexel(m_image.format)} * r.X;
    // At 32 bits a texel, X 5 gives 160 bits, so 20 bytes. At 1 bit a texel it gives 5 bits, which
    // is no whole byte, and the remainder test below refuses it.
    const std::uint64_t skipped = skippedBits / 8;
    std::uint64_t rowBytes = 0, slicePitch = 0;
    // Asked for a height of 1, so rowBytes is the length of one row of the rectangle; slicePitch
    // is not used.
    if (!ComputeImagePitches(m_image.format, std::uint64_t(r.Width), 1,
                             &rowBytes, &slicePitch) ||
        skippedBits % 8 != 0)
      return E_INVALIDARG;
    // The last row needs only its own bytes, not a full stride: 3 rows of 12 bytes at stride 16
    // need 16 * 2 + 12 = 44 bytes, not 48.
    if (stride < rowBytes ||
        bufferSize < std::uint64_t(stride) * (r.Height - 1) + rowBytes)
      return WINCODEC_ERR_INSUFFICIENTBUFFER;
    // Row by row, because the caller's stride and the image's row pitch may differ. Padding at the
    // end of the caller's rows is left as it was.
    for (INT y = 0; y < r.Height; ++y)
      std::memcpy(buffer + std::uint64_t(stride) * y,
                  m_image.pixels + (std::uint64_t(r.Y) + y) * m_image.rowPitch +
                      skipped,
                  rowBytes);
    return S_OK;
  }

private:
  // A reference, not a copy: the image description and its pixels must outlive this object.
  const MipImage &m_image;
  GUID m_format;
};

// Component information of `format`, queried for interface `iid`.
template <class Info>
HRESULT QueryFormatInfo(IWICImagingFactory *factory, REFGUID format, REFIID iid,
                        ComRef<Info> *info) {
  IWICComponentInfo *component = nullptr;
  HRESULT hr = factory->CreateComponentInfo(format, &component);
  if (FAILED(hr))
    return hr;
  // Owned before the query, so the component is released whether or not the query succeeds;
  // `queried` carries a reference of its own and stays valid.
  ComRef<IWICComponentInfo> owned(component);
  Info *queried = nullptr;
  hr = component->QueryInterface(iid, reinterpret_cast<void **>(&queried));
  if (FAILED(hr))
    return hr;
  info->reset(queried);
  return S_OK;
}

// `source` scaled to width by height, then brought to `format`.
HRESULT ScaleToFormat(IWICImagingFactory *factory, IWICBitmap *source,
                      UINT width, UINT height, MipFilterFlags flags,
                      REFGUID format, ComRef<IWICBitmap> *result) {
  IWICBitmapScaler *rawScaler = nullptr;
  HRESULT hr = factory->CreateBitmapScaler(&rawScaler);
  if (FAILED(hr))
    return hr;
  ComRef<IWICBitmapScaler> scaler(rawScaler);
  IWICBitmap *raw = nullptr;
  // Converted before scaling, so the scaler interpolates in the working format. For a colour-only
  // format, alpha is gone before any pixels are blended.
  hr = ConvertWicBitmapFormat(factory, source, flags, format, &raw);
  if (FAILED(hr))
    return hr;
  ComRef<IWICBitmap> converted(raw);
  hr = scaler->Initialize(converted.get(), width, height,
                          WicInterpolationForMode(flags));
  if (FAILED(hr))
    return hr;
  // `raw` can be used again here, because `converted` already owns the bitmap it held.
  hr = factory->CreateBitmapFromSource(scaler.get(), WICBitmapCacheOnDemand,
                                       &raw);
  if (FAILED(hr))
    return hr;
  ComRef<IWICBitmap> scaled(raw);
  // The scaler may put out another pixel format than it was given, so the result is brought to
  // `format` once more. If it already matches, the call only adds a reference, which keeps the
  // bitmap alive when `scaled` lets go of its own.
  hr = ConvertWicBitmapFormat(factory, scaled.get(), flags, format, &raw);
  if (FAILED(hr))
    return hr;
  result->reset(raw);
  return S_OK;
}

// A locked bitmap's memory. `data` belongs to `lock` and is valid only while the view lives;
// `size` and `stride` are in bytes.
struct SLockView {
  ComRef<IWICBitmapLock> lock;
  BYTE *data = nullptr;
  UINT size = 0;
  UINT stride = 0;
};

// Locks the whole bitmap. The lock goes into `view` before the pointer and stride are asked for,
// so a failure after that still unlocks when the view is destroyed.
HRESULT LockBitmap(IWICBitmap *bitmap, DWORD flags, SLockView *view) {
  IWICBitmapLock *raw = nullptr;
  HRESULT hr = bitmap->Lock(nullptr, flags, &raw);
  if (FAILED(hr))
    return hr;
  view->lock.reset(raw);
  hr = raw->GetDataPointer(&view->size, &view->data);
  if (SUCCEEDED(hr))
    hr = raw->GetStride(&view->stride);
  if (FAILED(hr))
    return hr;
  return view->data == nullptr ? E_POINTER : S_OK;
}

// Copies the colour bytes of every pixel of `colour` over the first bytes
// of the matching pixel of `whole`.
HRESULT MergeColour(IWICBitmap *colour, IWICBitmap *whole, UINT width,
                    UINT height, std::uint64_t copied,
                    std::uint64_t colourBytes, std::uint64_t wholeBytes) {
  // Both locks end with these locals on every return. ScaleWithSeparateAlpha relies on that, as it
  // reads `whole` again right after the merge.
  SLockView source, target;
  HRESULT hr = LockBitmap(colour, WICBitmapLockRead, &source);
  if (SUCCEEDED(hr))
    hr = LockBitmap(whole, WICBitmapLockWrite, &target);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t j = 0; j < height; ++j)
    for (std::uint64_t i = 0; i < width; ++i) {
      // For 4 pixels a row in 24-bit colour (stride 12) and 32-bit whole pixels (stride 16), pixel
      // i = 2 of row j = 1 is read at 12 + 6 = 18 and written at 16 + 8 = 24.
      const std::uint64_t to = j * target.stride + i * wholeBytes;
      const std::uint64_t from = j * source.stride + i * colourBytes;
      // Tested for each pixel before its copy, so pixels before a failing one are already merged.
      // Only `copied` bytes are written: in the example bytes 24 to 26 change and byte 27, the
      // alpha, stays.
      if (to + copied > target.size || from + colourBytes > source.size)
        return E_INVALIDARG;
      std::memcpy(target.data + to, source.data + from, copied);
    }
  return S_OK;
}

// Folds a missing image and an image without memory into one null, so the caller needs a single
// test.
const MipImage *RequireImage(const MipImageSet &chain, std::uint64_t level,
                             std::uint64_t item) {
  const MipImage *image = chain.FindImage(level, item, 0);
  return image != nullptr && image->pixels != nullptr ? image : nullptr;
}

// The chain in its own format, each item scaled in place.
HRESULT ScaleDirect(const MipImage *const *baseImages, const MipImageDesc &desc,
                    MipFilterFlags flags, REFGUID wicFormat,
                    MipImageSet &chain) {
  // Creation comes first, because ScaleMipChainWithWic writes into existing images and refuses a
  // chain without pixels.
  HRESULT hr = chain.Create(desc, 0);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t item = 0; item < desc.arraySize; ++item) {
    hr = ScaleMipChainWithWic(*baseImages[item], flags, desc.mipLevels,
                              wicFormat, chain, item);
    if (FAILED(hr)) {
      // Gives up the items already scaled as well, so no partly filled chain is left behind.
      chain.Release();
      return hr;
    }
  }
  return S_OK;
}

// The chain scaled in four-float pixels and converted back at the end.
HRESULT ScaleThroughFloat4(const MipImage *const *baseImages,
                           const MipImageDesc &desc, MipFilterFlags flags,
                           MipImageSet &chain) {
  // Only the format differs from `desc`. Sizes, level count and item count stay the same, so each
  // float image corresponds to one image of the final chain.
  MipImageDesc floatDesc = desc;
  floatDesc.format = DXGI_FORMAT_R32G32B32A32_FLOAT;
  MipImageSet scaled;
  HRESULT hr = scaled.Create(floatDesc, 0);
  if (FAILED(hr))
    return hr;
  for (std::uint64_t item = 0; item < desc.arraySize; ++item) {
    // Declared inside the loop, so only one item's float copy of the top level is held at a time.
    MipImageSet scratch;
    hr = ConvertImageToFloat4(*baseImages[item], scratch);
    if (FAILED(hr))
      return hr;
    const MipImage *base = scratch.FindImage(0, 0, 0);
    if (base == nullptr)
      return E_POINTER;
    hr = ScaleMipChainWithWic(*base, flags, desc.mipLevels,
                              GUID_WICPixelFormat128bppRGBAFloat, scaled, item);
    if (FAILED(hr))
      return hr;
  }
  return ConvertImagesFromFloat4(scaled.GetImages(), scaled.GetImageCount(),
                                 scaled.GetDesc(), desc.format, chain);
}

} // namespace

IWICImagingFactory *GetWicImagingFactory() {
  if (g_wicFactory != nullptr)
    return g_wicFactory;
  void *factory = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                                 CLSCTX_INPROC_SERVER, IID_IWICImagingFactory2,
                                 &factory))) {
    // The flag steers MapDxgiFormatToWic and ScaleWithSeparateAlpha towards 96bppRGBFloat, so it
    // is set only once the version-2 factory has really been made.
    g_wicFactoryVersion2 = true;
    g_wicFactory = static_cast<IWICImagingFactory2 *>(factory);
    return g_wicFactory;
  }
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr,
                                 CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 &factory)))
    g_wicFactory = static_cast<IWICImagingFactory *>(factory);
  return g_wicFactory;
}

bool MapDxgiFormatToWic(DXGI_FORMAT format, GUID *guid) {
  const GUID *found = nullptr;
  switch (format) {
  case DXGI_FORMAT_R32G32B32A32_FLOAT:
    found = &GUID_WICPixelFormat128bppRGBAFloat;
    break;
  // Without a version-2 factory this format counts as unmapped, and ScaleMipChain2DWithWic takes
  // the four-float route for it.
  case DXGI_FORMAT_R32G32B32_FLOAT:
    if (IsWicFactoryVersion2())
      found = &GUID_WICPixelFormat96bppRGBFloat;
    break;
  case DXGI_FORMAT_R16G16B16A16_FLOAT:
    found = &GUID_WICPixelFormat64bppRGBAHalf;
    break;
  case DXGI_FORMAT_R16G16B16A16_UNORM:
    found = &GUID_WICPixelFormat64bppRGBA;
    break;
  case DXGI_FORMAT_R10G10B10A2_UNORM:
    found = &GUID_WICPixelFormat32bppRGBA1010102;
    break;
  // Red and blue may trade names here, which does no harm: both are filtered alike and go back to
  // the bytes they came from, and alpha is the last byte in either order. The sRGB variants share
  // the GUID of the plain ones, so their values are scaled as stored.
  case DXGI_FORMAT_R8G8B8A8_UNORM:
  case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
  case DXGI_FORMAT_B8G8R8A8_UNORM:
  case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    found = &GUID_WICPixelFormat32bppBGRA;
    break;
  // The fourth byte is unused and the WIC format reports no transparency, so PrepareWicScaling
  // leaves alphaApart false for it.
  case DXGI_FORMAT_B8G8R8X8_UNORM:
  case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
    found = &GUID_WICPixelFormat32bppBGR;
    break;
  case DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM:
    found = &GUID_WICPixelFormat32bppRGBA1010102XR;
    break;
  case DXGI_FORMAT_B5G6R5_UNORM:
    found = &GUID_WICPixelFormat16bppBGR565;
    break;
  case DXGI_FORMAT_B5G5R5A1_UNORM:
    found = &GUID_WICPixelFormat16bppBGRA5551;
    break;
  // A depth value is scaled as grey of the same width; the D16 case below does likewise.
  case DXGI_FORMAT_D32_FLOAT:
  case DXGI_FORMAT_R32_FLOAT:
    found = &GUID_WICPixelFormat32bppGrayFloat;
    break;
  case DXGI_FORMAT_R16_FLOAT:
    found = &GUID_WICPixelFormat16bppGrayHalf;
    break;
  case DXGI_FORMAT_D16_UNORM:
  case DXGI_FORMAT_R16_UNORM:
    found = &GUID_WICPixelFormat16bppGray;
    break;
  case DXGI_FORMAT_R8_UNORM:
    found = &GUID_WICPixelFormat8bppGray;
    break;
  case DXGI_FORMAT_A8_UNORM:
    found = &GUID_WICPixelFormat8bppAlpha;
    break;
  case DXGI_FORMAT_R1_UNORM:
    found = &GUID_WICPixelFormatBlackWhite;
    break;
  default:
    break;
  }
  *guid = found != nullptr ? *found : GUID{};
  return found != nullptr;
}

// The mask isolates the mode field, so alpha and dither bits in the same flags cannot change the
// choice.
WICBitmapInterpolationMode WicInterpolationForMode(MipFilterFlags flags) {
  switch (flags & MIP_FILTER_MODE_MASK) {
  case MIP_FILTER_POINT:
    return WICBitmapInterpolationModeNearestNeighbor;
  case MIP_FILTER_LINEAR:
    return WICBitmapInterpolationModeLinear;
  case MIP_FILTER_CUBIC:
    return WICBitmapInterpolationModeCubic;
  default:
    return WICBitmapInterpolationModeFant;
  }
}

// Used by the format converters alone; the scaler takes no dither. It therefore shows only where a
// conversion loses precision.
WICBitmapDitherType WicDitherForFlags(MipFilterFlags flags) {
  switch (flags & MIP_FILTER_DITHER_MASK) {
  case MIP_FILTER_DITHER_ORDERED:
    return WICBitmapDitherTypeOrdered4x4;
  case MIP_FILTER_DITHER_DIFFUSION:
    return WICBitmapDitherTypeErrorDiffusion;
  default:
    return WICBitmapDitherTypeNone;
  }
}

namespace {

// What scaling from baseImage needs: the factory, sizes WIC can take, and
// whether colour and alpha are scaled apart (then from a bitmap of the
// top level, made here).
HRESULT PrepareWicScaling(const MipImage &baseImage, MipFilterFlags flags,
                          REFGUID wicFormat, bool *alphaApart,
                          ComRef<IWICBitmap> *bitmap) {
  // Both callers run these checks before they write a level or create a set, so a refused input
  // leaves the destination as it was.
  if (baseImage.pixels == nullptr)
    return E_POINTER;
  IWICImagingFactory *factory = GetWicImagingFactory();
  if (factory == nullptr)
    return E_NOINTERFACE;
  // WIC takes 32-bit sizes; a truncated one would describe another image.
  if (!Fits32(baseImage.width) || !Fits32(baseImage.height) ||
      !PitchesFit32(baseImage))
    return E_INVALIDARG;
  // SupportsTransparency belongs to IWICPixelFormatInfo2; the older IWICPixelFormatInfo does not
  // have it.
  ComRef<IWICPixelFormatInfo2> info;
  HRESULT hr =
      QueryFormatInfo(factory, wicFormat, IID_IWICPixelFormatInfo2, &info);
  BOOL transparency = FALSE;
  if (SUCCEEDED(hr))
    hr = info->SupportsTransparency(&transparency);
  if (FAILED(hr))
    return hr;
  *alphaApart = (flags & MIP_FILTER_ALPHA_APART) && transparency;
  // `bitmap` stays null on this path, and ScaleLevelsFromTop does not use it unless alphaApart is
  // set.
  if (!*alphaApart)
    return S_OK;
  IWICBitmap *raw = nullptr;
  // WIC copies the pixels here, so scaling colour and alpha apart costs a second top level in
  // memory.
  hr = factory->CreateBitmapFromMemory(
      static_cast<UINT>(baseImage.width), static_cast<UINT>(baseImage.height),
      wicFormat, static_cast<UINT>(baseImage.rowPitch),
      static_cast<UINT>(baseImage.slicePitch), baseImage.pixels, &raw);
  if (FAILED(hr))
    return hr;
  bitmap->reset(raw);
  return S_OK;
}

} // namespace

namespace {

// Levels 1 to levels - 1 of baseImage's chain, each scaled straight from
// baseImage into the image `target` gives for its level.
template <class Target>
HRESULT ScaleLevelsFromTop(IWICImagingFactory *factory,
                           const MipImage &baseImage, MipFilterFlags flags,
                           std::uint64_t levels, REFGUID wicFormat,
                           bool alphaApart, IWICBitmap *bitmap,
                           const Target &target) {
  // The scaler reads the top level where it lies; only scaling colour and
  // alpha apart needs a bitmap of its own (it locks it).
  CMemoryBitmapSource memory(baseImage, wicFormat);
  HRESULT hr = S_OK;
  UINT width = static_cast<UINT>(baseImage.width);
  UINT height = static_cast<UINT>(baseImage.height);
  for (std::uint64_t level = 1; level < levels; ++level) {
    const MipImage *image = target(level);
    if (image == nullptr)
      return E_POINTER;
    // Halves rounding down and stops at 1: a 5 by 2 top level gives 2 by 1, then 1 by 1. The
    // images from `target` must have these same sizes, since CopyInto passes on only their
    // pitches.
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    if (alphaApart) {
      hr = ScaleWithSeparateAlpha(factory, bitmap, width, height, flags,
                                  image);
      if (FAILED(hr))
        return hr;
      continue;
    }
    // Initialize ties a scaler to one output size, so each level makes its own.
    IWICBitmapScaler *rawScaler = nullptr;
    hr = factory->CreateBitmapScaler(&rawScaler);
    if (FAILED(hr))
      return hr;
    ComRef<IWICBitmapScaler> scaler(rawScaler);
    // Always from the top level, never from the level above.
    hr = scaler->Initialize(&memory, width, height,
                            WicInterpolationForMode(flags));
    GUID scaledFormat{};
    if (SUCCEEDED(hr))
      hr = scaler->GetPixelFormat(&scaledFormat);
    if (FAILED(hr))
      return hr;
    // Rows may go straight into the image only when the scaler kept the format, because CopyPixels
    // delivers the scaler's own format unconverted.
    if (IsEqualGUID(scaledFormat, wicFormat)) {
      hr = CopyInto(scaler.get(), *image);
      if (FAILED(hr))
        return hr;
      continue;
    }
    IWICFormatConverter *rawConverter = nullptr;
    hr = factory->CreateFormatConverter(&rawConverter);
    if (FAILED(hr))
      return hr;
    ComRef<IWICFormatConverter> converter(rawConverter);
    BOOL canConvert = FALSE;
    hr = converter->CanConvert(scaledFormat, wicFormat, &canConvert);
    if (FAILED(hr))
      return hr;
    // CanConvert can succeed and still answer no, hence a test apart from the HRESULT.
    if (!canConvert)
      return E_UNEXPECTED;
    hr =
        converter->Initialize(scaler.get(), wicFormat, WicDitherForFlags(flags),
                              nullptr, 0.0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr))
      hr = CopyInto(converter.get(), *image);
    if (FAILED(hr))
      return hr;
  }
  return S_OK;
}

} // namespace

HRESULT ScaleMipChainWithWic(const MipImage &baseImage, MipFilterFlags flags,
                             std::uint64_t levels, REFGUID wicFormat,
                             MipImageSet &chain, std::uint64_t item) {
  if (chain.GetPixels() == nullptr)
    return E_POINTER;
  ComRef<IWICBitmap> source;
  bool alphaApart = false;
  HRESULT hr = PrepareWicScaling(baseImage, flags, wicFormat, &alphaApart,
                                 &source);
  if (FAILED(hr))
    return hr;
  const MipImage *top = RequireImage(chain, 0, item);
  if (top == nullptr)
    return E_POINTER;
  // The two images may be padded differently, and the smaller pitch stays inside a row of both:
  // pitches of 64 and 60 copy 60 bytes. The loop runs over the base image's height, so the top
  // image needs at least as many rows.
  const std::uint64_t rowBytes = std::min(baseImage.rowPitch, top->rowPitch);
  for (std::uint64_t y = 0; y < baseImage.height; ++y)
    std::memcpy(top->pixels + y * top->rowPitch,
                baseImage.pixels + y * baseImage.rowPitch, rowBytes);
  // Level 0 is already written at this point. A null image for a later level ends the scaling with
  // E_POINTER.
  return ScaleLevelsFromTop(
      GetWicImagingFactory(), baseImage, flags, levels, wicFormat, alphaApart,
      source.get(),
      [&](std::uint64_t level) { return chain.FindImage(level, item, 0); });
}

HRESULT ScaleLevelsBelowTopWithWic(const MipImage &baseImage,
                                   MipFilterFlags flags, std::uint64_t levels,
                                   REFGUID wicFormat, MipImageSet &below) {
  if (levels < 2)
    return E_INVALIDARG;
  ComRef<IWICBitmap> source;
  bool alphaApart = false;
  HRESULT hr = PrepareWicScaling(baseImage, flags, wicFormat, &alphaApart,
                                 &source);
  if (FAILED(hr))
    return hr;
  // The first size repeats the first halving of ScaleLevelsFromTop, with the same floor of 1: a 5
  // by 1 base gives 2 by 1. For 4 levels in all, 3 are created.
  MipImageDesc desc{std::max<std::uint64_t>(baseImage.width / 2, 1),
                    std::max<std::uint64_t>(baseImage.height / 2, 1),
                    1,
                    1,
                    levels - 1,
                    0,
                    0,
                    baseImage.format,
                    MIP_DIMENSION_2D};
  hr = below.Create(desc, 0);
  if (FAILED(hr))
    return hr;
  // The loop still counts from the top level, so its level 1 lands in image 0 of `below`; hence
  // the subtraction in the lookup.
  hr = ScaleLevelsFromTop(
      GetWicImagingFactory(), baseImage, flags, levels, wicFormat, alphaApart,
      source.get(),
      [&](std::uint64_t level) { return below.FindImage(level - 1, 0, 0); });
  if (FAILED(hr))
    below.Release();
  return hr;
}

// Scales `source` twice: once in a format without alpha, so that alpha cannot influence the
// colour, and once with it. MergeColour then lays the first result's colour over the second, whose
// alpha remains.
HRESULT ScaleWithSeparateAlpha(IWICImagingFactory *factory, IWICBitmap *source,
                               UINT width, UINT height, MipFilterFlags flags,
                               const MipImage *image) {
  if (factory == nullptr || source == nullptr || image == nullptr)
    return E_POINTER;
  GUID wanted{};
  HRESULT hr = source->GetPixelFormat(&wanted);
  if (FAILED(hr))
    return hr;
  ComRef<IWICPixelFormatInfo> info;
  hr = QueryFormatInfo(factory, wanted, IID_IWICPixelFormatInfo, &info);
  UINT bits = 0;
  if (SUCCEEDED(hr))
    hr = info->GetBitsPerPixel(&bits);
  if (FAILED(hr))
    return hr;

  // Working formats: colour alone, and colour with alpha.
  const GUID *colourFormat = &GUID_WICPixelFormat24bppBGR;
  const GUID *wholeFormat = &GUID_WICPixelFormat32bppBGRA;
  // Of each whole pixel the first `copied` bytes are colour and the rest is alpha: 3 of 4 bytes
  // here, 12 of 16 in the float case. Copying the leading bytes works only because alpha comes
  // last in both.
  std::uint64_t copied = 3, colourBytes = 3, wholeBytes = 4;
  // Wider pixels are worked on as floats, so that 64bppRGBA is not cut to eight bits a channel;
  // 32bppBGRA stays with the byte formats.
  if (bits > 32) {
    wholeFormat = &GUID_WICPixelFormat128bppRGBAFloat;
    wholeBytes = 16;
    copied = 12;
    if (IsWicFactoryVersion2()) {
      colourFormat = &GUID_WICPixelFormat96bppRGBFloat;
      colourBytes = 12;
    } else {
      // The fallback pads each colour pixel to 16 bytes. The merge then steps by 16 but still
      // copies 12, leaving the unused fourth float behind.
      colourFormat = &GUID_WICPixelFormat128bppRGBFloat;
      colourBytes = 16;
    }
  }

  ComRef<IWICBitmap> colour, whole;
  // `source` is only read, so both scalings start from the full-size top level and the bitmap can
  // serve the next level too.
  hr = ScaleToFormat(factory, source, width, height, flags, *colourFormat,
                     &colour);
  if (SUCCEEDED(hr))
    hr = ScaleToFormat(factory, source, width, height, flags, *wholeFormat,
                       &whole);
  if (SUCCEEDED(hr))
    hr = MergeColour(colour.get(), whole.get(), width, height, copied,
                     colourBytes, wholeBytes);
  if (FAILED(hr))
    return hr;

  IWICBitmap *raw = nullptr;
  // Back to the source's own format, whose layout the destination image has; only then do the
  // bytes fit its pitches.
  hr = ConvertWicBitmapFormat(factory, whole.get(), flags, wanted, &raw);
  if (FAILED(hr))
    return hr;
  ComRef<IWICBitmap> result(raw);
  return CopyInto(result.get(), *image);
}

HRESULT ConvertWicBitmapFormat(IWICImagingFactory *factory, IWICBitmap *source,
                               MipFilterFlags flags, REFGUID wanted,
                               IWICBitmap **out) {
  if (factory == nullptr || source == nullptr || out == nullptr)
    return E_POINTER;
  *out = nullptr;
  GUID format{};
  HRESULT hr = source->GetPixelFormat(&format);
  if (FAILED(hr))
    return hr;
  if (IsEqualGUID(format, wanted)) {
    // Gives the caller a reference of its own, so *out is released the same way on either path.
    // Without it, the ComRef that ScaleToFormat puts around the result would release `source` once
    // too often.
    source->AddRef();
    *out = source;
    return S_OK;
  }
  IWICFormatConverter *raw = nullptr;
  hr = factory->CreateFormatConverter(&raw);
  if (FAILED(hr))
    return hr;
  ComRef<IWICFormatConverter> converter(raw);
  BOOL canConvert = FALSE;
  hr = converter->CanConvert(format, wanted, &canConvert);
  if (FAILED(hr))
    return hr;
  if (!canConvert)
    return E_UNEXPECTED;
  hr = converter->Initialize(source, wanted, WicDitherForFlags(flags), nullptr,
                             0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr))
    return hr;
  return factory->CreateBitmapFromSource(converter.get(),
                                         WICBitmapCacheOnDemand, out);
}

HRESULT ScaleMipChain2DWithWic(const MipImage *const *baseImages,
                               const MipImageDesc &desc, MipFilterFlags flags,
                               MipImageSet &chain) {
  GUID wicFormat;
  if (MapDxgiFormatToWic(desc.format, &wicFormat))
    return ScaleDirect(baseImages, desc, flags, wicFormat, chain);
  return ScaleThroughFloat4(baseImages, desc, flags, chain);
}
