// ShaderScenarioD3D11Test.cpp: the compile scenarios of the shader tests on
// a Direct3D 11 device: every output compiles through the shader cache into
// native shaders, equal outputs share one GPU shader, and binding a setup
// prepares a draw or dispatch that the executor finds nothing wrong with
// about shaders or constant buffers.
#include "tests/d3d11/D3D11ShaderFixture.h"

#include "shader/ShaderCache.h"

#include "tests/shader/CompileScenarios.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using d3d11test::CallsNamed;
using d3d11test::D3D11ShaderFixture;
using platform::testing::LiveD3D11Objects;

// The calls of a bind, in the order the setup makes them.
const std::vector<std::string> kBindCalls = {"IASetPrimitiveTopology",
                                             "VSSetShader",
                                             "GSSetShader",
                                             "PSSetShader",
                                             "CSSetShader",
                                             "Map",
                                             "Unmap",
                                             "VSSetConstantBuffers",
                                             "GSSetConstantBuffers",
                                             "PSSetConstantBuffers",
                                             "CSSetConstantBuffers",
                                             "VSSetShaderResources",
                                             "GSSetShaderResources",
                                             "PSSetShaderResources",
                                             "CSSetShaderResources",
                                             "GenerateMips",
                                             "ResolveSubresource"};

// The problems of the draw that concern shaders or constant buffers.
std::vector<std::string>
ShaderProblems(const platform::testing::SD3D11Draw &draw) {
  std::vector<std::string> found;
  for (const std::string &problem : draw.problems) {
    std::string lower = problem;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("shader") != std::string::npos ||
        lower.find("constant") != std::string::npos)
      found.push_back(problem);
  }
  return found;
}

struct SScenario {
  const char *Name;
  std::function<CShaderOutput *(shaderfixture::ShaderAssignmentFixture &)> Add;
  // Which native shaders the output has: vertex, geometry, pixel, compute.
  bool Shaders[4];
  // The topology applied.
  const char *Topology;
};

const SScenario kScenarios[] = {
    {"Simple",
     shaderfixture::AddSimpleScenario,
     {true, false, true, false},
     "TRIANGLELIST"},
    {"PackedMatrixAndScalars",
     shaderfixture::AddPackedScenario,
     {true, false, true, false},
     "TRIANGLELIST"},
    {"Geometry",
     shaderfixture::AddGeometryScenario,
     {true, true, true, false},
     "LINELIST"},
    {"Compute",
     shaderfixture::AddComputeScenario,
     {false, false, false, true},
     "TRIANGLELIST"},
};

void PrintTo(const SScenario &scenario, std::ostream *stream) {
  *stream << scenario.Name;
}

class ShaderScenarioD3D11Test
    : public D3D11ShaderFixture,
      public ::testing::WithParamInterface<SScenario> {};

TEST_P(ShaderScenarioD3D11Test, CompilesBindsAndDraws) {
  const SScenario &scenario = GetParam();
  CShaderOutput *output = scenario.Add(*this);
  const std::string failure = CreationFailure(output);
  ASSERT_EQ(failure, "");
  CShaderSetupD3D11 *setup = SetupD3D11(output);
  ASSERT_NE(setup, nullptr);
  CGPUShaderD3D11 *shader = &setup->GetGPUShaderD3D11();
  EXPECT_EQ(shader, ShaderD3D11(output));
  const bool has[4] = {shader->GetVertexShader() != nullptr,
                       shader->GetGeometryShader() != nullptr,
                       shader->GetPixelShader() != nullptr,
                       shader->GetComputeShader() != nullptr};
  EXPECT_TRUE(std::equal(has, has + 4, scenario.Shaders));
  // The executor holds exactly these shaders.
  const platform::testing::ORV_D3D11_OBJECT kinds[4] = {
      platform::testing::DXO_VERTEX_SHADER,
      platform::testing::DXO_GEOMETRY_SHADER,
      platform::testing::DXO_PIXEL_SHADER,
      platform::testing::DXO_COMPUTE_SHADER};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(LiveD3D11Objects(kinds[i]), scenario.Shaders[i] ? 1u : 0u) << i;
  // Each constant buffer has the size the compiler reported, which is the
  // end of the computed layout rounded up to whole registers.
  for (const SetupDataTable &table : shader->GetSetupDataTables()) {
    if (!table.pConstantBuffer)
      continue;
    std::uint32_t end = 0;
    for (const SConstantBufferMember &member : table.vMember)
      for (const SConstantCopyOperation &copy : member.vCopyOperation)
        end = std::max(end, copy.DestinationOffset + copy.ByteCount);
    D3D11_BUFFER_DESC desc{};
    table.pConstantBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, (end + 15) / 16 * 16);
  }
  const SShaderCacheEntry *entry = EntryOf(output);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->pGPUShader.get(), shader);

  ClearCalls();
  setup->BindShaderSetupD3D11(Immediate());
  const std::vector<std::string> bound = CallsNamed(Calls(), kBindCalls);
  ASSERT_GE(bound.size(), 9u);
  EXPECT_EQ(bound[0],
            "IASetPrimitiveTopology(" + std::string(scenario.Topology) + ")");
  for (int i = 0; i < 4; ++i) {
    static const char *const names[4] = {"VSSetShader", "GSSetShader",
                                         "PSSetShader", "CSSetShader"};
    EXPECT_TRUE(d3d11test::IsCall(bound[1 + i], names[i])) << bound[1 + i];
    EXPECT_EQ(bound[1 + i].find("null") == std::string::npos,
              scenario.Shaders[i])
        << bound[1 + i];
  }
  const std::vector<std::string> views(bound.end() - 4, bound.end());
  EXPECT_EQ(views, (std::vector<std::string>{"VSSetShaderResources(0, [])",
                                             "GSSetShaderResources(0, [])",
                                             "PSSetShaderResources(0, [])",
                                             "CSSetShaderResources(0, [])"}))
      << ::testing::PrintToString(bound);

  if (shader->GetComputeShader())
    Immediate()->Dispatch(1, 1, 1);
  else
    Immediate()->Draw(3, 0);
  const auto draws = platform::testing::RecordedD3D11Draws(Device());
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(ShaderProblems(draws.back()), std::vector<std::string>())
      << ::testing::PrintToString(draws.back().problems);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ShaderScenarioD3D11Test,
                         ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<SScenario> &info) {
                           return std::string(info.param.Name);
                         });

} // namespace

namespace {

using EqualOutputsD3D11Test = D3D11ShaderFixture;

// Two outputs of the same description share one GPU shader, each with a
// setup of its own; the shader stays until the last of them goes.
TEST_F(EqualOutputsD3D11Test, ShareOneGPUShaderWithTwoSetups) {
  CShaderOutput *first = shaderfixture::AddSimpleScenario(*this);
  CShaderOutput *second = AddOutput("Second", kSimplePipeline);
  Connect(second, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
  Connect(second, "Fragment/Color", "F/OutColor");
  CShaderSetupD3D11 *a = SetupD3D11(first);
  CShaderSetupD3D11 *b = SetupD3D11(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(&a->GetGPUShaderD3D11(), &b->GetGPUShaderD3D11());
  const SShaderCacheEntry *entry = EntryOf(first);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->nUser, 2u);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_VERTEX_SHADER), 1u);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_PIXEL_SHADER), 1u);
}

} // namespace
