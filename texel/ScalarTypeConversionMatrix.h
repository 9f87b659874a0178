// ScalarTypeConversionMatrix.h: the texel conversion template. One call
// copies a rectangle of texels between a CImageData and a foreign texel
// buffer, converting every channel from the element type of one side to that
// of the other by ConvertChannel and permuting channels through a channel map.
//
// An instance is an accessor class for its foreign descriptor. The frame
// gives it every level; the instance adds nothing but the addressing:
//
//   CopyConvertImageRegion(request, foreignType)      level 1: foreign type
//     SelectChannelMapping<F>(request)                identity map: direct
//       ConvertRegionDirect<F> / ConvertRegionRemapped<F>(request, c)
//                                                     level 2: image type
//         ConvertTexelRows<F, I, V>(request, c)       the region loop
//           ConvertAndStoreTexel<F, I, V>(...)        the per-texel step
//
// F is the foreign element type, I the image's, both canonical (4 arrives as
// 8 and 5 as 9; a type above 16 converts nothing), V the variant. Instances
// without a channel-map level (the FreeImage import) call level 2 directly.
//
// The accessor (TAccess) describes the foreign side:
//
//   using Descriptor = SMyTarget;         // the request's Foreign; it names
//                                         // its direction as
//                                         // static constexpr
//                                         ORV_TEXEL_DIRECTION
//                                         // Direction = ORVTD_EXPORT/_IMPORT
//   explicit TAccess(const SMyTarget &);  // once per call
//   std::uint32_t TexelSize() const;      // bytes stored or fetched per texel
//   std::uint8_t *Row(std::uint32_t y) const;
//                                         // texel (0, y); const std::uint8_t *
//                                         // for the import direction
// and optionally:
//   std::size_t TexelStride() const;      // bytes from texel x to x + 1 in a
//                                         // row; TexelSize() when absent
//   SSize Extent() const;                 // columns and rows the foreign side
//                                         // holds; the region is clipped to it
//   static constexpr std::array<std::uint8_t, 4> FetchOrder;
//                                         // import: fetched channel i is
//                                         // channel FetchOrder[i] of the
//                                         // foreign texel (8-bit BGR(A)
//                                         // scan lines: 2, 1, 0, 3)
//   static constexpr bool PerTexelOnly;   // true: the per-texel loop only
//                                         // (tests compare the two loops)
//
// Foreign texel (x, y) starts at Row(y) + x * TexelStride(); addresses are
// computed in size_t. Example, an upload into a pitched buffer:
//
//   struct STexelBuffer {
//     static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;
//     std::uint32_t TexelSize, RowPitch;
//     std::uint8_t *Data;
//   };
//   struct STexelBufferAccess {
//     using Descriptor = STexelBuffer;
//     explicit STexelBufferAccess(const STexelBuffer &b) : Buffer(b) {}
//     std::uint32_t TexelSize() const { return Buffer.TexelSize; }
//     std::uint8_t *Row(std::uint32_t y) const {
//       return Buffer.Data + std::size_t{y} * Buffer.RowPitch;
//     }
//     const STexelBuffer &Buffer;
//   };
//   // TexelBufferConversion.cpp, the instance's one translation unit:
//   template class ScalarTypeConversionMatrix<STexelBufferAccess>;
//   void CopyConvertImageRegion(
//       const STexelConversionRequest<STexelBuffer> &request,
//       std::uint8_t foreignType) {
//     ScalarTypeConversionMatrix<STexelBufferAccess>::CopyConvertImageRegion(
//         request, foreignType);
//   }
// and the instance's header declares that overload and
//   extern template class ScalarTypeConversionMatrix<STexelBufferAccess>;
// so that no other translation unit instantiates the loops.
//
// Per texel, export: temporary channel k = ConvertChannel<I, F>(image
// channel k) for k below n = min(c, image channels, 4); the temporary starts
// as DefaultTexel<F>() once per call, so channels from n keep the default.
// Direct: TexelSize() bytes of the temporary are stored. Remapped: output
// channel j = temporary channel Map[j] for j below ChannelCount, and
// TexelSize() bytes of the output are stored.
// Import: direct fetches TexelSize() bytes into the temporary; remapped
// fetches them into a texel f and sets temporary channel i = f[Inverse[i]]
// for i below c. Then image channel k = ConvertChannel<F, I>(temporary
// channel k) for k below n; image channels from n keep their contents.
//
// The region loops do this a row at a time: rows whose channels are the
// same on both sides in one ConvertChannelRun, into the foreign row itself
// where it is aligned; other rows in chunks, through ConvertChannelRun into
// a scratch and a byte move of whole texels (a gather, with SIMD for the
// blue-red exchange of 8-bit texels). Large regions of one type copy their
// rows with streaming stores. Rows that lie end to end on both sides (a
// region as wide as the image into packed rows) are one run. Only the run
// depends on the pair of types; the moves and the loops are shared, which keeps
// the build of the 15 x 15 pairs and two variants of an instance small. The
// bytes are those of the per-texel step; rows whose foreign addresses fall are
// read from the bottom up. Beyond what callers guarantee, the frame clips the
// region to the image and to the foreign extent, converts nothing for an image
// whose buffer does not match its size and format, and keeps every index inside
// the four-channel texels, so that a bad request cannot touch memory outside
// both buffers.
#ifndef GV_TEXEL_SCALARTYPECONVERSIONMATRIX_H
#define GV_TEXEL_SCALARTYPECONVERSIONMATRIX_H

#include "foundation/CpuFeatures.h"
#include "foundation/ImageData.h"
#include "foundation/Size.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"
#include "texel/TexelConversionRequest.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The two variants of every region loop.
enum ORV_CHANNEL_MAPPING : std::int32_t {
  ORVCM_DIRECT = 0,   // foreign channel k is image channel k
  ORVCM_REMAPPED = 1, // channels go through Map (export) or Inverse (import)
};

