// TexturePipelineTest.cpp: texture pipelines, their stages and samples:
// the children that AddTextureStage builds, the definitions the operation
// codes and texel formats choose, the final stage, the archive form, and
// the lookups of a one-stage pipeline over a texture on the fake device.
#include "image/TexturePipeline.h"

#include "image/Sampler.h"
#include "image/TextureStage.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"
#include "function/StageSetting.h"

#include "framework/BindingLookup.h"
#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/Reference.h"

#include "foundation/SamplerType.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using imagetest::AddChildTo;
using imagetest::ChildNames;
using imagetest::ReferencePath;

// The tests expect the PURE_WHITE child to have this type, and they read its value as four floats.
typedef CDefine<CVectorValue<4, 4>> CFloat4Define;

// Gives null both when no child has the name and when the child is of another type, because
// dynamic_cast passes a null pointer through. Callers therefore assert the result before they use
// it.
template <class T>
T *ChildAs(const CParentComponent &parent, const std::string &name) {
  return dynamic_cast<T *>(FindChild(&parent, name));
}

// "(none)" stands for a null pointer or a component that is no CFunction. A function without a
// definition gives an empty string instead, so the tests can tell a stage with no definition from
// a missing stage.
std::string DefinitionPath(const CComponent *function) {
  const auto *instance = dynamic_cast<const CFunction *>(function);
  return instance ? instance->GetPath().ToString() : "(none)";
}

// Instantiators without a definition path warn into the captured log.
class TexturePipelines : public testsupport::LogCaptureTest {};

// "(none)" marks a function without a StageSetting child, so a missing setting shows up as a
// mismatch and not as a null dereference.
std::string EarliestStage(const CParentComponent &function) {
  const auto *setting = ChildAs<CStageSetting>(function, "StageSetting");
  return setting ? setting->GetEarliestStage() : "(none)";
}

TEST_F(TexturePipelines, ANewPipelineShowsPureWhite) {
  CUpdateScope scope;
  const CTexturePipeline pipeline("Pipeline");
  EXPECT_EQ(ChildNames(pipeline),
            (std::vector<std::string>{"FinalStageOutput", "PURE_WHITE"}));
  // A path starts at the reference that holds it: "Parent" climbs from FinalStageOutput to the
  // pipeline, and the next name picks one of the pipeline's children.
  EXPECT_EQ(ReferencePath(pipeline, "FinalStageOutput"), "Parent/PURE_WHITE");
  // The name stays empty while the output shows white, so an empty name means that no stage has
  // been chosen yet.
  EXPECT_EQ(pipeline.GetFinalStageName(), "");
  const auto *white = ChildAs<CFloat4Define>(pipeline, "PURE_WHITE");
  ASSERT_TRUE(white);
  // The cast to a reference throws if the value has another type, which fails the test without a
  // separate null check.
  const auto &value =
      dynamic_cast<const CVectorValue<4, 4> &>(*white->GetValue());
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(value[i], 1.0f) << i;
  EXPECT_EQ(CTexturePipeline().GetName(), "TexturePipeline");
}

