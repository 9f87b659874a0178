// WicBitmapTest.cpp: memory bitmaps, CopyPixels, bitmaps made from sources,
// and locks.
#include "tests/platform/WicTestSupport.h"

#include <numeric>

using namespace wictest;

namespace {

// Exercises in-memory WIC bitmaps made through the fixture's factory, from caller memory or from
// another bitmap source. Most tests build a small bitmap whose byte values reveal their position,
// then read it back through ReadAll, CopyPixels or a lock's data pointer and compare exact bytes.
// Tables of arguments pin the HRESULT for bad strides, sizes and rectangles. In the lock test the
// order of steps matters, because the locks still held decide whether the next one is granted.
// Injected failures are armed directly before the call they are meant to hit.
class WicBitmap : public WicTest {
protected:
  // A 3x2 32bppBGRA bitmap whose bytes count up from 1.
  void MakeCounting(CRef<IWICBitmap> &out) {
    std::vector<BYTE> bytes(24);
    std::iota(bytes.begin(), bytes.end(), BYTE{1});
    // A row is 3 * 4 = 12 bytes without a gap, so pixel (x, y) starts with the value 1 + 12 * y +
    // 4 * x. Expected bytes in the tests below follow from this: pixel (1, 1) starts at 17.
    MakeBitmap(3, 2, GUID_WICPixelFormat32bppBGRA, bytes.data(), 12, out);
  }
};

} // namespace

TEST_F(WicBitmap, FromMemoryCopiesTheCallersPixels) {
  // Rows 10 bytes apart in the caller's memory; the gap holds 0xEE.
  std::vector<BYTE> memory = {1,    2, 3,  4,  5,  6,  7,  8,  0xEE,
                              0xEE, 9, 10, 11, 12, 13, 14, 15, 16};
  CRef<IWICBitmap> bitmap;
  // The array holds 18 bytes: 10 for the first row with its gap and 8 for the last row, which has
  // none.
  MakeBitmap(2, 2, GUID_WICPixelFormat32bppBGRA, memory.data(), 10, bitmap);
  // Clearing the caller's memory proves that the bitmap holds its own copy; a bitmap that still
  // pointed here would read back zeros.
  std::fill(memory.begin(), memory.end(), BYTE{0});
  std::vector<BYTE> read = ReadAll(bitmap.Get(), 8);
  std::vector<BYTE> expected(16);
  std::iota(expected.begin(), expected.end(), BYTE{1});
  EXPECT_EQ(read, expected);
  WICPixelFormatGUID format;
  ASSERT_EQ(bitmap->GetPixelFormat(&format), S_OK);
  EXPECT_TRUE(IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA));
}

TEST_F(WicBitmap, FromMemoryRefusesBadArguments) {
  std::vector<BYTE> memory(64);
  BYTE *m = memory.data();
  const GUID &bgra = GUID_WICPixelFormat32bppBGRA;
  // The smallest accepted buffer is stride * (height - 1) + row bytes. For 3x2 BGRA at stride 16
  // that is 16 + 12 = 28, so 27 is too small, and a stride of 11 is below the 12-byte row. In the
  // wrapping case 0x10000 * 0x10000 becomes 0 in 32 bits, which would leave just 4 bytes to ask
  // for and let 64 pass. Black and white rows round up to whole bytes: 9 pixels need 2.
  struct Case {
    const char *name;
    UINT width, height;
    const GUID *format;
    UINT stride, size;
    BYTE *buffer;
    HRESULT expected;
  } cases[] = {
      {"exact minimum", 3, 2, &bgra, 16, 28, m, S_OK},
      {"short stride", 3, 2, &bgra, 11, 64, m, E_INVALIDARG},
      {"buffer one byte short", 3, 2, &bgra, 16, 27, m,
       WINCODEC_ERR_INSUFFICIENTBUFFER},
      // stride * (height - 1) wraps to 0 in 32 bits.
      {"product past 32 bits", 1, 0x10001, &bgra, 0x10000, 64, m,
       WINCODEC_ERR_INSUFFICIENTBUFFER},
      {"null buffer", 3, 2, &bgra, 12, 24, nullptr, E_INVALIDARG},
      {"zero width", 0, 2, &bgra, 12, 24, m, E_INVALIDARG},
      {"zero height", 3, 0, &bgra, 12, 24, m, E_INVALIDARG},
      {"unknown format", 3, 2, &IID_IWICBitmap, 12, 24, m, E_INVALIDARG},
      {"black and white row of 9 pixels", 9, 2, &GUID_WICPixelFormatBlackWhite,
       2, 4, m, S_OK},
      {"black and white stride of 1", 9, 2, &GUID_WICPixelFormatBlackWhite, 1,
       4, m, E_INVALIDARG},
  };
  for (const Case &c : cases) {
    CRef<IWICBitmap> bitmap;
    EXPECT_EQ(factory->CreateBitmapFromMemory(c.width, c.height, *c.format,
                                              c.stride, c.size, c.buffer,
                                              bitmap.Out()),
              c.expected)
        << c.name;
    // The out pointer must be set exactly when the call succeeds, so a refused call leaves it
    // null.
    EXPECT_EQ(bitmap.Get() != nullptr, c.expected == S_OK) << c.name;
  }
  EXPECT_EQ(factory->CreateBitmapFromMemory(1, 1, bgra, 4, 4, m, nullptr),
            E_INVALIDARG);
}