// The variant and the channel count c that the channel-map selection hands
// to level 2.
struct STexelChannelSelection {
  ORV_CHANNEL_MAPPING Mapping = ORVCM_DIRECT;
  std::uint8_t ChannelCount = 0;

  friend constexpr bool operator==(const STexelChannelSelection &,
                                   const STexelChannelSelection &) = default;
};

// Map (0, 1, 2, 3), all four bytes compared: direct with c = channelCount.
// Otherwise remapped with c = 1 + the largest Map[j] for j below
// min(channelCount, 4), an 8-bit sum; c = 1 when channelCount is 0.
constexpr STexelChannelSelection
SelectChannelMapping(const SChannelMap &map, std::uint8_t channelCount) {
  if (map.IsIdentity())
    return {ORVCM_DIRECT, channelCount};
  std::uint8_t highest = 0;
  for (std::uint32_t j = 0; j < channelCount && j < 4; ++j)
    highest = std::max(highest, map.Map[j]);
  return {ORVCM_REMAPPED, static_cast<std::uint8_t>(highest + 1)};
}

namespace texel_detail {

inline constexpr std::uint8_t kFromPreset = 0xFF;
inline constexpr std::size_t kMaxTexelBytes = 4 * sizeof(double);
using TexelBytes = std::array<std::uint8_t, kMaxTexelBytes>;

template <class TAccess>
inline std::size_t AccessTexelStride(const TAccess &access) {
  if constexpr (requires { access.TexelStride(); })
    return access.TexelStride();
  else
    return access.TexelSize();
}

template <class TAccess>
inline constexpr bool kAccessHasExtent = requires(const TAccess &access) {
  { access.Extent() } -> std::convertible_to<SSize>;
};

template <class TAccess>
consteval std::array<std::uint8_t, 4> AccessFetchOrder() {
  if constexpr (requires { TAccess::FetchOrder; })
    return TAccess::FetchOrder;
  else
    return SChannelMap::kIdentity;
}

template <class TAccess> consteval bool AccessPerTexelOnly() {
  if constexpr (requires { TAccess::PerTexelOnly; })
    return TAccess::PerTexelOnly;
  else
    return false;
}

// The region clipped to the image and, where the accessor has one, to the
// foreign extent.
template <class TAccess>
inline SImageRegion ClipRegion(const CImageData &image, const TAccess &access,
                               SImageRegion region) {
  ClampRectToImage(image, region);
  if constexpr (kAccessHasExtent<TAccess>) {
    const SSize extent = access.Extent();
    const auto fit = [](std::int32_t start, std::int32_t &length,
                        std::uint32_t limit) {
      const std::int64_t room = std::int64_t{limit} - start;
      length =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(room, 0, length));
    };
    fit(region.Left, region.Width, extent.Width);
    fit(region.Top, region.Height, extent.Height);
  }
  return region;
}

// For a foreign descriptor of pitched rows (Data, TexelSize, RowPitch and
// Width of the texture): true when the request's clipped region holds no
// texel, or when the memory can hold its rows: Data set, TexelSize above 0
// and RowPitch at least Width x TexelSize.
template <class TAccess>
inline bool PitchedRowsFit(
    const STexelConversionRequest<typename TAccess::Descriptor> &request) {
  const auto &foreign = request.Foreign;
  const SImageRegion region =
      ClipRegion(request.Image, TAccess(foreign), request.Region);
  if (region.Width <= 0 || region.Height <= 0)
    return true;
  return foreign.Data != nullptr && foreign.TexelSize != 0 &&
         std::uint64_t{foreign.RowPitch} >=
             std::uint64_t{foreign.Width} * foreign.TexelSize;
}

// True when the image's buffer holds exactly Width x Height texels of its
// format, so that every texel of a clipped region lies inside it.
inline bool HoldsAllTexels(const CImageData &image) {
  const std::uint64_t bytes = std::uint64_t{image.Size.Width} *
                              image.Size.Height * image.Format.GetSize();
  return bytes == image.GetByteSize() && (bytes == 0 || image.Pixels);
}

inline bool IsAligned(const void *pointer, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// Copies Bytes bytes (a constant), or `bytes` when Bytes is 0.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void CopyTexelBytes(void *out, const void *in,
                                                  std::size_t bytes) {
  if constexpr (Bytes != 0)
    std::memcpy(out, in, Bytes);
  else
    std::memcpy(out, in, bytes);
}

// Regions that copy at least this many bytes do it with streaming stores,
// as memcpy does for one block this large: the destination lines are written
// whole, without being read first, and do not crowd the caches.
inline constexpr std::uint64_t kStreamingBytes = std::uint64_t{16} << 20;

#if defined(__SSE2__)
// Streams the 32-byte aligned middle of the destination, 128 bytes a step;
// the ends are plain copies. StreamingFence() orders the stores after the
// last row.
[[gnu::target("avx2")]] inline void
CopyStreamingAvx2(std::uint8_t *__restrict out,
                  const std::uint8_t *__restrict in, std::size_t bytes) {
  const std::size_t head = std::min<std::size_t>(
      bytes, (32 - reinterpret_cast<std::uintptr_t>(out) % 32) % 32);
  std::memcpy(out, in, head);
  std::size_t i = head;
  for (; i + 128 <= bytes; i += 128)
    for (std::size_t k = 0; k < 128; k += 32)
      _mm256_stream_si256(
          reinterpret_cast<__m256i *>(out + i + k),
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + k)));
  std::memcpy(out + i, in + i, bytes - i);
}
#endif

// A row's bytes, streamed when `streaming` and the processor has AVX2.
inline void CopyRowBytes(std::uint8_t *__restrict out,
                         const std::uint8_t *__restrict in, std::size_t bytes,
                         bool streaming) {
#if defined(__SSE2__)
  if (streaming && HasAvx2())
    return CopyStreamingAvx2(out, in, bytes);
#endif
  std::memcpy(out, in, bytes);
}

inline void StreamingFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The one part of a region loop that depends on the pair of element
// types: ConvertChannelRun from S into D, called through a pointer. Each
// pair has one copy however many loops and places use it.
using ConvertRunFunction = void (*)(const void *in, void *out,
                                    std::size_t count);