TEST_F(TexturePipelines, TextureStagesChainSampledColours) {
  CUpdateScope scope;
  CTexturePipeline pipeline("Pipeline");
  // The arguments are the texture path, the operation code, the stage name, the texture coordinate
  // path, the name of the previous stage and the texel format. The empty stage name asks for a
  // default, here TextureStage0, and the empty previous name makes this a first stage.
  ASSERT_TRUE(pipeline.AddTextureStage(CComponentPath("Parent/Diffuse"), 0, "",
                                       CComponentPath("Parent/UV"), "",
                                       SVectorType::FromWord(0x0403)));
  ASSERT_TRUE(
      pipeline.AddTextureStage(CComponentPath("/Textures/Detail"), 1,
                               "TextureStage1", CComponentPath("Parent/UV"),
                               "TextureStage0", SVectorType::FromWord(0x0103)));
  // Each call adds three children: the stage, its sample and its sampler, the last two named after
  // the stage with a suffix. Two calls on top of the two children of a new pipeline make 2 + 2 * 3
  // = 8.
  EXPECT_EQ(ChildNames(pipeline),
            (std::vector<std::string>{
                "FinalStageOutput", "PURE_WHITE", "TextureStage0",
                "TextureStage0Sample", "TextureStage0Sampler", "TextureStage1",
                "TextureStage1Sample", "TextureStage1Sampler"}));

  // The first stage passes the sample on, whatever the code asked.
  const auto *first = ChildAs<CStage>(pipeline, "TextureStage0");
  ASSERT_TRUE(first);
  // Code 0 on its own would choose MultiplyColors. With no previous stage to combine with, it is
  // replaced by UseSecondColor, and the second argument is the sample.
  EXPECT_EQ(DefinitionPath(first),
            "/Definition/Function/Colors/UseSecondColor");
  // With no previous stage named, the first argument falls back to the white constant, so it still
  // refers to an existing child.
  EXPECT_EQ(ReferencePath(*first, "Argument1"), "Parent/PURE_WHITE");
  EXPECT_EQ(ReferencePath(*first, "Argument2"),
            "Parent/TextureStage0Sample/OutColor");
  EXPECT_EQ(EarliestStage(*first), "Fragment");

  const auto *second = ChildAs<CStage>(pipeline, "TextureStage1");
  ASSERT_TRUE(second);
  // With a previous stage named, the operation code counts: code 1 is MultiplyColorsX2.
  EXPECT_EQ(DefinitionPath(second),
            "/Definition/Function/Colors/MultiplyColorsX2");
  // This link forms the chain: the first argument is the output of the stage named as previous,
  // and the second is the stage's own sample.
  EXPECT_EQ(ReferencePath(*second, "Argument1"),
            "Parent/TextureStage0/OutColor");
  EXPECT_EQ(ReferencePath(*second, "Argument2"),
            "Parent/TextureStage1Sample/OutColor");

  // Samples and samplers read their paths from the pipeline.
  const struct {
    const char *Stage;
    const char *Definition;
    // Callers give paths as seen from the pipeline, but the reference sits two levels deeper, in
    // the sampler below the pipeline. A relative path therefore gains two steps: "Parent/Diffuse"
    // becomes "Parent/Parent/Parent/Diffuse", which climbs to the sampler, the pipeline and the
    // pipeline's parent. The absolute path "/Textures/Detail" stays as it was given.
    const char *Texture;
    // One format serves two purposes: it chooses the sampling definition of the sample and is
    // stored in the sampler as the forced texel type.
    SVectorType Format;
  } samples[] = {
      {"TextureStage0", "/Definition/Function/Sampling/Sample2DTexture_float4",
       "Parent/Parent/Parent/Diffuse", SVectorType::FromWord(0x0403)},
      {"TextureStage1", "/Definition/Function/Sampling/Sample2DTexture_float",
       "/Textures/Detail", SVectorType::FromWord(0x0103)},
  };
  for (const auto &s : samples) {
    SCOPED_TRACE(s.Stage);
    const std::string stage = s.Stage;
    const auto *sample = ChildAs<CSample>(pipeline, stage + "Sample");
    ASSERT_TRUE(sample);
    EXPECT_EQ(DefinitionPath(sample), s.Definition);
    // The sample and its sampler are siblings, so the path climbs from the reference to the
    // sample, then to the pipeline, and goes down into the sampler's SamplerData.
    EXPECT_EQ(ReferencePath(*sample, "UsedSampler"),
              "Parent/Parent/" + stage + "Sampler/SamplerData");
    // Both calls passed "Parent/UV", which gains the same two steps as a relative texture path.
    EXPECT_EQ(ReferencePath(*sample, "TexCoord"), "Parent/Parent/Parent/UV");
    EXPECT_EQ(EarliestStage(*sample), "Fragment");
    const auto *sampler = ChildAs<CSampler>(pipeline, stage + "Sampler");
    ASSERT_TRUE(sampler);
    EXPECT_EQ(ReferencePath(*sampler, "Texture"), s.Texture);
    EXPECT_EQ(sampler->ForcedTexelType, s.Format);
  }

  // AddTextureStage makes the stage it adds the final one, so the last call decides and the output
  // reference moves along with the name.
  EXPECT_EQ(pipeline.GetFinalStageName(), "TextureStage1");
  EXPECT_EQ(ReferencePath(pipeline, "FinalStageOutput"),
            "Parent/TextureStage1/OutColor");

  // The default name counts the stages only; an unknown code instantiates
  // nothing.
  ASSERT_TRUE(pipeline.AddTextureStage(
      CComponentPath("Parent/Diffuse"), 9, "", CComponentPath("Parent/UV"),
      "TextureStage1", SVectorType::FromWord(0x0403)));
  // Two stages are present, so the default name gets the number 2, although the pipeline already
  // holds eight children.
  const auto *third = ChildAs<CStage>(pipeline, "TextureStage2");
  ASSERT_TRUE(third);
  // The empty string, unlike "(none)", shows that the stage exists and merely has no definition.
  // The call above still returned true for it.
  EXPECT_EQ(DefinitionPath(third), "");
  // Indexing an empty vector is undefined behaviour, so the test must stop here if nothing was
  // logged.
  ASSERT_FALSE(Log().Messages().empty());
  EXPECT_NE(Log().Messages()[0].find("is considered invalid"),
            std::string::npos);
  // A stage without a definition still becomes the final stage.
  EXPECT_EQ(pipeline.GetFinalStageName(), "TextureStage2");

  // A stage name that is no component name adds nothing.
  const std::vector<std::string> before = ChildNames(pipeline);
  EXPECT_FALSE(pipeline.AddTextureStage(CComponentPath("Parent/Diffuse"), 0,
                                        "Parent", CComponentPath("Parent/UV"),
                                        "TextureStage2",
                                        SVectorType::FromWord(0x0403)));
  // The whole list is compared because the call would also add a sample and a sampler. A name such
  // as "ParentSample" left behind by a half-finished call would show up here.
  EXPECT_EQ(ChildNames(pipeline), before);
  EXPECT_EQ(pipeline.GetFinalStageName(), "TextureStage2");
}

