// FormatTable.cpp: one row per DXGI_FORMAT value, with the support bits
// derived from a few properties per row.
#include "platform/src/dxgi/FormatTable.h"

#include <d3d11.h>

#include <array>

namespace platform::dxgi {
namespace {

using detail::CK_FLOAT;
using detail::CK_FLOAT10;
using detail::CK_FLOAT11;
using detail::CK_SINT;
using detail::CK_SNORM;
using detail::CK_SRGB;
using detail::CK_UINT;
using detail::CK_UNORM;
using detail::CK_XR;
using detail::ORV_CHANNEL_KIND;
using detail::SChannel;
using detail::SChannelLayout;

// Properties from which the support bits follow.
enum : unsigned {
  // Each flag is a single bit, so a row can combine several, as in P_DEPTHSRV | P_NO3D |
  // P_COMPARE. Some of them end Support early, so what a combination yields depends on the order
  // in which that function tests them.
  P_TYPELESS = 1u << 0, // heads a family
  P_RT = 1u << 1,       // render target
  P_VB = 1u << 2,       // vertex element
  P_IB = 1u << 3,       // index element
  P_DISPLAY = 1u << 4,  // swap chains show it
  P_COMPARE = 1u << 5,  // comparison sampling
  // Such a row gets depth-stencil binding and multisampling but no shader bits. Shaders reach the
  // same data through another member of the family, for instance R32_FLOAT for D32_FLOAT.
  P_DEPTH = 1u << 6,    // depth-stencil view format
  P_DEPTHSRV = 1u << 7, // shader view of a depth format
  P_SAMPLED = 1u << 8,  // only sampled: compressed and packed formats
  P_NO3D = 1u << 9,     // no volume textures
  P_NONE = 1u << 10,    // not supported at all
};

// `component` is the index in R, G, B, A order that the value belongs to, while `offset` and
// `bits` say where it sits in the texel, counted in bits from the lowest. The depth-stencil
// layouts use component 0 for depth and component 1 for stencil.
constexpr SChannel Ch(std::uint8_t component, ORV_CHANNEL_KIND kind,
                      std::uint8_t offset, std::uint8_t bits) {
  return {component, kind, offset, bits};
}

// Each channel carries its own component and offset, so the list need not start with red: the BGRA
// layouts begin with component 2 at bit 0. At least one channel is required, because the local
// array cannot have length zero; kNoCodec covers the empty case.
template <class... C>
constexpr SChannelLayout L(std::uint8_t bytes, C... channels) {
  SChannelLayout layout{};
  layout.bytes = bytes;
  layout.count = static_cast<std::uint8_t>(sizeof...(channels));
  const SChannel list[] = {channels...};
  // Entries past `count` keep the values given by the braces above, so `count` decides how many of
  // them mean anything.
  for (unsigned i = 0; i < sizeof...(channels); ++i)
    layout.channels[i] = list[i];
  return layout;
}

// `count` channels R, G, B, A of `bits` each, packed in that order.
constexpr SChannelLayout Rgba(std::uint8_t bits, ORV_CHANNEL_KIND kind,
                              unsigned count) {
  SChannelLayout layout{};
  // Three 32-bit channels give 32 * 3 / 8 = 12 bytes. bits * count must be a multiple of 8, or the
  // division would lose part of a byte; texels with channels of unequal width are built with L
  // instead.
  layout.bytes = static_cast<std::uint8_t>(bits * count / 8);
  layout.count = static_cast<std::uint8_t>(count);
  // Channel i starts at bit i * bits, so four 16-bit channels start at 0, 16, 32 and 48. The
  // largest offset the table needs is 3 * 32 = 96, which fits the 8-bit field.
  for (unsigned i = 0; i < count; ++i)
    layout.channels[i] = Ch(static_cast<std::uint8_t>(i), kind,
                            static_cast<std::uint8_t>(i * bits), bits);
  return layout;
}

// Its channel count of 0 is what marks a format as having no codec. Typeless, block-compressed and
// unsupported rows share it, as do the packed formats that are not described channel by channel.
constexpr SChannelLayout kNoCodec{};
// The sRGB curve applies to colour but not to alpha, so the fourth channel is plain CK_UNORM. That
// mix is why Rgba, which gives one kind to all its channels, cannot build this layout.
constexpr SChannelLayout kSrgba8 =
    L(4, Ch(0, CK_SRGB, 0, 8), Ch(1, CK_SRGB, 8, 8), Ch(2, CK_SRGB, 16, 8),
      Ch(3, CK_UNORM, 24, 8));
constexpr SChannelLayout kBgra8 =
    L(4, Ch(2, CK_UNORM, 0, 8), Ch(1, CK_UNORM, 8, 8), Ch(0, CK_UNORM, 16, 8),
      Ch(3, CK_UNORM, 24, 8));
// No channel covers bits 24 to 31, yet the size stays 4 bytes so that texels keep their spacing in
// memory.
constexpr SChannelLayout kBgrx8 =
    L(4, Ch(2, CK_UNORM, 0, 8), Ch(1, CK_UNORM, 8, 8), Ch(0, CK_UNORM, 16, 8));
constexpr SChannelLayout kSbgra8 =
    L(4, Ch(2, CK_SRGB, 0, 8), Ch(1, CK_SRGB, 8, 8), Ch(0, CK_SRGB, 16, 8),
      Ch(3, CK_UNORM, 24, 8));
constexpr SChannelLayout kSbgrx8 =
    L(4, Ch(2, CK_SRGB, 0, 8), Ch(1, CK_SRGB, 8, 8), Ch(0, CK_SRGB, 16, 8));

// Three 10-bit channels and a 2-bit one fill the 32 bits exactly, at offsets 0, 10, 20 and 30.
constexpr SChannelLayout Rgb10a2(ORV_CHANNEL_KIND kind) {
  // The extended-range encoding is for the 10-bit colour channels, so with CK_XR the 2-bit alpha
  // falls back to CK_UNORM. For the other kinds alpha is encoded like the colours.
  return L(4, Ch(0, kind, 0, 10), Ch(1, kind, 10, 10), Ch(2, kind, 20, 10),
           Ch(3, kind == CK_XR ? CK_UNORM : kind, 30, 2));
}

// The hand-written input for one format. STable copies most of it into an SFormatInfo and replaces
// `properties` with the support bits and the typeless flag derived from them.
struct SRow {
  const char *name;
  // Counts a whole block, not a texel: BC1 has 64 bits for 4 x 4 texels, which is 4 bits per
  // texel. It is 0 where no block size is given, as for NV12.
  UINT bits;
  UINT blockWidth;
  UINT blockHeight;
  // The typeless format at the head of the family, or the format itself when it has none. STable
  // uses it as an array index, so it must name a format that has a row here.
  DXGI_FORMAT family;
  // Besides describing the values, this steers Support: integer kinds lose filtering and blending,
  // and FK_SRGB loses typed unordered access.
  ORV_FORMAT_KIND kind;
  unsigned properties;
  SChannelLayout layout;
};

// Starts from the bits common to supported formats and adds more as the flags allow. The early
// returns matter: a test moved above or below one of them changes the bits of every row that
// leaves there.
constexpr UINT Support(unsigned p, ORV_FORMAT_KIND kind) {
  if (p & P_NONE)
    return 0;
  // Typeless and depth formats keep these too, since they describe which textures can be created
  // rather than how a view reads them.
  UINT s = D3D11_FORMAT_SUPPORT_TEXTURE1D | D3D11_FORMAT_SUPPORT_TEXTURE2D |
           D3D11_FORMAT_SUPPORT_TEXTURECUBE | D3D11_FORMAT_SUPPORT_MIP;
  if (!(p & P_NO3D))
    s |= D3D11_FORMAT_SUPPORT_TEXTURE3D;
  // A typeless format cannot be read or drawn to until a view gives it a type, so it leaves before
  // the shader and output bits. FamilySupport shows what its typed members add.
  if (p & P_TYPELESS)
    return s | D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT;
  // Depth formats leave before SHADER_LOAD and RENDER_TARGET are considered, since they are bound
  // as depth-stencil views. MULTISAMPLE_RENDERTARGET is set here because these rows do not reach
  // the P_RT branch that sets it for colour formats.
  if (p & P_DEPTH)
    return s | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL |
           D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
  s |= D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
  // Direct3D does not filter or blend integer values, so this one test holds back sampling here,
  // and gather, blending, mip generation and resolve further down.
  const bool integer = kind == FK_UINT || kind == FK_SINT;
  if (!integer)
    s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
  if (p & P_COMPARE)
    s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON;
  // Compressed and packed formats stop here, before the buffer, gather, vertex, index and
  // render-target bits.
  if (p & P_SAMPLED)
    return s;
  // Views of a depth format can load single samples of a multisampled texture, but the depth data
  // is written through the P_DEPTH member, so no output bits follow.
  if (p & P_DEPTHSRV)
    return s | D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD;
  s |= D3D11_FORMAT_SUPPORT_BUFFER;
  if (!integer)
    s |= D3D11_FORMAT_SUPPORT_SHADER_GATHER;
  if (p & P_VB)
    s |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER;
  if (p & P_IB)
    s |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER;
  // Taking R8G8B8A8_UINT as an example, it gains the three bits below and typed unordered access,
  // but not blending, mip generation or resolve, because its kind is an integer one.
  if (p & P_RT) {
    s |= D3D11_FORMAT_SUPPORT_RENDER_TARGET |
         D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET |
         D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD;
    // These three operations average or mix texel values, which integer formats do not allow.
    if (!integer)
      s |= D3D11_FORMAT_SUPPORT_BLENDABLE | D3D11_FORMAT_SUPPORT_MIP_AUTOGEN |
           D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE;
    // Direct3D has no typed unordered access for sRGB formats. Shaders can still write such a
    // texture through a UNORM view when the resource is typeless.
    if (kind != FK_SRGB)
      s |= D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW;
  }
  if (p & P_DISPLAY)
    s |= D3D11_FORMAT_SUPPORT_DISPLAY;
  return s;
}

// Pasting onto the prefix lets the table write names as they appear in the enumeration. It also
// copes with 420_OPAQUE, which starts with a digit and could not stand alone as an identifier.
#define F(v) DXGI_FORMAT_##v
// The usual pair for plain colour formats. Rows that lack one of the two spell out their flags:
// R32G32B32_FLOAT has just P_VB, and R8G8B8A8_UNORM_SRGB has P_RT without P_VB.
constexpr unsigned kColour = P_RT | P_VB;

// Indexed by DXGI_FORMAT value.
// clang-format off
constexpr SRow kRows[] = {
    {"UNKNOWN", 0, 1, 1, F(UNKNOWN), FK_NONE, P_NONE, kNoCodec},
    {"R32G32B32A32_TYPELESS", 128, 1, 1, F(R32G32B32A32_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R32G32B32A32_FLOAT", 128, 1, 1, F(R32G32B32A32_TYPELESS), FK_FLOAT, kColour, Rgba(32, CK_FLOAT, 4)},
    {"R32G32B32A32_UINT", 128, 1, 1, F(R32G32B32A32_TYPELESS), FK_UINT, kColour, Rgba(32, CK_UINT, 4)},
    {"R32G32B32A32_SINT", 128, 1, 1, F(R32G32B32A32_TYPELESS), FK_SINT, kColour, Rgba(32, CK_SINT, 4)},
    {"R32G32B32_TYPELESS", 96, 1, 1, F(R32G32B32_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R32G32B32_FLOAT", 96, 1, 1, F(R32G32B32_TYPELESS), FK_FLOAT, P_VB, Rgba(32, CK_FLOAT, 3)},
    {"R32G32B32_UINT", 96, 1, 1, F(R32G32B32_TYPELESS), FK_UINT, P_VB, Rgba(32, CK_UINT, 3)},
    {"R32G32B32_SINT", 96, 1, 1, F(R32G32B32_TYPELESS), FK_SINT, P_VB, Rgba(32, CK_SINT, 3)},
    {"R16G16B16A16_TYPELESS", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R16G16B16A16_FLOAT", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_FLOAT, kColour | P_DISPLAY, Rgba(16, CK_FLOAT, 4)},
    {"R16G16B16A16_UNORM", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_UNORM, kColour, Rgba(16, CK_UNORM, 4)},
    {"R16G16B16A16_UINT", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_UINT, kColour, Rgba(16, CK_UINT, 4)},
    {"R16G16B16A16_SNORM", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_SNORM, kColour, Rgba(16, CK_SNORM, 4)},
    {"R16G16B16A16_SINT", 64, 1, 1, F(R16G16B16A16_TYPELESS), FK_SINT, kColour, Rgba(16, CK_SINT, 4)},
    {"R32G32_TYPELESS", 64, 1, 1, F(R32G32_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R32G32_FLOAT", 64, 1, 1, F(R32G32_TYPELESS), FK_FLOAT, kColour, Rgba(32, CK_FLOAT, 2)},
    {"R32G32_UINT", 64, 1, 1, F(R32G32_TYPELESS), FK_UINT, kColour, Rgba(32, CK_UINT, 2)},
    {"R32G32_SINT", 64, 1, 1, F(R32G32_TYPELESS), FK_SINT, kColour, Rgba(32, CK_SINT, 2)},
    {"R32G8X24_TYPELESS", 64, 1, 1, F(R32G8X24_TYPELESS), FK_NONE, P_TYPELESS | P_NO3D, kNoCodec},
    {"D32_FLOAT_S8X24_UINT", 64, 1, 1, F(R32G8X24_TYPELESS), FK_DEPTH, P_DEPTH | P_NO3D, L(8, Ch(0, CK_FLOAT, 0, 32), Ch(1, CK_UINT, 32, 8))},
    {"R32_FLOAT_X8X24_TYPELESS", 64, 1, 1, F(R32G8X24_TYPELESS), FK_FLOAT, P_DEPTHSRV | P_NO3D | P_COMPARE, L(8, Ch(0, CK_FLOAT, 0, 32))},
    {"X32_TYPELESS_G8X24_UINT", 64, 1, 1, F(R32G8X24_TYPELESS), FK_UINT, P_DEPTHSRV | P_NO3D, L(8, Ch(1, CK_UINT, 32, 8))},
    {"R10G10B10A2_TYPELESS", 32, 1, 1, F(R10G10B10A2_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R10G10B10A2_UNORM", 32, 1, 1, F(R10G10B10A2_TYPELESS), FK_UNORM, kColour | P_DISPLAY, Rgb10a2(CK_UNORM)},
    {"R10G10B10A2_UINT", 32, 1, 1, F(R10G10B10A2_TYPELESS), FK_UINT, kColour, Rgb10a2(CK_UINT)},
    {"R11G11B10_FLOAT", 32, 1, 1, F(R11G11B10_FLOAT), FK_FLOAT, kColour, L(4, Ch(0, CK_FLOAT11, 0, 11), Ch(1, CK_FLOAT11, 11, 11), Ch(2, CK_FLOAT10, 22, 10))},
    {"R8G8B8A8_TYPELESS", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R8G8B8A8_UNORM", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_UNORM, kColour | P_DISPLAY, Rgba(8, CK_UNORM, 4)},
    {"R8G8B8A8_UNORM_SRGB", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_SRGB, P_RT | P_DISPLAY, kSrgba8},
    {"R8G8B8A8_UINT", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_UINT, kColour, Rgba(8, CK_UINT, 4)},
    {"R8G8B8A8_SNORM", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_SNORM, kColour, Rgba(8, CK_SNORM, 4)},
    {"R8G8B8A8_SINT", 32, 1, 1, F(R8G8B8A8_TYPELESS), FK_SINT, kColour, Rgba(8, CK_SINT, 4)},
    {"R16G16_TYPELESS", 32, 1, 1, F(R16G16_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R16G16_FLOAT", 32, 1, 1, F(R16G16_TYPELESS), FK_FLOAT, kColour, Rgba(16, CK_FLOAT, 2)},
    {"R16G16_UNORM", 32, 1, 1, F(R16G16_TYPELESS), FK_UNORM, kColour, Rgba(16, CK_UNORM, 2)},
    {"R16G16_UINT", 32, 1, 1, F(R16G16_TYPELESS), FK_UINT, kColour, Rgba(16, CK_UINT, 2)},
    {"R16G16_SNORM", 32, 1, 1, F(R16G16_TYPELESS), FK_SNORM, kColour, Rgba(16, CK_SNORM, 2)},
    {"R16G16_SINT", 32, 1, 1, F(R16G16_TYPELESS), FK_SINT, kColour, Rgba(16, CK_SINT, 2)},
    {"R32_TYPELESS", 32, 1, 1, F(R32_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"D32_FLOAT", 32, 1, 1, F(R32_TYPELESS), FK_DEPTH, P_DEPTH | P_NO3D, L(4, Ch(0, CK_FLOAT, 0, 32))},
    {"R32_FLOAT", 32, 1, 1, F(R32_TYPELESS), FK_FLOAT, kColour | P_COMPARE, Rgba(32, CK_FLOAT, 1)},
    {"R32_UINT", 32, 1, 1, F(R32_TYPELESS), FK_UINT, kColour | P_IB, Rgba(32, CK_UINT, 1)},
    {"R32_SINT", 32, 1, 1, F(R32_TYPELESS), FK_SINT, kColour, Rgba(32, CK_SINT, 1)},
    {"R24G8_TYPELESS", 32, 1, 1, F(R24G8_TYPELESS), FK_NONE, P_TYPELESS | P_NO3D, kNoCodec},
    {"D24_UNORM_S8_UINT", 32, 1, 1, F(R24G8_TYPELESS), FK_DEPTH, P_DEPTH | P_NO3D, L(4, Ch(0, CK_UNORM, 0, 24), Ch(1, CK_UINT, 24, 8))},
    {"R24_UNORM_X8_TYPELESS", 32, 1, 1, F(R24G8_TYPELESS), FK_UNORM, P_DEPTHSRV | P_NO3D | P_COMPARE, L(4, Ch(0, CK_UNORM, 0, 24))},
    {"X24_TYPELESS_G8_UINT", 32, 1, 1, F(R24G8_TYPELESS), FK_UINT, P_DEPTHSRV | P_NO3D, L(4, Ch(1, CK_UINT, 24, 8))},
    {"R8G8_TYPELESS", 16, 1, 1, F(R8G8_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R8G8_UNORM", 16, 1, 1, F(R8G8_TYPELESS), FK_UNORM, kColour, Rgba(8, CK_UNORM, 2)},
    {"R8G8_UINT", 16, 1, 1, F(R8G8_TYPELESS), FK_UINT, kColour, Rgba(8, CK_UINT, 2)},
    {"R8G8_SNORM", 16, 1, 1, F(R8G8_TYPELESS), FK_SNORM, kColour, Rgba(8, CK_SNORM, 2)},
    {"R8G8_SINT", 16, 1, 1, F(R8G8_TYPELESS), FK_SINT, kColour, Rgba(8, CK_SINT, 2)},
    {"R16_TYPELESS", 16, 1, 1, F(R16_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R16_FLOAT", 16, 1, 1, F(R16_TYPELESS), FK_FLOAT, kColour, Rgba(16, CK_FLOAT, 1)},
    {"D16_UNORM", 16, 1, 1, F(R16_TYPELESS), FK_DEPTH, P_DEPTH | P_NO3D, L(2, Ch(0, CK_UNORM, 0, 16))},
    {"R16_UNORM", 16, 1, 1, F(R16_TYPELESS), FK_UNORM, kColour | P_COMPARE, Rgba(16, CK_UNORM, 1)},
    {"R16_UINT", 16, 1, 1, F(R16_TYPELESS), FK_UINT, kColour | P_IB, Rgba(16, CK_UINT, 1)},
    {"R16_SNORM", 16, 1, 1, F(R16_TYPELESS), FK_SNORM, kColour, Rgba(16, CK_SNORM, 1)},
    {"R16_SINT", 16, 1, 1, F(R16_TYPELESS), FK_SINT, kColour, Rgba(16, CK_SINT, 1)},
    {"R8_TYPELESS", 8, 1, 1, F(R8_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"R8_UNORM", 8, 1, 1, F(R8_TYPELESS), FK_UNORM, kColour, Rgba(8, CK_UNORM, 1)},
    {"R8_UINT", 8, 1, 1, F(R8_TYPELESS), FK_UINT, kColour, Rgba(8, CK_UINT, 1)},
    {"R8_SNORM", 8, 1, 1, F(R8_TYPELESS), FK_SNORM, kColour, Rgba(8, CK_SNORM, 1)},
    {"R8_SINT", 8, 1, 1, F(R8_TYPELESS), FK_SINT, kColour, Rgba(8, CK_SINT, 1)},
    {"A8_UNORM", 8, 1, 1, F(A8_UNORM), FK_UNORM, P_RT, L(1, Ch(3, CK_UNORM, 0, 8))},
    {"R1_UNORM", 8, 8, 1, F(R1_UNORM), FK_UNORM, P_NONE, kNoCodec},
    {"R9G9B9E5_SHAREDEXP", 32, 1, 1, F(R9G9B9E5_SHAREDEXP), FK_FLOAT, P_SAMPLED, kNoCodec},
    {"R8G8_B8G8_UNORM", 32, 2, 1, F(R8G8_B8G8_UNORM), FK_UNORM, P_SAMPLED | P_NO3D, kNoCodec},
    {"G8R8_G8B8_UNORM", 32, 2, 1, F(G8R8_G8B8_UNORM), FK_UNORM, P_SAMPLED | P_NO3D, kNoCodec},
    {"BC1_TYPELESS", 64, 4, 4, F(BC1_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC1_UNORM", 64, 4, 4, F(BC1_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC1_UNORM_SRGB", 64, 4, 4, F(BC1_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC2_TYPELESS", 128, 4, 4, F(BC2_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC2_UNORM", 128, 4, 4, F(BC2_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC2_UNORM_SRGB", 128, 4, 4, F(BC2_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC3_TYPELESS", 128, 4, 4, F(BC3_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC3_UNORM", 128, 4, 4, F(BC3_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC3_UNORM_SRGB", 128, 4, 4, F(BC3_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC4_TYPELESS", 64, 4, 4, F(BC4_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC4_UNORM", 64, 4, 4, F(BC4_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC4_SNORM", 64, 4, 4, F(BC4_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC5_TYPELESS", 128, 4, 4, F(BC5_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC5_UNORM", 128, 4, 4, F(BC5_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC5_SNORM", 128, 4, 4, F(BC5_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"B5G6R5_UNORM", 16, 1, 1, F(B5G6R5_UNORM), FK_UNORM, P_RT, L(2, Ch(2, CK_UNORM, 0, 5), Ch(1, CK_UNORM, 5, 6), Ch(0, CK_UNORM, 11, 5))},
    {"B5G5R5A1_UNORM", 16, 1, 1, F(B5G5R5A1_UNORM), FK_UNORM, P_RT, L(2, Ch(2, CK_UNORM, 0, 5), Ch(1, CK_UNORM, 5, 5), Ch(0, CK_UNORM, 10, 5), Ch(3, CK_UNORM, 15, 1))},
    {"B8G8R8A8_UNORM", 32, 1, 1, F(B8G8R8A8_TYPELESS), FK_UNORM, P_RT | P_DISPLAY, kBgra8},
    {"B8G8R8X8_UNORM", 32, 1, 1, F(B8G8R8X8_TYPELESS), FK_UNORM, P_RT, kBgrx8},
    {"R10G10B10_XR_BIAS_A2_UNORM", 32, 1, 1, F(R10G10B10_XR_BIAS_A2_UNORM), FK_UNORM, P_DISPLAY | P_SAMPLED, Rgb10a2(CK_XR)},
    {"B8G8R8A8_TYPELESS", 32, 1, 1, F(B8G8R8A8_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"B8G8R8A8_UNORM_SRGB", 32, 1, 1, F(B8G8R8A8_TYPELESS), FK_SRGB, P_RT | P_DISPLAY, kSbgra8},
    {"B8G8R8X8_TYPELESS", 32, 1, 1, F(B8G8R8X8_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"B8G8R8X8_UNORM_SRGB", 32, 1, 1, F(B8G8R8X8_TYPELESS), FK_SRGB, P_RT, kSbgrx8},
    {"BC6H_TYPELESS", 128, 4, 4, F(BC6H_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC6H_UF16", 128, 4, 4, F(BC6H_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC6H_SF16", 128, 4, 4, F(BC6H_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC7_TYPELESS", 128, 4, 4, F(BC7_TYPELESS), FK_NONE, P_TYPELESS, kNoCodec},
    {"BC7_UNORM", 128, 4, 4, F(BC7_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    {"BC7_UNORM_SRGB", 128, 4, 4, F(BC7_TYPELESS), FK_COMPRESSED, P_SAMPLED, kNoCodec},
    // Video and palette formats: named, never supported.
    {"AYUV", 32, 1, 1, F(AYUV), FK_NONE, P_NONE, kNoCodec},
    {"Y410", 32, 1, 1, F(Y410), FK_NONE, P_NONE, kNoCodec},
    {"Y416", 64, 1, 1, F(Y416), FK_NONE, P_NONE, kNoCodec},
    {"NV12", 0, 1, 1, F(NV12), FK_NONE, P_NONE, kNoCodec},
    {"P010", 0, 1, 1, F(P010), FK_NONE, P_NONE, kNoCodec},
    {"P016", 0, 1, 1, F(P016), FK_NONE, P_NONE, kNoCodec},
    {"420_OPAQUE", 0, 1, 1, F(420_OPAQUE), FK_NONE, P_NONE, kNoCodec},
    {"YUY2", 32, 2, 1, F(YUY2), FK_NONE, P_NONE, kNoCodec},
    {"Y210", 64, 2, 1, F(Y210), FK_NONE, P_NONE, kNoCodec},
    {"Y216", 64, 2, 1, F(Y216), FK_NONE, P_NONE, kNoCodec},
    {"NV11", 0, 1, 1, F(NV11), FK_NONE, P_NONE, kNoCodec},
    {"AI44", 8, 1, 1, F(AI44), FK_NONE, P_NONE, kNoCodec},
    {"IA44", 8, 1, 1, F(IA44), FK_NONE, P_NONE, kNoCodec},
    {"P8", 8, 1, 1, F(P8), FK_NONE, P_NONE, kNoCodec},
    {"A8P8", 16, 1, 1, F(A8P8), FK_NONE, P_NONE, kNoCodec},
    {"B4G4R4A4_UNORM", 16, 1, 1, F(B4G4R4A4_UNORM), FK_UNORM, P_NONE, kNoCodec},
};
// clang-format on
#undef F
// Lookups index the table by enumeration value, so the values 0 to 115 need 116 rows. This catches
// a missing or extra row but not two swapped ones, which would compile and describe each other's
// formats.
static_assert(std::size(kRows) == DXGI_FORMAT_B4G4R4A4_UNORM + 1,
              "one row per DXGI_FORMAT value up to B4G4R4A4_UNORM");

// The finished table, filled once by the constructor and then handed out as const.
struct STable {
  std::array<SFormatInfo, std::size(kRows)> info;
  // Indexed by family head. Entries of formats that head no family stay 0, so a lookup has to go
  // through `family` first, as FamilySupport does.
  std::array<UINT, std::size(kRows)> familySupport{};
  // The answer for values past the table. Its block is 1 x 1 rather than 0 x 0, so that BlockCount
  // can divide by the block size.
  SFormatInfo unknown{"", 0, 1, 1, DXGI_FORMAT_UNKNOWN, false, FK_NONE, 0, {}};

  // Converts each row into its public form, then gathers the support bits by family.
  STable() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      const SRow &r = kRows[i];
      info[i] = {r.name,       r.bits,
                 r.blockWidth, r.blockHeight,
                 r.family,     (r.properties & P_TYPELESS) != 0,
                 r.kind,       Support(r.properties, r.kind),
                 r.layout};
    }
    // Or-s the bits of each member into its family head. The R32_TYPELESS entry thus collects
    // DEPTH_STENCIL from D32_FLOAT and RENDER_TARGET from R32_FLOAT, though its own support has
    // neither.
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      familySupport[info[i].family] |= info[i].support;
  }
};

// A local static is built on the first call, and C++ guarantees that concurrent first callers wait
// for that one construction. References into it stay valid until the program's statics are
// destroyed.
const STable &Table() {
  static const STable table;
  return table;
}

} // namespace

// The result is a reference into the shared table, so callers need not copy it or check it for
// null. Values past the last row, such as newer video formats, get the `unknown` entry.
const SFormatInfo &FormatInfo(DXGI_FORMAT format) {
  const STable &t = Table();
  return format < t.info.size() ? t.info[format] : t.unknown;
}

// Any member of a family gives the same answer: R32_FLOAT and R32_TYPELESS both read the entry of
// R32_TYPELESS.
UINT FamilySupport(DXGI_FORMAT format) {
  const STable &t = Table();
  // This check must come before the indexing below, which has no bounds check of its own.
  if (format >= t.info.size())
    return 0;
  return t.familySupport[t.info[format].family];
}

// The relation has a direction. R8G8B8A8_TYPELESS accepts a view of R8G8B8A8_UNORM_SRGB, but an
// R8G8B8A8_UNORM resource does not, although both belong to one family.
bool InFamily(DXGI_FORMAT resource, DXGI_FORMAT view) {
  // Equal values pass without a table lookup, which also covers a typeless format compared with
  // itself.
  if (resource == view)
    return true;
  // Past the equality test the resource must be typeless and the view a typed member of its
  // family. A different typeless format is refused even before families could matter.
  const SFormatInfo &r = FormatInfo(resource);
  return r.typeless && view != DXGI_FORMAT_UNKNOWN &&
         FormatInfo(view).family == r.family && !FormatInfo(view).typeless;
}

// Values outside the table have support 0 and so give false.
bool IsDisplayFormat(DXGI_FORMAT format) {
  return (FormatInfo(format).support & D3D11_FORMAT_SUPPORT_DISPLAY) != 0;
}

} // namespace platform::dxgi