template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
void ConvertRun(const void *in, void *out, std::size_t count) {
  ConvertChannelRun<S, D>(
      static_cast<const typename SScalarTypeTraits<S>::Storage *>(in),
      static_cast<typename SScalarTypeTraits<D>::Storage *>(out), count);
}

// A pair of foreign type F and image type I as the row loops see it.
struct SConversionPair {
  ConvertRunFunction Run = nullptr; // source side into destination side;
                                    // null when both are the same canonical
                                    // type, whose rule copies the bits
  std::uint32_t ForeignSize = 0;    // bytes per element
  std::uint32_t ImageSize = 0;
  TexelBytes Preset{}; // DefaultTexel of the foreign type
};

template <ORV_SCALAR_TYPE F, ORV_SCALAR_TYPE I, ORV_TEXEL_DIRECTION Direction>
inline SConversionPair MakeConversionPair() {
  using TF = typename SScalarTypeTraits<F>::Storage;
  SConversionPair pair;
  if constexpr (SScalarTypeTraits<F>::Canonical ==
                SScalarTypeTraits<I>::Canonical)
    pair.Run = nullptr;
  else if constexpr (Direction == ORVTD_EXPORT)
    pair.Run = &ConvertRun<I, F>;
  else
    pair.Run = &ConvertRun<F, I>;
  pair.ForeignSize = sizeof(TF);
  pair.ImageSize = sizeof(typename SScalarTypeTraits<I>::Storage);
  const std::array<TF, 4> preset = DefaultTexel<F>();
  std::memcpy(pair.Preset.data(), preset.data(), sizeof(preset));
  return pair;
}

// The texel moves below depend on the element size only: every loop of
// every instance shares them. Elements move as bytes, so no buffer needs
// alignment.

// The blue-red exchange of packed 8-bit texels: bytes (0, 1, 2, 3) become
// (2, 1, 0, 3), and (0, 1, 2) become (2, 1, 0). Each returns how many
// texels it did from the start; the caller does the rest.
inline std::size_t ExchangeBlueRed32(const std::uint8_t *__restrict in,
                                     std::uint8_t *__restrict out,
                                     std::size_t count) {
  std::size_t t = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; t + 4 <= count; t += 4) {
    const __m128i w =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + t * 4));
    const __m128i red = _mm_and_si128(_mm_srli_epi32(w, 16), low);
    const __m128i blue = _mm_slli_epi32(_mm_and_si128(w, low), 16);
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out + t * 4),
        _mm_or_si128(_mm_and_si128(w, keep), _mm_or_si128(red, blue)));
  }
#endif
  return t;
}

#if defined(__SSE2__)
// Four texels per step, each load and store 16 bytes wide, so it stops
// while 16 bytes remain on both sides.
[[gnu::target("ssse3")]] inline std::size_t
ExchangeBlueRed24Ssse3(const std::uint8_t *__restrict in,
                       std::uint8_t *__restrict out, std::size_t count) {
  const __m128i order =
      _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  std::size_t t = 0;
  for (; t + 6 <= count; t += 4) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + t * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + t * 3),
                     _mm_shuffle_epi8(bytes, order));
  }
  return t;
}
#endif

inline std::size_t ExchangeBlueRed24(const std::uint8_t *__restrict in,
                                     std::uint8_t *__restrict out,
                                     std::size_t count) {
#if defined(__SSE2__)
  if (HasSsse3())
    return ExchangeBlueRed24Ssse3(in, out, count);
#endif
  (void)in, (void)out, (void)count;
  return 0;
}

#if defined(__SSE2__)
// Blue, green, red and a fourth byte that is dropped, into red, green,
// blue. Stops while 6 texels remain, so that no load reaches past the last
// texel's third byte and no store past the last output texel.
[[gnu::target("ssse3")]] inline std::size_t
ExchangeBlueRed32To24Ssse3(const std::uint8_t *__restrict in,
                           std::uint8_t *__restrict out, std::size_t count) {
  const __m128i order =
      _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t t = 0;
  for (; t + 6 <= count; t += 4) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + t * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + t * 3),
                     _mm_shuffle_epi8(bytes, order));
  }
  return t;
}
#endif

inline std::size_t ExchangeBlueRed32To24(const std::uint8_t *__restrict in,
                                         std::uint8_t *__restrict out,
                                         std::size_t count) {
#if defined(__SSE2__)
  if (HasSsse3())
    return ExchangeBlueRed32To24Ssse3(in, out, count);
#endif
  (void)in, (void)out, (void)count;
  return 0;
}

// Texel t of `out` (K elements of Size bytes, packed) takes element
// order[j] of texel t of `in` (inChannels elements) as its element j. The
// blue-red exchange of three- and four-element texels has loops of its own.
template <std::size_t Size, std::uint32_t K>
void GatherTexels(const std::uint8_t *__restrict in, std::uint32_t inChannels,
                  std::uint8_t *__restrict out,
                  std::array<std::uint8_t, 4> order, std::size_t count) {
  static_assert(K >= 1 && K <= 4, "a texel has one to four elements");
  if constexpr (Size == 1 && K == 3) {
    // Three of four bytes, blue first (Direct3D 9's X8R8G8B8).
    if (inChannels == 4 && order[0] == 2 && order[1] == 1 && order[2] == 0) {
      for (std::size_t t = ExchangeBlueRed32To24(in, out, count); t < count;
           ++t) {
        out[t * 3] = in[t * 4 + 2];
        out[t * 3 + 1] = in[t * 4 + 1];
        out[t * 3 + 2] = in[t * 4];
      }
      return;
    }
  }
  if constexpr (K >= 3) {
    if (inChannels == K && order[0] == 2 && order[1] == 1 && order[2] == 0 &&
        (K == 3 || order[3] == 3)) {
      std::size_t t = 0;
      if constexpr (Size == 1 && K == 4)
        t = ExchangeBlueRed32(in, out, count);
      else if constexpr (Size == 1)
        t = ExchangeBlueRed24(in, out, count);
      for (; t < count; ++t) {
        const std::uint8_t *source = in + t * K * Size;
        std::uint8_t *target = out + t * K * Size;
        if constexpr (Size == 1 && K == 4) {
          std::uint32_t word;
          std::memcpy(&word, source, 4);
          word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) |
                 ((word & 0xFFu) << 16);
          std::memcpy(target, &word, 4);
        } else {
          std::memcpy(target, source + 2 * Size, Size);
          std::memcpy(target + Size, source + Size, Size);
          std::memcpy(target + 2 * Size, source, Size);
          if constexpr (K == 4)
            std::memcpy(target + 3 * Size, source + 3 * Size, Size);
        }
      }
      return;
    }
  }
  for (std::size_t t = 0; t < count; ++t) {
    const std::uint8_t *source = in + t * inChannels * Size;
    std::uint8_t *target = out + t * K * Size;
    for (std::uint32_t j = 0; j < K; ++j)
      std::memcpy(target + j * Size, source + order[j] * Size, Size);
  }
}