TEST_F(WicBitmap, CopyPixelsKeepsTheCallersStrideAndGaps) {
  CRef<IWICBitmap> bitmap;
  MakeCounting(bitmap);
  // 0xCD marks bytes that the copy must not touch; the gap of 4 bytes after each 12-byte row has
  // to keep it.
  std::vector<BYTE> out(2 * 16, 0xCD);
  ASSERT_EQ(bitmap->CopyPixels(nullptr, 16, static_cast<UINT>(out.size()),
                               out.data()),
            S_OK);
  // With row 1 at offset 16, its first byte must be 1 + 12 = 13, and offsets 28 to 31 must still
  // hold 0xCD.
  for (UINT y = 0; y < 2; ++y)
    for (UINT i = 0; i < 16; ++i)
      EXPECT_EQ(out[y * 16 + i], i < 12 ? BYTE(1 + y * 12 + i) : BYTE{0xCD})
          << y << "," << i;

  // The last row may end the buffer without its gap.
  std::vector<BYTE> tight(16 + 12, 0xCD);
  EXPECT_EQ(bitmap->CopyPixels(nullptr, 16, static_cast<UINT>(tight.size()),
                               tight.data()),
            S_OK);
}

TEST_F(WicBitmap, CopyPixelsOfARectangle) {
  CRef<IWICBitmap> bitmap;
  MakeCounting(bitmap);
  WICRect rect = {1, 1, 2, 1};
  std::vector<BYTE> out(8);
  // The rectangle is two pixels of row 1 starting at x = 1, so the copy begins at 17 and runs for
  // 8 bytes. The output stride describes the caller's buffer, not the bitmap's 12-byte rows.
  ASSERT_EQ(bitmap->CopyPixels(&rect, 8, 8, out.data()), S_OK);
  EXPECT_EQ(out, (std::vector<BYTE>{17, 18, 19, 20, 21, 22, 23, 24}));

  // Edges are checked as origin plus extent: 2 + 2 exceeds the width of 3, and 1 + 2 exceeds the
  // height of 2. Stride and size are measured against the rectangle, so a 2x2 area needs a stride
  // of 8 and 8 + 8 = 16 bytes; 15 fails as a short buffer rather than as a bad argument.
  struct Case {
    WICRect rect;
    UINT stride, size;
    HRESULT expected;
  } cases[] = {
      {{2, 0, 2, 1}, 8, 8, E_INVALIDARG},  // past the right edge
      {{0, 1, 1, 2}, 8, 16, E_INVALIDARG}, // past the bottom
      {{-1, 0, 1, 1}, 8, 8, E_INVALIDARG}, // negative origin
      {{0, 0, 0, 1}, 8, 8, E_INVALIDARG},  // empty
      {{0, 0, 2, 2}, 7, 16, E_INVALIDARG}, // stride below a row
      {{0, 0, 2, 2}, 8, 15, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {{0, 0, 2, 2}, 8, 16, S_OK},
  };
  std::vector<BYTE> big(64);
  for (const Case &c : cases)
    EXPECT_EQ(bitmap->CopyPixels(&c.rect, c.stride, c.size, big.data()),
              c.expected)
        << c.rect.X << "," << c.rect.Y << " " << c.rect.Width << "x"
        << c.rect.Height;
  EXPECT_EQ(bitmap->CopyPixels(nullptr, 12, 24, nullptr), E_INVALIDARG);
}

TEST_F(WicBitmap, CopyPixelsOfBlackAndWhiteShiftsBits) {
  // 10 pixels: 1011 0011 10.
  BYTE row[2] = {0xB3, 0x80};
  CRef<IWICBitmap> bitmap;
  MakeBitmap(10, 1, GUID_WICPixelFormatBlackWhite, row, 2, bitmap);
  WICRect rect = {3, 0, 6, 1}; // pixels 3..8: 1 0011 1
  // Starting from all ones shows that the two spare bits after the six copied pixels are cleared.
  // The source area starts at bit 3, so the copy has to shift bits across a byte boundary.
  BYTE out[1] = {0xFF};
  ASSERT_EQ(bitmap->CopyPixels(&rect, 1, 1, out), S_OK);
  EXPECT_EQ(out[0], 0x9C); // 1001 11, then zeros
}

TEST_F(WicBitmap, FromSourceCopiesForEveryCacheOption) {
  CRef<IWICBitmap> source;
  MakeCounting(source);
  CRef<IWICBitmapScaler> scaler;
  // A scaler as source means the pixels are produced on reading, not taken from another bitmap's
  // memory.
  Scale(source.Get(), 2, 1, WICBitmapInterpolationModeNearestNeighbor, scaler);
  const std::vector<BYTE> expected = ReadAll(scaler.Get(), 8);
  const ULONG before = RefCount(scaler.Get());
  for (WICBitmapCreateCacheOption option :
       {WICBitmapNoCache, WICBitmapCacheOnDemand, WICBitmapCacheOnLoad}) {
    CRef<IWICBitmap> copy;
    ASSERT_EQ(factory->CreateBitmapFromSource(scaler.Get(), option, copy.Out()),
              S_OK);
    // The count is compared while the copy is still alive; a bitmap that kept its source for later
    // reading, as the on-demand option might suggest, would raise it.
    EXPECT_EQ(RefCount(scaler.Get()), before) << "keeps no reference";
    EXPECT_EQ(ReadAll(copy.Get(), 8), expected) << option;
  }
  CRef<IWICBitmap> bad;
  EXPECT_EQ(
      factory->CreateBitmapFromSource(
          scaler.Get(), static_cast<WICBitmapCreateCacheOption>(3), bad.Out()),
      E_INVALIDARG);
  EXPECT_EQ(factory->CreateBitmapFromSource(nullptr, WICBitmapCacheOnDemand,
                                            bad.Out()),
            E_INVALIDARG);
  // This scaler was never initialized, so it has no pixels to give, and its error must come out of
  // the bitmap's creation.
  CRef<IWICBitmapScaler> bare;
  ASSERT_EQ(factory->CreateBitmapScaler(bare.Out()), S_OK);
  EXPECT_EQ(factory->CreateBitmapFromSource(bare.Get(), WICBitmapCacheOnDemand,
                                            bad.Out()),
            WINCODEC_ERR_NOTINITIALIZED);
  EXPECT_EQ(bad.Get(), nullptr);
}

TEST_F(WicBitmap, LockOfABitmapFromAConverter) {
  BYTE gray[6] = {0, 51, 102, 153, 204, 255};
  CRef<IWICBitmap> source;
  MakeBitmap(3, 2, GUID_WICPixelFormat8bppGray, gray, 3, source);
  CRef<IWICFormatConverter> converter;
  Convert(source.Get(), GUID_WICPixelFormat24bppBGR, converter);
  CRef<IWICBitmap> bitmap;
  ASSERT_EQ(factory->CreateBitmapFromSource(
                converter.Get(), WICBitmapCacheOnDemand, bitmap.Out()),
            S_OK);
  CRef<IWICBitmapLock> lock;
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, lock.Out()), S_OK);
  UINT width = 0, height = 0, stride = 0, size = 0;
  BYTE *data = nullptr;
  ASSERT_EQ(lock->GetSize(&width, &height), S_OK);
  ASSERT_EQ(lock->GetStride(&stride), S_OK);
  ASSERT_EQ(lock->GetDataPointer(&size, &data), S_OK);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
  EXPECT_GE(stride, 9u);
  // The stride may be padded beyond the 9 bytes of a row, but the reported size ends with the last
  // row's pixels: stride * (2 - 1) + 9.
  EXPECT_EQ(size, stride + 9);
  ASSERT_NE(data, nullptr);
  // Gray becomes three equal bytes per pixel, so i / 3 maps a byte of the BGR row back to its gray
  // pixel.
  for (UINT y = 0; y < 2; ++y)
    for (UINT i = 0; i < 9; ++i)
      EXPECT_EQ(data[y * stride + i], gray[y * 3 + i / 3]) << y << "," << i;

  // A locked rectangle starts at its first pixel.
  WICRect rect = {1, 1, 2, 1};
  CRef<IWICBitmapLock> part;
  ASSERT_EQ(bitmap->Lock(&rect, WICBitmapLockRead, part.Out()), S_OK);
  BYTE *partData = nullptr;
  ASSERT_EQ(part->GetDataPointer(&size, &partData), S_OK);
  // Both locks point into the same pixel memory: one row down and one 3-byte pixel to the right.
  // The size is 2 * 3 = 6, since a single row has no stride to add.
  EXPECT_EQ(partData, data + stride + 3);
  EXPECT_EQ(size, 6u);
}

