// NumberedName.cpp: splitting, formatting and allocating numbered names.
#include "framework/NumberedName.h"

#include "foundation/TextFormat.h"

#include <charconv>

namespace {

// Names are split into a base and a number, and each base has a set of bits for the numbers handed
// out. Allocation turns the wanted name into a bit, takes it if clear, and otherwise formats a
// name from the lowest clear bit. SetBit keeps that lowest bit current, so bits must be set
// through it.
bool IsSet(const SNumberedNameSet &set, std::int64_t bit) {
  return set.Bits.count(bit) != 0;
}

void SetBit(SNumberedNameSet &set, std::int64_t bit) {
  set.Bits.insert(bit);
  // With bits 0 and 2 set the lowest clear bit is 1; setting bit 1 moves it on to 3.
  while (IsSet(set, set.LowestClearBit))
    ++set.LowestClearBit;
}

} // namespace

std::int32_t SplitNumberedName(const std::string &name, std::string *base) {
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore == 0) {
    if (base)
      *base = name;
    return -1;
  }
  if (underscore + 1 == name.size()) {
    if (base)
      *base = name.substr(0, underscore);
    return -1;
  }
  const char *first = name.data() + underscore + 1;
  const char *last = name.data() + name.size();
  for (const char *c = first; c != last; ++c) {
    if (*c < '0' || *c > '9') {
      if (base)
        *base = name;
      return -1;
    }
  }
  std::int32_t number = 0;
  if (std::from_chars(first, last, number).ec != std::errc()) {
    if (base)
      *base = name;
    return -1;
  }
  if (base)
    *base = name.substr(0, underscore);
  return number;
}

std::string FormatNumberedName(const std::string &base, std::int32_t number) {
  if (number < 0)
    return base;
  return base + FormatString(true, "_%03d", number);
}

bool AllocateUniqueName(CUniqueNameTable &table, const std::string &wanted,
                        std::string *out) {
  // Copy: out may be the wanted name itself.
  const std::string name = wanted.empty() ? std::string("Untitled") : wanted;
  std::string base;
  // Part gives -1 and bit 0, Part_007 gives bit 8. Widening before the addition keeps the largest
  // 32-bit number from overflowing.
  const std::int64_t bit = std::int64_t{SplitNumberedName(name, &base)} + 1;

  SNumberedNameSet &set = table[base];
  if (!IsSet(set, bit)) {
    SetBit(set, bit);
    if (out)
      *out = name;
    return true;
  }
  if (!out)
    return false;
  // If only Part_007 was handed out and is wanted again, bit 0 is free, so the result is plain
  // Part.
  const std::int64_t free = set.LowestClearBit;
  SetBit(set, free);
  *out = FormatNumberedName(base, static_cast<std::int32_t>(free - 1));
  return true;
}
