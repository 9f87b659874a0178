// VertexTestSupport.h: building vertex structures and arrays from short
// lists in the geometry tests.
#ifndef GV_TESTS_GEOMETRY_VERTEXTESTSUPPORT_H
#define GV_TESTS_GEOMETRY_VERTEXTESTSUPPORT_H

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace geometrytest {

typedef std::vector<std::uint8_t> CBytes;

// One member: its format word 0xEETT and its name.
typedef std::pair<std::uint16_t, std::string> SMemberDef;

inline CVertexStructure MakeStructure(const std::vector<SMemberDef> &members) {
  CVertexStructure structure;
  for (const SMemberDef &member : members)
    EXPECT_TRUE(
        structure.AddMember(SVectorType::FromWord(member.first), member.second))
        << member.second;
  return structure;
}

// The bytes of the values one after the other, each in its own type.
template <class... T> CBytes Pack(T... values) {
  CBytes bytes;
  auto append = [&bytes](auto value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
  };
  (append(values), ...);
  return bytes;
}

inline CBytes BytesOf(const CVertexArray &array) {
  const std::uint8_t *data = array.GetVertexData();
  return data ? CBytes(data, data + array.GetByteSize()) : CBytes();
}

// An array of the structure whose vertex bytes are `bytes` (count x stride).
inline CVertexArray MakeArray(const CVertexStructure &structure,
                              std::uint32_t count, const CBytes &bytes) {
  CVertexArray array(structure, count);
  EXPECT_EQ(bytes.size(), array.GetByteSize());
  if (!bytes.empty() && bytes.size() == array.GetByteSize())
    std::memcpy(array.GetVertexData(), bytes.data(), bytes.size());
  return array;
}

// The quad of the application data: two triangles of the unit square.
inline CVertexArray MakeQuad() {
  return MakeArray(MakeStructure({{0x020F, "Position"}}), 6,
                   Pack(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f,
                        1.0f, 0.0f, 1.0f));
}

inline bool SameStructure(const CVertexStructure &a,
                          const CVertexStructure &b) {
  bool less = false;
  return a.Compare(b, less);
}

inline std::vector<std::uint32_t> Offsets(const CVertexStructure &structure) {
  std::vector<std::uint32_t> offsets;
  for (const CVertexStructure::SMember &member : structure.GetMembers())
    offsets.push_back(member.Offset);
  return offsets;
}

} // namespace geometrytest

#endif
