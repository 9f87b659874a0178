// TexelFormats.cpp: the element-type and format tables behind the mapping
// of engine formats to DXGI formats.
#include "d3d11/TexelFormats.h"

#include <array>
#include <cstdint>

namespace {

// How an element type is stored: the row of the format table, the element
// type of the stored data, and the element type of the fallback format
// (read only for element types that occur as storage element types).
struct SElementRow {
  std::uint8_t Row;
  std::uint8_t StorageType;
  std::uint8_t FallbackType;
};

constexpr auto kElementRows = std::to_array<SElementRow>({
    {0, ORVST_CHAR, ORVST_HALF},                   // ORVST_CHAR
    {1, ORVST_CHAR_NORMALIZED, ORVST_HALF},        // ORVST_CHAR_NORMALIZED
    {2, ORVST_UNSIGNED_CHAR, ORVST_UNSIGNED_CHAR}, // ORVST_UNSIGNED_CHAR
    {3, ORVST_UNSIGNED_CHAR_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED}, // ORVST_UNSIGNED_CHAR_NORMALIZED
    {4, ORVST_UNSIGNED_SHORT, ORVST_UNSIGNED_CHAR}, // ORVST_UNSIGNED_INT_10BIT
    {5, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_UNSIGNED_CHAR_NORMALIZED}, // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
    {6, ORVST_SHORT, ORVST_HALF},     // ORVST_SHORT
    {7, ORVST_SHORT_NORMALIZED, ORVST_HALF}, // ORVST_SHORT_NORMALIZED
    {8, ORVST_UNSIGNED_SHORT, ORVST_HALF},   // ORVST_UNSIGNED_SHORT
    {9, ORVST_UNSIGNED_SHORT_NORMALIZED,
     ORVST_HALF},                           // ORVST_UNSIGNED_SHORT_NORMALIZED
    {10, ORVST_LONG, ORVST_FLOAT},          // ORVST_LONG
    {10, ORVST_LONG, ORVST_FLOAT},          // ORVST_LONG_NORMALIZED
    {11, ORVST_UNSIGNED_LONG, ORVST_FLOAT}, // ORVST_UNSIGNED_LONG
    {11, ORVST_UNSIGNED_LONG, ORVST_FLOAT}, // ORVST_UNSIGNED_LONG_NORMALIZED
    {12, ORVST_HALF, ORVST_FLOAT},          // ORVST_HALF
    {13, ORVST_FLOAT, ORVST_HALF},          // ORVST_FLOAT
    {13, ORVST_FLOAT, ORVST_FLOAT},         // ORVST_DOUBLE
});
static_assert(kElementRows.size() == kScalarTypeCount,
              "one row per element type");

// One entry of the format table: the DXGI format and the channel count it
// really has.
struct SFormatEntry {
  DXGI_FORMAT Format;
  std::uint8_t Channels;
};

constexpr std::size_t kFormatRows = 14;

// Indexed by row * 4 + channel count - 1.
constexpr auto kFormats = std::to_array<SFormatEntry>({
    // 0: signed 8-bit
    {DXGI_FORMAT_R8_SINT, 1},
    {DXGI_FORMAT_R8G8_SINT, 2},
    {DXGI_FORMAT_R8G8B8A8_SINT, 4},
    {DXGI_FORMAT_R8G8B8A8_SINT, 4},
    // 1: signed normalized 8-bit
    {DXGI_FORMAT_R8_SNORM, 1},
    {DXGI_FORMAT_R8G8_SNORM, 2},
    {DXGI_FORMAT_R8G8B8A8_SNORM, 4},
    {DXGI_FORMAT_R8G8B8A8_SNORM, 4},
    // 2: unsigned 8-bit
    {DXGI_FORMAT_R8_UINT, 1},
    {DXGI_FORMAT_R8G8_UINT, 2},
    {DXGI_FORMAT_R8G8B8A8_UINT, 4},
    {DXGI_FORMAT_R8G8B8A8_UINT, 4},
    // 3: unsigned normalized 8-bit
    {DXGI_FORMAT_R8_UNORM, 1},
    {DXGI_FORMAT_R8G8_UNORM, 2},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    // 4: unsigned 10-bit
    {DXGI_FORMAT_R16_UINT, 1},
    {DXGI_FORMAT_R16G16_UINT, 2},
    {DXGI_FORMAT_R10G10B10A2_UINT, 3},
    {DXGI_FORMAT_R16G16B16A16_UINT, 4},
    // 5: unsigned normalized 10-bit
    {DXGI_FORMAT_R16_UNORM, 1},
    {DXGI_FORMAT_R16G16_UNORM, 2},
    {DXGI_FORMAT_R10G10B10A2_UNORM, 3},
    {DXGI_FORMAT_R16G16B16A16_UNORM, 4},
    // 6: signed 16-bit
    {DXGI_FORMAT_R16_SINT, 1},
    {DXGI_FORMAT_R16G16_SINT, 2},
    {DXGI_FORMAT_R16G16B16A16_SINT, 4},
    {DXGI_FORMAT_R16G16B16A16_SINT, 4},
    // 7: signed normalized 16-bit
    {DXGI_FORMAT_R16_SNORM, 1},
    {DXGI_FORMAT_R16G16_SNORM, 2},
    {DXGI_FORMAT_R16G16B16A16_SNORM, 4},
    {DXGI_FORMAT_R16G16B16A16_SNORM, 4},
    // 8: unsigned 16-bit
    {DXGI_FORMAT_R16_UINT, 1},
    {DXGI_FORMAT_R16G16_UINT, 2},
    {DXGI_FORMAT_R16G16B16A16_UINT, 4},
    {DXGI_FORMAT_R16G16B16A16_UINT, 4},
    // 9: unsigned normalized 16-bit
    {DXGI_FORMAT_R16_UNORM, 1},
    {DXGI_FORMAT_R16G16_UNORM, 2},
    {DXGI_FORMAT_R16G16B16A16_UNORM, 4},
    {DXGI_FORMAT_R16G16B16A16_UNORM, 4},
    // 10: signed 32-bit
    {DXGI_FORMAT_R32_SINT, 1},
    {DXGI_FORMAT_R32G32_SINT, 2},
    {DXGI_FORMAT_R32G32B32_SINT, 3},
    {DXGI_FORMAT_R32G32B32A32_SINT, 4},
    // 11: unsigned 32-bit
    {DXGI_FORMAT_R32_UINT, 1},
    {DXGI_FORMAT_R32G32_UINT, 2},
    {DXGI_FORMAT_R32G32B32_UINT, 3},
    {DXGI_FORMAT_R32G32B32A32_UINT, 4},
    // 12: half
    {DXGI_FORMAT_R16_FLOAT, 1},
    {DXGI_FORMAT_R16G16_FLOAT, 2},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 4},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 4},
    // 13: float
    {DXGI_FORMAT_R32_FLOAT, 1},
    {DXGI_FORMAT_R32G32_FLOAT, 2},
    {DXGI_FORMAT_R32G32B32_FLOAT, 3},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 4},
});
static_assert(kFormats.size() == kFormatRows * 4,
              "four channel counts per row");

