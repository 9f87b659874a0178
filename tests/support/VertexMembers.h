// VertexMembers.h: the values of one member of one vertex of a vertex array.
#ifndef GV_TESTS_SUPPORT_VERTEXMEMBERS_H
#define GV_TESTS_SUPPORT_VERTEXMEMBERS_H

#include "foundation/VertexArray.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The floats of the member `name` of vertex k; empty when the structure has
// no such member.
std::vector<float> MemberFloats(const CVertexArray &array, std::uint32_t k,
                                const std::string &name);

} // namespace testsupport

#endif
