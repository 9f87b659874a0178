// GlD3D9DeviceTest.h: a fixture with a Direct3D 9 device on the GL
// executor (headless), for drawing with library functions compiled for
// Shader Model 3. Programs are written as for Direct3D 11 and put in
// Direct3D 9's terms before they are compiled (Direct3D9Program).
#ifndef GV_TESTS_DATA_SUPPORT_GLD3D9DEVICETEST_H
#define GV_TESTS_DATA_SUPPORT_GLD3D9DEVICETEST_H

#include "tests/data/support/LibraryHarness.h"

#include "tests/platform/D3D9TestSupport.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace datatest {

// The program in Direct3D 9's terms: `replacements` (text, new text) apply
// first; then a pixel stage's position input "float4 Position:SV_Position"
// goes, SV_Position becomes POSITION0, SV_Target<n> COLOR<n> and
// SV_Target COLOR0.
inline std::string Direct3D9Program(
    std::string text,
    const std::vector<std::pair<std::string, std::string>> &replacements = {}) {
  std::vector<std::pair<std::string, std::string>> all = replacements;
  all.insert(all.end(), {{"float4 Position:SV_Position,", ""},
                         {"float4 Position:SV_Position", ""},
                         {":SV_Position", ":POSITION0"},
                         {":SV_Target", ":COLOR"}});
  for (const auto &[from, to] : all)
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      const std::size_t next = at + to.size();
      if (to == ":COLOR" &&
          (next == text.size() || text[next] < '0' || text[next] > '9'))
        text.insert(next, "0");
    }
  return text;
}

class GlD3D9DeviceTest : public d3d9test::D3D9Test {
protected:
  void SetUp() override {
    D3D9Test::SetUp();
    platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
    ASSERT_TRUE(CreateDevice());
    ASSERT_EQ(platform::testing::D3D9ExecutorInfo(m_device.Get()).kind,
              platform::testing::D3DExecutor::Gl);
  }
  void TearDown() override {
    if (m_device) {
      EXPECT_EQ(platform::testing::D3D9ExecutorDiagnostics(m_device.Get()),
                std::vector<std::string>{});
    }
    D3D9Test::TearDown();
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
  }

  // Compiles a program already in Direct3D 9's terms with the data include
  // files; empty, with the failure reported, when it does not compile
  // without a message.
  std::vector<DWORD> CompileD3D9(const std::string &text, EStage stage) {
    const SCompiled compiled =
        CompileProgramD3D9(text, stage, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << compiled.Messages << "\n" << text;
    EXPECT_EQ(compiled.Messages, "") << text;
    std::vector<DWORD> words((compiled.Code.size() + 3) / 4);
    if (!compiled.Code.empty())
      std::memcpy(words.data(), compiled.Code.data(), compiled.Code.size());
    return words;
  }

  // Makes the two shaders of the programs and sets them; false when one
  // fails.
  bool SetPrograms(const std::string &vertexProgram,
                   const std::string &pixelProgram) {
    const std::vector<DWORD> vsCode =
        CompileD3D9(vertexProgram, EStage::Vertex);
    const std::vector<DWORD> psCode = CompileD3D9(pixelProgram, EStage::Pixel);
    m_vs.Reset();
    m_ps.Reset();
    if (vsCode.empty() || psCode.empty() ||
        FAILED(m_device->CreateVertexShader(vsCode.data(), m_vs.Out())) ||
        FAILED(m_device->CreatePixelShader(psCode.data(), m_ps.Out())))
      return false;
    m_device->SetVertexShader(m_vs.Get());
    m_device->SetPixelShader(m_ps.Get());
    return true;
  }

  // A render target texture and its level 0.
  struct STarget9 {
    d3d9test::Ref<IDirect3DTexture9> Texture;
    d3d9test::Ref<IDirect3DSurface9> Surface;
  };
  STarget9 MakeTarget(UINT width, UINT height, D3DFORMAT format) {
    STarget9 target;
    EXPECT_EQ(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET,
                                      format, D3DPOOL_DEFAULT,
                                      target.Texture.Out(), nullptr),
              D3D_OK);
    if (target.Texture) {
      EXPECT_EQ(target.Texture->GetSurfaceLevel(0, target.Surface.Out()),
                D3D_OK);
    }
    return target;
  }

