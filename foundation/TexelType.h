// TexelType.h: CTexelType, whether a texture holds colours or depth and
// stencil, and in which element format.
#ifndef GV_FOUNDATION_TEXELTYPE_H
#define GV_FOUNDATION_TEXELTYPE_H

#include "foundation/ElementFormat.h"

#include "persistence/Serializable.h"

#include <cstdint>

enum ORV_TEXEL_CATEGORY : std::uint8_t {
  ORVTC_COLOR = 0,
  ORVTC_DEPTH_STENCIL = 1,
};

// Layout of depth and stencil bits, and which of them shaders read.
enum ORV_DEPTH_STENCIL_TYPE : std::uint8_t {
  ORVDST_D32_FLOAT = 0,
  ORVDST_D32_FLOAT_S8_DEPTH = 1,
  ORVDST_D32_FLOAT_S8_STENCIL = 2,
  ORVDST_D24_UNORM_S8_DEPTH = 3,
  ORVDST_D24_UNORM_S8_STENCIL = 4,
  ORVDST_D16_UNORM = 5,
};

class CTexelType {
public:
  std::uint8_t Category = ORVTC_COLOR;
  std::uint8_t DepthStencilType = ORVDST_D32_FLOAT;
  // No channels by default: an unspecified colour type.
  SVectorType VectorType = SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);

  constexpr CTexelType() = default;
  constexpr CTexelType(std::uint8_t category, std::uint8_t depthStencilType,
                       SVectorType vectorType)
      : Category(category), DepthStencilType(depthStencilType),
        VectorType(vectorType) {}

  static constexpr CTexelType Color(SVectorType vectorType) {
    return CTexelType(ORVTC_COLOR, ORVDST_D32_FLOAT, vectorType);
  }
  static constexpr CTexelType DepthStencil(std::uint8_t depthStencilType) {
    return CTexelType(ORVTC_DEPTH_STENCIL, depthStencilType, SVectorType(0, 0));
  }

  // Depth-stencil types always are; colour types when they name channels.
  constexpr bool IsSpecified() const {
    return Category != ORVTC_COLOR || VectorType.EntrySet != 0;
  }

  // The vector type for colour; for depth-stencil one channel of the format
  // shaders read (types above 5 are read like 5).
  SVectorType GetEquivalentVectorType() const;

  friend constexpr bool operator==(const CTexelType &,
                                   const CTexelType &) = default;

private:
  GV_DECLARE_SERIALIZE();
};

static_assert(sizeof(CTexelType) == 4, "a texel type is four bytes");

// A strict weak order: every unspecified colour type is one class ahead of
// all specified colour types; colours compare element type, then channel
// count; depth-stencil types compare their layout only.
struct CTexelTypeLess {
  bool operator()(const CTexelType &a, const CTexelType &b) const;
};

#endif
