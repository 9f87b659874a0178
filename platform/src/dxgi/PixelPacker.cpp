// PixelPacker.cpp: the channel tables and the row writers.
#include "platform/src/dxgi/PixelPacker.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform::dxgi {

namespace {

// One colour mask as the position and length of its run of ones. Zero bits means that the visual
// has no such channel.
struct SMask {
  unsigned shift = 0;
  unsigned bits = 0;
};

// Counts the zeros below the lowest run of ones, then the run itself: 0xF800 gives shift 11 and 5
// bits.
SMask MaskOf(unsigned long mask) {
  SMask m;
  // Without this return the first loop would not end, since a zero mask never shows a set low bit.
  if (!mask)
    return m;
  while (!(mask & 1)) {
    mask >>= 1;
    ++m.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++m.bits;
  }
  return m;
}

// Precomputes the scaled and shifted value of every channel byte, so that a pixel is three lookups
// or-ed together. An absent channel gets a table of zeros and adds nothing.
std::array<std::uint32_t, 256> TableOf(const SMask &m) {
  std::array<std::uint32_t, 256> table{};
  if (m.bits == 0)
    return table;
  // With 5 bits at shift 11, 255 becomes 255 >> 3 = 31 and then 0xF800. With 10 bits, 255 becomes
  // 255 << 2 = 1020, so full intensity stays just below the maximum of 1023.
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned long scaled =
        m.bits >= 8 ? static_cast<unsigned long>(v) << (m.bits - 8)
                    : static_cast<unsigned long>(v) >> (8 - m.bits);
    table[v] = static_cast<std::uint32_t>(scaled << m.shift);
  }
  return table;
}

// A whole byte of a 32-bit little-endian pixel.
bool ByteMask(const SMask &m) {
  // The upper limit matters because masks are unsigned long and may be wider than 32 bits.
  return m.bits == 8 && m.shift % 8 == 0 && m.shift <= 24;
}

std::uint32_t Load(const std::uint8_t *rgba, const std::uint32_t *columns,
                   unsigned x) {
  // memcpy reads the pixel without requiring alignment. On a little-endian processor red lands in
  // the lowest byte, which is what the shifts in ShuffleRow expect.
  std::uint32_t v;
  std::memcpy(&v, rgba + 4 * std::size_t(columns ? columns[x] : x), 4);
  return v;
}

#if defined(__SSE2__)
// Eight pixels a step by one byte shuffle within each 16-byte lane;
// returns how many pixels it did from the start.
[[gnu::target("avx2")]] unsigned
ShuffleRowAvx2(const std::uint8_t *rgba, unsigned count, std::uint32_t *out,
               const std::array<std::uint8_t, 32> &control) {
  // The shuffle works on each 16-byte half separately, so control indices are relative to their
  // own half.
  const __m256i c =
      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(control.data()));
  unsigned x = 0;
  // Stops at the last full group of eight: for 13 pixels it returns 8, and the caller does the
  // other five.
  for (; x + 8 <= count; x += 8)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(out + x),
        _mm256_shuffle_epi8(
            _mm256_loadu_si256(
                reinterpret_cast<const __m256i *>(rgba + 4 * std::size_t(x))),
            c));
  return x;
}
#endif

} // namespace

CPixelPacker::CPixelPacker(const SPixelFormat &format) : m_format(format) {
  const SMask red = MaskOf(format.redMask);
  const SMask green = MaskOf(format.greenMask);
  const SMask blue = MaskOf(format.blueMask);
  m_red = TableOf(red);
  m_green = TableOf(green);
  m_blue = TableOf(blue);
  // Whole-byte channels need no scaling, so moving bytes gives the same result as the tables.
  // Big-endian images are left to LookUpRow, which swaps bytes.
  m_shuffle = format.bitsPerPixel == 32 && !format.msbFirst && ByteMask(red) &&
              ByteMask(green) && ByteMask(blue);
  m_redShift = red.shift;
  m_greenShift = green.shift;
  m_blueShift = blue.shift;
#if defined(__SSE2__)
  // Three different bytes: each output byte is one source byte or zero.
  m_byteShuffle = m_shuffle && red.shift != green.shift &&
                  red.shift != blue.shift && green.shift != blue.shift &&
                  __builtin_cpu_supports("avx2");
  if (m_byteShuffle) {
    // A control byte with its high bit set writes zero, which clears the byte that no mask covers.
    m_control.fill(0x80); // cleared
    // For red, green and blue at bits 16, 8 and 0, pixel 5 has lane 4, so control bytes 20 to 23
    // become 6, 5, 4 and 0x80.
    for (unsigned p = 0; p < 8; ++p) {
      const unsigned lane = p % 4 * 4;
      m_control[p * 4 + red.shift / 8] = std::uint8_t(lane);
      m_control[p * 4 + green.shift / 8] = std::uint8_t(lane + 1);
      m_control[p * 4 + blue.shift / 8] = std::uint8_t(lane + 2);
    }
  }
#endif
}