TEST_F(TexturePipelines, OperationCodesAndTexelFormatsChooseTheDefinitions) {
  const char *const colors[] = {
      "MultiplyColors", "MultiplyColorsX2", "AddColors",
      "SubtractColors", "AddColorsSmooth",  "AlphaBlendColors",
      "DotProduct3",    "UseFirstColor",    "UseSecondColor"};
  // The position in the array is the operation code, so the order of the names matters: code 5,
  // for example, must give AlphaBlendColors.
  for (std::uint32_t code = 0; code < 9; ++code)
    EXPECT_EQ(CStage::GetOperationPath(code).ToString(),
              std::string("/Definition/Function/Colors/") + colors[code]);
  // 9 is the first code past the nine known ones and 0xFFFFFFFF the largest possible. Both must
  // give an empty path and not reach past the known codes.
  EXPECT_EQ(CStage::GetOperationPath(9).ToString(), "");
  EXPECT_EQ(CStage::GetOperationPath(0xFFFFFFFFu).ToString(), "");

  const struct {
    // The high byte is the number of components and the low byte the component type: 0x020F gives
    // float2 and 0x0206 gives int2. The last three rows have no definition. Type 0x0F works with
    // two components, so 0x000F and 0x050F fail for their counts of 0 and 5, while 0x0111 fails
    // for its type, since a count of 1 works in 0x0103.
    std::uint16_t Format;
    const char *Path;
  } formats[] = {
      {0x0403, "/Definition/Function/Sampling/Sample2DTexture_float4"},
      {0x0103, "/Definition/Function/Sampling/Sample2DTexture_float"},
      {0x020F, "/Definition/Function/Sampling/Sample2DTexture_float2"},
      {0x040C, "/Definition/Function/Sampling/Sample2DTexture_uint4"},
      {0x0206, "/Definition/Function/Sampling/Sample2DTexture_int2"},
      {0x0111, ""},
      {0x000F, ""},
      {0x050F, ""},
  };
  // The format is printed in hexadecimal on a failure so that it can be found in the table above.
  for (const auto &f : formats)
    EXPECT_EQ(
        CSample::GetSamplingPath(SVectorType::FromWord(f.Format)).ToString(),
        f.Path)
        << std::hex << f.Format;
}