  // Draws `vertices` (`components` floats each: a float2 or float3
  // POSITION, then a float2 TEXCOORD0 when there are five) as a list or a
  // strip of triangles with the programs set, into the targets (the back
  // buffer's depth surface dropped unless `depth` is given, with its test
  // on), without culling; textures go to samplers 0, 1, ... with `filter`
  // and clamping; the float constants go to registers 0, 1, ... of both
  // stages.
  void DrawVertices(const std::vector<float> &vertices, UINT components,
                    D3DPRIMITIVETYPE primitive,
                    const std::vector<IDirect3DSurface9 *> &targets,
                    IDirect3DSurface9 *depth,
                    const std::vector<IDirect3DBaseTexture9 *> &textures,
                    D3DTEXTUREFILTERTYPE filter,
                    const std::vector<float> &constants) {
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, BYTE(components == 2 ? D3DDECLTYPE_FLOAT2 : D3DDECLTYPE_FLOAT3),
         D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        components == 5
            ? D3DVERTEXELEMENT9{0, 12, D3DDECLTYPE_FLOAT2,
                                D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}
            : end,
        end};
    d3d9test::Ref<IDirect3DVertexDeclaration9> declaration;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()),
              D3D_OK);
    const auto buffer =
        VertexBuffer(vertices.data(), UINT(vertices.size() * sizeof(float)));
    ASSERT_TRUE(buffer);
    for (UINT i = 0; i < targets.size(); ++i)
      ASSERT_EQ(m_device->SetRenderTarget(i, targets[i]), D3D_OK);
    m_device->SetDepthStencilSurface(depth);
    m_device->SetRenderState(D3DRS_ZENABLE, depth ? D3DZB_TRUE : D3DZB_FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (UINT i = 0; i < textures.size(); ++i) {
      m_device->SetTexture(i, textures[i]);
      m_device->SetSamplerState(i, D3DSAMP_MINFILTER, filter);
      m_device->SetSamplerState(i, D3DSAMP_MAGFILTER, filter);
      m_device->SetSamplerState(i, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      m_device->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      m_device->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    if (!constants.empty()) {
      std::vector<float> registers((constants.size() + 3) / 4 * 4, 0.0f);
      std::copy(constants.begin(), constants.end(), registers.begin());
      m_device->SetVertexShaderConstantF(0, registers.data(),
                                         UINT(registers.size() / 4));
      m_device->SetPixelShaderConstantF(0, registers.data(),
                                        UINT(registers.size() / 4));
    }
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->SetVertexDeclaration(declaration.Get());
    m_device->SetStreamSource(0, buffer.Get(), 0, components * 4);
    const UINT count = UINT(vertices.size() / components);
    EXPECT_EQ(m_device->DrawPrimitive(
                  primitive, 0,
                  primitive == D3DPT_TRIANGLESTRIP ? count - 2 : count / 3),
              D3D_OK);
    EXPECT_EQ(m_device->EndScene(), D3D_OK);
    // Nothing of the draw stays bound; the back buffer is the target again.
    for (UINT i = 0; i < textures.size(); ++i)
      m_device->SetTexture(i, nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetVertexDeclaration(nullptr);
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    for (UINT i = 1; i < targets.size(); ++i)
      m_device->SetRenderTarget(i, nullptr);
    d3d9test::Ref<IDirect3DSurface9> backBuffer;
    if (SUCCEEDED(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                          backBuffer.Out())))
      m_device->SetRenderTarget(0, backBuffer.Get());
  }
};

} // namespace datatest

#endif
