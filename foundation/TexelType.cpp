// TexelType.cpp: the equivalent vector type, ordering and archive layout of
// texel types.
#include "foundation/TexelType.h"

#include "persistence/Archive.h"

#include <tuple>

// Reduces a texel type to one vector type, orders texel types and archives them. Category decides
// which other field counts: colours go by VectorType, everything else by DepthStencilType, so the
// lookup and the comparison both branch on it before they read either field.
SVectorType CTexelType::GetEquivalentVectorType() const {
  if (Category == ORVTC_COLOR)
    return VectorType;
  switch (DepthStencilType) {
  case ORVDST_D32_FLOAT:
  case ORVDST_D32_FLOAT_S8_DEPTH:
    return SVectorType(ORVST_FLOAT, 1);
  case ORVDST_D32_FLOAT_S8_STENCIL:
  case ORVDST_D24_UNORM_S8_STENCIL:
    return SVectorType(ORVST_UNSIGNED_CHAR, 1);
  case ORVDST_D24_UNORM_S8_DEPTH:
    return SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 1);
  default:
    return SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 1);
  }
}

bool CTexelTypeLess::operator()(const CTexelType &a,
                                const CTexelType &b) const {
  if (a.Category != b.Category)
    return a.Category < b.Category;
  if (a.Category != ORVTC_COLOR)
    return a.DepthStencilType < b.DepthStencilType;
  const bool aSpecified = a.IsSpecified();
  const bool bSpecified = b.IsSpecified();
  // Two unspecified colours give false both ways and so are equivalent, even when their ScalarType
  // differs.
  if (!aSpecified || !bSpecified)
    return !aSpecified && bSpecified;
  return std::tie(a.VectorType.ScalarType, a.VectorType.EntrySet) <
         std::tie(b.VectorType.ScalarType, b.VectorType.EntrySet);
}

template <class Archive>
void CTexelType::serialize(Archive &archive, const unsigned int /*version*/) {
  // The one-byte fields pass through 32-bit integers, so changing their width here changes the
  // archive layout.
  std::int32_t category = Category;
  std::int32_t depthStencilType = DepthStencilType;
  archive &boost::serialization::make_nvp("Category", category);
  archive &boost::serialization::make_nvp("DepthStencilType", depthStencilType);
  archive &boost::serialization::make_nvp("VectorType", VectorType);
  // Only a load copies the integers back; the casts keep just the low eight bits.
  if constexpr (Archive::is_loading::value) {
    Category = static_cast<std::uint8_t>(category);
    DepthStencilType = static_cast<std::uint8_t>(depthStencilType);
  }
}

GV_INSTANTIATE_ARCHIVES(CTexelType);
