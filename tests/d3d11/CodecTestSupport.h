// CodecTestSupport.h: row builders and pixel comparison for the row codec
// tests.
#ifndef GV_TESTS_D3D11_CODECTESTSUPPORT_H
#define GV_TESTS_D3D11_CODECTESTSUPPORT_H

#include "d3d11/Float4Pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace codectest {

inline std::uint32_t Bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}
inline float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN that no decoder writes: marks destination entries left untouched.
inline const float kUntouched = std::bit_cast<float>(0x7FC0DEADu);

inline SFloat4Pixel Px(float r, float g, float b, float a) {
  return {r, g, b, a};
}

// Little-endian row builder: Row().U16(1).U16(2) is the bytes 01 00 02 00.
struct Row {
  std::vector<std::uint8_t> bytes;
  Row &U8(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Row &U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Row &U32(std::uint32_t v) { return U16(v & 0xFFFFu).U16(v >> 16); }
  Row &F32(float v) { return U32(Bits(v)); }
  Row &Fill(std::size_t n, std::uint32_t v) {
    bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(v));
    return *this;
  }
};

// Bit-exact comparison of two pixels (NaNs compare by their bits).
inline ::testing::AssertionResult SamePixel(const SFloat4Pixel &actual,
                                            const SFloat4Pixel &expected) {
  const float a[4] = {actual.r, actual.g, actual.b, actual.a};
  const float e[4] = {expected.r, expected.g, expected.b, expected.a};
  for (int i = 0; i < 4; ++i)
    if (Bits(a[i]) != Bits(e[i]))
      return ::testing::AssertionFailure()
             << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
             << ") differs from (" << e[0] << ", " << e[1] << ", " << e[2]
             << ", " << e[3] << ") in channel " << i;
  return ::testing::AssertionSuccess();
}

// Exactly `size` bytes on the heap (at least one allocated), so that a read
// or write past the row is caught by AddressSanitizer.
class CExactBuffer {
public:
  CExactBuffer(const std::vector<std::uint8_t> &bytes, std::size_t size)
      : m_data(new std::uint8_t[size == 0 ? 1 : size]()) {
    if (!bytes.empty())
      std::memcpy(m_data, bytes.data(), std::min(size, bytes.size()));
  }
  ~CExactBuffer() { delete[] m_data; }
  CExactBuffer(const CExactBuffer &) = delete;
  CExactBuffer &operator=(const CExactBuffer &) = delete;
  std::uint8_t *Data() { return m_data; }

private:
  std::uint8_t *m_data;
};

} // namespace codectest

#endif
