// ShaderSetupD3D9Fixture.h: GPU shaders of the Direct3D 9 back end made
// directly from HLSL texts and a hand-made constant table, for the tests
// of shader setups, the constant upload and the renderer.
#ifndef GV_TESTS_D3D9_SHADERSETUPD3D9FIXTURE_H
#define GV_TESTS_D3D9_SHADERSETUPD3D9FIXTURE_H

#include "d3d9/GPUShaderD3D9.h"

#include "tests/application/AppTestSupport.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBatchSetting;
class CSamplerContext;

namespace d3d9test {

// A vertex shader passing a float4 "POSITION0" through and a pixel shader
// of one colour.
extern const char kPassThroughVertexShader[];
extern const char kWhitePixelShader[];

// Both texts compiled for vs_3_0 and ps_3_0 and made into shader objects on
// the device; null (with the test failed) when a step fails.
std::unique_ptr<CGPUShaderD3D9>
MakeGPUShaderD3D9(IDirect3DDevice9 *device, const std::string &vertexText,
                  const std::string &pixelText,
                  const SConstantTableD3D9 &table = {});

// Appends a mapping of the use to the group (kind + 4 for the pixel
// stage) with the (value register, shader register) pairs and widens the
// group's range over them.
void AddMapping(
    SConstantTableD3D9 &table, std::uint32_t group, std::uint32_t use,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &registerPairs);

// Adds "/Resource/WorkingDirectory" and the ramp texture "/Engine/Texture"
// (8 x 4, texel i holding (i, 2i, 3i, 255)) on "/Engine/Device", compiled;
// false (with the test failed) when it does not compile.
bool AddRampTextureD3D9(apptest::SEngineTree &tree);

// "/Engine/<name>" sampling "/Engine/Texture", its "SamplerSetup" holding
// the settings (owned by it), after its compile; null when it is missing.
CSamplerContext *AddSamplerD3D9(apptest::SEngineTree &tree,
                                const std::string &name,
                                const std::vector<CBatchSetting *> &settings);

} // namespace d3d9test

#endif
