// VertexSemantic.h: the vertex semantics both back ends give the vertex
// data of a format, inferred from the vertex data names.
#ifndef GV_RENDER_VERTEXSEMANTIC_H
#define GV_RENDER_VERTEXSEMANTIC_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>

enum ORV_VERTEX_SEMANTIC : std::int32_t {
  ORVVS_BINORMAL = 0,
  ORVVS_BLENDINDICES = 1,
  ORVVS_BLENDWEIGHT = 2,
  ORVVS_COLOR = 3,
  ORVVS_NORMAL = 4,
  ORVVS_POSITION = 5,
  ORVVS_POSITIONT = 6, // never inferred
  ORVVS_PSIZE = 7,     // never inferred
  ORVVS_TANGENT = 8,
  ORVVS_TEXCOORD = 9,
};

using CVertexSemantic = std::pair<ORV_VERTEX_SEMANTIC, std::uint32_t>;

// The Direct3D semantic name of the number ("TEXCOORD"), from a constant
// table; the empty text for a number outside it.
const char *GetVertexSemanticName(ORV_VERTEX_SEMANTIC semantic);

// The semantic of a vertex data name: the first of "pos", "binormal",
// "norm", "weight", "ind", "bitangent", "tangent" and "color" found in the
// lower-cased name decides (TEXCOORD without any), the last decimal digit
// of the name gives the index (0 without digits); while the pair is in
// `used` the index grows. The result is inserted into `used`.
CVertexSemantic InferVertexSemantic(std::set<CVertexSemantic> &used,
                                    const std::string &name);

#endif
