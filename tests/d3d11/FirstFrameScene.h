// FirstFrameScene.h: one frame drawn entirely through the engine's own
// components on a Direct3D 11 device, built by hand the way the default
// tree is built. Its contents are chosen so that the pixels of the frame
// are easy to compute: a quad over a known rectangle, a 2 x 2 texel PNG
// and a scale matrix.
#ifndef GV_TESTS_D3D11_FIRSTFRAMESCENE_H
#define GV_TESTS_D3D11_FIRSTFRAMESCENE_H

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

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
//                             kComputedColor into /Scene/TargetC
//   /Engine/B                 renderer B: the quad with pack B into the
//                             back buffer, after A and C
//   /Resource/WorkingDirectory
//   /Definition/Lib           the HLSL definitions Place, PaintA, PaintB
//   /Scene/Mesh               the quad (files Quad.vtx and Quad.idx)
//   /Scene/Shape              its vertex format
//   /Scene/Texture            C2DTexture of the file image Quad.png
//   /Scene/Sampler            samples it, its setup clamping every axis
//   /Scene/SamplerA           samples /Scene/TargetA
//   /Scene/PackA, /Scene/PackB the shader packs, each with its own
//                             shader-output collection of one output "Out"
//   /Scene/Setup              culling off
//   /Scene/Set                the batch set of both renderers
//   /Scene/BatchA, /Scene/BatchB
//
// Pack A places the quad's corners (the square from (-1, -1) to (1, 1))
// transformed by the float4x4 constant "Transform", a scale by kScale in x
// and y, and paints the texel of Quad.png at (0, 0) (sampled at its
// centre). Pack B places the quad the same way and paints what it samples
// at the centre of target A. Renderer A clears with kBackgroundA, renderer
// B with kBackgroundB.
struct SFirstFrameScene {
  static constexpr float kScale = 0.5f;
  static constexpr std::uint32_t kTargetSize = 64;
  // Quad.png, rows from the top, RGBA8 (alpha 255).
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> kTexels = {
      {{{255, 0, 0, 255}},
       {{0, 255, 0, 255}},
       {{0, 0, 255, 255}},
       {{255, 255, 255, 255}}}};
  // What the compute workload writes into every texel of its target.
  static constexpr std::array<float, 4> kComputedColor = {0.0f, 1.0f, 0.0f,
                                                          1.0f};
  static constexpr std::array<float, 4> kBackgroundA = {0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr std::array<float, 4> kBackgroundB = {0.0f, 0.0f, 0.25f,
                                                        1.0f};

  // Writes the files into the working directory and builds the tree; the
  // update scope closes before it returns.
  SFirstFrameScene();
  ~SFirstFrameScene();

  // The application's frame: begin, the workloads in the manager's order,
  // end, present.
  bool RenderFrame();

  apptest::CTestWindowApplicationContext *ApplicationContext() const;
  CDeviceContextD3D11 *DeviceContext() const;
  ID3D11Device *Device() const;
  // The context at the absolute path; null when there is none.
  CContext *At(const std::string &path) const;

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
