// InputSignatureTest.cpp: the input signatures of vertex shaders compiled
// by the platform's compiler, and its failures.
#include "d3d11/InputSignature.h"

#include "foundation/CausalException.h"

#include "tests/d3d11/ShaderReflectionFixture.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using reflectiontest::Reflect;
using Mask = std::array<bool, 4>;

// Common start of every expected failure text; a reason and a line break complete it.
constexpr const char *kFailure =
    "Failed to determine the input signature of a vertex shader.\nReason: ";

// The causes of the failure; "" when the signature was read.
std::string SignatureFailure(std::vector<SInputSignatureElement> &signature,
                             ID3D11ShaderReflection *reflection) {
  // Only a CCausalException is turned into text. Any other exception leaves the function and fails
  // the test by itself.
  try {
    GetVertexShaderInputSignature(signature, reflection);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

d3dtest::Ref<ID3D11ShaderReflection> Compiled(const char *text,
                                              const char *profile = "vs_5_0") {
  // A text that does not compile gives an empty reference, so callers assert on the result before
  // they read from it.
  const auto code = d3dtest::CompileShader(text, profile);
  if (code.empty())
    return {};
  return Reflect(code);
}

// Four inputs that differ in component count and type, two of them with a semantic index other
// than zero. The body uses every one of them.
constexpr const char kVertexShader[] =
    "float4 Main(float3 P:POSITION0,uint2 Index:TEXCOORD3,int4 Bone:"
    "BLENDINDICES0,float Weight:BLENDWEIGHT1):SV_POSITION{\n"
    "\treturn float4(P*Weight,1)+Bone.x+Index.y;\n"
    "}\n";

TEST(InputSignatureTest, OneElementPerRegister) {
  auto reflection = Compiled(kVertexShader);
  ASSERT_TRUE(reflection);
  // Starts with seven elements on purpose: the call must replace what the vector held, leaving
  // four, and not append to it or keep a tail.
  std::vector<SInputSignatureElement> signature(7);
  ASSERT_EQ("", SignatureFailure(signature, reflection.Get()));
  // Listed in register order. The high byte of the type word equals the number of components set
  // in the mask: int4 has four and gives 0x040A, uint2 has two and gives 0x020C.
  const struct {
    const char *Semantic;
    Mask ComponentMask;
    std::uint16_t Type;
  } expected[] = {
      {"POSITION0", {true, true, true, false}, 0x030F},
      {"TEXCOORD3", {true, true, false, false}, 0x020C},
      {"BLENDINDICES0", {true, true, true, true}, 0x040A},
      {"BLENDWEIGHT1", {true, false, false, false}, 0x010F},
  };
  // Fatal, because the loop indexes both lists by the same position.
  ASSERT_EQ(std::size(expected), signature.size());
  for (std::size_t i = 0; i < signature.size(); ++i) {
    SCOPED_TRACE(expected[i].Semantic);
    EXPECT_EQ(expected[i].Semantic, signature[i].Semantic);
    EXPECT_EQ(expected[i].ComponentMask, signature[i].ComponentMask);
    EXPECT_EQ(expected[i].Type, signature[i].Type.ToWord());
  }
}

// Forwards to a real reflection, changing what it reports of the input
// parameters: the compiler itself gives consecutive registers.
class CInputDouble final : public ID3D11ShaderReflection {
public:
  using Change = std::function<void(UINT, D3D11_SIGNATURE_PARAMETER_DESC &)>;
  // The real reflection is borrowed without a reference of its own, so the caller's reference must
  // outlive the double.
  CInputDouble(ID3D11ShaderReflection *real, Change change)
      : m_real(real), m_change(std::move(change)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override {
    return E_NOINTERFACE;
  }
  // The count is a constant: the doubles are local variables of the tests, and a Release must not
  // destroy them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_DESC *pDesc) override {
    return m_real->GetDesc(pDesc);
  }
  ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByIndex(UINT index) override {
    return m_real->GetConstantBufferByIndex(index);
  }
  ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByName(LPCSTR name) override {
    return m_real->GetConstantBufferByName(name);
  }
  HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(
      UINT index, D3D11_SHADER_INPUT_BIND_DESC *pDesc) override {
    return m_real->GetResourceBindingDesc(index, pDesc);
  }
  HRESULT STDMETHODCALLTYPE GetInputParameterDesc(
      UINT index, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) override {
    // The change is applied only to a description that was really filled in; a failed call is
    // passed on with its result and an untouched structure.
    const HRESULT result = m_real->GetInputParameterDesc(index, pDesc);
    if (SUCCEEDED(result))
      m_change(index, *pDesc);
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(
      UINT index, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) override {
    return m_real->GetOutputParameterDesc(index, pDesc);
  }
  HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(
      LPCSTR name, D3D11_SHADER_INPUT_BIND_DESC *pDesc) override {
    return m_real->GetResourceBindingDescByName(name, pDesc);
  }
  D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() override {
    return m_real->GetGSInputPrimitive();
  }
  UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT *x, UINT *y,
                                            UINT *z) override {
    return m_real->GetThreadGroupSize(x, y, z);
  }

private:
  ID3D11ShaderReflection *m_real;
  Change m_change;
};

TEST(InputSignatureTest, UnusedRegistersGetTheDefaultElement) {
  auto reflection = Compiled(
      "float4 Main(float3 P:POSITION0,float2 UV:TEXCOORD0):SV_POSITION{\n"
      "\treturn float4(P+UV.x,1);\n"
      "}\n");
  ASSERT_TRUE(reflection);
  // The two inputs in registers 0 and 2.
  CInputDouble gap(
      reflection.Get(),
      [](UINT, D3D11_SIGNATURE_PARAMETER_DESC &d) { d.Register *= 2; });
  std::vector<SInputSignatureElement> signature;
  ASSERT_EQ("", SignatureFailure(signature, &gap));
  // The size follows from the highest register and not from the number of inputs: doubling moves
  // registers 0 and 1 to 0 and 2, so there are three elements for two inputs.
  ASSERT_EQ(3u, signature.size());
  EXPECT_EQ("POSITION0", signature[0].Semantic);
  EXPECT_EQ("TEXCOORD0", signature[2].Semantic);
  EXPECT_EQ(0x020F, signature[2].Type.ToWord());
  EXPECT_EQ("", signature[1].Semantic);
  // The element of the skipped register 1 has no component set, yet still carries a valid type
  // word, 0x0403.
  EXPECT_EQ((Mask{false, false, false, false}), signature[1].ComponentMask);
  EXPECT_EQ(0x0403, signature[1].Type.ToWord());
}

TEST(InputSignatureTest, Failures) {
  auto vertex = Compiled(kVertexShader);
  // This shader compiles and reflects without trouble; it has to be refused for its kind alone.
  auto pixel =
      Compiled("float4 Main(float4 C:COLOR0):SV_TARGET{return C;}\n", "ps_5_0");
  ASSERT_TRUE(vertex);
  ASSERT_TRUE(pixel);
  CInputDouble farRegister(vertex.Get(),
                           [](UINT index, D3D11_SIGNATURE_PARAMETER_DESC &d) {
                             // Parameter 1 is TEXCOORD3, the second input of the shader text. With
                             // 32 registers numbered from 0 to 31, 32 is the first number out of
                             // range.
                             if (index == 1)
                               d.Register = 32;
                           });
  const struct {
    const char *Name;
    // Borrowed from the references and the double above, which live until the test ends; null
    // stands for a missing reflection.
    ID3D11ShaderReflection *Reflection;
    // The call to fail once, or null where the reflection itself causes the failure.
    const char *Injection;
    // A std::string and not a pointer, since kFailure is a plain character pointer and the two are
    // joined with + below.
    std::string Reason;
  } cases[] = {
      {"Pixel shader", pixel.Get(), nullptr,
       "The provided reflection object does not describe a vertex shader."},
      {"Description", vertex.Get(), "ID3D11ShaderReflection::GetDesc",
       "A description could not be retrieved from the reflection object."},
      {"Input parameter", vertex.Get(),
       "ID3D11ShaderReflection::GetInputParameterDesc",
       "Failed to retrieve the description of an input parameter."},
      {"Register beyond the input registers", &farRegister, nullptr,
       "The input parameter TEXCOORD3 uses register 32, but a vertex shader "
       "has only 32 input registers."},
      {"No reflection", nullptr, nullptr,
       "A description could not be retrieved from the reflection object."},
  };
  // A failure is injected right before its own read, and each case has a fresh signature, so no
  // case depends on the one before. The null reflection gives the same reason as a failing
  // GetDesc.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Injection)
      platform::testing::FailNextCall(c.Injection, E_FAIL);
    std::vector<SInputSignatureElement> signature;
    EXPECT_EQ(kFailure + c.Reason + "\n",
              SignatureFailure(signature, c.Reflection));
  }
  // Drops an injected failure that a case did not reach, which would otherwise strike in a later
  // test.
  platform::testing::ClearInjectedFailures();
}

} // namespace
