// VertexMembers.cpp: the values of one member of one vertex.
#include "tests/support/VertexMembers.h"

#include <cstring>

namespace testsupport {

// Copies one member out of the raw vertex bytes as floats, four bytes each. With a stride of 20
// and an offset of 12, vertex 2 is read from byte 52, and a 12-byte member gives three floats.
std::vector<float> MemberFloats(const CVertexArray &array, std::uint32_t k,
                                const std::string &name) {
  const CVertexStructure &structure = array.GetVertexStructure();
  auto member = structure.FindMember(name);
  if (member == structure.GetMembers().end())
    return {};
  std::vector<float> values(member->GetSize() / 4);
  std::memcpy(values.data(),
              array.GetVertexData() + k * structure.GetStride() +
                  member->Offset,
              values.size() * 4);
  return values;
}

} // namespace testsupport
