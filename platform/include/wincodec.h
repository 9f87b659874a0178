// wincodec.h: the Windows Imaging Component interfaces the engine uses:
// the imaging factory, memory bitmaps and their locks, the bitmap scaler,
// the format converter and pixel-format information.
#ifndef GV_PLATFORM_WINCODEC_H
#define GV_PLATFORM_WINCODEC_H

#include <objbase.h>
#include <windows.h>

// Error codes of the imaging component.
#define WINCODEC_ERR_WRONGSTATE GV_HRESULT(0x88982F04u)
#define WINCODEC_ERR_VALUEOUTOFRANGE GV_HRESULT(0x88982F05u)
#define WINCODEC_ERR_NOTINITIALIZED GV_HRESULT(0x88982F0Cu)
#define WINCODEC_ERR_ALREADYLOCKED GV_HRESULT(0x88982F0Du)
#define WINCODEC_ERR_COMPONENTNOTFOUND GV_HRESULT(0x88982F50u)
#define WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT GV_HRESULT(0x88982F80u)
#define WINCODEC_ERR_UNSUPPORTEDOPERATION GV_HRESULT(0x88982F81u)
// Built from a Win32 error code, so unlike its neighbours it does not lie in the 0x88982Fxx range;
// a test for imaging errors by that range misses it.
#define WINCODEC_ERR_INSUFFICIENTBUFFER                                        \
  HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)

