// WicTestSupport.h: a fixture with an imaging factory and small helpers for
// the WIC tests.
#ifndef GV_TESTS_PLATFORM_WICTESTSUPPORT_H
#define GV_TESTS_PLATFORM_WICTESTSUPPORT_H

#include <wincodec.h>

#include "platform/testing.h"

#include "render/ComReference.h"

#include "tests/support/RefCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace wictest {

// Owns one COM reference.
template <class T> using CRef = CComReference<T>;
using testsupport::RefCount;

// Gives a WIC test a fresh imaging factory and folds the multi-step calls on it into single
// helpers. SetUp clears injected failures and scales before it creates the factory, so nothing
// left by an earlier test affects that call. The helpers that make objects hand them back through
// a CRef and check with ASSERT_EQ, which leaves only the helper: the calling test runs on after a
// failure. ReadAll and ReadFloats return values, so they must use EXPECT_EQ instead.
class WicTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::testing::ClearInjectedFailures();
    platform::testing::ClearWicScales();
    // The class is the Factory2 one, but the interface asked for is the base IWICImagingFactory,
    // matching the type of `factory`. If this fails, googletest skips the test body.
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                               CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               factory.OutVoid()),
              S_OK);
  }
  // Failures are cleared here too, so that a test outside this fixture does not inherit them.
  void TearDown() override { platform::testing::ClearInjectedFailures(); }

  // A bitmap copied from `pixels`, rows `stride` bytes apart.
  void MakeBitmap(UINT width, UINT height, REFWICPixelFormatGUID format,
                  const void *pixels, UINT stride, CRef<IWICBitmap> &out) {
    // The bitmap is given stride * height bytes, so `pixels` must hold the last row at full stride
    // too. The const_cast is there because the parameter is a plain BYTE pointer.
    ASSERT_EQ(factory->CreateBitmapFromMemory(
                  width, height, format, stride, stride * height,
                  static_cast<BYTE *>(const_cast<void *>(pixels)), out.Out()),
              S_OK);
  }

  // A 128bppRGBAFloat bitmap from RGBA quadruples.
  void MakeFloatBitmap(UINT width, UINT height, const std::vector<float> &rgba,
                       CRef<IWICBitmap> &out) {
    // Four floats of 4 bytes make 16 bytes per pixel: a 3 x 2 bitmap has a stride of 48 and needs
    // 24 floats. The vector's length is not checked.
    MakeBitmap(width, height, GUID_WICPixelFormat128bppRGBAFloat, rgba.data(),
               width * 16, out);
  }

  // All pixels of `source`, rows packed.
  static std::vector<BYTE> ReadAll(IWICBitmapSource *source, UINT rowBytes) {
    // Zeros here mean that a failed GetSize yields an empty vector.
    UINT width = 0, height = 0;
    EXPECT_EQ(source->GetSize(&width, &height), S_OK);
    std::vector<BYTE> bytes(std::size_t(rowBytes) * height);
    // A null rectangle asks for the whole source.
    EXPECT_EQ(source->CopyPixels(nullptr, rowBytes,
                                 static_cast<UINT>(bytes.size()), bytes.data()),
              S_OK);
    return bytes;
  }

  // Works only for a source of four floats per pixel, since it takes 16 bytes per pixel.
  static std::vector<float> ReadFloats(IWICBitmapSource *source) {
    UINT width = 0, height = 0;
    EXPECT_EQ(source->GetSize(&width, &height), S_OK);
    std::vector<BYTE> bytes = ReadAll(source, width * 16);
    std::vector<float> floats(bytes.size() / 4);
    // Copying avoids reading the byte buffer through a float pointer.
    std::memcpy(floats.data(), bytes.data(), bytes.size());
    return floats;
  }

  // A scaler over `source`, initialised.
  void Scale(IWICBitmapSource *source, UINT width, UINT height,
             WICBitmapInterpolationMode mode, CRef<IWICBitmapScaler> &out) {
    // Stopping here on failure keeps the next line from using an empty `out`.
    ASSERT_EQ(factory->CreateBitmapScaler(out.Out()), S_OK);
    ASSERT_EQ(out->Initialize(source, width, height, mode), S_OK);
  }

  // A converter over `source`, initialised.
  void Convert(IWICBitmapSource *source, REFWICPixelFormatGUID format,
               CRef<IWICFormatConverter> &out) {
    ASSERT_EQ(factory->CreateFormatConverter(out.Out()), S_OK);
    ASSERT_EQ(out->Initialize(source, format, WICBitmapDitherTypeNone, nullptr,
                              0.0, WICBitmapPaletteTypeCustom),
              S_OK);
  }

  CRef<IWICImagingFactory> factory;
};

// Every pixel format the imaging factory knows, in the order of its table.
inline const GUID *const kAllFormats[] = {
    &GUID_WICPixelFormat128bppRGBAFloat,
    &GUID_WICPixelFormat128bppRGBFloat,
    &GUID_WICPixelFormat96bppRGBFloat,
    &GUID_WICPixelFormat32bppGrayFloat,
    &GUID_WICPixelFormat64bppRGBAHalf,
    &GUID_WICPixelFormat16bppGrayHalf,
    &GUID_WICPixelFormat64bppRGBA,
    &GUID_WICPixelFormat32bppRGBA1010102,
    &GUID_WICPixelFormat32bppRGBA1010102XR,
    &GUID_WICPixelFormat32bppBGRA,
    &GUID_WICPixelFormat32bppBGR,
    &GUID_WICPixelFormat24bppBGR,
    &GUID_WICPixelFormat16bppBGR565,
    &GUID_WICPixelFormat16bppBGRA5551,
    &GUID_WICPixelFormat16bppGray,
    &GUID_WICPixelFormat8bppGray,
    &GUID_WICPixelFormat8bppAlpha,
    &GUID_WICPixelFormatBlackWhite,
};

} // namespace wictest

#endif