// Writes each packed n-element texel of `in` over the first n elements of
// the texels of `out`, which lie `outChannels` elements apart; the other
// elements of `out` keep their bytes.
inline void ScatterTexels(std::size_t size, const std::uint8_t *__restrict in,
                          std::uint32_t n, std::uint8_t *__restrict out,
                          std::uint32_t outChannels, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t)
    std::memcpy(out + t * outChannels * size, in + t * n * size, n * size);
}

// How converted image texels become stored foreign texels (export). The
// stored texel starts as Base; its element j is then converted channel
// From[j], unless From[j] is kFromPreset; its first CopySize bytes go to
// the foreign texel.
struct SStorePlan {
  TexelBytes Base{};
  std::array<std::uint8_t, 4> From{};
  std::uint32_t CopySize = 0; // at most four elements
  std::size_t Stride = 0;     // bytes from one foreign texel to the next
};

// Packed four-byte texels, t at foreign + 4 * t, from packed 8-bit texels
// of one to four channels by the plan, preset bytes included: one byte
// shuffle per four texels (three-channel images into four-byte texels).
// Returns how many texels it did from the start; the caller does the rest.
#if defined(__SSE2__)
[[gnu::target("ssse3")]] inline std::size_t
ShuffleBytesIntoWordsSsse3(const std::uint8_t *__restrict converted,
                           std::uint32_t channels, const SStorePlan &plan,
                           std::uint8_t *__restrict foreign,
                           std::size_t count) {
  alignas(16) std::uint8_t order[16], base[16];
  for (std::uint32_t i = 0; i < 4; ++i) {
    for (std::uint32_t j = 0; j < 4; ++j) {
      const bool preset = plan.From[j] == kFromPreset;
      order[i * 4 + j] = static_cast<std::uint8_t>(
          preset ? 0x80 : i * channels + plan.From[j]);
      base[i * 4 + j] = preset ? plan.Base[j] : 0;
    }
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<__m128i *>(order));
  const __m128i constant = _mm_load_si128(reinterpret_cast<__m128i *>(base));
  // Each step loads 16 bytes: it stops while 16 remain.
  std::size_t t = 0;
  for (; (t * channels) + 16 <= count * channels; t += 4) {
    const __m128i bytes = _mm_loadu_si128(
        reinterpret_cast<const __m128i *>(converted + t * channels));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(foreign + t * 4),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, shuffle), constant));
  }
  return t;
}
#endif

inline std::size_t ShuffleBytesIntoWords(const std::uint8_t *__restrict in,
                                         std::uint32_t channels,
                                         const SStorePlan &plan,
                                         std::uint8_t *__restrict out,
                                         std::size_t count) {
#if defined(__SSE2__)
  if (HasSsse3() && channels <= 4 && plan.Stride == 4 && plan.CopySize == 4)
    return ShuffleBytesIntoWordsSsse3(in, channels, plan, out, count);
#endif
  (void)in, (void)channels, (void)plan, (void)out, (void)count;
  return 0;
}

// Stores `count` texels: converted texel t (`channels` elements) at
// foreign + t * Stride. K is the number of whole elements in CopySize, or 0.
template <std::size_t Size, std::uint32_t K>
void StoreTexels(const std::uint8_t *__restrict converted,
                 std::uint32_t channels, const SStorePlan &plan,
                 std::uint8_t *__restrict foreign, std::size_t count) {
  if constexpr (K != 0) {
    bool gather = plan.Stride == K * Size;
    for (std::uint32_t j = 0; j < K; ++j)
      gather = gather && plan.From[j] != kFromPreset;
    if (gather)
      return GatherTexels<Size, K>(converted, channels, foreign, plan.From,
                                   count);
  }
  std::size_t t = 0;
  if constexpr (Size == 1 && K == 4)
    t = ShuffleBytesIntoWords(converted, channels, plan, foreign, count);
  const std::uint32_t touched =
      K != 0 ? K
             : static_cast<std::uint32_t>((plan.CopySize + Size - 1) / Size);
  for (; t < count; ++t) {
    TexelBytes texel;
    std::memcpy(texel.data(), plan.Base.data(), 4 * Size);
    const std::uint8_t *source = converted + t * channels * Size;
    for (std::uint32_t j = 0; j < touched; ++j)
      if (plan.From[j] != kFromPreset)
        std::memcpy(texel.data() + j * Size, source + plan.From[j] * Size,
                    Size);
    CopyTexelBytes<K * Size>(foreign + t * plan.Stride, texel.data(),
                             plan.CopySize);
  }
}

