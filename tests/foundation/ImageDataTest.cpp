// ImageDataTest.cpp: image data sizes, allocation and its failures, and the
// clipping of regions to an image.
#include "foundation/ImageData.h"

#include "foundation/CausalException.h"

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

// Array allocations of this binary go through malloc here, so that a test can
// make the next one fail as a machine out of memory would.
namespace {
// Armed by a test right before the call that has to fail. Only the throwing form of operator new[]
// reads it; the nothrow form ignores it.
bool g_bFailNextArrayNew = false;
}

void *operator new[](std::size_t size) {
  if (g_bFailNextArrayNew) {
    // Cleared before the throw, so exactly one allocation fails and the arrays needed afterwards,
    // by the test or by the framework, are granted.
    g_bFailNextArrayNew = false;
    throw std::bad_alloc();
  }
  // malloc may return null for a size of 0, while operator new[] must return a usable pointer, so
  // an empty array asks for one byte.
  if (void *p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
// The library's nothrow array allocations pair with the delete[] above too.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  // This form reports failure by returning null, which is what malloc already does; being
  // noexcept, it must not throw.
  return std::malloc(size == 0 ? 1 : size);
}
// Has to be replaced together with operator new[], because memory from malloc may only be given
// back through free. A null pointer is accepted and ignored by free.
void operator delete[](void *p) noexcept { std::free(p); }
// The compiler may choose this sized form for a delete[] expression. The size is not needed, as
// free knows its own block.
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Shared by the new image and the failure tests, so an image whose resize failed has to look just
// like one never used. The format of an empty image is the word 0x0403, not zero.
void ExpectDefaultState(const CImageData &image) {
  EXPECT_EQ(image.Size, (SSize{0, 0}));
  EXPECT_EQ(image.Format.ToWord(), 0x0403);
  EXPECT_EQ(image.Pixels, nullptr);
  EXPECT_EQ(image.GetByteSize(), 0u);
}

} // namespace

TEST(ImageData, NewImageIsEmpty) {
  CImageData image;
  ExpectDefaultState(image);
}

TEST(ImageData, ResizeAllocatesTheByteSizeOfSizeAndFormat) {
  struct SCase {
    SSize Size;
    std::uint16_t Format;
    std::uint32_t Bytes;
  };
  // Bytes is width times height times the bytes of a texel: the 6 texels of 2 x 3 take 24, 144 and
  // 12 bytes, so 4, 24 and 2 per texel. One image serves all rows, so the steps also replace a
  // buffer by a larger one, a smaller one and none.
  const SCase cases[] = {
      {{2, 3}, 0x0403, 24}, {{2, 3}, 0x0310, 144}, {{2, 3}, 0x0105, 12},
      {{0, 5}, 0x0403, 0},  {{5, 0}, 0x0403, 0},   {{2, 3}, 0x0011, 0},
      {{2, 3}, 0x0411, 0},  {{2, 3}, 0x04FF, 0},   {{3, 1}, 0x0000, 0},
  };
  CImageData image;
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size.Width << " x " << c.Size.Height
                                    << " 0x" << std::hex << c.Format);
    image.Resize(c.Size, SVectorType::FromWord(c.Format));
    // Size and format are kept even when the byte size is 0: the row {2, 3} with 0x0011 leaves
    // both fields set and only the pixels null.
    EXPECT_EQ(image.Size, c.Size);
    EXPECT_EQ(image.Format.ToWord(), c.Format);
    EXPECT_EQ(image.GetByteSize(), c.Bytes);
    EXPECT_EQ(image.Pixels != nullptr, c.Bytes != 0);
    if (c.Bytes != 0 && c.Bytes < 1024) {
      image.Pixels[0] = 1; // the whole buffer is writable
      image.Pixels[c.Bytes - 1] = 2;
    }
  }
}