void CPixelPacker::PackRow(const std::uint8_t *rgba,
                           const std::uint32_t *columns, unsigned count,
                           void *out) const {
  // Both paths store whole 32-bit words, so `out` has to be aligned for them and hold `count` of
  // them.
  auto *pixels = static_cast<std::uint32_t *>(out);
  if (m_shuffle)
    ShuffleRow(rgba, columns, count, pixels);
  else
    LookUpRow(rgba, columns, count, pixels);
}

// Source bytes R, G, B sit at bits 0, 8 and 16 of a little-endian word;
// each moves to its mask's byte, the rest is cleared.
void CPixelPacker::ShuffleRow(const std::uint8_t *rgba,
                              const std::uint32_t *columns, unsigned count,
                              std::uint32_t *out) const {
  unsigned x = 0;
#if defined(__SSE2__)
  // The AVX2 path reads consecutive pixels, so a column table rules it out. The loops below
  // continue from the x it returns.
  if (m_byteShuffle && !columns)
    x = ShuffleRowAvx2(rgba, count, out, m_control);
  const __m128i byte = _mm_set1_epi32(0xff);
  const __m128i redShift = _mm_cvtsi32_si128(static_cast<int>(m_redShift));
  const __m128i greenShift = _mm_cvtsi32_si128(static_cast<int>(m_greenShift));
  const __m128i blueShift = _mm_cvtsi32_si128(static_cast<int>(m_blueShift));
  const __m128i eight = _mm_cvtsi32_si128(8);
  const __m128i sixteen = _mm_cvtsi32_si128(16);
  for (; x + 4 <= count; x += 4) {
    __m128i v;
    // _mm_set_epi32 takes the highest element first, hence the descending order from x + 3 to x.
    if (columns)
      v = _mm_set_epi32(static_cast<int>(Load(rgba, columns, x + 3)),
                        static_cast<int>(Load(rgba, columns, x + 2)),
                        static_cast<int>(Load(rgba, columns, x + 1)),
                        static_cast<int>(Load(rgba, columns, x)));
    else
      v = _mm_loadu_si128(
          reinterpret_cast<const __m128i *>(rgba + 4 * std::size_t(x)));
    const __m128i r = _mm_sll_epi32(_mm_and_si128(v, byte), redShift);
    const __m128i g =
        _mm_sll_epi32(_mm_and_si128(_mm_srl_epi32(v, eight), byte), greenShift);
    const __m128i b = _mm_sll_epi32(
        _mm_and_si128(_mm_srl_epi32(v, sixteen), byte), blueShift);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                     _mm_or_si128(_mm_or_si128(r, g), b));
  }
#endif
  // Finishes the last zero to three pixels, or the whole row without SSE2. With the shifts 16, 8
  // and 0, source bytes 11 22 33 (hex) become 0x00112233.
  for (; x < count; ++x) {
    const std::uint32_t v = Load(rgba, columns, x);
    out[x] = (v & 0xff) << m_redShift | (v >> 8 & 0xff) << m_greenShift |
             (v >> 16 & 0xff) << m_blueShift;
  }
}

void CPixelPacker::LookUpRow(const std::uint8_t *rgba,
                             const std::uint32_t *columns, unsigned count,
                             std::uint32_t *out) const {
  for (unsigned x = 0; x < count; ++x) {
    const std::uint8_t *p = rgba + 4 * std::size_t(columns ? columns[x] : x);
    const std::uint32_t pixel = Pixel(p);
    // The tables build the pixel as a number; swapping puts its high byte first in memory for
    // big-endian images.
    out[x] = m_format.msbFirst ? __builtin_bswap32(pixel) : pixel;
  }
}

} // namespace platform::dxgi
