// TexelFormatsD3D9.cpp: the texture, fall-back and surface tables of the
// Direct3D 9 texel formats.
#include "d3d9/TexelFormatsD3D9.h"

#include <array>
#include <iterator>

namespace {

// A texture format with the channel count it stores.
struct SFormatEntry {
  D3DFORMAT Format;
  std::uint8_t Channels;
};

// One row of texture formats per kind of stored element, indexed by the
// channel count minus 1. Signed formats have at least two channels, and
// three channels always take a four-channel format.
enum ORV_D3D9_FORMAT_ROW : std::uint8_t {
  ORVFR_SIGNED_8,
  ORVFR_UNSIGNED_8,
  ORVFR_UNSIGNED_16,
  ORVFR_SIGNED_16,
  ORVFR_HALF,
  ORVFR_FLOAT,
  ORVFR_COUNT
};

constexpr std::array<SFormatEntry, 4> kFormatRows[] = {
    {{{D3DFMT_V8U8, 2},
      {D3DFMT_V8U8, 2},
      {D3DFMT_Q8W8V8U8, 4},
      {D3DFMT_Q8W8V8U8, 4}}}, // ORVFR_SIGNED_8
    // Two channels widen to four: a two-channel texel in the 4-byte format
    // would be stored at half its stride.
    {{{D3DFMT_L8, 1},
      {D3DFMT_A8R8G8B8, 4},
      {D3DFMT_A8R8G8B8, 4},
      {D3DFMT_A8R8G8B8, 4}}}, // ORVFR_UNSIGNED_8
    // Three channels take four 16-bit channels: a 6-byte texel does not go
    // into the packed 4-byte D3DFMT_A2B10G10R10.
    {{{D3DFMT_L16, 1},
      {D3DFMT_G16R16, 2},
      {D3DFMT_A16B16G16R16, 4},
      {D3DFMT_A16B16G16R16, 4}}}, // ORVFR_UNSIGNED_16
    {{{D3DFMT_V16U16, 2},
      {D3DFMT_V16U16, 2},
      {D3DFMT_Q16W16V16U16, 4},
      {D3DFMT_Q16W16V16U16, 4}}}, // ORVFR_SIGNED_16
    {{{D3DFMT_R16F, 1},
      {D3DFMT_G16R16F, 2},
      {D3DFMT_A16B16G16R16F, 4},
      {D3DFMT_A16B16G16R16F, 4}}}, // ORVFR_HALF
    {{{D3DFMT_R32F, 1},
      {D3DFMT_G32R32F, 2},
      {D3DFMT_A32B32G32R32F, 4},
      {D3DFMT_A32B32G32R32F, 4}}}, // ORVFR_FLOAT
};
static_assert(std::size(kFormatRows) == ORVFR_COUNT, "one row per kind");

// How a texture stores an element type, and what it falls back to.
struct SElementEntry {
  ORV_D3D9_FORMAT_ROW Row;
  std::uint8_t StoredType;
  std::uint8_t FallbackType;
};

constexpr SElementEntry kElementEntries[] = {
    {ORVFR_SIGNED_8, ORVST_CHAR, ORVST_HALF}, // ORVST_CHAR
    {ORVFR_SIGNED_8, ORVST_CHAR_NORMALIZED,
     ORVST_HALF}, // ORVST_CHAR_NORMALIZED
    {ORVFR_UNSIGNED_8, ORVST_UNSIGNED_CHAR,
     ORVST_UNSIGNED_CHAR}, // ORVST_UNSIGNED_CHAR
    {ORVFR_UNSIGNED_8, ORVST_UNSIGNED_CHAR_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED}, // ORVST_UNSIGNED_CHAR_NORMALIZED
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT,
     ORVST_UNSIGNED_CHAR}, // ORVST_UNSIGNED_INT_10BIT
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED}, // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
    {ORVFR_SIGNED_16, ORVST_SHORT, ORVST_HALF}, // ORVST_SHORT
    {ORVFR_SIGNED_16, ORVST_SHORT_NORMALIZED,
     ORVST_HALF}, // ORVST_SHORT_NORMALIZED
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT,
     ORVST_HALF}, // ORVST_UNSIGNED_SHORT
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_HALF}, // ORVST_UNSIGNED_SHORT_NORMALIZED
    {ORVFR_SIGNED_16, ORVST_SHORT, ORVST_FLOAT}, // ORVST_LONG
    {ORVFR_SIGNED_16, ORVST_SHORT_NORMALIZED,
     ORVST_FLOAT}, // ORVST_LONG_NORMALIZED
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT,
     ORVST_FLOAT}, // ORVST_UNSIGNED_LONG
    {ORVFR_UNSIGNED_16, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_FLOAT},                           // ORVST_UNSIGNED_LONG_NORMALIZED
    {ORVFR_HALF, ORVST_HALF, ORVST_FLOAT},   // ORVST_HALF
    {ORVFR_FLOAT, ORVST_FLOAT, ORVST_HALF},  // ORVST_FLOAT
    {ORVFR_FLOAT, ORVST_FLOAT, ORVST_FLOAT}, // ORVST_DOUBLE
};
static_assert(std::size(kElementEntries) == kScalarTypeCount,
              "one entry per element type");

