// NumberedName.h: names made unique by a number suffix "_%03d", and the
// allocation of unique names against a table of names handed out.
#ifndef GV_FRAMEWORK_NUMBEREDNAME_H
#define GV_FRAMEWORK_NUMBEREDNAME_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

// The names handed out for one base text, as the set bits of a bit set: bit
// 0 stands for the base itself, bit n + 1 for the base with the number n.
// Only the set bits are held, so a large number costs no memory.
struct SNumberedNameSet {
  std::set<std::int64_t> Bits;
  std::int64_t LowestClearBit = 0;
};

// The unique-name table of one caller: base text -> names handed out.
typedef std::map<std::string, SNumberedNameSet> CUniqueNameTable;

// Splits a name at its last underscore into a base and a number: Part_007
// gives Part and 7. No underscore, an underscore only in front, a non-digit
// after the underscore, or a number beyond 32 bits give -1 with the whole
// name as base; a trailing underscore gives -1 with the text before it.
std::int32_t SplitNumberedName(const std::string &name,
                               std::string *base = nullptr);

// The base alone for a negative number, otherwise the base followed by
// "_%03d" (Part_005, Part_1234).
std::string FormatNumberedName(const std::string &base, std::int32_t number);

// Hands out the wanted name ("Untitled" when empty) when it is free, else,
// when out is given, the lowest free numbered name of its base (Temp, then
// Temp_000, Temp_001 ...). Every name handed out is recorded and written to
// out (which may be the wanted name itself); returns true. A taken name
// without out returns false and changes nothing.
bool AllocateUniqueName(CUniqueNameTable &table, const std::string &wanted,
                        std::string *out);

#endif
