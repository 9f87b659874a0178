// Unpack1010102Test.cpp: packed 10:10:10:2 texels unpacked from mapped
// rows into three 16-bit words a texel.
#include "d3d11/Unpack1010102.h"
#include "d3d11/TextureUploadD3D11.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::uint16_t WordAt(const std::vector<std::uint8_t> &bytes, std::size_t i) {
  return static_cast<std::uint16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8);
}

// Every 10-bit code, packed as the upload packs it and unpacked again,
// gives its nearest 16-bit value, which packs back into the code; integer
// codes come back as they are.
TEST(Unpack1010102, EveryCodeRoundTrips) {
  for (const bool normalized : {true, false}) {
    SCOPED_TRACE(normalized);
    std::vector<std::uint8_t> packed(1024 * 4);
    for (std::uint32_t code = 0; code < 1024; ++code) {
      const std::uint32_t texel = code | (1023 - code) << 10 |
                                  (code * 389 + 17) % 1024 << 20 | 3u << 30;
      std::memcpy(packed.data() + code * 4, &texel, 4);
    }
    std::vector<std::uint8_t> words(1024 * 6);
    Unpack1010102(packed.data(), 1024 * 4, 1024, 1, normalized, words.data());
    for (std::uint32_t code = 0; code < 1024; ++code) {
      const std::uint32_t codes[3] = {code, 1023 - code,
                                      (code * 389 + 17) % 1024};
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = WordAt(words, code * 3 + c);
        if (!normalized) {
          ASSERT_EQ(v, codes[c]) << code;
          continue;
        }
        // The nearest 16-bit value: no other lies closer to code / 1023.
        const double exact = codes[c] * 65535.0 / 1023.0;
        ASSERT_LE(std::abs(v - exact), 0.5) << code;
      }
    }
    std::vector<std::uint8_t> repacked(1024 * 4);
    Pack1010102(words.data(), 1024, normalized, repacked.data());
    for (std::uint32_t code = 0; code < 1024; ++code) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      std::memcpy(&a, packed.data() + code * 4, 4);
      std::memcpy(&b, repacked.data() + code * 4, 4);
      ASSERT_EQ(a & 0x3FFFFFFFu, b & 0x3FFFFFFFu) << code;
    }
  }
}

// Rows of 37 texels in a pitch of 256 bytes, the padding and the bytes
// after the last row holding a sentinel: only the texels are read (a
// sentinel read would show as a code of 1023), and the words are packed
// row after row with nothing between them.
TEST(Unpack1010102, OnlyTheTexelsOfEachRowAreRead) {
  constexpr std::uint32_t kWidth = 37;
  constexpr std::uint32_t kHeight = 3;
  constexpr std::uint32_t kPitch = 256;
  // The last row ends at its last texel; the sentinel follows it.
  std::vector<std::uint8_t> mapped(kPitch * (kHeight - 1) + kWidth * 4 + 64,
                                   0xFF);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t i = y * kWidth + x;
      const std::uint32_t texel = i | (i + 1) << 10 | (i + 2) << 20;
      std::memcpy(mapped.data() + y * kPitch + x * 4, &texel, 4);
    }
  // One extra texel of words past the end shows a write beyond the image.
  std::vector<std::uint8_t> words((kWidth * kHeight + 1) * 6, 0xAB);
  Unpack1010102(mapped.data(), kPitch, kWidth, kHeight, false, words.data());
  for (std::uint32_t i = 0; i < kWidth * kHeight; ++i)
    for (std::uint32_t c = 0; c < 3; ++c)
      ASSERT_EQ(WordAt(words, i * 3 + c), i + c) << i;
  for (std::size_t b = kWidth * kHeight * 6; b < words.size(); ++b)
    EXPECT_EQ(words[b], 0xAB) << b;
  // The mapped buffer reaches exactly to the last texel under ASan: a copy
  // of the same rows into a buffer that ends there is read without fault.
  std::vector<std::uint8_t> tight(
      mapped.begin(), mapped.begin() + kPitch * (kHeight - 1) + kWidth * 4);
  Unpack1010102(tight.data(), kPitch, kWidth, kHeight, false, words.data());
  EXPECT_EQ(WordAt(words, (kWidth * kHeight - 1) * 3), kWidth * kHeight - 1);
}

} // namespace
