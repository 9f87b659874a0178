// D3DX9RegisterAllocationTest.cpp: Direct3D 9 register allocation on
// reflections built by hand.
#include "platform/src/d3dx9/RegisterAllocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;
using d3dx9::AllocateRegisters;
using d3dx9::Direct3D9Uses;
using d3dx9::RegisterSet;
using d3dx9::SamplerUse;
using d3dx9::ShaderRegisters;

// Builds the smallest pixel shader the tests need. The major version is the character at index 3
// of the profile, so "ps_2_0" gives 2 and "ps_3_0" gives 3; a profile passed here must have a
// single digit in that place.
hlsl::ShaderBytecode PixelShader(const char *profile = "ps_3_0") {
  hlsl::ShaderBytecode code;
  code.profile.stage = hlsl::ShaderStage::Pixel;
  code.profile.major = profile[3] - '0';
  code.profile.name = profile;
  return code;
}

// The first call creates the $Globals buffer and later calls append to it, so variables stand in
// call order. Offsets are in bytes and are the caller's to choose: a float4 takes 16, which makes
// 0, 16 and 32 neighbours.
void AddFloat4(hlsl::ShaderBytecode &code, const std::string &name,
               std::uint32_t offset) {
  if (code.constantBuffers.empty())
    code.constantBuffers.push_back(
        {"$Globals", hlsl::BufferKind::Constant, 0, {}});
  hlsl::ShaderVariable v;
  v.name = name;
  v.offset = offset;
  v.used = true;
  v.type.typeClass = hlsl::VariableClass::Vector;
  v.type.columns = 4;
  v.type.name = "float4";
  code.constantBuffers[0].variables.push_back(v);
}

void AddResource(hlsl::ShaderBytecode &code, const std::string &name,
                 hlsl::ResourceKind kind, std::uint32_t bindPoint) {
  hlsl::BoundResource r;
  r.name = name;
  r.kind = kind;
  r.bindPoint = bindPoint;
  r.dimension = hlsl::ResourceDimension::Texture2D;
  code.resources.push_back(r);
}

// Returns the first row with this name, or null if there is none. The pointer leads into the
// caller's vector and holds only while that vector is unchanged.
const ShaderRegisters *Row(const std::vector<ShaderRegisters> &rows,
                           const std::string &name) {
  for (const ShaderRegisters &r : rows)
    if (r.name == name)
      return &r;
  return nullptr;
}

TEST(D3DX9RegisterAllocation, ExplicitRegistersFirstThenLowestFreeRuns) {
  hlsl::ShaderBytecode code = PixelShader();
  AddFloat4(code, "A", 0);
  AddFloat4(code, "B", 16);
  AddFloat4(code, "C", 32);
  Direct3D9Uses uses;
  // B claims c0 although A is declared before it, so A has to move to the lowest free register,
  // c1, and C follows at c2.
  uses.explicitRegisters["B"] = 0;
  // Being listed as a parameter changes the row's name to "$C", while its variable field keeps the
  // plain "C".
  uses.parameters.insert("C");
  std::vector<ShaderRegisters> rows;
  std::string error;
  ASSERT_TRUE(AllocateRegisters(code, uses, &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Row(rows, "B")->index, 0u);
  EXPECT_EQ(Row(rows, "A")->index, 1u);
  ASSERT_NE(Row(rows, "$C"), nullptr);
  EXPECT_EQ(Row(rows, "$C")->index, 2u);
  EXPECT_EQ(Row(rows, "$C")->variable, "C");
  EXPECT_EQ(Row(rows, "$C")->sources.at(0).offset, 32u);
}

// Worked result: L holds s1 and T0 gets the sampler's own s5. T1 then takes the lowest free
// register, 0, and T2 takes 2, because 1 is already gone.
TEST(D3DX9RegisterAllocation,
     PairsFollowTextureOrderAndKeepFreeSamplerRegisters) {
  hlsl::ShaderBytecode code = PixelShader();
  AddResource(code, "T0", hlsl::ResourceKind::Texture, 0);
  AddResource(code, "T1", hlsl::ResourceKind::Texture, 1);
  AddResource(code, "T2", hlsl::ResourceKind::Texture, 2);
  AddResource(code, "S", hlsl::ResourceKind::Sampler, 0);
  AddResource(code, "L", hlsl::ResourceKind::Texture, 3);
  Direct3D9Uses uses;
  // Found in sampling order; declared T0, T1, T2.
  uses.samplers.push_back({"T2", "S", 2, 5});
  uses.samplers.push_back({"T0", "S", 0, 5});
  uses.samplers.push_back({"T1", "S", 1, 5});
  uses.samplers.push_back({"L", "", 3, 1}); // legacy sampler2D at s1
  // A use without a sampler register yields no row: five uses go in and four rows come out.
  uses.samplers.push_back({"Unused", "S", 4, d3dx9::kNoBindPoint});
  std::vector<ShaderRegisters> rows;
  std::string error;
  ASSERT_TRUE(AllocateRegisters(code, uses, &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Row(rows, "L")->index, 1u);
  // L names no separate sampler, so its row reports no sampler bind point even though register 1
  // was given.
  EXPECT_EQ(Row(rows, "L")->samplerBindPoint, d3dx9::kNoBindPoint);
  EXPECT_EQ(Row(rows, "S+T0")->index, 5u); // the sampler's register
  EXPECT_EQ(Row(rows, "S+T1")->index, 0u);
  EXPECT_EQ(Row(rows, "S+T2")->index, 2u);
  EXPECT_EQ(Row(rows, "S+T2")->textureBindPoint, 2u);
  for (const ShaderRegisters &r : rows)
    EXPECT_EQ(r.set, RegisterSet::Sampler);
}

// Tries the last register that fits and the first that doesn't: c31 and c32 for ps_2_0, c223 and
// c224 for ps_3_0.
TEST(D3DX9RegisterAllocation, LimitsAreErrors) {
  struct Case {
    const char *profile;
    std::uint32_t explicitRegister;
    bool fits;
  };
  for (const Case &k :
       {Case{"ps_2_0", 31, true}, Case{"ps_2_0", 32, false},
        Case{"ps_3_0", 223, true}, Case{"ps_3_0", 224, false}}) {
    hlsl::ShaderBytecode code = PixelShader(k.profile);
    AddFloat4(code, "A", 0);
    Direct3D9Uses uses;
    uses.explicitRegisters["A"] = k.explicitRegister;
    std::vector<ShaderRegisters> rows;
    std::string error;
    EXPECT_EQ(AllocateRegisters(code, uses, &rows, &error), k.fits)
        << k.profile << " c" << k.explicitRegister;
    // A refusal must also name the profile, since the limit depends on it.
    if (!k.fits) {
      EXPECT_NE(error.find(k.profile), std::string::npos) << error;
    }
  }
}

} // namespace
