// ElementType.cpp: display names of the element types.
#include "foundation/ElementType.h"

std::string ScalarTypeDisplayName(std::uint32_t type) {
  static constexpr std::array<const char *, kScalarTypeCount> names = {
      "char",
      "char (normalized)",
      "unsigned char",
      "unsigned char (normalized)",
      "unsigned int (10 bit)",
      "unsigned int (10 bit, normalized)",
      "short",
      "short (normalized)",
      "unsigned short",
      "unsigned short (normalized)",
      "long",
      "long (normalized)",
      "unsigned long",
      "unsigned long (normalized)",
      "half",
      "float",
      "double",
  };
  const std::uint32_t index = type & 0xFFu;
  return index < kScalarTypeCount ? names[index] : "<unknown>";
}