// How foreign texels become the temporary texels that are converted
// (import). The fetched texel starts as Start (the preset, direct; zero,
// remapped) and takes CopySize bytes of the foreign texel, elements in
// fetch Order when Ordered. Direct: the temporary is the fetched texel.
// Remapped: temporary element i is fetched element Map[i] for i below
// MapCount, and Preset's element i from there.
struct SFetchPlan {
  TexelBytes Start{};
  TexelBytes Preset{};
  std::array<std::uint8_t, 4> Order = SChannelMap::kIdentity;
  std::array<std::uint8_t, 4> Map = SChannelMap::kIdentity;
  std::uint32_t MapCount = 0;
  bool Ordered = false;
  bool Remapped = false;
  std::uint32_t CopySize = 0;
  std::size_t Stride = 0;
};

// Fetches `count` foreign texels (t at foreign + t * Stride) and writes the
// first n (1 to 4) elements of each temporary texel, packed, to `temps`.
template <std::size_t Size, std::uint32_t K>
void FetchTexels(const std::uint8_t *__restrict foreign, const SFetchPlan &plan,
                 std::uint32_t n, std::uint8_t *__restrict temps,
                 std::size_t count) {
  if constexpr (K != 0) {
    // Every converted element straight from the foreign texels? They may
    // lie more than K elements apart; only the K copied ones are read.
    std::array<std::uint8_t, 4> order{};
    const auto inChannels = static_cast<std::uint32_t>(plan.Stride / Size);
    bool gather = plan.Stride % Size == 0 && inChannels >= K && inChannels <= 4;
    for (std::uint32_t i = 0; gather && i < n; ++i) {
      std::uint32_t element = i;
      if (plan.Remapped) {
        gather = i < plan.MapCount;
        element = plan.Map[i];
      }
      if (element < K && plan.Ordered)
        element = plan.Order[element];
      gather = gather && element < K;
      order[i] = static_cast<std::uint8_t>(element);
    }
    if (gather) {
      switch (n) {
      case 1:
        return GatherTexels<Size, 1>(foreign, inChannels, temps, order, count);
      case 2:
        return GatherTexels<Size, 2>(foreign, inChannels, temps, order, count);
      case 3:
        return GatherTexels<Size, 3>(foreign, inChannels, temps, order, count);
      default:
        return GatherTexels<Size, 4>(foreign, inChannels, temps, order, count);
      }
    }
  }
  const std::uint32_t fetched =
      K != 0 ? K
             : static_cast<std::uint32_t>((plan.CopySize + Size - 1) / Size);
  for (std::size_t t = 0; t < count; ++t) {
    const std::uint8_t *source = foreign + t * plan.Stride;
    TexelBytes texel;
    std::memcpy(texel.data(), plan.Start.data(), 4 * Size);
    if (!plan.Ordered) {
      CopyTexelBytes<K * Size>(texel.data(), source, plan.CopySize);
    } else {
      TexelBytes raw{};
      CopyTexelBytes<K * Size>(raw.data(), source, plan.CopySize);
      for (std::uint32_t i = 0; i < fetched; ++i)
        std::memcpy(texel.data() + i * Size, raw.data() + plan.Order[i] * Size,
                    Size);
    }
    std::uint8_t *target = temps + t * n * Size;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t *element = !plan.Remapped ? texel.data() + i * Size
                                    : i < plan.MapCount
                                        ? texel.data() + plan.Map[i] * Size
                                        : plan.Preset.data() + i * Size;
      std::memcpy(target + i * Size, element, Size);
    }
  }
}

// StoreTexels and FetchTexels for an element size (1, 2, 4 or 8) and K
// (1 to 4, or 0) known at run time: one switch per row or chunk.
template <template <std::size_t, std::uint32_t> class TMove, class... TArgs>
inline void MoveTexels(std::size_t size, std::uint32_t k, TArgs &&...args) {
  const auto bySize = [&]<std::size_t Size>() {
    switch (k) {
    case 1:
      return TMove<Size, 1>::Run(args...);
    case 2:
      return TMove<Size, 2>::Run(args...);
    case 3:
      return TMove<Size, 3>::Run(args...);
    case 4:
      return TMove<Size, 4>::Run(args...);
    default:
      return TMove<Size, 0>::Run(args...);
    }
  };
  switch (size) {
  case 1:
    return bySize.template operator()<1>();
  case 2:
    return bySize.template operator()<2>();
  case 4:
    return bySize.template operator()<4>();
  default:
    return bySize.template operator()<8>();
  }
}

template <std::size_t Size, std::uint32_t K> struct SStoreTexels {
  [[gnu::noinline]] static void Run(const std::uint8_t *converted,
                                    std::uint32_t channels,
                                    const SStorePlan &plan,
                                    std::uint8_t *foreign, std::size_t count) {
    StoreTexels<Size, K>(converted, channels, plan, foreign, count);
  }
};

template <std::size_t Size, std::uint32_t K> struct SFetchTexels {
  [[gnu::noinline]] static void Run(const std::uint8_t *foreign,
                                    const SFetchPlan &plan, std::uint32_t n,
                                    std::uint8_t *temps, std::size_t count) {
    FetchTexels<Size, K>(foreign, plan, n, temps, count);
  }
};

} // namespace texel_detail

