// VertexSemanticTest.cpp: the semantic names and the semantics inferred
// from vertex data names, which both back ends use.
#include "render/VertexSemantic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Pins the semantic names by enum value and the inference of semantics from data names. Inference
// depends on the semantics already taken in the same format, so the order of names matters.
TEST(VertexSemantics, NamesOfTheTable) {
  const char *expected[] = {"BINORMAL", "BLENDINDICES", "BLENDWEIGHT", "COLOR",
                            "NORMAL",   "POSITION",     "POSITIONT",   "PSIZE",
                            "TANGENT",  "TEXCOORD"};
  for (std::int32_t i = 0; i < 10; ++i)
    EXPECT_STREQ(GetVertexSemanticName(static_cast<ORV_VERTEX_SEMANTIC>(i)),
                 expected[i]);
  // One past the last entry gives an empty string, not null.
  EXPECT_STREQ(GetVertexSemanticName(static_cast<ORV_VERTEX_SEMANTIC>(10)), "");
}

TEST(VertexSemantics, InferredFromNamesInOneFormat) {
  struct SCase {
    std::vector<std::string> Names;
    std::vector<std::string> Expected;
  };
  // Matching is loose: Window becomes BLENDINDICES0, while Colour gets TEXCOORD0. TexCoord12
  // yields index 2, and TexCoord10 yields 1 once TexCoord0 holds 0.
  const SCase cases[] = {
      {{"MeshSpacePosition", "MeshSpaceNormal", "SkinWeights", "SkinIndices"},
       {"POSITION0", "NORMAL0", "BLENDWEIGHT0", "BLENDINDICES0"}},
      {{"TexCoord0", "TexCoord1", "TexCoord2", "TexCoord3", "TexCoord4",
        "TexCoord5", "TexCoord6", "TexCoord7"},
       {"TEXCOORD0", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TEXCOORD4",
        "TEXCOORD5", "TEXCOORD6", "TEXCOORD7"}},
      {{"Binormal", "Bitangent", "Tangent"},
       {"BINORMAL0", "BINORMAL1", "TANGENT0"}},
      {{"Colour", "Color"}, {"TEXCOORD0", "COLOR0"}},
      {{"Window", "Compose"}, {"BLENDINDICES0", "POSITION0"}},
      {{"TexCoord0", "TexCoord10"}, {"TEXCOORD0", "TEXCOORD1"}},
      {{"TexCoord12"}, {"TEXCOORD2"}},
      {{"Alpha", "Beta"}, {"TEXCOORD0", "TEXCOORD1"}},
      {{"Beta", "Alpha"}, {"TEXCOORD0", "TEXCOORD1"}},
  };
  for (const SCase &c : cases) {
    // A fresh set for each case, since indices are unique only within one format.
    std::set<CVertexSemantic> used;
    std::vector<std::string> actual;
    for (const std::string &name : c.Names) {
      const CVertexSemantic semantic = InferVertexSemantic(used, name);
      actual.push_back(GetVertexSemanticName(semantic.first) +
                       std::to_string(semantic.second));
    }
    EXPECT_EQ(actual, c.Expected) << c.Names.front();
    // Equal sizes prove that every name claimed a semantic of its own.
    EXPECT_EQ(used.size(), c.Names.size());
  }
}

} // namespace