// Classes.
// {CACAF262-9370-4615-A13B-9F5539DA4C0A}
inline constexpr CLSID CLSID_WICImagingFactory1 = {
    0xcacaf262,
    0x9370,
    0x4615,
    {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
// {317D06E8-5F24-433D-BDF7-79CE68D8ABC2}
inline constexpr CLSID CLSID_WICImagingFactory2 = {
    0x317d06e8,
    0x5f24,
    0x433d,
    {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};

// Interfaces.
inline constexpr IID IID_IWICImagingFactory = {
    0xec5ec8a9,
    0xc395,
    0x4314,
    {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
inline constexpr IID IID_IWICImagingFactory2 = {
    0x7b816b45,
    0x1996,
    0x4476,
    {0xb1, 0x32, 0xde, 0x9e, 0x24, 0x7c, 0x8a, 0xf0}};
// The identifiers of the bitmap source, bitmap, lock, converter and scaler differ in Data1 alone
// (0x120, 0x121, 0x123, 0x301, 0x302), so a comparison has to include that field.
inline constexpr IID IID_IWICBitmapSource = {
    0x00000120,
    0xa8f2,
    0x4877,
    {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
inline constexpr IID IID_IWICBitmap = {
    0x00000121,
    0xa8f2,
    0x4877,
    {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
inline constexpr IID IID_IWICBitmapLock = {
    0x00000123,
    0xa8f2,
    0x4877,
    {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
inline constexpr IID IID_IWICFormatConverter = {
    0x00000301,
    0xa8f2,
    0x4877,
    {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
inline constexpr IID IID_IWICBitmapScaler = {
    0x00000302,
    0xa8f2,
    0x4877,
    {0xba, 0x0a, 0xfd, 0x2b, 0x66, 0x45, 0xfb, 0x94}};
inline constexpr IID IID_IWICComponentInfo = {
    0x23bc3f0a,
    0x698b,
    0x4357,
    {0x88, 0x6b, 0xf2, 0x4d, 0x50, 0x67, 0x13, 0x34}};
inline constexpr IID IID_IWICPixelFormatInfo = {
    0xe8eda601,
    0x3d48,
    0x431a,
    {0xab, 0x44, 0x69, 0x05, 0x9b, 0xe8, 0x8b, 0xbe}};
inline constexpr IID IID_IWICPixelFormatInfo2 = {
    0xa9db33a2,
    0xaf5f,
    0x43c7,
    {0xb6, 0x79, 0x74, 0xf5, 0x98, 0x4b, 0x5a, 0xa4}};

// Pixel formats.
typedef GUID WICPixelFormatGUID;
typedef const GUID &REFWICPixelFormatGUID;

// These formats share their first 15 bytes and differ in the last one: 24bppBGR ends in 0x0c,
// 32bppBGRA in 0x0f. Two entries given the same last byte would be the same format to IsEqualGUID.
#define GV_WIC_FORMAT(name, last)                                              \
  inline constexpr WICPixelFormatGUID name = {                                 \
      0x6fddc324,                                                              \
      0x4e03,                                                                  \
      0x4bfe,                                                                  \
      {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, last}}
GV_WIC_FORMAT(GUID_WICPixelFormatBlackWhite, 0x05);
GV_WIC_FORMAT(GUID_WICPixelFormat8bppGray, 0x08);
GV_WIC_FORMAT(GUID_WICPixelFormat16bppBGR565, 0x0a);
GV_WIC_FORMAT(GUID_WICPixelFormat16bppGray, 0x0b);
GV_WIC_FORMAT(GUID_WICPixelFormat24bppBGR, 0x0c);
// As wide as 32bppBGRA below, but the fourth byte carries no alpha; code that picks a format by
// its bit count alone cannot tell the two apart.
GV_WIC_FORMAT(GUID_WICPixelFormat32bppBGR, 0x0e);
GV_WIC_FORMAT(GUID_WICPixelFormat32bppBGRA, 0x0f);
GV_WIC_FORMAT(GUID_WICPixelFormat32bppGrayFloat, 0x11);
GV_WIC_FORMAT(GUID_WICPixelFormat64bppRGBA, 0x16);
GV_WIC_FORMAT(GUID_WICPixelFormat128bppRGBAFloat, 0x19);
// Three float channels in a pixel of four floats, 16 bytes; 96bppRGBFloat further down packs the
// same three into 12, so their strides differ for the same width.
GV_WIC_FORMAT(GUID_WICPixelFormat128bppRGBFloat, 0x1b);
GV_WIC_FORMAT(GUID_WICPixelFormat64bppRGBAHalf, 0x3a);
GV_WIC_FORMAT(GUID_WICPixelFormat16bppGrayHalf, 0x3e);
#undef GV_WIC_FORMAT

// The formats from here on have identifiers unrelated to the shared prefix, so each is written out
// in full.
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat8bppAlpha = {
    0xe6cd0116,
    0xeeba,
    0x4161,
    {0xaa, 0x85, 0x27, 0xdd, 0x9f, 0xb3, 0xa8, 0x95}};
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat16bppBGRA5551 = {
    0x05ec7c2b,
    0xf1e6,
    0x4961,
    {0xad, 0x46, 0xe1, 0xcc, 0x81, 0x0a, 0x87, 0xd2}};
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat32bppRGBA1010102 = {
    0x25238d72,
    0xfcf9,
    0x4522,
    {0xb5, 0x14, 0x55, 0x78, 0xe5, 0xad, 0x55, 0xe0}};
// The same 10:10:10:2 bit widths as the format above, but the colour channels encode an extended
// range, so the bits of one must not be read as the other.
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat32bppRGBA1010102XR = {
    0x00de6b9a,
    0xc101,
    0x434b,
    {0xb5, 0x02, 0xd0, 0x16, 0x5e, 0xe1, 0x12, 0x2c}};
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat96bppRGBFloat = {
    0xe3fed78f,
    0xe8db,
    0x4acf,
    {0x84, 0xc1, 0xe9, 0x7f, 0x61, 0x36, 0xb3, 0x27}};

// Enumerations.
enum WICBitmapInterpolationMode {
  WICBitmapInterpolationModeNearestNeighbor = 0,
  WICBitmapInterpolationModeLinear = 1,
  WICBitmapInterpolationModeCubic = 2,
  WICBitmapInterpolationModeFant = 3,
};

enum WICBitmapDitherType {
  WICBitmapDitherTypeNone = 0,
  // The same value as None, so a switch cannot have a case for both.
  WICBitmapDitherTypeSolid = 0,
  WICBitmapDitherTypeOrdered4x4 = 0x1,
  WICBitmapDitherTypeOrdered8x8 = 0x2,
  WICBitmapDitherTypeOrdered16x16 = 0x3,
  WICBitmapDitherTypeSpiral4x4 = 0x4,
  WICBitmapDitherTypeSpiral8x8 = 0x5,
  WICBitmapDitherTypeDualSpiral4x4 = 0x6,
  WICBitmapDitherTypeDualSpiral8x8 = 0x7,
  WICBitmapDitherTypeErrorDiffusion = 0x8,
};

enum WICBitmapPaletteType {
  WICBitmapPaletteTypeCustom = 0,
  WICBitmapPaletteTypeMedianCut = 0x1,
  WICBitmapPaletteTypeFixedBW = 0x2,
  WICBitmapPaletteTypeFixedHalftone8 = 0x3,
  WICBitmapPaletteTypeFixedHalftone27 = 0x4,
  WICBitmapPaletteTypeFixedHalftone64 = 0x5,
  WICBitmapPaletteTypeFixedHalftone125 = 0x6,
  WICBitmapPaletteTypeFixedHalftone216 = 0x7,
  // Another name for the 216-colour halftone palette: both are 7, and a switch can name just one
  // of them.
  WICBitmapPaletteTypeFixedWebPalette = 0x7,
  WICBitmapPaletteTypeFixedHalftone252 = 0x8,
  WICBitmapPaletteTypeFixedHalftone256 = 0x9,
  WICBitmapPaletteTypeFixedGray4 = 0xa,
  WICBitmapPaletteTypeFixedGray16 = 0xb,
  WICBitmapPaletteTypeFixedGray256 = 0xc,
};

enum WICBitmapCreateCacheOption {
  WICBitmapNoCache = 0,
  WICBitmapCacheOnDemand = 0x1,
  WICBitmapCacheOnLoad = 0x2,
};

// Separate bits that may be combined: reading and writing is 0x1 | 0x2 = 0x3, which is no
// enumerator. Lock therefore takes its flags as a DWORD.
enum WICBitmapLockFlags {
  WICBitmapLockRead = 0x1,
  WICBitmapLockWrite = 0x2,
};

// An origin and a size, unlike RECT, which holds edges: X = 10 with Width = 20 covers columns 10
// to 29. Converting from a RECT takes right - left and bottom - top.
struct WICRect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
};

typedef BYTE *WICInProcPointer;

// Declared but not defined, as the converter's Initialize needs no more than a pointer to it;
// nothing can be called on a palette through this header.
class IWICPalette;

// The common base of bitmaps, scalers and converters. Since the scaler and the converter also take
// one as input, they can be chained: a bitmap feeds a scaler, the scaler feeds a converter, and
// CopyPixels on the last one delivers the result.
class IWICBitmapSource : public IUnknown {
public:
  STDMETHOD(GetSize)(UINT *puiWidth, UINT *puiHeight) = 0;
  STDMETHOD(GetPixelFormat)(WICPixelFormatGUID *pPixelFormat) = 0;
  // Stride and buffer size are in bytes: 100 x 50 pixels at 32 bits need a stride of 400 and a
  // buffer of 20000. Both are 32-bit, so 16384 x 16384 pixels of 16 bytes, exactly 2^32 bytes, no
  // longer fit in one call and must be copied in bands.
  STDMETHOD(CopyPixels)
  (const WICRect *prc, UINT cbStride, UINT cbBufferSize, BYTE *pbBuffer) = 0;

protected:
  ~IWICBitmapSource() = default;
};

// Access to a bitmap's pixels in place. It has no unlock method: the lock lasts as long as the
// object, so the holder must release it to end the access and must not use the data pointer
// afterwards.
class IWICBitmapLock : public IUnknown {
public:
  STDMETHOD(GetSize)(UINT *puiWidth, UINT *puiHeight) = 0;
  // Rows may be padded, so step from row to row by this value and not by width times pixel size.
  STDMETHOD(GetStride)(UINT *pcbStride) = 0;
  STDMETHOD(GetDataPointer)(UINT *pcbBufferSize, WICInProcPointer *ppbData) = 0;

protected:
  ~IWICBitmapLock() = default;
};

class IWICBitmap : public IWICBitmapSource {
public:
  STDMETHOD(Lock)
  (const WICRect *prcLock, DWORD flags, IWICBitmapLock **ppILock) = 0;

protected:
  ~IWICBitmap() = default;
};

class IWICBitmapScaler : public IWICBitmapSource {
public:
  // The factory hands out a scaler without source or size; this call supplies both and has to
  // succeed before the inherited methods can give pixels. The width and height are those of the
  // result.
  STDMETHOD(Initialize)
  (IWICBitmapSource *pISource, UINT uiWidth, UINT uiHeight,
   WICBitmapInterpolationMode mode) = 0;

protected:
  ~IWICBitmapScaler() = default;
};

class IWICFormatConverter : public IWICBitmapSource {
public:
  // Sets source and target format before any pixels are read, as with the scaler. The palette,
  // threshold and palette type matter for indexed or one-bit alpha targets; the pixel formats
  // named in this header include none with a palette.
  STDMETHOD(Initialize)
  (IWICBitmapSource *pISource, REFWICPixelFormatGUID dstFormat,
   WICBitmapDitherType dither, IWICPalette *pIPalette,
   double alphaThresholdPercent, WICBitmapPaletteType paletteTranslate) = 0;
  // The answer comes in pfCanConvert while the HRESULT tells whether the question could be
  // answered, so a caller has to check both.
  STDMETHOD(CanConvert)
  (REFWICPixelFormatGUID srcPixelFormat, REFWICPixelFormatGUID dstPixelFormat,
   BOOL *pfCanConvert) = 0;

protected:
  ~IWICFormatConverter() = default;
};

// Declares no methods of its own: it is what CreateComponentInfo returns, and a caller asks it
// through QueryInterface for IWICPixelFormatInfo or IWICPixelFormatInfo2 to learn anything about a
// format.
class IWICComponentInfo : public IUnknown {
protected:
  ~IWICComponentInfo() = default;
};

class IWICPixelFormatInfo : public IWICComponentInfo {
public:
  // Gives the factor for a stride: (width * bits + 7) / 8 bytes. At 24 bits, 5 pixels take (120 +
  // 7) / 8 = 15 bytes; at 1 bit, 10 pixels take 17 / 8 = 2.
  STDMETHOD(GetBitsPerPixel)(UINT *puiBitsPerPixel) = 0;

protected:
  ~IWICPixelFormatInfo() = default;
};

class IWICPixelFormatInfo2 : public IWICPixelFormatInfo {
public:
  STDMETHOD(SupportsTransparency)(BOOL *pfSupportsTransparency) = 0;

protected:
  ~IWICPixelFormatInfo2() = default;
};

class IWICImagingFactory : public IUnknown {
public:
  // A pixel format's identifier can be passed here as it is, since REFCLSID and
  // REFWICPixelFormatGUID are both references to a constant GUID.
  STDMETHOD(CreateComponentInfo)
  (REFCLSID clsidComponent, IWICComponentInfo **ppIInfo) = 0;
  STDMETHOD(CreateFormatConverter)
  (IWICFormatConverter **ppIFormatConverter) = 0;
  STDMETHOD(CreateBitmapScaler)(IWICBitmapScaler **ppIBitmapScaler) = 0;
  STDMETHOD(CreateBitmapFromSource)
  (IWICBitmapSource *pIBitmapSource, WICBitmapCreateCacheOption option,
   IWICBitmap **ppIBitmap) = 0;
  // Stride and size follow the rules of CopyPixels, and the buffer must hold the rows in the given
  // format: nothing in the arguments lets a wrong format of equal width be noticed.
  STDMETHOD(CreateBitmapFromMemory)
  (UINT uiWidth, UINT uiHeight, REFWICPixelFormatGUID pixelFormat,
   UINT cbStride, UINT cbBufferSize, BYTE *pbBuffer,
   IWICBitmap **ppIBitmap) = 0;

protected:
  ~IWICImagingFactory() = default;
};

// Adds no methods, but is a type with its own identifier, so QueryInterface can tell it apart; a
// pointer to it serves wherever an IWICImagingFactory is expected.
class IWICImagingFactory2 : public IWICImagingFactory {
protected:
  ~IWICImagingFactory2() = default;
};

#endif