template <class TAccess> class ScalarTypeConversionMatrix {
public:
  using Descriptor = typename TAccess::Descriptor;
  using Request = STexelConversionRequest<Descriptor>;
  static constexpr ORV_TEXEL_DIRECTION Direction = Descriptor::Direction;
  static constexpr bool kExport = Direction == ORVTD_EXPORT;

  // Level 1: the foreign element type (only its low byte counts; above 16
  // nothing is converted).
  static void CopyConvertImageRegion(const Request &request,
                                     std::uint8_t foreignType) {
    DispatchScalarType(foreignType, [&](auto foreign) {
      SelectChannelMapping<decltype(foreign)::value>(request);
    });
  }

  // The channel-map selection of foreign type F.
  template <ORV_SCALAR_TYPE F>
  static void SelectChannelMapping(const Request &request) {
    const STexelChannelSelection selection =
        ::SelectChannelMapping(request.ChannelMap, request.ChannelCount);
    if (selection.Mapping == ORVCM_DIRECT)
      ConvertRegionDirect<F>(request, selection.ChannelCount);
    else
      ConvertRegionRemapped<F>(request, selection.ChannelCount);
  }

  // Level 2: the image's element type; above 16 nothing is converted.
  template <ORV_SCALAR_TYPE F>
  static void ConvertRegionDirect(const Request &request,
                                  std::uint8_t channelCount) {
    DispatchScalarType(request.Image.Format.ScalarType, [&](auto image) {
      ConvertTexelRows<F, decltype(image)::value, ORVCM_DIRECT>(request,
                                                                channelCount);
    });
  }
  template <ORV_SCALAR_TYPE F>
  static void ConvertRegionRemapped(const Request &request,
                                    std::uint8_t channelCount) {
    DispatchScalarType(request.Image.Format.ScalarType, [&](auto image) {
      ConvertTexelRows<F, decltype(image)::value, ORVCM_REMAPPED>(request,
                                                                  channelCount);
    });
  }

  // The region loop of foreign type F, image type I and variant V, with the
  // channel count c from the selection.
  template <ORV_SCALAR_TYPE F, ORV_SCALAR_TYPE I, ORV_CHANNEL_MAPPING V>
  static void ConvertTexelRows(const Request &request,
                               std::uint8_t channelCount) {
    const SCall call(request, channelCount, V,
                     sizeof(typename SScalarTypeTraits<F>::Storage));
    if (call.Empty)
      return;
    if constexpr (texel_detail::AccessPerTexelOnly<TAccess>())
      ConvertTexelsOneByOne<F, I, V>(call);
    else
      ConvertRows(call, texel_detail::MakeConversionPair<F, I, Direction>());
  }

private:
  template <ORV_SCALAR_TYPE T>
  using Storage = typename SScalarTypeTraits<T>::Storage;
  using ForeignByte =
      std::conditional_t<kExport, std::uint8_t, const std::uint8_t>;
  using ImageByte =
      std::conditional_t<kExport, const std::uint8_t, std::uint8_t>;
  template <ORV_SCALAR_TYPE I>
  using ImageElement =
      std::conditional_t<kExport, const Storage<I>, Storage<I>>;

  // What one call of a region loop works with, fixed before the first row:
  // the clipped region, n, the map and the foreign texel's bytes. Empty
  // when no texel is to be converted.
  struct SCall {
    SCall(const Request &request, std::uint8_t channelCount,
          ORV_CHANNEL_MAPPING mapping, std::size_t foreignElementSize);

    TAccess Access;
    ImageByte *Pixels = nullptr;
    std::size_t ImageWidth = 0;
    std::uint32_t ImageChannels = 0; // C
    std::uint32_t Converted = 0;     // n = min(c, C, 4)
    bool Remapped = false;
    std::uint32_t MapCount = 0; // remapped: channels through the map
    std::array<std::uint8_t, 4> Map = SChannelMap::kIdentity;
    std::uint32_t TexelSize = 0; // bytes per texel, at most 4 elements
    std::size_t Stride = 0;      // bytes from one foreign texel to the next
    SImageRegion Region;         // clipped
    bool Empty = true;
  };

  // Calls body(imageRow, foreignRow) for each row of the region, top row
  // first unless bottomUp; both point at texel (Left, y).
  template <class TImageElement, class TBody>
  static void ForEachRow(const SCall &call, std::size_t imageElementSize,
                         TBody &&body, bool bottomUp = false) {
    const auto top = static_cast<std::uint32_t>(call.Region.Top);
    const auto left = static_cast<std::size_t>(call.Region.Left);
    const auto height = static_cast<std::uint32_t>(call.Region.Height);
    for (std::uint32_t row = 0; row < height; ++row) {
      const std::uint32_t y = bottomUp ? top + height - 1 - row : top + row;
      auto *imageRow = reinterpret_cast<TImageElement *>(
          call.Pixels + (std::size_t{y} * call.ImageWidth + left) *
                            call.ImageChannels * imageElementSize);
      ForeignByte *foreignRow = call.Access.Row(y) + left * call.Stride;
      body(imageRow, foreignRow);
    }
  }

  // Whether the foreign rows lie at falling addresses (FreeImage's scan
  // lines run bottom-up). Rows are independent, so a loop that reads them
  // may take them from the bottom: memory read upward streams faster.
  static bool ForeignRowsFall(const SCall &call) {
    if (call.Region.Height < 2)
      return false;
    const auto top = static_cast<std::uint32_t>(call.Region.Top);
    return reinterpret_cast<std::uintptr_t>(call.Access.Row(top + 1)) <
           reinterpret_cast<std::uintptr_t>(call.Access.Row(top));
  }

  // Whether the region's rows lie end to end on both sides, so that its
  // rows are one run: the region spans the image's width and each foreign
  // row, of `foreignRowBytes`, starts where the one above ends.
  static bool RowsEndToEnd(const SCall &call, std::size_t foreignRowBytes) {
    if (call.Region.Left != 0 ||
        static_cast<std::size_t>(call.Region.Width) != call.ImageWidth)
      return false;
    const auto top = static_cast<std::uint32_t>(call.Region.Top);
    const auto last = top + static_cast<std::uint32_t>(call.Region.Height) - 1;
    const auto at = [&](std::uint32_t y) {
      return reinterpret_cast<std::uintptr_t>(call.Access.Row(y));
    };
    return at(last) == at(top) + std::uintptr_t{last - top} * foreignRowBytes &&
           (last == top || at(top + 1) == at(top) + foreignRowBytes);
  }
  static ImageByte *FirstImageTexel(const SCall &call,
                                    std::size_t imageElementSize) {
    return call.Pixels + (std::size_t(call.Region.Top) * call.ImageWidth +
                          std::size_t(call.Region.Left)) *
                             call.ImageChannels * imageElementSize;
  }
  static ForeignByte *FirstForeignTexel(const SCall &call) {
    return call.Access.Row(static_cast<std::uint32_t>(call.Region.Top)) +
           static_cast<std::size_t>(call.Region.Left) * call.Stride;
  }

  // The per-texel step, the reference that the row loops reproduce.
  // Export: converts n channels of the image texel into `temp`, builds the
  // output texel in `other` (remapped) and stores TexelSize bytes at the
  // foreign texel. Import: fetches TexelSize bytes of the foreign texel
  // into `temp` (remapped: into `other`, then through Inverse) and converts
  // n channels into the image texel.
  template <ORV_SCALAR_TYPE F, ORV_SCALAR_TYPE I, ORV_CHANNEL_MAPPING V>
  static void ConvertAndStoreTexel(ImageElement<I> *imageTexel,
                                   std::array<Storage<F>, 4> &temp,
                                   std::array<Storage<F>, 4> &other,
                                   ForeignByte *foreignTexel,
                                   const SCall &call) {
    using TF = Storage<F>;
    if constexpr (kExport) {
      for (std::uint32_t k = 0; k < call.Converted; ++k)
        temp[k] = ConvertChannel<I, F>(imageTexel[k]);
      const TF *texel = temp.data();
      if constexpr (V == ORVCM_REMAPPED) {
        for (std::uint32_t j = 0; j < call.MapCount; ++j)
          other[j] = temp[call.Map[j]];
        texel = other.data();
      }
      std::memcpy(foreignTexel, texel, call.TexelSize);
    } else {
      constexpr std::array<std::uint8_t, 4> kOrder =
          texel_detail::AccessFetchOrder<TAccess>();
      TF *fetched = V == ORVCM_DIRECT ? temp.data() : other.data();
      if constexpr (kOrder == SChannelMap::kIdentity) {
        std::memcpy(fetched, foreignTexel, call.TexelSize);
      } else {
        std::array<TF, 4> raw{};
        std::memcpy(raw.data(), foreignTexel, call.TexelSize);
        const std::size_t count =
            (call.TexelSize + sizeof(TF) - 1) / sizeof(TF);
        for (std::size_t i = 0; i < count; ++i)
          fetched[i] = raw[kOrder[i]];
      }
      if constexpr (V == ORVCM_REMAPPED) {
        for (std::uint32_t i = 0; i < call.MapCount; ++i)
          temp[i] = other[call.Map[i]];
      }
      for (std::uint32_t k = 0; k < call.Converted; ++k)
        imageTexel[k] = ConvertChannel<F, I>(temp[k]);
    }
  }

  // The loop of the per-texel step, for accessors that ask for it.
  template <ORV_SCALAR_TYPE F, ORV_SCALAR_TYPE I, ORV_CHANNEL_MAPPING V>
  static void ConvertTexelsOneByOne(const SCall &call) {
    std::array<Storage<F>, 4> temp = DefaultTexel<F>();
    std::array<Storage<F>, 4> other{};
    const auto width = static_cast<std::uint32_t>(call.Region.Width);
    ForEachRow<ImageElement<I>>(
        call, sizeof(Storage<I>),
        [&](ImageElement<I> *imageTexel, ForeignByte *foreignTexel) {
          for (std::uint32_t x = 0; x < width; ++x) {
            ConvertAndStoreTexel<F, I, V>(imageTexel, temp, other, foreignTexel,
                                          call);
            imageTexel += call.ImageChannels;
            foreignTexel += call.Stride;
          }
        });
  }

  // The row loop shared by all pairs of an instance: whole rows, or chunks
  // of them, through the pair's ConvertChannelRun and the shared texel
  // moves, with the bytes of the per-texel step.
  static void ConvertRows(const SCall &call,
                          const texel_detail::SConversionPair &pair);

  static constexpr std::size_t kScratchBytes = 8192;
};