TEST_F(TexturePipelines, AddStageMakesTheFirstStageFinal) {
  CUpdateScope scope;
  CTexturePipeline pipeline("Pipeline");
  auto stage = [](const std::string &name) {
    return std::make_unique<CStage>(name, CComponentPath("PURE_WHITE"),
                                    CComponentPath("PURE_WHITE"), 0);
  };
  // The flag asks not to make the stage final, but a pipeline without a final stage takes the
  // first one anyway.
  EXPECT_TRUE(pipeline.AddStage(stage("Mine"), false));
  EXPECT_EQ(pipeline.GetFinalStageName(), "Mine");
  EXPECT_EQ(ReferencePath(pipeline, "FinalStageOutput"),
            "Parent/Mine/OutColor");
  // Now a final stage exists, so the same flag leaves it alone.
  EXPECT_TRUE(pipeline.AddStage(stage("Other"), false));
  EXPECT_EQ(pipeline.GetFinalStageName(), "Mine");
  // A sample is accepted as a stage too, and the flag true replaces the current final stage.
  EXPECT_TRUE(pipeline.AddStage(
      std::make_unique<CSample>("Sample", CComponentPath("Sampler"),
                                CComponentPath("UV"),
                                SVectorType::FromWord(0x0403)),
      true));
  EXPECT_EQ(pipeline.GetFinalStageName(), "Sample");

  // The stage can be constructed with a name that starts with a digit; it is AddStage that refuses
  // it. A refused or null stage must not become final even though the flag asks for it, or the
  // output would refer to a child that does not exist.
  EXPECT_FALSE(pipeline.AddStage(stage("9Invalid"), true));
  EXPECT_FALSE(pipeline.AddStage(nullptr, true));
  EXPECT_EQ(pipeline.GetFinalStageName(), "Sample");
  EXPECT_EQ(ReferencePath(pipeline, "FinalStageOutput"),
            "Parent/Sample/OutColor");
  EXPECT_EQ(FindChild(&pipeline, "9Invalid"), nullptr);
}

