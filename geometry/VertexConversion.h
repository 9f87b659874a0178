// VertexConversion.h: brings vertex arrays into another vertex structure,
// member by member, with the engine's one rule for converting elements.
#ifndef GV_GEOMETRY_VERTEXCONVERSION_H
#define GV_GEOMETRY_VERTEXCONVERSION_H

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"

// Fills `destination` with the vertices of `source` in the `target`
// structure. When the source's structure equals the target, the bytes are
// copied as one block. Otherwise every target member is converted from the
// source member of the same name (the order may differ). False, with the
// destination untouched, when the member counts differ, a target member has
// no source member of its name, or destination and source are the same
// array. On success the destination has the target structure, the source's
// vertex count and new bytes. Throws what CVertexArray::Reset throws.
bool ConvertVertexArray(CVertexArray &destination, const CVertexArray &source,
                        const CVertexStructure &target);

// Writes destinationMember of every vertex of `destination` from
// sourceMember of the vertex with the same index in `source`. The members
// are entries of the two arrays' member lists. Entry j of the destination
// comes from entry j of the source; destination entries beyond the source's
// take the destination type's default texel (0, 0, 0, 1 in its units).
// Nothing is written for a member whose element type is above 16 on either
// side, for a destination entry count outside 1 to 4, for a member that
// does not lie within its array's vertex, or when both arrays are the same.
// Vertices beyond the source's count stay unwritten.
void ConvertVertexMember(CVertexArray &destination, const CVertexArray &source,
                         const CVertexStructure::SMember &destinationMember,
                         const CVertexStructure::SMember &sourceMember);

#endif