TEST(ImageData, ReallocatePixelsFollowsFieldsSetDirectly) {
  CImageData image;
  image.Resize({4, 4}, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  // Assigning the fields does not touch the buffer, which is still the 64 bytes of 4 x 4 texels
  // until ReallocatePixels runs. The new need is 3 * 2 * 4 floats of 4 bytes, 96 in all, so index
  // 95 lies beyond the old buffer.
  image.Size = {3, 2};
  image.Format = SVectorType(ORVST_FLOAT, 4);
  image.ReallocatePixels();
  EXPECT_EQ(image.GetByteSize(), 96u);
  ASSERT_NE(image.Pixels, nullptr);
  image.Pixels[95] = 0;

  // One zero dimension is enough to make the image empty, and the earlier buffer has to go.
  image.Size = {0, 2};
  image.ReallocatePixels();
  EXPECT_EQ(image.Pixels, nullptr);
  EXPECT_EQ(image.GetByteSize(), 0u);
}

// A byte size beyond 32 bits is refused before anything is allocated, and
// the image goes back to its default state.
TEST(ImageData, OversizedImageThrowsAndLeavesTheDefaultState) {
  struct SCase {
    SSize Size;
    std::uint16_t Format;
    const char *Message;
  };
  // The limits are crossed in different ways. 65536 x 65536 is 2^32 texels, which a 32-bit product
  // would wrap to 0 and take for an empty image. 4294967295 squared is just under 2^64, so
  // multiplying it by a texel of two or more bytes leaves 64 bits as well.
  const SCase cases[] = {
      {{65536, 65536},
       0x0303,
       "The image data of 65536 x 65536 texels in the format 0x0303 would "
       "take more than 4294967295 bytes."},
      {{32768, 32768},
       0x040F,
       "The image data of 32768 x 32768 texels in the format 0x040F would "
       "take more than 4294967295 bytes."},
      {{4294967295u, 4294967295u},
       0xFF10,
       "The image data of 4294967295 x 4294967295 texels in the format 0xFF10 "
       "would take more than 4294967295 bytes."},
      {{65536, 65536},
       0x0102,
       "The image data of 65536 x 65536 texels in the format 0x0102 would "
       "take more than 4294967295 bytes."},
  };
  for (const SCase &c : cases) {
    CImageData image;
    // Gives the image a real buffer first, so the check after the exception shows that old
    // contents are dropped too.
    image.Resize({2, 2}, SVectorType(ORVST_FLOAT, 1));
    try {
      image.Resize(c.Size, SVectorType::FromWord(c.Format));
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const CCausalException &e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    ExpectDefaultState(image);

    // The refused Resize has reset the fields, so they are set again to reach the same limit
    // through ReallocatePixels.
    image.Size = c.Size;
    image.Format = SVectorType::FromWord(c.Format);
    EXPECT_THROW(image.ReallocatePixels(), CCausalException);
    ExpectDefaultState(image);
  }
}

TEST(ImageData, AllocationFailureLeavesTheDefaultState) {
  CImageData image;
  image.Resize({2, 2}, SVectorType(ORVST_FLOAT, 1));
  // Armed after the first Resize, which needs its own allocation to succeed.
  g_bFailNextArrayNew = true;
  EXPECT_THROW(image.Resize({8, 8}, SVectorType(ORVST_FLOAT, 4)),
               std::bad_alloc);
  // Disarms the flag in case Resize made no array allocation; left set, it would strike some
  // later, unrelated one.
  g_bFailNextArrayNew = false;
  ExpectDefaultState(image);
}

TEST(ImageData, ClampRectToImage) {
  struct SCase {
    SSize Image;
    SImageRegion In, Out;
  };
  // Regions are left, top, width, height. {-5, -5, 10, 10} ends at 5, so cutting the negative part
  // leaves {0, 0, 5, 5}. A region wholly past the right edge keeps its left of 700 and gets width
  // 0, never a negative width. INT32_MIN plus 0x7FFFFFFF ends at -1, before the image, and gives
  // an empty region at 0.
  const SCase cases[] = {
      {{640, 480}, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 640, 480}},
      {{640, 480}, {-5, -5, 10, 10}, {0, 0, 5, 5}},
      {{640, 480}, {700, 0, 10, 10}, {700, 0, 0, 10}},
      {{640, 480}, {600, 470, 100, 100}, {600, 470, 40, 10}},
      {{4, 4}, {-5, -5, 10, 10}, {0, 0, 4, 4}},
      {{4, 4}, {2, 1, 10, 10}, {2, 1, 2, 3}},
      {{4, 4}, {5, 0, 1, 1}, {5, 0, 0, 1}},
      // Left + Width beyond 32 bits: the edges do not overflow.
      {{640, 480}, {5, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {5, 0, 635, 480}},
      {{640, 480},
       {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
       {0x7FFFFFFF, 0x7FFFFFFF, 0, 0}},
      {{640, 480},
       {INT32_MIN, INT32_MIN, 0x7FFFFFFF, 0x7FFFFFFF},
       {0, 0, 0, 0}},
      {{640, 480}, {10, 10, -5, INT32_MIN}, {10, 10, 0, 0}},
      {{0, 0}, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0, 0}},
  };
  for (const SCase &c : cases) {
    CImageData image;
    image.Size = c.Image; // clipping reads only the size
    SImageRegion region = c.In;
    ClampRectToImage(image, region);
    EXPECT_EQ(region, c.Out)
        << "{" << c.In.Left << ", " << c.In.Top << ", " << c.In.Width << ", "
        << c.In.Height << "} -> {" << region.Left << ", " << region.Top << ", "
        << region.Width << ", " << region.Height << "}";
  }
}