TEST_F(WicBitmap, LockExclusion) {
  CRef<IWICBitmap> bitmap;
  MakeCounting(bitmap);
  // Read locks may overlap, while a write lock excludes readers and other writers. The refusals
  // return an error at once instead of waiting.
  CRef<IWICBitmapLock> read1, read2, write;
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, read1.Out()), S_OK);
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, read2.Out()), S_OK);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, write.Out()),
            WINCODEC_ERR_ALREADYLOCKED);
  EXPECT_EQ(write.Get(), nullptr);
  read1.Reset();
  // A lock ends with its last reference, not its first release.
  read2->AddRef();
  // The extra reference is given back and one remains, so the bitmap must still count as locked
  // for reading.
  EXPECT_EQ(read2->Release(), 1u);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, write.Out()),
            WINCODEC_ERR_ALREADYLOCKED);
  read2.Reset();
  ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, write.Out()), S_OK);
  CRef<IWICBitmapLock> other;
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, other.Out()),
            WINCODEC_ERR_ALREADYLOCKED);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, other.Out()),
            WINCODEC_ERR_ALREADYLOCKED);

  // Writing through the lock changes the bitmap.
  UINT size = 0;
  BYTE *data = nullptr;
  ASSERT_EQ(write->GetDataPointer(&size, &data), S_OK);
  data[0] = 99;
  // With the writer gone no lock is outstanding, so the refusals below come from their own
  // arguments. Flags 0 and 4 contain neither the read bit (1) nor the write bit (2), and the
  // rectangle is 4 wide on a bitmap of 3.
  write.Reset();
  EXPECT_EQ(ReadAll(bitmap.Get(), 12)[0], 99);

  EXPECT_EQ(bitmap->Lock(nullptr, 0, other.Out()), E_INVALIDARG);
  EXPECT_EQ(bitmap->Lock(nullptr, 4, other.Out()), E_INVALIDARG);
  WICRect outside = {0, 0, 4, 1};
  EXPECT_EQ(bitmap->Lock(&outside, WICBitmapLockRead, other.Out()),
            E_INVALIDARG);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, nullptr), E_INVALIDARG);
  platform::testing::FailNextCall("IWICBitmap::Lock", E_OUTOFMEMORY);
  EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, other.Out()),
            E_OUTOFMEMORY);
}

TEST_F(WicBitmap, InjectedCopyPixelsFailure) {
  CRef<IWICBitmap> bitmap;
  MakeCounting(bitmap);
  std::vector<BYTE> out(24);
  platform::testing::FailNextCall("IWICBitmapSource::CopyPixels", E_FAIL);
  EXPECT_EQ(bitmap->CopyPixels(nullptr, 12, 24, out.data()), E_FAIL);
  // An injected failure is used up by one call; the same arguments now succeed.
  EXPECT_EQ(bitmap->CopyPixels(nullptr, 12, 24, out.data()), S_OK);
  // A scaler reads its source without calling its CopyPixels, so only the
  // scaler's own call fails.
  CRef<IWICBitmapScaler> scaler;
  Scale(bitmap.Get(), 3, 2, WICBitmapInterpolationModeFant, scaler);
  platform::testing::FailNextCall("IWICBitmapSource::CopyPixels",
                                  E_OUTOFMEMORY);
  EXPECT_EQ(scaler->CopyPixels(nullptr, 12, 24, out.data()), E_OUTOFMEMORY);
  EXPECT_EQ(scaler->CopyPixels(nullptr, 12, 24, out.data()), S_OK);
}
