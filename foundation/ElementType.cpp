// ElementType.cpp: display names of the element types.
#include "foundation/ElementType.h"

namespace {

// Turns an element type number into its display name through a table whose rows stand in
// enumerator order. The number is cut to its low byte and checked against the count of types
// before it is used as an index.
constexpr auto kDisplayNames = std::to_array<const char *>({
    "char",                              // ORVST_CHAR
    "char (normalized)",                 // ORVST_CHAR_NORMALIZED
    "unsigned char",                     // ORVST_UNSIGNED_CHAR
    "unsigned char (normalized)",        // ORVST_UNSIGNED_CHAR_NORMALIZED
    "unsigned int (10 bit)",             // ORVST_UNSIGNED_INT_10BIT
    "unsigned int (10 bit, normalized)", // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
    "short",                             // ORVST_SHORT
    "short (normalized)",                // ORVST_SHORT_NORMALIZED
    "unsigned short",                    // ORVST_UNSIGNED_SHORT
    "unsigned short (normalized)",       // ORVST_UNSIGNED_SHORT_NORMALIZED
    "long",                              // ORVST_LONG
    "long (normalized)",                 // ORVST_LONG_NORMALIZED
    "unsigned long",                     // ORVST_UNSIGNED_LONG
    "unsigned long (normalized)",        // ORVST_UNSIGNED_LONG_NORMALIZED
    "half",                              // ORVST_HALF
    "float",                             // ORVST_FLOAT
    "double",                            // ORVST_DOUBLE
});
// The lookup checks against kScalarTypeCount, so this equality keeps its index inside the table.
// It catches a missing row but not two swapped ones.
static_assert(kDisplayNames.size() == kScalarTypeCount,
              "one display name per element type");

} // namespace

std::string ScalarTypeDisplayName(std::uint32_t type) {
  // The mask comes before the range check: the format word 0x0403 gives row 3, and 256 counts as
  // 0, "char".
  const std::uint32_t index = type & 0xFFu;
  return index < kScalarTypeCount ? kDisplayNames[index] : "<unknown>";
}
