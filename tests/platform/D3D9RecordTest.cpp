// D3D9RecordTest.cpp: the Direct3D 9 draw record: snapshots, validation
// problems and the constant bytes assembled from the register files.
#include "tests/platform/D3D9TestSupport.h"

#include "platform/src/d3dx9/ShaderBlob.h"

#include <cstring>
#include <functional>

namespace d3d9test {
namespace {

namespace pt = platform::testing;

// Checks the record the device keeps of its draws: the bindings and states at the time of the
// call, the problems found by validation, and the constant bytes put together from the shader
// registers. SetUp creates the device, binds a complete textured quad and opens a scene, so a draw
// is valid until a test breaks something. DrawQuad clears the record, draws once and hands back
// the one entry. A test that ends the scene opens it again before it finishes, which keeps the
// state that SetUp established.
class D3D9Record : public D3D9Test {
protected:
  void SetUp() override {
    D3D9Test::SetUp();
    ASSERT_TRUE(CreateDevice());
    BindTexturedQuad();
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  }

  // Draws two triangles, so six indices are read from startIndex on. The record is cleared first,
  // which makes the entry returned belong to this call. If nothing was recorded, the size check
  // reports it and an empty entry comes back, so callers need no check of their own.
  pt::SD3D9Draw DrawQuad(UINT vertices = 4, UINT startIndex = 0) {
    pt::ClearD3D9Record(m_device.Get());
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices,
                                   startIndex, 2);
    const auto draws = pt::RecordedD3D9Draws(m_device.Get());
    EXPECT_EQ(draws.size(), 1u);
    return draws.empty() ? pt::SD3D9Draw{} : draws.back();
  }
};

// Puts one problem on each line, for failure messages and for searching the whole list with a
// single find.
std::string Joined(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines)
    all += line + "\n";
  return all;
}

