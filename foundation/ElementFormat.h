// ElementFormat.h: the 16-bit element format word of texels and vertex members,
// an element type and an entry count (written 0xEETT).
#ifndef GV_FOUNDATION_ELEMENTFORMAT_H
#define GV_FOUNDATION_ELEMENTFORMAT_H

#include "foundation/ElementType.h"

#include "persistence/Serializable.h"

#include <cstdint>

// Two bytes in this order: the element type (an ORV_SCALAR_TYPE value), then
// the number of entries (channels of a texel, components of a vertex member,
// 1 to 4). An entry count of 0 means that no format is given. Neither byte is
// checked here; values outside the ranges can be held.
struct SVectorType {
  std::uint8_t ScalarType;
  std::uint8_t EntrySet;

  // The default format 0x0403: four ORVST_UNSIGNED_CHAR_NORMALIZED entries.
  constexpr SVectorType()
      : ScalarType(ORVST_UNSIGNED_CHAR_NORMALIZED), EntrySet(4) {}
  // Only the low byte of each argument is kept.
  constexpr SVectorType(std::uint32_t scalarType, std::uint32_t entrySet)
      : ScalarType(static_cast<std::uint8_t>(scalarType)),
        EntrySet(static_cast<std::uint8_t>(entrySet)) {}

  // From and to the written form 0xEETT.
  static constexpr SVectorType FromWord(std::uint16_t word) {
    return SVectorType(word & 0xFFu, word >> 8);
  }
  constexpr std::uint16_t ToWord() const {
    return static_cast<std::uint16_t>(EntrySet << 8 | ScalarType);
  }

  // Bytes of one texel or vertex member: element size times entry count;
  // 0 for an element type above 16.
  constexpr std::uint32_t GetSize() const {
    return GetScalarTypeSize(ScalarType) * EntrySet;
  }

  friend constexpr bool operator==(SVectorType, SVectorType) = default;

private:
  // Archives hold "ScalarType" and "EntrySet" as 32-bit signed integers;
  // reading keeps the low byte of each.
  GV_DECLARE_SERIALIZE();
};

static_assert(sizeof(SVectorType) == 2, "the format word is two bytes");

#endif
