// ResourceBindingTest.cpp: the texture, sampler and read-write texture slots
// that the setup data tables record for the resources of generated stages,
// and stages whose constant buffer the compiler dropped.
#include "d3d11/ConstantBufferLayout.h"

#include "render/ReadWriteTextureValue.h"

#include "image/RenderTarget.h"

#include "foundation/ReadWriteTextureType.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorType.h"
#include "foundation/VectorValue.h"

#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/Define.h"
#include "framework/UpdateManager.h"

#include "tests/d3d11/ShaderReflectionFixture.h"
#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using reflectiontest::Reflect;
using reflectiontest::SCompiledShader;
using reflectiontest::ShaderReflectionFixture;

// Read-write texture data of float4 texels whose context compiles on its
// own; its value points at no render target.
class CReadWriteSource : public CReadWriteTextureData {
public:
  explicit CReadWriteSource(const std::string &name)
      : CReadWriteTextureData(name) {}
  const CBindingTable &GetBindingTable() const override {
    return CComponent::GetStaticBindingTable();
  }
  CContext *CreateContext() override { return new CDataSourceContext(); }
  std::unique_ptr<CType> CreateValueType() const override {
    return std::make_unique<CReadWriteTextureType>(
        std::make_unique<CVectorType>(4, ORVSST_FLOAT));
  }
  const CValue *GetValue() const override { return &m_value; }

private:
  CReadWriteTextureValue m_value;
};

// The setup data index of the source of that name in the stage of that
// name; -1 when there is none.
int SetupDataIndexOf(const SCompiledShader &shader, const std::string &stage,
                     const std::string &name) {
  const SShaderDescription &description = *shader.pDescription;
  for (std::uint32_t i = 0; i < description.vSetupDataUse.size(); ++i) {
    const SIdentifier *identifier = FindSetupDataUse(description, i);
    const std::uint32_t s = description.vSetupDataUse[i].Stage;
    if (identifier && identifier->Name == name &&
        description.vpStage[s]->Name == stage)
      return static_cast<int>(i);
  }
  return -1;
}

// The bind point the compiler gave the resource of the stage; none when
// the stage has no such resource.
std::optional<UINT> BindPoint(const SCompiledShader &shader,
                              const std::string &stage,
                              const std::string &resource) {
  const auto *compiled = shader.Find(stage);
  if (!compiled)
    return std::nullopt;
  d3dtest::Ref<ID3D11ShaderReflection> reflection = Reflect(compiled->Code);
  D3D11_SHADER_INPUT_BIND_DESC desc{};
  if (!reflection ||
      FAILED(reflection->GetResourceBindingDescByName(resource.c_str(), &desc)))
    return std::nullopt;
  return desc.BindPoint;
}

// A fragment stage sampling the sampler source N with the body; the
// binding expected (sampler resource name, or none for slot -1), or the
// failure, or no binding at all.
struct SSamplerCase {
  const char *Name;
  std::string Body;
  const char *Sampler;
  bool Bound;
  std::string Failure;
};

const SSamplerCase kSamplerCases[] = {
    {"SamplerAndTexture", "Color=N.Texture.Sample(N.Sampler,float2(0.5,0.5));",
     "NSampler", true, ""},
    {"ComparisonSampler",
     "Color=N.Texture.SampleCmp(N.SamplerComparison,float2(0.5,0.5),0.5);",
     "NSamplerComparison", true, ""},
    {"NoSampler", "Color=N.Texture.Load(int3(0,0,0));", nullptr, true, ""},
    {"BothSamplers",
     "Color=N.Texture.Sample(N.Sampler,float2(0.5,0.5))+"
     "N.Texture.SampleCmp(N.SamplerComparison,float2(0.5,0.5),0.5);",
     nullptr, false,
     "Failed to construct a setup data table for a shader in Direct3D 11.\n"
     "Reason: The samplers named NSampler and NSamplerComparison are both "
     "used within a single shader. This is not allowed.\n"},
};

void PrintTo(const SSamplerCase &c, std::ostream *stream) { *stream << c.Name; }

class SamplerTableTest : public ShaderReflectionFixture,
                         public ::testing::WithParamInterface<SSamplerCase> {};

std::string CaseName(const ::testing::TestParamInfo<SSamplerCase> &info) {
  return info.param.Name;
}

TEST_P(SamplerTableTest, BindsTheSlotsTheCompilerGave) {
  const SSamplerCase &c = GetParam();
  {
    CUpdateScope scope;
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("N"));
  }
  const SCompiledShader shader =
      Compile(FragmentOutput({{"SSamplerTexturePair2D", "N"}}, c.Body));
  const std::string failure = Build(shader);
  EXPECT_EQ(c.Failure, failure);
  if (!c.Bound)
    return;
  const auto &bindings = tables[ORVSS11_FRAGMENT].vTextureBinding;
  ASSERT_EQ(1u, bindings.size());
  EXPECT_EQ(SetupDataIndexOf(shader, "Fragment", "N"),
            static_cast<int>(bindings[0].SetupDataIndex));
  const std::optional<UINT> texture = BindPoint(shader, "Fragment", "NTexture");
  ASSERT_TRUE(texture);
  EXPECT_EQ(*texture, bindings[0].TextureSlot);
  if (c.Sampler) {
    const std::optional<UINT> sampler =
        BindPoint(shader, "Fragment", c.Sampler);
    ASSERT_TRUE(sampler);
    EXPECT_EQ(static_cast<std::int32_t>(*sampler), bindings[0].SamplerSlot);
  } else {
    EXPECT_EQ(-1, bindings[0].SamplerSlot);
  }
  EXPECT_TRUE(tables[ORVSS11_FRAGMENT].vReadWriteTextureBinding.empty());
}

