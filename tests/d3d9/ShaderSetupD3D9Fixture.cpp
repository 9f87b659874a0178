// ShaderSetupD3D9Fixture.cpp: GPU shaders from HLSL texts.
#include "tests/d3d9/ShaderSetupD3D9Fixture.h"

#include "image/2DTexture.h"
#include "image/Sampler.h"
#include "render/BatchSetup.h"

#include "application/Directory.h"

#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/platform/D3DX9TestSupport.h"
#include "tests/support/ContextTree.h"
#include "tests/support/RampImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace d3d9test {

// Builds the inputs that the Direct3D 9 shader setup tests share: GPU shaders compiled from HLSL
// text, constant tables filled by hand, and a texture with samplers in the engine tree. A table is
// filled first, mapping by mapping, and then handed to the shader made from the two texts. The
// samplers refer to the texture by path, so the texture is added before them. Problems with
// shaders and the texture are reported as test failures as well as through the return value.
const char kPassThroughVertexShader[] =
    "float4 Main(float4 p : POSITION0) : POSITION { return p; }\n";
const char kWhitePixelShader[] = "float4 Main() : COLOR0 { return 1; }\n";

std::unique_ptr<CGPUShaderD3D9>
MakeGPUShaderD3D9(IDirect3DDevice9 *device, const std::string &vertexText,
                  const std::string &pixelText,
                  const SConstantTableD3D9 &table) {
  const d3dx9test::Compiled vertex = d3dx9test::Compile(vertexText, "vs_3_0");
  const d3dx9test::Compiled pixel = d3dx9test::Compile(pixelText, "ps_3_0");
  if (FAILED(vertex.hr) || FAILED(pixel.hr)) {
    ADD_FAILURE() << vertex.messages << pixel.messages;
    return nullptr;
  }
  IDirect3DVertexShader9 *vertexShader = nullptr;
  IDirect3DPixelShader9 *pixelShader = nullptr;
  // The checks run in order and stop at the first failure, so a null device is never called and a
  // pixel shader is only tried once the vertex shader exists. On failure, the vertex shader is
  // therefore the only object that can need releasing.
  if (!device ||
      FAILED(device->CreateVertexShader(
          reinterpret_cast<const DWORD *>(vertex.shader.data()),
          &vertexShader)) ||
      FAILED(device->CreatePixelShader(
          reinterpret_cast<const DWORD *>(pixel.shader.data()),
          &pixelShader))) {
    if (vertexShader)
      vertexShader->Release();
    ADD_FAILURE() << "the device made no shader objects";
    return nullptr;
  }
  return std::make_unique<CGPUShaderD3D9>(device, vertexShader, pixelShader,
                                          vertex.shader, pixel.shader, table);
}

void AddMapping(
    SConstantTableD3D9 &table, std::uint32_t group, std::uint32_t use,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &registerPairs) {
  SConstantMappingD3D9 mapping;
  mapping.iSetupDataUse = use;
  mapping.vRegisterPair = registerPairs;
  // The remainder drops the stage: groups 2 and 6 both give kind 2.
  mapping.RegisterKind = static_cast<ORV_REGISTER_KIND_D3D9>(group % 4);
  table.aGroup[group].push_back(mapping);
  for (const auto &[source, shaderRegister] : registerPairs) {
    const auto r = static_cast<std::int32_t>(shaderRegister);
    std::int32_t &first = table.aFirstRegister[group];
    std::uint32_t &count = table.aRegisterCount[group];
    // A negative first register marks an empty range. The exclusive end must be taken before the
    // first register moves, because the count is relative to the old one. With first 4 and count
    // 1, adding register 2 gives end 5, first 2 and count 3; register 3 is covered though nothing
    // maps it.
    const std::int32_t end =
        first < 0 ? r + 1
                  : std::max(first + static_cast<std::int32_t>(count), r + 1);
    first = first < 0 ? r : std::min(first, r);
    count = static_cast<std::uint32_t>(end - first);
  }
}

bool AddRampTextureD3D9(apptest::SEngineTree &tree) {
  {
    CUpdateScope scope;
    auto resource = std::make_unique<CPlainParentComponent>("Resource");
    resource->AddChild(std::make_unique<CWorkingDirectory>());
    tree.Root->AddChild(std::move(resource));
  }
  testsupport::AddRampTexture(*tree.Engine, "/Engine/Device");
  auto *texture = dynamic_cast<C2DTextureContext *>(
      testsupport::FindContextAt(*tree.Root, "/Engine/Texture"));
  // A missing context gets a text of its own, so it fails the same check as a compile error.
  const std::string failure =
      texture ? testsupport::CompileFailure(texture) : "no texture context";
  EXPECT_EQ(failure, "");
  return failure.empty();
}

CSamplerContext *AddSamplerD3D9(apptest::SEngineTree &tree,
                                const std::string &name,
                                const std::vector<CBatchSetting *> &settings) {
  {
    CUpdateScope scope;
    auto sampler =
        std::make_unique<CSampler>(name, CComponentPath("/Engine/Texture"));
    auto setup = std::make_unique<CBatchSetup>("SamplerSetup");
    for (CBatchSetting *setting : settings)
      setup->SetSetting(setting);
    sampler->AddChild(std::move(setup));
    tree.Engine->AddChild(std::move(sampler));
  }
  auto *context = dynamic_cast<CSamplerContext *>(
      testsupport::FindContextAt(*tree.Root, "/Engine/" + name));
  // The failure text is dropped, so a sampler that does not compile is still returned and callers
  // must check its state.
  if (context)
    testsupport::CompileFailure(context);
  return context;
}

} // namespace d3d9test