// A surface format the engine reads back.
struct SSurfaceEntry {
  D3DFORMAT Format;
  std::uint16_t TexelType; // written 0xCCTT
  std::uint8_t Bytes;
};

constexpr SSurfaceEntry kSurfaceEntries[] = {
    {D3DFMT_R8G8B8, 0x0303, 3},
    {D3DFMT_A8R8G8B8, 0x0403, 4},
    {D3DFMT_X8R8G8B8, 0x0303, 4},
    {D3DFMT_A2B10G10R10, 0x0305, 4},
    {D3DFMT_G16R16, 0x0209, 4},
    {D3DFMT_A16B16G16R16, 0x0409, 8},
    {D3DFMT_L8, 0x0103, 1},
    {D3DFMT_A8L8, 0x0203, 2},
    {D3DFMT_V8U8, 0x0201, 2},
    {D3DFMT_Q8W8V8U8, 0x0401, 4},
    {D3DFMT_V16U16, 0x0207, 4},
    {D3DFMT_L16, 0x0109, 2},
    {D3DFMT_Q16W16V16U16, 0x0407, 8},
    {D3DFMT_R16F, 0x010E, 2},
    {D3DFMT_G16R16F, 0x020E, 4},
    {D3DFMT_A16B16G16R16F, 0x040E, 8},
    {D3DFMT_R32F, 0x010F, 4},
    {D3DFMT_G32R32F, 0x020F, 8},
    {D3DFMT_A32B32G32R32F, 0x040F, 16},
};

// The formats whose memory order puts blue first.
bool StoresBlueFirst(D3DFORMAT format) {
  return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 ||
         format == D3DFMT_X8R8G8B8;
}

SChannelMap ChannelMapOf(D3DFORMAT format) {
  return StoresBlueFirst(format) ? SChannelMap::BlueRedExchange()
                                 : SChannelMap();
}

} // namespace

D3DFORMAT GetD3D9TextureFormat(SVectorType &format, SChannelMap &channelMap) {
  channelMap = SChannelMap();
  if (format.ScalarType >= kScalarTypeCount || format.EntrySet < 1 ||
      format.EntrySet > 4)
    return D3DFMT_UNKNOWN;
  const SElementEntry &element = kElementEntries[format.ScalarType];
  const SFormatEntry &entry = kFormatRows[element.Row][format.EntrySet - 1];
  format = SVectorType(element.StoredType, entry.Channels);
  channelMap = ChannelMapOf(entry.Format);
  return entry.Format;
}

D3DFORMAT GetD3D9RenderTargetFormat(SVectorType &format,
                                    SChannelMap &channelMap) {
  const SVectorType requested = format;
  D3DFORMAT result = GetD3D9TextureFormat(format, channelMap);
  if (result == D3DFMT_L8) {
    format = SVectorType(requested.ScalarType, 2);
    result = GetD3D9TextureFormat(format, channelMap);
  }
  return result;
}

std::uint8_t GetD3D9FallbackScalarType(std::uint8_t scalarType) {
  if (scalarType >= kScalarTypeCount)
    return scalarType;
  return kElementEntries[scalarType].FallbackType;
}

D3DFORMAT GetD3D9FallbackTextureFormat(SVectorType &storedFormat,
                                       SChannelMap &channelMap) {
  SVectorType fallback(GetD3D9FallbackScalarType(storedFormat.ScalarType), 4);
  const D3DFORMAT format = GetD3D9TextureFormat(fallback, channelMap);
  if (format != D3DFMT_UNKNOWN)
    storedFormat = fallback;
  return format;
}

SVectorType GetTexelTypeFromD3D9Format(D3DFORMAT format,
                                       std::uint32_t &bytesPerTexel,
                                       SChannelMap &channelMap) {
  channelMap = SChannelMap();
  for (const SSurfaceEntry &entry : kSurfaceEntries) {
    if (entry.Format != format)
      continue;
    bytesPerTexel = entry.Bytes;
    channelMap = ChannelMapOf(format);
    return SVectorType::FromWord(entry.TexelType);
  }
  bytesPerTexel = 0;
  return SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);
}