TEST_F(TexturePipelines, CopiesKeepStagesSamplesAndTheFinalStage) {
  CUpdateScope scope;
  CTexturePipeline pipeline("Pipeline");
  // Code 2 is AddColors, but as a first stage Base gets UseSecondColor. The copies are checked for
  // that replaced definition further down.
  ASSERT_TRUE(pipeline.AddTextureStage(CComponentPath("Parent/Diffuse"), 2,
                                       "Base", CComponentPath("Parent/UV"), "",
                                       SVectorType::FromWord(0x0403)));
  // Tint is the second stage and is made final explicitly. A copy that chose its first stage
  // again, and did not read the stored name, would end up with Base and fail.
  ASSERT_TRUE(pipeline.AddStage(
      std::make_unique<CStage>("Tint", CComponentPath("Base/OutColor"),
                               CComponentPath("PURE_WHITE"), 0),
      true));
  const std::string xml = archivetest::WriteXml(&pipeline);
  // The children are written inside the base class element, and the name of the final stage
  // follows after it.
  EXPECT_TRUE(
      archivetest::InOrder(xml, {"<BaseType", "<ChildCount>", "</BaseType>",
                                 "<FinalStageName>Tint</FinalStageName>"}));

  // The same checks run on a clone, a binary copy and an XML copy. The list owns the three
  // components and keeps them alive until the loop ends.
  for (const std::unique_ptr<CComponent> &copy :
       {std::unique_ptr<CComponent>(CloneComponent(&pipeline)),
        archivetest::ReadBinary(archivetest::WriteBinary(&pipeline)),
        archivetest::ReadXml(xml)}) {
    const auto *read = dynamic_cast<CTexturePipeline *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "Pipeline");
    EXPECT_EQ(read->GetFinalStageName(), "Tint");
    // A pipeline created by name already has FinalStageOutput and PURE_WHITE, so equal lists also
    // show that a copy does not hold them twice.
    EXPECT_EQ(ChildNames(*read), ChildNames(pipeline));
    EXPECT_EQ(ReferencePath(*read, "FinalStageOutput"), "Parent/Tint/OutColor");
    const auto *base = ChildAs<CStage>(*read, "Base");
    ASSERT_TRUE(base);
    EXPECT_EQ(DefinitionPath(base),
              "/Definition/Function/Colors/UseSecondColor");
    // The exact list shows that the arguments and the stage setting came back once each.
    EXPECT_EQ(
        ChildNames(*base),
        (std::vector<std::string>{"Argument1", "Argument2", "StageSetting"}));
    const auto *sample = ChildAs<CSample>(*read, "BaseSample");
    ASSERT_TRUE(sample);
    EXPECT_EQ(DefinitionPath(sample),
              "/Definition/Function/Sampling/Sample2DTexture_float4");
    EXPECT_EQ(ReferencePath(*sample, "UsedSampler"),
              "Parent/Parent/BaseSampler/SamplerData");
    // These two lines check the type as well as the name, since ChildAs gives null for a child of
    // another class.
    EXPECT_TRUE(ChildAs<CSampler>(*read, "BaseSampler"));
    EXPECT_TRUE(ChildAs<CFloat4Define>(*read, "PURE_WHITE"));
  }

  // What loading starts from.
  EXPECT_EQ(CStage().GetName(), "Stage");
  EXPECT_EQ(CSample().GetName(), "Sample");
  // Stages and samples made by the default constructor have no children, so the ones read from an
  // archive are not added to a second set.
  EXPECT_TRUE(CStage().GetChildren().empty());
  EXPECT_TRUE(CSample().GetChildren().empty());
  EXPECT_EQ(DefinitionPath(std::make_unique<CStage>().get()), "");
}