bool InDomain(SVectorType format) {
  return IsValidScalarType(format.ScalarType) && format.EntrySet >= 1 &&
         format.EntrySet <= 4;
}

// The storage format that goes with a format-table entry of an element
// type: the packed 10:10:10:2 formats keep their 10-bit element type.
SVectorType StorageFormat(std::uint8_t elementType, const SFormatEntry &entry) {
  std::uint8_t storageType = kElementRows[elementType].StorageType;
  if (entry.Format == DXGI_FORMAT_R10G10B10A2_UINT)
    storageType = ORVST_UNSIGNED_INT_10BIT;
  else if (entry.Format == DXGI_FORMAT_R10G10B10A2_UNORM)
    storageType = ORVST_UNSIGNED_INT_10BIT_NORMALIZED;
  return SVectorType(storageType, entry.Channels);
}

const SFormatEntry &EntryOf(SVectorType format) {
  return kFormats[kElementRows[format.ScalarType].Row * 4u + format.EntrySet -
                  1u];
}

// DXGI format value to storage format word; 0 for formats the table does
// not give. Every format of the table has a value below 128.
constexpr std::size_t kReverseSize = 128;

std::array<std::uint16_t, kReverseSize> BuildReverseTable() {
  std::array<std::uint16_t, kReverseSize> table{};
  for (std::uint8_t type = 0; type < kScalarTypeCount; ++type)
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
      const SFormatEntry &entry = EntryOf(SVectorType(type, channels));
      table[entry.Format] = StorageFormat(type, entry).ToWord();
    }
  return table;
}

} // namespace

DXGI_FORMAT GetDXGIFormat(SVectorType &format) {
  if (!InDomain(format))
    return DXGI_FORMAT_UNKNOWN;
  const SFormatEntry &entry = EntryOf(format);
  format = StorageFormat(format.ScalarType, entry);
  return entry.Format;
}

SVectorType GetTexelFormatFromDXGI(DXGI_FORMAT format) {
  static const std::array<std::uint16_t, kReverseSize> reverse =
      BuildReverseTable();
  const auto index = static_cast<std::size_t>(format);
  if (index < reverse.size() && reverse[index] != 0)
    return SVectorType::FromWord(reverse[index]);
  return SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
}

DXGI_FORMAT GetFallbackDXGIFormat(SVectorType &storageFormat) {
  if (!InDomain(storageFormat))
    return DXGI_FORMAT_UNKNOWN;
  SVectorType fallback(kElementRows[storageFormat.ScalarType].FallbackType, 4);
  const DXGI_FORMAT result = GetDXGIFormat(fallback);
  storageFormat = fallback;
  return result;
}