INSTANTIATE_TEST_SUITE_P(Samplers, SamplerTableTest,
                         ::testing::ValuesIn(kSamplerCases), CaseName);

class ResourceBindingTest : public ShaderReflectionFixture {};

// Two samplers get their own slots, in the order of the references.
TEST_F(ResourceBindingTest, SamplersInReferenceOrder) {
  {
    CUpdateScope scope;
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("N"));
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("M"));
  }
  const SCompiledShader shader = Compile(FragmentOutput(
      {{"SSamplerTexturePair2D", "N"}, {"SSamplerTexturePair2D", "M"}},
      "Color=N.Texture.Sample(N.Sampler,float2(0.5,0.5))+"
      "M.Texture.SampleCmp(M.SamplerComparison,float2(0.5,0.5),0.5);"));
  ASSERT_EQ("", Build(shader));
  const auto &bindings = tables[ORVSS11_FRAGMENT].vTextureBinding;
  ASSERT_EQ(2u, bindings.size());
  EXPECT_EQ(SetupDataIndexOf(shader, "Fragment", "N"),
            static_cast<int>(bindings[0].SetupDataIndex));
  EXPECT_EQ(SetupDataIndexOf(shader, "Fragment", "M"),
            static_cast<int>(bindings[1].SetupDataIndex));
  EXPECT_EQ(BindPoint(shader, "Fragment", "NTexture"), bindings[0].TextureSlot);
  EXPECT_EQ(BindPoint(shader, "Fragment", "MTexture"), bindings[1].TextureSlot);
  EXPECT_NE(bindings[0].TextureSlot, bindings[1].TextureSlot);
  EXPECT_EQ(BindPoint(shader, "Fragment", "MSamplerComparison"),
            static_cast<UINT>(bindings[1].SamplerSlot));
}

// The compiler drops a texture the program never reads: no binding, and one
// plain line in the log.
TEST_F(ResourceBindingTest, UnusedTextureIsOnlyLogged) {
  testsupport::TempDir folder;
  testsupport::LogCapture log(folder);
  ASSERT_TRUE(log.Opened());
  {
    CUpdateScope scope;
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("N"));
  }
  const SCompiledShader shader = Compile(FragmentOutput(
      {{"SSamplerTexturePair2D", "N"}}, "Color=float4(1,1,1,1);"));
  ASSERT_EQ("", Build(shader));
  EXPECT_TRUE(tables[ORVSS11_FRAGMENT].vTextureBinding.empty());
  EXPECT_EQ((std::vector<std::string>{"The texture named NTexture is input to "
                                      "a shader, but is never actually "
                                      "used."}),
            log.Messages());
}

// The compiler drops a buffer none of whose constants is read: the stage
// has no buffer and no member, but keeps its texture binding.
TEST_F(ResourceBindingTest, DroppedBufferKeepsTheResources) {
  {
    CUpdateScope scope;
    AddSource(std::make_unique<shaderdoubles::CTestSamplerSource>("N"));
    AddSource(std::make_unique<CConstant<CScalarValue<4>>>("Unused"));
  }
  const SCompiledShader shader = Compile(
      FragmentOutput({{"SSamplerTexturePair2D", "N"}, {"float", "Unused"}},
                     "Color=N.Texture.Sample(N.Sampler,float2(0.5,0.5));"));
  ASSERT_GE(SetupDataIndexOf(shader, "Fragment", "Unused"), 0);
  ASSERT_EQ("", Build(shader));
  const SetupDataTable &fragment = tables[ORVSS11_FRAGMENT];
  EXPECT_EQ(nullptr, fragment.pConstantBuffer);
  EXPECT_TRUE(fragment.vMember.empty());
  EXPECT_EQ(1u, fragment.vTextureBinding.size());
  // The vertex stage reads its constant and keeps its buffer.
  EXPECT_NE(nullptr, tables[ORVSS11_VERTEX].pConstantBuffer);
  EXPECT_EQ(1u, tables[ORVSS11_VERTEX].vMember.size());
}

// A compute stage writing a read-write texture and reading no constant:
// one read-write binding at the compiler's slot, no buffer.
TEST_F(ResourceBindingTest, ReadWriteTextureOfAComputeStage) {
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    AddDefinition("Write", "void", "inout RWTexture2D<float4> Target",
                  "Target[uint2(0,0)]=float4(1,2,3,4);");
    AddSource(std::make_unique<CDefine<CVectorValue<3, 2>>>(
        "GroupSize", CVectorValue<3, 2>{8u, 8u, 1u}));
    AddSource(std::make_unique<CReadWriteSource>("Image"));
    AddFunction("W", "Write", {{"_in_Target", "Image"}});
    output =
        AddOutput("Out", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline");
    Connect(output, "Compute/ThreadGroupSize", "GroupSize");
    Connect(output, "Compute/ReadWriteTextureOutput", "W/Target");
  }
  ASSERT_EQ("", DescriptionFailure(output));
  const SCompiledShader shader = Compile(output);
  ASSERT_EQ("", Build(shader));
  const SetupDataTable &compute = tables[ORVSS11_COMPUTE];
  ASSERT_EQ(1u, compute.vReadWriteTextureBinding.size());
  EXPECT_EQ(
      SetupDataIndexOf(shader, "Compute", "Image"),
      static_cast<int>(compute.vReadWriteTextureBinding[0].SetupDataIndex));
  EXPECT_EQ(BindPoint(shader, "Compute", "Image"),
            compute.vReadWriteTextureBinding[0].UnorderedAccessSlot);
  EXPECT_TRUE(compute.vTextureBinding.empty());
  EXPECT_EQ(nullptr, compute.pConstantBuffer);
  EXPECT_TRUE(compute.vMember.empty());
}

} // namespace
