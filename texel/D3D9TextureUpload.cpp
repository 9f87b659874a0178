// D3D9TextureUpload.cpp: the loops of the Direct3D 9 2D upload instance,
// instantiated here and nowhere else, and the expansion of three 8-bit
// channels into blue-first four-byte texels.
#include "texel/D3D9TextureUpload.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

SSize SLockedTexelTargetAccess::Extent() const {
  if (Target.Data == nullptr || Target.Pitch < 0)
    return {};
  constexpr std::uint32_t kUnbounded =
      std::numeric_limits<std::uint32_t>::max();
  const auto pitch = static_cast<std::uint32_t>(Target.Pitch);
  return {Target.TexelSize != 0 ? pitch / Target.TexelSize : kUnbounded,
          kUnbounded};
}

template class ScalarTypeConversionMatrix<SLockedTexelTargetAccess>;

namespace {

using Matrix = ScalarTypeConversionMatrix<SLockedTexelTargetAccess>;

// Texel t of `out` = (in[3t + 2], in[3t + 1], in[3t], 255): the bytes the
// template's remapped loop stores for three unsigned char normalized
// channels through (2, 1, 0, 3), whose missing fourth channel takes the
// default 255. Returns how many texels it did from the start.
#if defined(__SSE2__)
// Four texels per step from 16-byte loads, so it stops while 16 bytes
// remain to be read.
[[gnu::target("ssse3")]] std::size_t
ExpandBlueFirstSsse3(const std::uint8_t *__restrict in,
                     std::uint8_t *__restrict out, std::size_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1,
                                      11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t t = 0;
  for (; t + 6 <= count; t += 4) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + t * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + t * 4),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, order), alpha));
  }
  return t;
}
#endif

void ExpandBlueFirst(const std::uint8_t *__restrict in,
                     std::uint8_t *__restrict out, std::size_t count) {
  std::size_t t = 0;
#if defined(__SSE2__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3)
    t = ExpandBlueFirstSsse3(in, out, count);
#endif
  for (; t < count; ++t) {
    const std::uint8_t *texel = in + t * 3;
    const std::uint32_t word = std::uint32_t{texel[2]} |
                               std::uint32_t{texel[1]} << 8 |
                               std::uint32_t{texel[0]} << 16 | 0xFF000000u;
    std::memcpy(out + t * 4, &word, 4);
  }
}

// Whether the request is a three-channel 8-bit image into A8R8G8B8-like
// texels, blue first; the template's general store would take it texel by
// texel.
bool ExpandsBlueFirst(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType) {
  const SVectorType format = request.Image.Format;
  return foreignType == ORVST_UNSIGNED_CHAR_NORMALIZED &&
         format.ScalarType == ORVST_UNSIGNED_CHAR_NORMALIZED &&
         format.EntrySet == 3 && request.ChannelCount == 4 &&
         request.Foreign.TexelSize == 4 &&
         request.ChannelMap.Map == SChannelMap::BlueRedExchange().Map;
}

// The region of the image into the level, with the template's clipping.
void ExpandBlueFirstRegion(
    const STexelConversionRequest<SLockedTexelTarget> &request) {
  const CImageData &image = request.Image;
  const SLockedTexelTargetAccess access(request.Foreign);
  const SImageRegion region =
      texel_detail::ClipRegion(image, access, request.Region);
  if (region.Width == 0 || region.Height == 0 ||
      !texel_detail::HoldsAllTexels(image))
    return;
  const auto left = static_cast<std::size_t>(region.Left);
  const auto width = static_cast<std::size_t>(region.Width);
  const auto top = static_cast<std::uint32_t>(region.Top);
  const std::uint32_t bottom = top + static_cast<std::uint32_t>(region.Height);
  for (std::uint32_t y = top; y < bottom; ++y)
    ExpandBlueFirst(image.Pixels.get() +
                        (std::size_t{y} * image.Size.Width + left) * 3,
                    access.Row(y) + left * 4, width);
}

} // namespace

void CopyConvertImageRegion(
    const STexelConversionRequest<SLockedTexelTarget> &request,
    std::uint8_t foreignType) {
  if (ExpandsBlueFirst(request, foreignType))
    return ExpandBlueFirstRegion(request);
  Matrix::CopyConvertImageRegion(request, foreignType);
}
