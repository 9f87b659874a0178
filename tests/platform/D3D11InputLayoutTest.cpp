// D3D11InputLayoutTest.cpp: input layouts against the input signature of
// compiled vertex shaders, as the engine's dummy vertex shader makes them.
#include "tests/platform/D3D11TestSupport.h"

using namespace d3dtest;

namespace {

// The engine's dummy vertex shader for POSITION0 (float3) and TEXCOORD0
// (float2).
constexpr const char *kDummy =
    "void Main(float3 Register0:POSITION0,float2 Register1:TEXCOORD0,"
    "out float4 ProjectionSpacePosition:SV_POSITION0){\n"
    "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n"
    "\tProjectionSpacePosition.x=0.0f+Register0.x+Register0.y+Register0.z+"
    "Register1.x+Register1.y;\n"
    "}";

// Integer inputs, and a system value that needs no element.
constexpr const char *kMixed =
    "void Main(float4 p:POSITION0,uint4 bones:BLENDINDICES0,"
    "int2 flags:TEXCOORD3,uint id:SV_VertexID,out float4 o:SV_POSITION){\n"
    "\to=p+float4(bones)+float4(flags,0,0)+float(id);\n"
    "}";

// Every test gets a fresh device from SetUp and sends its layouts through Create, which checks the
// out-pointer contract and hands back the HRESULT for the test to judge.
class D3D11InputLayout : public D3D11Test {
protected:
  void SetUp() override {
    D3D11Test::SetUp();
    ASSERT_TRUE(CreateDevice());
  }

  HRESULT Create(const std::vector<std::uint8_t> &code,
                 const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements) {
    // The non-null start value is a marker: if a refused call left the pointer untouched, it would
    // still be 1 and the nullptr check below would fail.
    ID3D11InputLayout *layout = reinterpret_cast<ID3D11InputLayout *>(1);
    const HRESULT hr = m_device->CreateInputLayout(
        elements.data(), static_cast<UINT>(elements.size()), code.data(),
        code.size(), &layout);
    // Only a successful call leaves a real object, and its single reference is dropped here, so no
    // layout outlives the call.
    if (SUCCEEDED(hr))
      layout->Release();
    else
      EXPECT_EQ(layout, nullptr);
    return hr;
  }
};

// With the default offset the runtime places an element right behind the previous one of the same
// slot, so a float2 after a float3 lands at byte 12. Per-vertex data needs a step rate of 0.
D3D11_INPUT_ELEMENT_DESC Element(const char *name, UINT index,
                                 DXGI_FORMAT format,
                                 UINT offset = D3D11_APPEND_ALIGNED_ELEMENT,
                                 UINT slot = 0) {
  return {name, index, format, slot, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
}

TEST_F(D3D11InputLayout, EngineElementsMatchTheDummyShader) {
  const std::vector<std::uint8_t> code = CompileShader(kDummy, "vs_5_0");
  ASSERT_FALSE(code.empty());
  // Explicit offsets: the three floats of POSITION fill bytes 0 to 11, so TEXCOORD starts at 12.
  const std::vector<D3D11_INPUT_ELEMENT_DESC> engine = {
      Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0),
      Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 12)};
  EXPECT_EQ(Create(code, engine), S_OK);

  // A float input accepts normalized and float formats alike, and the component count need not
  // match: the shader reads two components, while these formats carry two or four. The lower-case
  // name shows that semantics match without regard to case.
  const DXGI_FORMAT floatFeeds[] = {DXGI_FORMAT_R8G8B8A8_UNORM,
                                    DXGI_FORMAT_R16G16_SNORM,
                                    DXGI_FORMAT_R16G16B16A16_FLOAT};
  for (DXGI_FORMAT format : floatFeeds)
    EXPECT_EQ(Create(code, {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT),
                            Element("texcoord", 0, format)}),
              S_OK)
        << "format " << format;

  // Each entry breaks one rule of the accepted pair above. "TexCoord" counts as a duplicate
  // because case is ignored, and slot 32 is one past the last of the 32 slots, 0 to 31.
  const struct {
    const char *what;
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
  } refused[] = {
      {"missing semantic",
       {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT)}},
      {"missing index",
       {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT),
        Element("TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT)}},
      {"integer format for a float input",
       {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_UINT),
        Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT)}},
      {"duplicate semantic",
       {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT),
        Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT),
        Element("TexCoord", 0, DXGI_FORMAT_R32G32_FLOAT, 20)}},
      {"slot 32",
       {Element("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 32),
        Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT)}},
      {"not a vertex format",
       {Element("POSITION", 0, DXGI_FORMAT_BC1_UNORM),
        Element("TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT)}},
  };
  for (const auto &c : refused)
    EXPECT_EQ(Create(code, c.elements), E_INVALIDARG) << c.what;

  // Bytes that are not bytecode, or a pixel shader.
  const std::vector<std::uint8_t> junk(64, 7);
  EXPECT_EQ(Create(junk, engine), E_INVALIDARG);
  const std::vector<std::uint8_t> pixel = CompileShader(
      "float4 Main():SV_Target{return float4(1,0,0,1);}", "ps_5_0");
  EXPECT_EQ(Create(pixel, engine), E_INVALIDARG);
}

TEST_F(D3D11InputLayout, IntegerInputsExtraElementsAndSystemValues) {
  const std::vector<std::uint8_t> code = CompileShader(kMixed, "vs_5_0");
  ASSERT_FALSE(code.empty());
  // SV_VertexID is generated by the runtime and has no entry here. NORMAL matches no shader input,
  // and an element that nothing consumes is allowed.
  const std::vector<D3D11_INPUT_ELEMENT_DESC> good = {
      Element("POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT),
      Element("BLENDINDICES", 0, DXGI_FORMAT_R8G8B8A8_UINT),
      Element("TEXCOORD", 3, DXGI_FORMAT_R16G16_SINT),
      Element("NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 1)}; // extra
  EXPECT_EQ(Create(code, good), S_OK);
  // Both formats take four bytes, so the offsets of the later elements stay the same and only the
  // change from integer to normalized can cause the refusal.
  std::vector<D3D11_INPUT_ELEMENT_DESC> floatForInteger = good;
  floatForInteger[1].Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  EXPECT_EQ(Create(code, floatForInteger), E_INVALIDARG);
}

} // namespace