template <class TAccess>
ScalarTypeConversionMatrix<TAccess>::SCall::SCall(
    const Request &request, std::uint8_t channelCount,
    ORV_CHANNEL_MAPPING mapping, std::size_t foreignElementSize)
    : Access(request.Foreign) {
  auto &image = request.Image;
  Region = texel_detail::ClipRegion(image, Access, request.Region);
  ImageChannels = image.Format.EntrySet;
  if (Region.Width == 0 || Region.Height == 0 || ImageChannels == 0 ||
      !texel_detail::HoldsAllTexels(image))
    return;
  Empty = false;
  Pixels = image.Pixels.get();
  ImageWidth = image.Size.Width;
  Converted = std::min({std::uint32_t{channelCount}, ImageChannels, 4u});
  TexelSize = static_cast<std::uint32_t>(
      std::min<std::size_t>(Access.TexelSize(), 4 * foreignElementSize));
  Stride = texel_detail::AccessTexelStride(Access);
  if (mapping == ORVCM_REMAPPED) {
    // Export: output channel j for j below ChannelCount; import: temporary
    // channel i for i below c. Entries stay inside the four channels.
    Remapped = true;
    MapCount = std::min(
        kExport ? std::uint32_t{request.ChannelCount} : channelCount, 4u);
    const auto &map =
        kExport ? request.ChannelMap.Map : request.ChannelMap.Inverse;
    for (std::size_t j = 0; j < 4; ++j)
      Map[j] = map[j] & 3u;
  }
}

