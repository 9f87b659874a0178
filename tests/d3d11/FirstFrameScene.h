// FirstFrameScene.h: one frame drawn entirely through the engine's own
// components on a Direct3D 11 device, built by hand the way the default
// tree is built. Its contents are chosen so that the pixels of the frame
// are easy to compute, yet show a fault: a quad over a known rectangle
// with one edge through the middle of pixels, a 2 x 2 texel PNG sampled
// beyond its edges, a matrix that scales and moves, a computed gradient.
#ifndef GV_TESTS_D3D11_FIRSTFRAMESCENE_H
#define GV_TESTS_D3D11_FIRSTFRAMESCENE_H

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"

#include "image/SamplerSetting.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace d3d11test {

// The tree:
//   /Engine/WindowManager, /Engine/Window (640 x 480, headless)
//   /Engine/Device            the complete CDeviceD3D11, reference "Window"
//   /Engine/ShaderManager     CShaderCodeManager "HLSL"
//   /Engine/RenderTargetManager, listing renderer B
//   /Engine/Application       the test window application
//   /Engine/A                 renderer A: the quad with pack A into the
//                             4-sample smart target /Scene/TargetA
//   /Engine/C                 compute workload: pack ComputePack writes
//                             the formula into /Scene/TargetC
//   /Engine/B                 renderer B: the quad with pack B into the
//                             back buffer, after A and C
//   /Resource/WorkingDirectory
//   /Definition/Lib           the HLSL definitions Place, PaintA, PaintB
//   /Scene/Mesh               the quad (files Quad.vtx and Quad.idx)
//   /Scene/Shape              its vertex format
//   /Scene/Texture            C2DTexture of the file image Quad.png
//   /Scene/Sampler            samples it, its setup giving the filter and
//                             the address mode of every axis
//   /Scene/SamplerA           samples /Scene/TargetA (SamplerC TargetC)
//   /Scene/PackA, /Scene/PackB the shader packs, each with its own
//                             shader-output collection of one output "Out"
//   /Scene/Setup              culling off
//   /Scene/Set                the batch set of both renderers
//   /Scene/BatchA, /Scene/BatchB
//
// Everything the frame's pixels follow, in one place: the scene is built
// from it, and the tests compute what each target must hold from it.
//
// Pack A places the quad's corners transformed by the float4x4 constant
// "Transform" (points multiply it as row vectors, so its translation is
// row 3) and paints the texture sampled at the quad's texture coordinate,
// which runs linearly from TexCoordTopLeft at the corner (-1, 1) to
// TexCoordBottomRight at (1, -1). The compute workload writes Computed(x,
// y) into texel (x, y) of its target. Pack B places the quad the same way
// and paints WeightA times target A plus WeightC times level ComputedLevel
// of the compute target, both sampled at the pixel's place on the screen
// (0 to 1 from the top left). Renderer A clears with BackgroundA, renderer
// B with BackgroundB.
struct SFirstFrameContents {
  // Quad.vtx: the float2 "Position" of each corner; Quad.idx: two
  // triangles.
  std::array<std::array<float, 2>, 4> Corners = {
      {{{-1.0f, -1.0f}}, {{-1.0f, 1.0f}}, {{1.0f, -1.0f}}, {{1.0f, 1.0f}}}};
  std::array<std::uint16_t, 6> Indices = {0, 1, 2, 2, 1, 3};
  // By row and column. Scaled and moved so that on the 64 x 64 target A
  // the quad covers columns 20 to 52 and rows 12 to 40.5: three edges on
  // pixel boundaries, the bottom one through the middle of row 40.
  std::array<std::array<float, 4>, 4> Transform = {
      {{{0.5f, 0.0f, 0.0f, 0.0f}},
       {{0.0f, 0.4453125f, 0.0f, 0.0f}},
       {{0.0f, 0.0f, 1.0f, 0.0f}},
       {{0.125f, 0.1796875f, 0.0f, 1.0f}}}};
  // Reaching outside [0, 1], so that clamping shows.
  std::array<float, 2> TexCoordTopLeft = {-0.5f, -0.5f};
  std::array<float, 2> TexCoordBottomRight = {1.5f, 1.5f};
  // Quad.png, 2 x 2, rows from the top, RGBA8 (alpha 255), read as UNORM.
  std::array<std::array<std::uint8_t, 4>, 4> Texels = {
      {{{255, 0, 0, 255}},
       {{0, 255, 0, 255}},
       {{0, 0, 255, 255}},
       {{255, 255, 255, 255}}}};
  // The texture's sampler: both filters and every axis's address mode.
  ORV_TEXTURE_FILTER Filter = ORVTF_LINEAR;
  ORV_TEXTURE_ADDRESS_MODE AddressMode = ORVTA_CLAMP;
  // Targets A (RGBA8) and C (float RGBA) are square, each with its mips.
  std::uint32_t TargetSize = 64;
  std::uint32_t SampleCountA = 4;
  std::array<float, 4> BackgroundA = {0.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 4> BackgroundB = {0.0f, 0.0f, 0.25f, 1.0f};
  // The compute target's formula: (x * ComputedStep, y * ComputedStep,
  // ComputedBlue, 1) at texel (x, y).
  float ComputedStep = 1.0f / 64.0f;
  float ComputedBlue = 0.75f;
  std::uint32_t ThreadGroupSide = 8;
  // Renderer B's formula.
  float WeightA = 0.5f;
  float WeightC = 0.5f;
  std::uint32_t ComputedLevel = 1;
  // The back buffer: the size of the test window.
  std::uint32_t BackBufferWidth = 640;
  std::uint32_t BackBufferHeight = 480;

  std::array<float, 4> Computed(std::uint32_t x, std::uint32_t y) const;
  // The quad's texture coordinate at a point of mesh space.
  std::array<float, 2> TexCoordAt(float x, float y) const;
  // The bytes of "Transform" as a constant buffer holds it: column by
  // column.
  std::vector<std::uint8_t> TransformBytes() const;

  // The HLSL bodies of the definitions.
  std::string PlaceBody() const;
  std::string PaintABody() const;
  std::string PaintBBody() const;
  std::string FillBody() const;
};

struct SFirstFrameScene {
  // Writes the files into the working directory and builds the tree; the
  // update scope closes before it returns. The device is made when the
  // tree first compiles, on the executor selected then.
  explicit SFirstFrameScene(const SFirstFrameContents &contents = {});
  ~SFirstFrameScene();

  // The application's frame: begin, the workloads in the manager's order,
  // end, present.
  bool RenderFrame();

  apptest::CTestWindowApplicationContext *ApplicationContext() const;
  CDeviceContextD3D11 *DeviceContext() const;
  ID3D11Device *Device() const;
  // The context at the absolute path; null when there is none.
  CContext *At(const std::string &path) const;

  const SFirstFrameContents Contents;
  std::unique_ptr<apptest::SEngineTree> Tree;
  CDeviceD3D11 *DeviceComponent = nullptr;
  apptest::CTestWindowApplication *Application = nullptr;

private:
  void AddEngine();
  void AddDefinitions();
  void AddScene();
  void AddRenderers();
};

} // namespace d3d11test

#endif