TEST_F(D3D9Record, ACorrectDrawHasNoProblem) {
  const pt::SD3D9Draw draw = DrawQuad();
  EXPECT_TRUE(draw.problems.empty()) << Joined(draw.problems);
  EXPECT_TRUE(draw.carriedOut);
  EXPECT_FALSE(draw.dropped);
  EXPECT_EQ(draw.call, "DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 4, 0, 2)");
  EXPECT_EQ(draw.vertexShader, Name(m_vs.Get()));
  EXPECT_EQ(draw.pixelShader, Name(m_ps.Get()));
  EXPECT_EQ(draw.declaration, Name(m_declaration.Get()));
  EXPECT_EQ(draw.indices, Name(m_indices.Get()));
  // The end marker of the declaration is not among the recorded elements: position and texture
  // coordinate remain.
  ASSERT_EQ(draw.elements.size(), 2u);
  EXPECT_EQ(draw.elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
  EXPECT_EQ(draw.streams[0].buffer, Name(m_quad.Get()));
  EXPECT_EQ(draw.streams[0].stride, sizeof(SQuadVertex));
  EXPECT_EQ(draw.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
  // Just the one sampler in use is listed, so the entry's position in the list and its sampler
  // index are different things.
  ASSERT_EQ(draw.samplers.size(), 1u);
  EXPECT_EQ(draw.samplers[0].index, 0u);
  EXPECT_EQ(draw.samplers[0].texture, Name(m_texture.Get()));
  EXPECT_EQ(draw.samplers[0].states[D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_WRAP));
  Ref<IDirect3DSurface9> back;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
  EXPECT_EQ(draw.renderTargets[0], Name(back.Get()));
  EXPECT_FALSE(draw.depthStencil.empty());
  EXPECT_EQ(draw.viewport.Width, 640u);
  // The executor saw a draw it finds correct as well.
  const auto executorDraws = pt::RecordedD3D9ExecutorDraws(m_device.Get());
  ASSERT_FALSE(executorDraws.empty());
  EXPECT_TRUE(executorDraws.back().problems.empty())
      << Joined(executorDraws.back().problems);
  // Direct3D 9 puts pixel centres at whole coordinates, so the executor has to be told to shift
  // its own.
  EXPECT_TRUE(executorDraws.back().integerPixelCentres);
}

TEST_F(D3D9Record, EachProblemIsFound) {
  // The objects that the cases create are declared out here, so that they outlive the lambda that
  // made them and the draw that uses them. The second device comes first and is therefore
  // destroyed last, after its foreign buffer.
  Ref<IDirect3DDevice9> other;
  Ref<IDirect3DVertexBuffer9> foreign;
  Ref<IDirect3DTexture9> target;
  Ref<IDirect3DSurface9> targetLevel;
  Ref<IDirect3DVertexDeclaration9> positionOnly;
  Ref<IDirect3DPixelShader9> secondInput;
  struct Case {
    // Any part of the expected message will do; it is searched for in the joined problems, so a
    // case may cause other problems too.
    const char *problem;
    std::function<void()> arrange;
    // A vertex takes 20 bytes, so the quad's four fill 80, and asking for 8 reads past the end. In
    // the same way the six 16-bit indices fill 12 bytes, and starting at index 3 reaches for
    // indices 3 to 8.
    UINT vertices = 4;
    UINT startIndex = 0;
  };
  const Case cases[] = {
      {"no vertex shader", [&] { m_device->SetVertexShader(nullptr); }},
      {"no pixel shader", [&] { m_device->SetPixelShader(nullptr); }},
      {"vertex input TEXCOORD0 of",
       [&] {
         // The vertex shader still wants TEXCOORD0, which this declaration no longer supplies.
         const D3DVERTEXELEMENT9 e[] = {
             {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
             D3DDECL_END()};
         m_device->CreateVertexDeclaration(e, positionOnly.Out());
         m_device->SetVertexDeclaration(positionOnly.Get());
       }},
      {"vertices 0 to 7 of stream 0 lie beyond the 80 bytes", [] {}, 8},
      {"indices 3 to 8 lie beyond the 12 bytes", [] {}, 4, 3},
      {"stream 0, which", [&] { m_device->SetStreamSource(0, nullptr, 0, 0); }},
      {"sampler 0, which", [&] { m_device->SetTexture(0, nullptr); }},
      {"is also bound as a target",
       [&] {
         // The same level becomes both the render target and the texture being sampled, a feedback
         // loop that validation has to catch.
         m_device->CreateTexture(640, 480, 1, D3DUSAGE_RENDERTARGET,
                                 D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out(),
                                 nullptr);
         target->GetSurfaceLevel(0, targetLevel.Out());
         m_device->SetRenderTarget(0, targetLevel.Get());
         m_device->SetTexture(0, target.Get());
       }},
      {"pixel input TEXCOORD1 of",
       [&] {
         // The shader compiles by itself; the fault shows only beside the bound vertex shader,
         // which does not write TEXCOORD1.
         secondInput = PixelShader("float4 Main(float2 t : TEXCOORD1) : "
                                   "COLOR0 { return float4(t, 0, 1); }\n");
         m_device->SetPixelShader(secondInput.Get());
       }},
      {"belongs to another device",
       [&] {
         D3DPRESENT_PARAMETERS p = EngineParameters(m_window);
         m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, 0, &p, other.Out());
         const SQuadVertex v[4] = {};
         other->CreateVertexBuffer(sizeof v, 0, 0, D3DPOOL_DEFAULT,
                                   foreign.Out(), nullptr);
         m_device->SetStreamSource(0, foreign.Get(), 0, sizeof(SQuadVertex));
       }},
      {"draw outside BeginScene and EndScene", [&] { m_device->EndScene(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.problem);
    // Starts each case from a valid draw again, so that a fault arranged by one case does not leak
    // into the next.
    BindTexturedQuad();
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Ref<IDirect3DSurface9> back;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    // Puts the back buffer back as target 0, which undoes the case that bound a texture level
    // there.
    m_device->SetRenderTarget(0, back.Get());
    c.arrange();
    const pt::SD3D9Draw draw = DrawQuad(c.vertices, c.startIndex);
    EXPECT_NE(Joined(draw.problems).find(c.problem), std::string::npos)
        << Joined(draw.problems);
    // Unlike the alpha test further down, each of these problems keeps the draw from being carried
    // out.
    EXPECT_FALSE(draw.carriedOut);
    // That case closed the scene, so it is opened again for whatever follows it in the table or in
    // the test.
    if (std::string(c.problem).find("outside") != std::string::npos)
      m_device->BeginScene();
  }
  // Leaves no stream buffer and no texture bound to the device when the objects of this test are
  // released.
  m_device->SetStreamSource(0, nullptr, 0, 0);
  m_device->SetTexture(0, nullptr);
}

TEST_F(D3D9Record, AlphaTestingWithAFunctionIsAProblemButTheDrawGoesOn) {
  // The default alpha function is ALWAYS, which rejects nothing, so switching the test on changes
  // no pixel and is no problem.
  m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  EXPECT_TRUE(DrawQuad().problems.empty()) << "ALWAYS is honoured";
  m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  const pt::SD3D9Draw draw = DrawQuad();
  ASSERT_EQ(draw.problems.size(), 1u);
  // The message names the function by its number: D3DCMP_GREATER is 5.
  EXPECT_EQ(draw.problems[0], "alpha test with function 5 is not carried out");
  EXPECT_TRUE(draw.carriedOut);
}

TEST_F(D3D9Record, WorldSetByRegisterLandsAtItsOffset) {
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Four registers of four floats take the whole 64-byte matrix. It must appear at the start of
  // the constant bytes in the same order, with no transposition.
  ASSERT_EQ(m_device->SetVertexShaderConstantF(0, m, 4), D3D_OK);
  const pt::SD3D9Draw draw = DrawQuad();
  ASSERT_GE(draw.vertexConstants.size(), sizeof m);
  EXPECT_EQ(std::memcmp(draw.vertexConstants.data(), m, sizeof m), 0);
  const float tint[4] = {0.25f, 0.5f, 0.75f, 1};
  // The white tint is what the fixture's set-up left in the register, so it is checked before the
  // test writes its own.
  ASSERT_GE(draw.pixelConstants.size(), 16u);
  EXPECT_EQ(
      std::memcmp(draw.pixelConstants.data(), (const float[4]){1, 1, 1, 1}, 16),
      0);
  m_device->SetPixelShaderConstantF(0, tint, 1);
  // The returned draw is a temporary that lives to the end of the full expression, so its data may
  // be read inside the memcmp.
  EXPECT_EQ(std::memcmp(DrawQuad().pixelConstants.data(), tint, 16), 0);
}

TEST_F(D3D9Record, BoolsAndIntsArriveConverted) {
  const std::string text = "bool Flag;\nint Count;\nfloat4 Tint;\n"
                           "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                           "  float4 c = Tint * (float)Count;\n"
                           "  return Flag ? c : -c;\n}\n";
  const std::vector<DWORD> code = CompileShader9(text, "ps_3_0");
  // Which register file holds a bool or an int is up to the shader compiler, so the test looks it
  // up in the compiled blob. The two pointers taken below point into the blob's list, which must
  // stay unchanged while they are used.
  platform::d3dx9::ShaderBlob blob;
  ASSERT_TRUE(platform::d3dx9::ParseShaderBlob(code.data(), code.size() * 4,
                                               &blob, nullptr));
  const platform::d3dx9::ShaderRegisters *flag = nullptr, *count = nullptr;
  for (const auto &row : blob.registers) {
    if (row.variable == "Flag")
      flag = &row;
    if (row.variable == "Count")
      count = &row;
  }
  ASSERT_TRUE(flag && count);
  Ref<IDirect3DPixelShader9> shader;
  ASSERT_EQ(m_device->CreatePixelShader(code.data(), shader.Out()), D3D_OK);
  m_device->SetPixelShader(shader.Get());
  using platform::d3dx9::RegisterSet;
  // Writes the flag through the register file the compiler chose. The same value is prepared as
  // bool, int and float, and the shader's constant bytes must come out alike for all three.
  auto setFlag = [&](BOOL value) {
    const float f[4] = {float(value), 0, 0, 0};
    const int i[4] = {value, 0, 0, 0};
    if (flag->set == RegisterSet::Bool)
      m_device->SetPixelShaderConstantB(flag->index, &value, 1);
    else if (flag->set == RegisterSet::Int4)
      m_device->SetPixelShaderConstantI(flag->index, i, 1);
    else
      m_device->SetPixelShaderConstantF(flag->index, f, 1);
  };
  // Copies the four bytes out with memcpy, since the offset into a byte vector promises no
  // alignment for a direct 32-bit read.
  auto word = [](const std::vector<BYTE> &bytes, std::uint32_t offset) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes.data() + offset, 4);
    return w;
  };
  // Any value but 0 counts as true, so 5 must arrive in the constant bytes as 1.
  setFlag(5);
  const float three[4] = {3.0f, 0, 0, 0};
  const int threeInt[4] = {3, 0, 0, 0};
  if (count->set == RegisterSet::Int4)
    m_device->SetPixelShaderConstantI(count->index, threeInt, 1);
  else
    m_device->SetPixelShaderConstantF(count->index, three, 1);
  pt::SD3D9Draw draw = DrawQuad();
  EXPECT_TRUE(draw.problems.empty()) << Joined(draw.problems);
  ASSERT_GE(draw.pixelConstants.size(), count->offset + 4);
  EXPECT_EQ(word(draw.pixelConstants, flag->offset), 1u);
  // The 3 must arrive as an integer. Had the float been copied over unchanged, its bit pattern
  // would read as 1077936128.
  EXPECT_EQ(static_cast<std::int32_t>(word(draw.pixelConstants, count->offset)),
            3);
  setFlag(0);
  draw = DrawQuad();
  EXPECT_EQ(word(draw.pixelConstants, flag->offset), 0u);
}

TEST_F(D3D9Record, ARegisterOfAnArrayFeedsItsElement) {
  const std::string text = "float4 Colors[3];\n"
                           "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
                           "  return Colors[0] + Colors[2];\n}\n";
  Ref<IDirect3DPixelShader9> shader = PixelShader(text);
  ASSERT_TRUE(shader);
  m_device->SetPixelShader(shader.Get());
  const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  m_device->SetPixelShaderConstantF(0, values, 3);
  const pt::SD3D9Draw draw = DrawQuad();
  // The array takes three elements of 16 bytes. The shader never reads the middle one, yet it
  // keeps its place, so element 2 is still found at offset 32.
  ASSERT_EQ(draw.pixelConstants.size(), 48u);
  EXPECT_EQ(std::memcmp(draw.pixelConstants.data(), values, 48), 0);
}

TEST_F(D3D9Record, TheRecordKeepsTwoFramesUnlessAskedForAll) {
  pt::ClearD3D9Record(m_device.Get());
  // SetUp left a scene open, and the loop opens its own for each frame.
  m_device->EndScene();
  for (int frame = 0; frame < 3; ++frame) {
    m_device->BeginScene();
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  // The record spans the last presented frame and the current one. After three frames with one
  // draw each, a single draw is left, because nothing has been drawn since the last present.
  EXPECT_EQ(pt::RecordedD3D9Draws(m_device.Get()).size(), 1u)
      << "the presented frame; the current one is empty";
  pt::KeepWholeD3D9Record(true);
  for (int frame = 0; frame < 3; ++frame) {
    m_device->BeginScene();
    m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    m_device->EndScene();
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  // The one draw that was still held stays, and the three new frames add one each, which makes
  // four.
  EXPECT_EQ(pt::RecordedD3D9Draws(m_device.Get()).size(), 4u);
  // Opens the scene again, so that the test ends in the state SetUp gave it.
  m_device->BeginScene();
}

} // namespace
} // namespace d3d9test