template <class TAccess>
void ScalarTypeConversionMatrix<TAccess>::ConvertRows(
    const SCall &call, const texel_detail::SConversionPair &pair) {
  using namespace texel_detail;
  const std::size_t foreignSize = pair.ForeignSize;
  const std::size_t imageSize = pair.ImageSize;
  const std::uint32_t channels = call.ImageChannels;
  const std::uint32_t n = call.Converted;
  const std::uint32_t k =
      call.TexelSize % foreignSize == 0
          ? static_cast<std::uint32_t>(call.TexelSize / foreignSize)
          : 0;
  const std::size_t width = static_cast<std::uint32_t>(call.Region.Width);
  const std::size_t elements = width * channels;
  const std::size_t scratchElements = kScratchBytes / foreignSize;
  alignas(16) std::uint8_t scratch[kScratchBytes];
  const auto height = static_cast<std::uint32_t>(call.Region.Height);
  const bool streaming =
      pair.Run == nullptr &&
      std::uint64_t{elements} * foreignSize * height >= kStreamingBytes;

  // Whole rows that are the same elements in the same order on both
  // sides: one run, into the foreign row itself where it is aligned.
  const auto runRow = [&](const std::uint8_t *in, std::uint8_t *out,
                          bool outIsForeign, std::size_t rows = 1) {
    const std::size_t count = elements * rows;
    if (pair.Run == nullptr) {
      CopyRowBytes(out, in, count * foreignSize, streaming);
      return;
    }
    const std::uint8_t *foreign = outIsForeign ? out : in;
    if (IsAligned(foreign, foreignSize)) {
      pair.Run(in, out, count);
      return;
    }
    // An unaligned foreign row goes through the scratch, piece by piece.
    const std::size_t inSize = outIsForeign ? imageSize : foreignSize;
    const std::size_t outSize = outIsForeign ? foreignSize : imageSize;
    for (std::size_t done = 0; done < count;) {
      const std::size_t part = std::min(scratchElements, count - done);
      if (outIsForeign) {
        pair.Run(in + done * inSize, scratch, part);
        std::memcpy(out + done * outSize, scratch, part * outSize);
      } else {
        std::memcpy(scratch, in + done * inSize, part * inSize);
        pair.Run(scratch, out + done * outSize, part);
      }
      done += part;
    }
  };

  if constexpr (kExport) {
    // Stored element j: converted channel From[j], or a constant of Base.
    SStorePlan plan;
    for (std::uint32_t j = 0; j < 4; ++j) {
      std::uint32_t channel = j;
      if (call.Remapped) {
        if (j >= call.MapCount) {
          plan.From[j] = kFromPreset; // never written: zero
          continue;
        }
        channel = call.Map[j];
      }
      if (channel < n) {
        plan.From[j] = static_cast<std::uint8_t>(channel);
      } else {
        plan.From[j] = kFromPreset;
        std::memcpy(plan.Base.data() + j * foreignSize,
                    pair.Preset.data() + channel * foreignSize, foreignSize);
      }
    }
    plan.CopySize = call.TexelSize;
    plan.Stride = call.Stride;
    bool contiguous = k == channels && call.Stride == k * foreignSize;
    for (std::uint32_t j = 0; contiguous && j < k; ++j)
      contiguous = plan.From[j] == j;

    if (contiguous && RowsEndToEnd(call, elements * foreignSize)) {
      runRow(FirstImageTexel(call, imageSize), FirstForeignTexel(call), true,
             height);
      if (streaming)
        StreamingFence();
      return;
    }
    const std::size_t chunk = scratchElements / channels;
    ForEachRow<const std::uint8_t>(
        call, imageSize,
        [&](const std::uint8_t *imageRow, std::uint8_t *foreignRow) {
          if (contiguous)
            return runRow(imageRow, foreignRow, true);
          if (pair.Run == nullptr)
            return MoveTexels<SStoreTexels>(foreignSize, k, imageRow, channels,
                                            plan, foreignRow, width);
          for (std::size_t done = 0; done < width;) {
            const std::size_t part = std::min(chunk, width - done);
            pair.Run(imageRow + done * channels * imageSize, scratch,
                     part * channels);
            MoveTexels<SStoreTexels>(foreignSize, k, scratch, channels, plan,
                                     foreignRow + done * call.Stride, part);
            done += part;
          }
        });
  } else {
    SFetchPlan plan;
    constexpr std::array<std::uint8_t, 4> kOrder = AccessFetchOrder<TAccess>();
    plan.Preset = pair.Preset;
    if (!call.Remapped)
      plan.Start = pair.Preset;
    plan.Order = kOrder;
    plan.Ordered = kOrder != SChannelMap::kIdentity;
    plan.Remapped = call.Remapped;
    plan.Map = call.Map;
    plan.MapCount = call.MapCount;
    plan.CopySize = call.TexelSize;
    plan.Stride = call.Stride;
    bool contiguous = !plan.Ordered && n == channels && k == channels &&
                      call.Stride == k * foreignSize;
    if (call.Remapped) {
      contiguous = contiguous && n <= call.MapCount;
      for (std::uint32_t i = 0; contiguous && i < n; ++i)
        contiguous = call.Map[i] == i;
    }

    if (contiguous && RowsEndToEnd(call, elements * foreignSize)) {
      runRow(FirstForeignTexel(call), FirstImageTexel(call, imageSize), false,
             height);
      if (streaming)
        StreamingFence();
      return;
    }
    // The converted image elements of a chunk, when they cannot go straight
    // into the image (n below C).
    alignas(16) std::uint8_t converted[kScratchBytes];
    const std::size_t chunk =
        std::min(scratchElements, kScratchBytes / imageSize) / 4;
    ForEachRow<std::uint8_t>(
        call, imageSize,
        [&](std::uint8_t *imageRow, const std::uint8_t *foreignRow) {
          if (contiguous)
            return runRow(foreignRow, imageRow, false);
          if (n == channels && pair.Run == nullptr)
            return MoveTexels<SFetchTexels>(foreignSize, k, foreignRow, plan, n,
                                            imageRow, width);
          for (std::size_t done = 0; done < width;) {
            const std::size_t part = std::min(chunk, width - done);
            const std::uint8_t *foreign = foreignRow + done * call.Stride;
            std::uint8_t *image = imageRow + done * channels * imageSize;
            MoveTexels<SFetchTexels>(foreignSize, k, foreign, plan, n, scratch,
                                     part);
            if (pair.Run == nullptr) {
              ScatterTexels(imageSize, scratch, n, image, channels, part);
            } else if (n == channels) {
              pair.Run(scratch, image, part * n);
            } else {
              pair.Run(scratch, converted, part * n);
              ScatterTexels(imageSize, converted, n, image, channels, part);
            }
            done += part;
          }
        },
        ForeignRowsFall(call));
  }
  if (streaming)
    StreamingFence();
}

#endif