// "/Definition/Function" with the two definitions a one-stage pipeline
// needs, and "/World" with a texture of 4 x float data, the texture
// coordinates and the pipeline.
class TexturePipelineTree : public imagetest::TextureTreeTest {
protected:
  // The base class must run first: it makes the root and "/Engine/Device", to which the texture
  // below refers by path.
  void SetUp() override {
    TextureTreeTest::SetUp();
    CUpdateScope scope;
    // The nesting and the names must spell out the paths that the operation code and the texel
    // format choose, such as "/Definition/Function/Colors/UseSecondColor".
    auto *definitions = AddChildTo(
        *root, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *functions = AddChildTo(
        *definitions, std::make_unique<CPlainParentComponent>("Function"));
    auto *colors = AddChildTo(
        *functions, std::make_unique<CPlainParentComponent>("Colors"));
    // The parameter names equal the names of the references inside a stage, and the test looks up
    // the bound contexts by the same names.
    AddChildTo(*colors, Definition("UseSecondColor",
                                   "out float4 OutColor, float4 Argument1, "
                                   "float4 Argument2"));
    auto *sampling = AddChildTo(
        *functions, std::make_unique<CPlainParentComponent>("Sampling"));
    AddChildTo(*sampling,
               Definition("Sample2DTexture_float4",
                          "out float4 OutColor, SSamplerTexturePair2D "
                          "UsedSampler, float2 TexCoord"));

    world = AddChildTo(*root, std::make_unique<CPlainParentComponent>("World"));
    AddChildTo(*world,
               imagetest::MakeBlankTexture("Texture", SSize{4, 2},
                                           SVectorType(ORVST_FLOAT, 4)));
    // Two components, to match the float2 parameter TexCoord of the sampling definition.
    AddChildTo(*world, std::make_unique<CConstant<CVectorValue<2, 4>>>("UV"));
    pipeline =
        AddChildTo(*world, std::make_unique<CTexturePipeline>("Pipeline"));
    // The paths start at the pipeline, so "Parent/Texture" means "/World/Texture". The single
    // stage is the first one and so needs UseSecondColor, the one colour definition in this tree.
    pipeline->AddTextureStage(CComponentPath("Parent/Texture"), 0, "",
                              CComponentPath("Parent/UV"), "",
                              SVectorType(ORVST_FLOAT, 4));
  }

  // The function returns void, so its colour leaves through the out parameter OutColor, the name
  // in which paths such as "TextureStage0Sample/OutColor" end.
  static std::unique_ptr<CFunctionDefinition>
  Definition(const std::string &name, const std::string &parameters) {
    return std::make_unique<CFunctionDefinition>(
        std::make_unique<CFunctionCodeHLSL>(name, "void", parameters, "",
                                            nullptr),
        "", "");
  }

  // The resolved context made for the function instance at the path.
  CContext *InstanceAt(const std::string &path) {
    // The context at the path is followed to the one it refers to, which may be null. Raising the
    // state makes the bindings available; the outcome is not checked here, so callers assert each
    // bound context they look up.
    CContext *context = DereferenceContext(ContextAt(path), true, nullptr);
    if (context)
      context->RaiseState(ORVCS_RESOLVED);
    return context;
  }

  // Both pointers refer to components owned by the tree and dangle once TearDown has reset the
  // root.
  CPlainParentComponent *world = nullptr;
  CTexturePipeline *pipeline = nullptr;
};

TEST_F(TexturePipelineTree, StagesFindThePipelinesChildren) {
  CContext *stage = InstanceAt("/World/Pipeline/TextureStage0");
  ASSERT_TRUE(stage);
  CContext *white = GetBoundContextByName(stage, "Argument1");
  ASSERT_TRUE(white);
  // Comparing component pointers proves that the argument is bound to this very child and not to
  // another one of equal value.
  EXPECT_EQ(white->GetComponent(), FindChild(pipeline, "PURE_WHITE"));
  CContext *sampled = GetBoundContextByName(stage, "Argument2");
  ASSERT_TRUE(sampled);
  EXPECT_EQ(sampled->GetPathString(),
            "/World/Pipeline/TextureStage0Sample/OutColor");

  CContext *sample = InstanceAt("/World/Pipeline/TextureStage0Sample");
  ASSERT_TRUE(sample);
  auto *data = dynamic_cast<CSamplerDataContext *>(
      GetBoundContextByName(sample, "UsedSampler"));
  // One check covers both a missing binding and a context of the wrong type, since the cast gives
  // null for either.
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetPathString(),
            "/World/Pipeline/TextureStage0Sampler/SamplerData");
  CContext *texCoord = GetBoundContextByName(sample, "TexCoord");
  ASSERT_TRUE(texCoord);
  // The two steps added to "Parent/UV" lead from inside the sample to the child of the world.
  EXPECT_EQ(texCoord->GetComponent(), FindChild(world, "UV"));

  ASSERT_EQ(testsupport::CompileFailure(data), "");
  // samplerType points into the object that type owns, so type has to stay alive until the last
  // check.
  const std::unique_ptr<CType> type = data->CreateValueType();
  const auto *samplerType = dynamic_cast<const C2DSamplerType *>(type.get());
  ASSERT_TRUE(samplerType);
  EXPECT_EQ(samplerType->GetTexelType()->GetName(), "float4");
  EXPECT_EQ(samplerType->GetSampleCount(), 0u);
  // An empty log shows that both definitions were found; a stage without a definition path would
  // have left a warning.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

} // namespace
