// ScreenSpaceTreeTest.cpp: the 2D library, the 2D shader, the two effects
// and the glyph text, plot and graph templates as built, against their
// tables.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ContextTree.h"

#include "library/2DLibrary.h"
#include "library/2DShaderDefinition.h"
#include "library/PostEffectDefinitions.h"
#include "library/TextAndPlotDefinitions.h"

#include "text/2DShader.h"
#include "text/AxisLabelGlyphLayout.h"
#include "text/GraphVertexSource.h"

#include "image/Sampler.h"
#include "image/TexturePipeline.h"
#include "image/TextureStage.h"

#include "geometry/EmptyGeometryStreamData.h"

#include "shader/ShaderOutputCollection.h"

#include "render/BatchSet.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/ComputeWorkload.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "function/Function.h"
#include "function/FunctionDefinition.h"
#include "function/GeometryImplementation.h"
#include "function/StageSetting.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/NamedBinding.h"
#include "framework/Placeholder.h"
#include "framework/Reference.h"

#include "foundation/FunctionParameter.h"
#include "foundation/GeometryStreamType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

using librarytest::DumpTree;
using librarytest::ReferencePath;

using testsupport::ChildAs;
using testsupport::ChildAt;

namespace {

// A reference path as the builder passes it, as the reference stores it.
std::string Stored(const std::string &path) {
  // A caller's path starts at the component that holds the reference, the stored one at the
  // reference itself, hence one more "Parent". "Shader/VertexFormat" becomes
  // "Parent/Shader/VertexFormat", while "/Engine/Device" is absolute and stays as it is.
  return path[0] == '/' ? path : "Parent/" + path;
}

// Returns the names in child order. A component that cannot have children gives an empty list, the
// same as a parent without any.
std::vector<std::string> Names(const CComponent &component) {
  std::vector<std::string> names;
  if (const auto *parent = dynamic_cast<const CParentComponent *>(&component))
    for (const SChildEntry &entry : parent->GetChildren())
      names.push_back(entry.Name);
  return names;
}

// Sorts its own copy, so tests do not depend on the order in which a builder adds children.
// Duplicates are kept: a name added twice shows up as a difference. {"b", "a"} gives "a b ", one
// string that reads well in a failure message.
std::string Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string &name : names)
    joined += name + " ";
  return joined;
}

// The definition path of the function at the relative path, or "<none>".
std::string FunctionDefinitionPath(const CComponent &parent,
                                   const std::string &path) {
  const auto *function = ChildAs<CFunction>(parent, path);
  return function ? function->GetPath().ToString() : "<none>";
}

std::string StageOf(const CComponent &parent, const std::string &path) {
  const auto *setting = ChildAs<CStageSetting>(parent, path + "/StageSetting");
  return setting ? setting->GetEarliestStage() : "<none>";
}

// Holds borrowed pointers. Rows built from temporaries with c_str() are valid because those
// strings live until the end of the full expression, which includes the call. Do not store such
// rows in a variable first.
struct SReferenceRow {
  const char *Name;
  const char *Path;
};

// The references of the table exist with the paths the builder passed.
void ExpectReferences(const CComponent &parent,
                      std::initializer_list<SReferenceRow> rows) {
  // Only the listed rows are checked. An extra reference goes unnoticed here, which is why the
  // tests also compare the complete list of child names where that matters.
  for (const SReferenceRow &row : rows)
    EXPECT_EQ(ReferencePath(parent, row.Name), Stored(row.Path)) << row.Name;
}

// Uses the same row type, but Path is here the definition path of the function and is compared as
// written, without the step through Stored.
void ExpectFunctions(const CComponent &parent,
                     std::initializer_list<SReferenceRow> rows) {
  for (const SReferenceRow &row : rows)
    EXPECT_EQ(FunctionDefinitionPath(parent, row.Name), row.Path) << row.Name;
}

template <class V>
std::string ValueOf(const CComponent &parent, const std::string &path) {
  const auto *source = ChildAs<CValueDataSource<V>>(parent, path);
  return source ? source->GetCurrentValue().ToString() : "<none>";
}

std::string Float4Of(const CComponent &parent, const std::string &path) {
  return ValueOf<CVectorValue<4, 4>>(parent, path);
}

std::string Float2Of(const CComponent &parent, const std::string &path) {
  return ValueOf<CVectorValue<2, 4>>(parent, path);
}

// Builds the expected text with the same ToString as the value under test, so the tests do not
// depend on its format. Pass two or four values: two select the two-component type, and any other
// count goes to the four-component one.
std::string ValueText(std::initializer_list<float> values) {
  if (values.size() == 2)
    return CVectorValue<2, 4>(values).ToString();
  return CVectorValue<4, 4>(values).ToString();
}

// Parameter "Parameter<i>" of the output: its pipeline output path, data
// source path and index, as "output <- source [index]".
std::string Parameter(const CShaderOutput &output, unsigned i) {
  // The index in the name is the position in the output, while the bracketed number is the
  // parameter's own index. The two differ: the third parameter of the 2D shader's output is
  // "Parameter2" and ends in "[0]".
  const std::string name = "Parameter" + std::to_string(i);
  const auto *parameter = ChildAs<CShaderOutputParameter>(output, name);
  if (!parameter)
    return "<none>";
  return ReferencePath(*parameter, "PipelineOutput") + " <- " +
         ReferencePath(*parameter, "DataSource") + " [" +
         std::to_string(parameter->GetParameterIndex()) + "]";
}

// Ends in a slash, so that Drawing can append the function name directly.
const char *const kDrawing = "/Definition/Function/_2DDrawing/";

// Returns a temporary string. Its c_str() may be used inside a row of a call, but not kept beyond
// that call.
std::string Drawing(const std::string &name) { return kDrawing + name; }

} // namespace

TEST(TwoDLibraryTree, HoldsItsElevenItems) {
  auto library = Build2DLibrary();
  EXPECT_EQ(library->GetName(), "_2DLibrary");
  // Compares the full set of names, so an item that is added, dropped or doubled fails here even
  // if no row below mentions it.
  EXPECT_EQ(Sorted(Names(*library)),
            Sorted({"ComputeSpriteSpacePosition", "SpriteSpacePosition",
                    "ViewportSize", "ComputeSpriteToViewportSpace",
                    "SpriteToViewportSpace", "ComputeViewportToProjectionSpace",
                    "ViewportToProjectionSpace", "ComputeViewportSpacePosition",
                    "ViewportSpacePosition", "Apply2DProjectionSpaceTransform",
                    "ProjectionSpacePosition"}));
  ExpectFunctions(
      *library,
      {{"ComputeSpriteSpacePosition",
        "/Definition/Function/_2DDrawing/Apply2DScalingAndTranslation"},
       {"ComputeSpriteToViewportSpace",
        "/Definition/Function/_2DDrawing/ComputeSpriteToViewportSpace"},
       {"ComputeViewportToProjectionSpace",
        "/Definition/Function/_2DDrawing/ComputeViewportToProjectionSpace"},
       {"ComputeViewportSpacePosition",
        "/Definition/Function/_2DDrawing/Apply2DTransformation"},
       {"Apply2DProjectionSpaceTransform",
        "/Definition/Function/_2DDrawing/Apply2DProjectionSpaceTransform"}});
  // Read downwards, the rows form one chain: the untransformed position becomes a sprite-space
  // position, then a viewport-space position, and the last reference hands out the
  // projection-space position. Between the steps stands a reference with a plain name, so users of
  // the library need not know which function computes a value.
  ExpectReferences(
      *library,
      {{"ComputeSpriteSpacePosition/Position",
        "UntransformedSpriteSpacePosition"},
       {"ComputeSpriteSpacePosition/ScalingAndTranslation",
        "SpriteSpacePositionTransformation"},
       {"SpriteSpacePosition",
        "ComputeSpriteSpacePosition/OutTransformedPosition"},
       {"ViewportSize", "/Engine/ConstantManager/ViewportSize"},
       {"SpriteToViewportSpace",
        "ComputeSpriteToViewportSpace/OutSpriteToViewportSpace"},
       {"ViewportToProjectionSpace",
        "ComputeViewportToProjectionSpace/OutViewportToProjectionSpace"},
       {"ComputeViewportSpacePosition/Position", "SpriteSpacePosition"},
       {"ComputeViewportSpacePosition/Transformation", "SpriteToViewportSpace"},
       {"ViewportSpacePosition",
        "ComputeViewportSpacePosition/OutTransformedPosition"},
       {"ProjectionSpacePosition",
        "Apply2DProjectionSpaceTransform/OutProjectionSpacePosition"}});
  // Functions 4, 6 and 10 find their parameters through their bases.
  for (const char *name :
       {"ComputeSpriteToViewportSpace", "ComputeViewportToProjectionSpace",
        "Apply2DProjectionSpaceTransform"})
    EXPECT_TRUE(Names(*ChildAt(*library, name)).empty()) << name;
  // The counterpart to the three functions above: this one has its two parameters wired
  // explicitly, by the Position and ScalingAndTranslation rows.
  EXPECT_EQ(Names(*ChildAt(*library, "ComputeSpriteSpacePosition")).size(), 2u);
}

TEST(TwoDLibraryTree, InstanceHasAFixedPathAndDefaultName) {
  EXPECT_EQ(C2DLibrary().GetName(), "_2DLibrary");
  // The name may be chosen freely, but the path to the library's definition does not follow it.
  EXPECT_EQ(C2DLibrary("Other").GetPath().ToString(),
            "/Definition/ShaderLibrary/_2DLibrary");
  // A new instance is empty. The eleven items belong to the definition and are not created by the
  // constructor.
  EXPECT_TRUE(C2DLibrary().GetChildren().empty());
}

TEST(TwoDShaderTree, HoldsItsTenItems) {
  std::unique_ptr<CShaderPack> shader = Build2DShader();
  EXPECT_EQ(shader->GetName(), "_2DShader");
  // The pack's constructor adds "ShaderManager" and "Pipeline".
  EXPECT_EQ(
      Sorted(Names(*shader)),
      Sorted({"SpriteSpacePositionTransformation", "SpriteSpaceCenter",
              "SpriteRotation", "_2DLibrary", "ProjectionSpacePosition",
              "GetAlpha", "Alpha", "DiscardTransparentPixel", "DiscardPixel",
              "ShaderOutputCollection", "ShaderManager", "Pipeline"}));
  EXPECT_EQ(Float4Of(*shader, "SpriteSpacePositionTransformation"),
            ValueText({1, 1, 0, 0}));
  // The value check above accepts any source of that type, so the class is checked separately: the
  // default has to be a constant.
  EXPECT_TRUE((ChildAs<CConstant<CVectorValue<4, 4>>>(
      *shader, "SpriteSpacePositionTransformation")));
  EXPECT_TRUE(
      (ChildAs<CConstant<CVectorValue<2, 4>>>(*shader, "SpriteSpaceCenter")));
  EXPECT_EQ(Float2Of(*shader, "SpriteSpaceCenter"), ValueText({0, 0}));
  const auto *rotation =
      ChildAs<CConstant<CScalarValue<4>>>(*shader, "SpriteRotation");
  ASSERT_TRUE(rotation);
  EXPECT_EQ(rotation->GetCurrentValue().Get(), 0.0f);

  // Inside the shader the library is an instance whose only child is Base0. From that reference,
  // "Parent" is the library and "Parent/Parent" the shader, so the library can find names such as
  // SpriteSpacePositionTransformation that the shader provides.
  const auto *library = ChildAs<C2DLibrary>(*shader, "_2DLibrary");
  ASSERT_TRUE(library);
  EXPECT_EQ(ReferencePath(*library, "Base0"), "Parent/Parent");
  EXPECT_EQ(Names(*library), std::vector<std::string>{"Base0"});
  ExpectFunctions(*shader,
                  {{"GetAlpha", "/Definition/Function/Colors/GetAlpha"},
                   {"DiscardTransparentPixel",
                    "/Definition/Function/Colors/DiscardTransparentPixel"}});
  // The discard is bound to the fragment stage, while GetAlpha on the next line is deliberately
  // left without a stage of its own.
  EXPECT_EQ(StageOf(*shader, "DiscardTransparentPixel"), "Fragment");
  EXPECT_EQ(StageOf(*shader, "GetAlpha"), "<none>");
  // The stage setting is the only child, so the function has no explicit reference for a
  // parameter.
  EXPECT_EQ(Names(*ChildAt(*shader, "DiscardTransparentPixel")),
            std::vector<std::string>{"StageSetting"});
  // FragmentColor is not among the shader's own items listed above. An instance has to add it, as
  // the text, axis and graph shaders do, and Alpha and DiscardPixel then follow from it.
  ExpectReferences(
      *shader,
      {{"ProjectionSpacePosition", "_2DLibrary/ProjectionSpacePosition"},
       {"GetAlpha/Color", "FragmentColor"},
       {"Alpha", "GetAlpha/OutAlpha"},
       {"DiscardPixel", "DiscardTransparentPixel/OutDiscardPixel"},
       {"ShaderManager", "/Engine/ShaderManager"},
       {"Pipeline", "ShaderManager/Device/DefaultShaderPipeline"}});

  // The collection is itself instantiated from a shared definition, so its "Default" output,
  // checked next, comes from TNLOutput and not from this builder.
  const auto *outputs =
      ChildAs<CPathInstantiator>(*shader, "ShaderOutputCollection");
  ASSERT_TRUE(outputs);
  EXPECT_EQ(outputs->GetPath().ToString(),
            "/Definition/ShaderOutputCollection/TNLOutput");
  const auto *output =
      ChildAs<CShaderOutput>(*shader, "ShaderOutputCollection/Default");
  ASSERT_TRUE(output);
  // The output takes its manager and pipeline through ShaderPack. A shader that replaces its
  // Pipeline therefore changes the output too, without a second edit.
  ExpectReferences(*output, {{"ShaderPack", "Parent/Parent"},
                             {"ShaderManager", "ShaderPack/ShaderManager"},
                             {"Pipeline", "ShaderPack/Pipeline"}});
  // Position, colour, discard: the order of the shader output's
  // constructor.
  EXPECT_EQ(output->GetElementCount(), 3u);
  // The paths start at the reference: the first "Parent" is the parameter and the second the
  // shader output, whose Pipeline and ShaderPack references are then followed.
  EXPECT_EQ(Parameter(*output, 0),
            "Parent/Parent/Pipeline/ProjectionSpacePosition <- "
            "Parent/Parent/ShaderPack/ProjectionSpacePosition [0]");
  EXPECT_EQ(Parameter(*output, 1),
            "Parent/Parent/Pipeline/Fragment/Color <- "
            "Parent/Parent/ShaderPack/FragmentColor [0]");
  EXPECT_EQ(Parameter(*output, 2),
            "Parent/Parent/Pipeline/Fragment/DiscardPixel <- "
            "Parent/Parent/ShaderPack/DiscardPixel [0]");
}

TEST(PostProcessingEffectTree, HoldsItsItems) {
  auto effect = BuildPostProcessingEffect();
  EXPECT_EQ(effect->GetName(), "PostProcessingEffect");
  // Seven fixed items, and then the loop adds five names for each of the two source kinds, 7 + 2 *
  // 5 = 17 in total. For "DepthStencil" the first of them is "SourceDepthStencilSize".
  std::vector<std::string> expected = {"Workload",
                                       "WorkloadDependency",
                                       "Batch",
                                       "BatchSetup",
                                       "Shader",
                                       "ShaderOutput",
                                       "SourceRenderTargetSampler"};
  for (const char *kind : {"RenderTarget", "DepthStencil"})
    for (const std::string &name :
         {std::string("Source") + kind + "Size",
          std::string("Apply") + kind + "QuadTexCoordOffset",
          std::string("Source") + kind + "TexCoord",
          std::string("Compute") + kind + "TexelIndex",
          std::string("Source") + kind + "TexelIndex"})
      expected.push_back(name);
  EXPECT_EQ(Sorted(Names(*effect)), Sorted(expected));

  const auto *workload = ChildAs<CRenderer>(*effect, "Workload");
  ASSERT_TRUE(workload);
  EXPECT_EQ(
      Sorted(Names(*workload)),
      Sorted({"RenderTargetManager", "Device", "ConstantManager", "BatchSet",
              "RenderTargetCollection", "Dependency", "ShaderOutputBinding"}));
  // The workload looks for RenderTargetCollection in the effect, but the effect's item list above
  // has none, so the template leaves it to the instance.
  ExpectReferences(*workload,
                   {{"RenderTargetManager", "/Engine/RenderTargetManager"},
                    {"Device", "/Engine/Device"},
                    {"ConstantManager", "/Engine/ConstantManager"},
                    {"BatchSet/Device", "Parent/Device"},
                    {"RenderTargetCollection", "Parent/RenderTargetCollection"},
                    {"Dependency", "Parent/WorkloadDependency"},
                    {"ShaderOutputBinding/Collection",
                     "/Definition/ShaderOutputCollection/_2DOutput"}});
  EXPECT_TRUE(ChildAs<CSimpleBatchSet>(*workload, "BatchSet"));
  // The binding is named "Default" and refers to the same collection definition that the effect's
  // shader instantiates further down. Change the two paths together.
  const auto *binding = ChildAs<CNamedBinding<CShaderOutputCollection>>(
      *workload, "ShaderOutputBinding");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->GetBindingName(), "Default");

  const auto *dependency =
      ChildAs<CWorkloadCollection>(*effect, "WorkloadDependency");
  ASSERT_TRUE(dependency);
  EXPECT_EQ(dependency->GetElementCount(), 1u);
  // SourceWorkload is not an item of the template either. The instance names it, and the
  // dependency makes that workload a prerequisite of this one.
  ExpectReferences(*effect,
                   {{"WorkloadDependency/Workload0", "Parent/SourceWorkload"},
                    {"Batch/VertexFormat", "Shader/VertexFormat"},
                    {"Batch/Superset", "Parent/Workload/BatchSet"},
                    {"Batch/Shader", "Parent/Shader"},
                    {"Batch/BatchSetup", "Parent/BatchSetup"}});
  // Unlike the text, axis and graph batches, this one has no vertex buffer collection at all.
  EXPECT_FALSE(ChildAt(*effect, "Batch/VertexBufferCollection"));
  const auto *setup = ChildAs<CBatchSetup>(*effect, "BatchSetup");
  ASSERT_TRUE(setup);
  // The count pins the setup to the two settings checked below, so a further one has to be added
  // to this test as well.
  EXPECT_EQ(setup->GetSettings().size(), 2u);
  const auto *blending = setup->GetSetting<CAlphaBlendingSetting>();
  ASSERT_TRUE(blending);
  // Without blending the effect's colour replaces what is in the target.
  EXPECT_EQ(blending->BlendMode, ORVBLM_NONE);
  const auto *depth = setup->GetSetting<CSurfaceRemovalSetting>();
  ASSERT_TRUE(depth);
  // The depth test passes for each pixel and, by the next check, nothing is written to the depth
  // buffer. The quad is thus drawn whatever depth is present and leaves that depth unchanged.
  EXPECT_EQ(depth->Mode, ORVDT_ALWAYS);
  EXPECT_FALSE(depth->WriteDepth);

  const auto *shader = ChildAs<CShaderPack>(*effect, "Shader");
  ASSERT_TRUE(shader);
  EXPECT_EQ(Sorted(Names(*shader)),
            Sorted({"ShaderManager", "Pipeline", "FragmentColor",
                    "VertexFormat", "ComputeQuadProjectionSpacePosition",
                    "ProjectionSpacePosition", "ShaderOutputCollection"}));
  // FragmentColor is only passed on: the shader reads it from the effect, where the instance sets
  // it. The collection's "Default" goes up two levels, from the collection to the shader and on to
  // the effect, to reach the output that stands beside the shader.
  ExpectReferences(
      *shader,
      {{"FragmentColor", "Parent/FragmentColor"},
       {"VertexFormat", "/Resource/VertexFormat/PlanarShape"},
       {"ComputeQuadProjectionSpacePosition/Position",
        "Parent/VertexFormat/Position"},
       {"ProjectionSpacePosition",
        "ComputeQuadProjectionSpacePosition/OutProjectionSpacePosition"},
       {"ShaderOutputCollection/Default", "Parent/Parent/ShaderOutput"}});
  EXPECT_EQ(
      FunctionDefinitionPath(*shader, "ComputeQuadProjectionSpacePosition"),
      Drawing("ComputePlanarProjectionSpacePosition"));
  const auto *collection =
      ChildAs<CPathInstantiator>(*shader, "ShaderOutputCollection");
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->GetPath().ToString(),
            "/Definition/ShaderOutputCollection/_2DOutput");

  // Position and colour only.
  const auto *output = ChildAs<CShaderOutput>(*effect, "ShaderOutput");
  ASSERT_TRUE(output);
  ExpectReferences(*output, {{"ShaderPack", "Parent/Shader"},
                             {"Pipeline", "ShaderPack/Pipeline"}});
  EXPECT_EQ(output->GetElementCount(), 2u);
  EXPECT_EQ(Parameter(*output, 0),
            "Parent/Parent/Pipeline/ProjectionSpacePosition <- "
            "Parent/Parent/ShaderPack/ProjectionSpacePosition [0]");
  EXPECT_EQ(Parameter(*output, 1),
            "Parent/Parent/Pipeline/Fragment/Color <- "
            "Parent/Parent/ShaderPack/FragmentColor [0]");
  EXPECT_EQ(Parameter(*output, 2), "<none>");

  const auto *sampler = ChildAs<CSampler>(*effect, "SourceRenderTargetSampler");
  ASSERT_TRUE(sampler);
  EXPECT_EQ(sampler->ForcedTexelType.ToWord(), 0x0003);
  // The template adds no sampler setup of its own, so a test that expects one here has to add it
  // to the instance.
  EXPECT_FALSE(ChildAt(*sampler, "SamplerSetup"));
  EXPECT_EQ(ReferencePath(*sampler, "Texture"),
            Stored("Parent/SourceWorkload/RenderTargetCollection/"
                   "RenderTarget0"));
}

// Both kinds get their five children with the exact paths.
TEST(PostProcessingEffectTree, BothSourceKindsGetTheirChildren) {
  auto effect = BuildPostProcessingEffect();
  // Source is the path below SourceWorkload at which the texture is found: the colour target is
  // reached through the renderer's collection, the depth texture directly as its child.
  const struct {
    const char *Kind;
    const char *Source;
  } kinds[] = {{"RenderTarget", "RenderTargetCollection/RenderTarget0"},
               {"DepthStencil", "DepthStencilTexture"}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.Kind);
    // A std::string, because the names below are put together with +, which two character pointers
    // do not support.
    const std::string kind = k.Kind;
    const std::string offset = "Apply" + kind + "QuadTexCoordOffset";
    const std::string index = "Compute" + kind + "TexelIndex";
    // For "RenderTarget" the chain runs from the quad's vertex position through
    // ApplyRenderTargetQuadTexCoordOffset to SourceRenderTargetTexCoord, and from there through
    // ComputeRenderTargetTexelIndex to SourceRenderTargetTexelIndex. Both functions take the same
    // SourceRenderTargetSize. Mixing the two kinds in one chain would use the size of the wrong
    // texture.
    ExpectReferences(
        *effect,
        {{("Source" + kind + "Size").c_str(),
          ("SourceWorkload/" + std::string(k.Source) + "/Size").c_str()},
         {(offset + "/TexCoord").c_str(),
          "Parent/Shader/VertexFormat/Position"},
         {(offset + "/TextureSize").c_str(),
          ("Parent/Source" + kind + "Size").c_str()},
         {("Source" + kind + "TexCoord").c_str(),
          (offset + "/OutOffsetTexCoord").c_str()},
         {(index + "/TexCoord").c_str(),
          ("Source" + kind + "TexCoord").c_str()},
         {(index + "/TextureSize").c_str(), ("Source" + kind + "Size").c_str()},
         {("Source" + kind + "TexelIndex").c_str(),
          (index + "/OutTexelIndex").c_str()}});
    EXPECT_EQ(FunctionDefinitionPath(*effect, offset),
              "/Definition/Function/Sampling/ApplyQuadTexCoordOffset");
    EXPECT_EQ(FunctionDefinitionPath(*effect, index),
              "/Definition/Function/Sampling/ComputeTexelIndex");
    // Only the texel index is tied to the fragment stage. The offset function before it has no
    // stage setting, as the next line checks.
    EXPECT_EQ(StageOf(*effect, index), "Fragment");
    EXPECT_EQ(StageOf(*effect, offset), "<none>");
  }
}

TEST(PostComputeEffectTree, HoldsItsItems) {
  auto effect = BuildPostComputeEffect();
  EXPECT_EQ(effect->GetName(), "PostComputeEffect");
  // RenderTarget, ThreadGroupSize, ThreadGroupCount, OutReadWriteTexture and SourceWorkload are
  // missing from this list although the template refers to them. They are the inputs an instance
  // must supply.
  EXPECT_EQ(Sorted(Names(*effect)),
            Sorted({"Workload", "WorkloadDependency", "ComputeShader",
                    "ShaderOutput", "RenderTargetCollection",
                    "ReadWriteTextureData", "SourceRenderTargetSampler"}));

  const auto *workload = ChildAs<CComputeWorkload>(*effect, "Workload");
  ASSERT_TRUE(workload);
  EXPECT_EQ(workload->GetElementCount(), 1u);
  EXPECT_TRUE(ChildAs<CComputeTask>(*workload, "ComputeTask0"));
  // The task is a child of the workload, so "Parent/Parent" leads from the task to the effect. The
  // workload's own references need only one "Parent" for the same place.
  ExpectReferences(
      *workload,
      {{"RenderTargetManager", "/Engine/RenderTargetManager"},
       {"Device", "/Engine/Device"},
       {"RenderTargetCollection", "Parent/RenderTargetCollection"},
       {"Dependency", "Parent/WorkloadDependency"},
       {"ComputeTask0/ThreadGroupCount", "Parent/Parent/ThreadGroupCount"},
       {"ComputeTask0/ComputeShaderOutput",
        "Parent/Parent/ComputeShader/ShaderOutputCollection/Default"}});
  // ReadWriteTextureData goes through the collection's RenderTarget0 and not straight to
  // RenderTarget, so the collection entry is the one place that decides which target is written.
  ExpectReferences(
      *effect, {{"WorkloadDependency/Workload0", "Parent/SourceWorkload"},
                {"RenderTargetCollection/RenderTarget0", "Parent/RenderTarget"},
                {"ReadWriteTextureData", "RenderTargetCollection/RenderTarget0/"
                                         "ReadWriteTextureData"}});

  // One "Pipeline", replaced by the compute pipeline.
  const auto *shader = ChildAs<CShaderPack>(*effect, "ComputeShader");
  ASSERT_TRUE(shader);
  // Sorted keeps duplicates, so a second "Pipeline" beside the one from the pack's constructor
  // would fail this comparison.
  EXPECT_EQ(Sorted(Names(*shader)),
            Sorted({"ShaderManager", "Pipeline", "ShaderOutputCollection"}));
  ExpectReferences(
      *shader,
      {{"Pipeline", "/Engine/Device/ShaderPipeline/ComputeShaderPipeline"},
       {"ShaderOutputCollection/Default", "Parent/Parent/ShaderOutput"}});
  // Here the collection is a real one filled by the builder, not an instantiated definition as in
  // the post-processing effect.
  const auto *collection =
      ChildAs<CShaderOutputCollection>(*shader, "ShaderOutputCollection");
  ASSERT_TRUE(collection);
  // Starts with a value other than the expected 0, so the check below proves that FindElementIndex
  // has written the position.
  std::uint32_t position = 7;
  EXPECT_TRUE(collection->FindElementIndex(position, "Default"));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(collection->GetElementCount(), 1u);

  // No position, colour or discard: the two compute parameters only, both
  // with index 0.
  const auto *output = ChildAs<CShaderOutput>(*effect, "ShaderOutput");
  ASSERT_TRUE(output);
  ExpectReferences(*output, {{"ShaderPack", "Parent/ComputeShader"},
                             {"ShaderManager", "ShaderPack/ShaderManager"},
                             {"Pipeline", "ShaderPack/Pipeline"}});
  EXPECT_EQ(output->GetElementCount(), 2u);
  // The data source climbs from the shader pack to its parent, the effect, because the thread
  // group size and the written texture are inputs of the effect and not items of the shader.
  EXPECT_EQ(Parameter(*output, 0),
            "Parent/Parent/Pipeline/Compute/ThreadGroupSize <- "
            "Parent/Parent/ShaderPack/Parent/ThreadGroupSize [0]");
  EXPECT_EQ(Parameter(*output, 1),
            "Parent/Parent/Pipeline/Compute/ReadWriteTextureOutput <- "
            "Parent/Parent/ShaderPack/Parent/OutReadWriteTexture [0]");
  EXPECT_EQ(Parameter(*output, 2), "<none>");

  const auto *sampler = ChildAs<CSampler>(*effect, "SourceRenderTargetSampler");
  ASSERT_TRUE(sampler);
  // The same forced texel type and the same source path as in the post-processing effect, so both
  // kinds of effect read a source renderer in the same way.
  EXPECT_EQ(sampler->ForcedTexelType.ToWord(), 0x0003);
  EXPECT_EQ(ReferencePath(*sampler, "Texture"),
            Stored("Parent/SourceWorkload/RenderTargetCollection/"
                   "RenderTarget0"));
}

TEST(GlyphTextTree, HoldsItsEightItemsAndOneTextureStage) {
  // The argument selects the back end, true for Direct3D 11. The items checked in this test are
  // those of that variant.
  auto text = BuildGlyphText(true);
  EXPECT_EQ(text->GetName(), "GlyphText");
  EXPECT_EQ(Sorted(Names(*text)),
            Sorted({"GlyphLayout", "TextVertexSource", "TextVertexBuffer",
                    "BatchSuperset", "TextBatch", "Shader", "SpriteSize",
                    "TextColor"}));
  // TextBlockLayout and GlyphTexture are referred to but are not items of the template, so the
  // instance provides them. The vertex data runs from GlyphLayout through TextVertexSource and
  // TextVertexBuffer to the batch, each step naming the one before it.
  ExpectReferences(
      *text, {{"GlyphLayout/TextBlockLayout", "Parent/TextBlockLayout"},
              {"GlyphLayout/GlyphTexture", "Parent/GlyphTexture"},
              {"TextVertexSource/GlyphLayout", "Parent/GlyphLayout"},
              {"TextVertexBuffer/VertexSource", "Parent/TextVertexSource"},
              {"TextVertexBuffer/Device", "/Engine/Device"},
              {"BatchSuperset", "/View/BatchSet/HUD"},
              {"TextBatch/VertexFormat", "Shader/VertexFormat"},
              {"TextBatch/Superset", "Parent/BatchSuperset"},
              {"TextBatch/VertexBufferCollection/VertexBuffer0",
               "Parent/Parent/TextVertexBuffer"},
              {"TextBatch/Shader", "Parent/Shader"},
              {"SpriteSize", "TextBlockLayout/Size"}});
  // Opaque white is the default; the constant is an ordinary child, read by the shader's
  // ComputeTextColor.
  EXPECT_EQ(Float4Of(*text, "TextColor"), ValueText({1, 1, 1, 1}));
  EXPECT_TRUE((ChildAs<CConstant<CVectorValue<4, 4>>>(*text, "TextColor")));

  const auto *shader = ChildAs<C2DShader>(*text, "Shader");
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->GetPath().ToString(), "/Definition/Shader/_2DShader");
  // Three chains meet in this shader. The texture coordinate is moved by an offset that depends on
  // the glyph texture's size, the vertex position is normalised by SpriteSize, and the pipeline's
  // final stage is combined with TextColor. Their results carry the names the 2D shader and its
  // library read: TexCoord0, UntransformedSpriteSpacePosition and FragmentColor.
  ExpectReferences(
      *shader,
      {{"VertexFormat", "/Resource/VertexFormat/TexturedPlanarShape"},
       {"ApplyQuadTexCoordOffset/TexCoord", "VertexFormat/TexCoord0"},
       {"ApplyQuadTexCoordOffset/TextureSize",
        "Parent/Parent/GlyphTexture/TextureSize"},
       {"TexCoord0", "ApplyQuadTexCoordOffset/OutOffsetTexCoord"},
       {"NormalizeSpriteSpacePosition/Position",
        "Parent/VertexFormat/Position"},
       {"NormalizeSpriteSpacePosition/Divisor", "Parent/Parent/SpriteSize"},
       {"UntransformedSpriteSpacePosition",
        "NormalizeSpriteSpacePosition/OutSpriteSpacePosition"},
       {"ViewportSpaceSpritePosition", "Parent/TextPosition"},
       {"SpriteSize", "Parent/SpriteSize"},
       {"ComputeTextColor/FragmentColor",
        "Parent/TexturePipeline/FinalStageOutput"},
       {"ComputeTextColor/TextColor", "Parent/Parent/TextColor"},
       {"FragmentColor", "ComputeTextColor/OutFragmentColor"}});
  ExpectFunctions(*shader,
                  {{"ApplyQuadTexCoordOffset",
                    "/Definition/Function/Sampling/ApplyQuadTexCoordOffset"},
                   {"NormalizeSpriteSpacePosition",
                    Drawing("NormalizeSpriteSpacePosition").c_str()},
                   {"ComputeTextColor", Drawing("ComputeTextColor").c_str()}});
  // Text keeps the 2D shader's discard of transparent pixels.
  EXPECT_FALSE(ChildAt(*shader, "DiscardPixel"));

  // The first stage of an empty pipeline: white and the sample through
  // "UseSecondColor".
  const CTexturePipeline *pipeline = shader->GetTexturePipeline();
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline->GetFinalStageName(), "TextureStage0");
  // Counts children whose exact class is CStage; a derived class would not count. The sampler, the
  // sampling function and the references in the pipeline are passed over.
  int stages = 0;
  for (const SChildEntry &entry : pipeline->GetChildren())
    stages += typeid(*entry.Child) == typeid(CStage);
  EXPECT_EQ(stages, 1);
  // The stage takes white as its first argument and the sample as its second. With UseSecondColor
  // as its function, the sample is the one that is meant to come out as OutColor.
  EXPECT_EQ(FunctionDefinitionPath(*pipeline, "TextureStage0"),
            "/Definition/Function/Colors/UseSecondColor");
  EXPECT_EQ(ReferencePath(*pipeline, "TextureStage0/Argument1"),
            Stored("PURE_WHITE"));
  EXPECT_EQ(ReferencePath(*pipeline, "TextureStage0/Argument2"),
            Stored("TextureStage0Sample/OutColor"));
  EXPECT_EQ(FunctionDefinitionPath(*pipeline, "TextureStage0Sample"),
            "/Definition/Function/Sampling/Sample2DTexture_float");
  EXPECT_EQ(ReferencePath(*pipeline, "TextureStage0Sample/TexCoord"),
            Stored("Parent/TexCoord0"));
  const auto *sampler = ChildAs<CSampler>(*pipeline, "TextureStage0Sampler");
  ASSERT_TRUE(sampler);
  EXPECT_EQ(sampler->ForcedTexelType.ToWord(), 0x0103);
  // Each "Parent" goes up one level from the sampler: to the pipeline, to the shader and to the
  // text, where the instance's GlyphTexture is found.
  EXPECT_EQ(ReferencePath(*sampler, "Texture"),
            Stored("Parent/Parent/Parent/GlyphTexture"));
  // ComputeTextColor reads this name and not TextureStage0, so the shader stays the same when
  // another stage becomes the last.
  EXPECT_EQ(ReferencePath(*pipeline, "FinalStageOutput"),
            Stored("TextureStage0/OutColor"));
}

// Direct3D 9 samples the atlas at the vertex's own texture coordinate (its
// half-pixel correction is the 2D library's); nothing else differs.
TEST(GlyphTextTree, Direct3D9VariantReadsTheTexCoordUnmoved) {
  auto direct3D11 = BuildGlyphText(true);
  auto direct3D9 = BuildGlyphText(false);
  const auto *shader = ChildAs<C2DShader>(*direct3D9, "Shader");
  ASSERT_TRUE(shader);
  EXPECT_FALSE(ChildAt(*shader, "ApplyQuadTexCoordOffset"));
  // TexCoord0 exists in both variants and only its path differs, so whatever reads it needs no
  // knowledge of the back end.
  EXPECT_EQ(ReferencePath(*shader, "TexCoord0"),
            Stored("VertexFormat/TexCoord0"));
  // Picks the lines in which the variants may differ. The space after "TexCoord0" keeps the filter
  // narrow: a line where that name is followed by something else stays in the comparison.
  const auto offsetOrTexCoord = [](const std::string &line) {
    return line.find("ApplyQuadTexCoordOffset") != std::string::npos ||
           line.find("TexCoord0 ") != std::string::npos;
  };
  std::vector<std::string> a = DumpTree(*direct3D11);
  std::vector<std::string> b = DumpTree(*direct3D9);
  // The filter is applied to both dumps, so what remains must agree line by line and in the same
  // order.
  std::erase_if(a, offsetOrTexCoord);
  std::erase_if(b, offsetOrTexCoord);
  EXPECT_EQ(a, b);
}

// The flag only negates "UseTriangles".
TEST(PlotTree, VariantsDifferOnlyInUseTriangles) {
  auto direct3D11 = BuildPlot(true);
  auto direct3D9 = BuildPlot(false);
  std::vector<std::string> a = DumpTree(*direct3D11);
  std::vector<std::string> b = DumpTree(*direct3D9);
  // The dumps are equal although the flag differs, which shows that DumpTree does not print
  // UseTriangles. The fields therefore have to be read from the vertex sources below.
  EXPECT_EQ(a, b);
  const auto *lines =
      ChildAs<CGraphVertexSource>(*direct3D11, "GraphVertexSource");
  const auto *triangles =
      ChildAs<CGraphVertexSource>(*direct3D9, "GraphVertexSource");
  // Both pointers are dereferenced from here on, also in the loop at the end.
  ASSERT_TRUE(lines && triangles);
  // With Direct3D 11 the source emits lines, which the graph's geometry stage widens to quads.
  // With Direct3D 9 there is no such stage in the graph shader, so the vertex source has to
  // deliver triangles itself.
  EXPECT_FALSE(lines->UseTriangles);
  EXPECT_TRUE(triangles->UseTriangles);
  for (const CGraphVertexSource *source : {lines, triangles}) {
    EXPECT_EQ(source->LineWidth, 1.5f);
    EXPECT_EQ(source->SamplePerPixel, 1.0f);
  }
}

TEST(PlotTree, HoldsItsEightItems) {
  auto plot = BuildPlot(true);
  EXPECT_EQ(plot->GetName(), "Plot");
  // Domain and Origin are not in the list. The references below depend on them, so a plot instance
  // must have both.
  EXPECT_EQ(Sorted(Names(*plot)),
            Sorted({"AxisVertexSource", "AxisVertexBuffer", "BatchSuperset",
                    "AxisBatch", "AxisShader", "AxisLabel", "GraphVertexSource",
                    "GraphVertexBuffer"}));
  // The axis labels are a text instance with some items replaced. SpriteSize comes from the domain
  // and not from a text block layout, the position is the plot's origin, and the glyph layout
  // reads the domain. That layout sits two levels below the plot, hence "Parent/Parent/Domain".
  ExpectReferences(
      *plot, {{"AxisVertexSource/Domain", "Parent/Domain"},
              {"AxisVertexBuffer/VertexSource", "Parent/AxisVertexSource"},
              {"AxisVertexBuffer/Device", "/Engine/Device"},
              {"BatchSuperset", "/View/BatchSet/HUD"},
              {"AxisBatch/VertexFormat", "Shader/VertexFormat"},
              {"AxisBatch/Superset", "Parent/BatchSuperset"},
              {"AxisBatch/VertexBufferCollection/VertexBuffer0",
               "Parent/Parent/AxisVertexBuffer"},
              {"AxisBatch/Shader", "Parent/AxisShader"},
              {"AxisLabel/BatchSuperset", "Parent/BatchSuperset"},
              {"AxisLabel/SpriteSize", "Parent/Domain/Size"},
              {"AxisLabel/TextPosition", "Parent/Origin"},
              {"AxisLabel/GlyphTexture", "/Resource/AxisGlyphTexture"},
              {"AxisLabel/GlyphLayout/GlyphTexture", "Parent/GlyphTexture"},
              {"AxisLabel/GlyphLayout/Domain", "Parent/Parent/Domain"},
              {"GraphVertexSource/Domain", "Parent/Domain"},
              {"GraphVertexBuffer/VertexSource", "Parent/GraphVertexSource"},
              {"GraphVertexBuffer/Device", "/Engine/Device"}});
  const auto *labels = ChildAs<CPathInstantiator>(*plot, "AxisLabel");
  ASSERT_TRUE(labels);
  EXPECT_EQ(labels->GetPath().ToString(), "/Definition/Text/GlyphText");
  // The derived layout takes the name GlyphLayout, under which the text template's vertex source
  // looks for it, so the rest of the template is used unchanged.
  EXPECT_TRUE(ChildAs<CAxisLabelGlyphLayout>(*labels, "GlyphLayout"));

  const auto *shader = ChildAs<C2DShader>(*plot, "AxisShader");
  ASSERT_TRUE(shader);
  // The axes have no texture: their colour comes straight from the vertex format. The position is
  // normalised by the same Domain/Size that serves as the sprite size.
  ExpectReferences(
      *shader,
      {{"VertexFormat", "/Resource/VertexFormat/ColoredPlanarShape"},
       {"NormalizeSpriteSpacePosition/Position",
        "Parent/VertexFormat/Position"},
       {"NormalizeSpriteSpacePosition/Divisor", "Parent/Parent/Domain/Size"},
       {"UntransformedSpriteSpacePosition",
        "NormalizeSpriteSpacePosition/OutSpriteSpacePosition"},
       {"ViewportSpaceSpritePosition", "Parent/Origin"},
       {"SpriteSize", "Parent/Domain/Size"},
       {"FragmentColor", "VertexFormat/Color"}});
  // Takes the place of the 2D shader's DiscardPixel, which refers to the test for transparent
  // pixels. A define that is false keeps that test out of the axis shader, whereas the text shader
  // keeps it.
  const auto *discard =
      ChildAs<CDefine<CScalarValue<0>>>(*shader, "DiscardPixel");
  ASSERT_TRUE(discard);
  EXPECT_FALSE(discard->GetCurrentValue().Get());
}

TEST(GraphTree, CommonItems) {
  // Builds each variant in turn and checks what they share. The differences are left to the two
  // tests that follow.
  for (const bool direct3D11 : {true, false}) {
    SCOPED_TRACE(direct3D11);
    auto graph = BuildGraph(direct3D11);
    EXPECT_EQ(graph->GetName(), "Graph");
    // YCoordinate is the one input missing here that the shader functions of both variants read,
    // so each graph instance has to add it.
    EXPECT_EQ(Sorted(Names(*graph)),
              Sorted({"Plot", "BatchSuperset", "GraphBatch", "GraphShader",
                      "XCoordinate", "Color"}));
    // The graph has no vertex data of its own: the batch goes from its buffer collection up to the
    // graph and through "Plot" to the plot's GraphVertexBuffer. Graphs in the same plot thus share
    // one buffer and differ in their shader inputs, such as YCoordinate and Color.
    ExpectReferences(
        *graph,
        {{"Plot", "Parent"},
         {"BatchSuperset", "/View/BatchSet/HUD"},
         {"GraphBatch/VertexFormat", "Shader/VertexFormat"},
         {"GraphBatch/Superset", "Parent/BatchSuperset"},
         {"GraphBatch/VertexBufferCollection/VertexBuffer0",
          "Parent/Parent/Plot/GraphVertexBuffer"},
         {"GraphBatch/Shader", "Parent/GraphShader"},
         {"XCoordinate", "GraphShader/VertexFormat/XCoordinate"},
         {"GraphShader/VertexFormat", "/Resource/VertexFormat/Graph"},
         {"GraphShader/ViewportSpaceSpritePosition", "Parent/Plot/Origin"},
         {"GraphShader/SpriteSize", "Parent/Plot/Domain/Size"},
         {"GraphShader/FragmentColor", "Parent/Color"}});
    // Opaque green, exactly.
    const auto *color = ChildAs<CConstant<CVectorValue<4, 4>>>(*graph, "Color");
    ASSERT_TRUE(color);
    // The components are compared as numbers and not through ToString, so rounding in the text
    // form cannot hide a difference.
    const CVectorValue<4, 4> &c = color->GetCurrentValue();
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 1.0f);
    const auto *discard =
        ChildAs<CDefine<CScalarValue<0>>>(*graph, "GraphShader/DiscardPixel");
    ASSERT_TRUE(discard);
    EXPECT_FALSE(discard->GetCurrentValue().Get());
  }
}

TEST(GraphTree, Direct3D11VariantWidensLinesInTheGeometryStage) {
  auto graph = BuildGraph(true);
  const auto *shader = ChildAs<C2DShader>(*graph, "GraphShader");
  ASSERT_TRUE(shader);
  // These two functions are how the Direct3D 9 variant positions its vertices. Here the quad
  // function takes their place.
  EXPECT_FALSE(ChildAt(*shader, "ComputeGraphPosition"));
  EXPECT_FALSE(ChildAt(*shader, "NormalizeSpriteSpacePosition"));
  // The vertex data passes through three functions. PreGeometryFunction gathers the coordinates
  // and the half line width, GenerateGraphQuad turns a line into a triangle stream, and
  // PostGeometryFunction reads that stream. ProjectionSpacePosition then points at its result and
  // no longer at the library's, and Pipeline is switched to the one with a geometry stage.
  ExpectReferences(
      *shader,
      {{"Pipeline", "/Engine/Device/ShaderPipeline/GeometryShaderPipeline"},
       {"ProjectionSpacePosition",
        "PostGeometryFunction/ProjectionSpacePosition"},
       {"PreGeometryFunction/XCoordinate", "Parent/Parent/XCoordinate"},
       {"PreGeometryFunction/YCoordinate", "Parent/Parent/YCoordinate"},
       {"PreGeometryFunction/HalfLineWidth", "Parent/VertexFormat/YOffset"},
       {"GenerateGraphQuad/pLineVertex",
        "Parent/PreGeometryFunction/OutVertexList"},
       {"GenerateGraphQuad/DomainTransform",
        "Parent/Parent/Plot/Domain/Transform"},
       {"GenerateGraphQuad/Divisor", "Parent/Parent/Plot/Domain/Size"},
       {"GenerateGraphQuad/SpriteToViewportSpace",
        "Parent/_2DLibrary/SpriteToViewportSpace"},
       {"GenerateGraphQuad/ViewportToProjectionSpace",
        "Parent/_2DLibrary/ViewportToProjectionSpace"},
       {("PostGeometryFunction/" + GetInputNamePrefix() + "VertexStream")
            .c_str(),
        "Parent/GenerateGraphQuad/OutTriangleStream"}});

  const auto *pre =
      ChildAs<CFunctionDefinition>(*shader, "PreGeometryFunction");
  ASSERT_TRUE(pre);
  EXPECT_EQ(StageOf(*shader, "PreGeometryFunction"), "PreGeometry");
  // The clone is owned here, and the pointer obtained from the cast below points into it. Keep
  // preCopy alive until the last check of the vertex type.
  const std::unique_ptr<CFunctionImplementation> preCopy =
      pre->CloneImplementation("FixedFunction");
  const auto *preImplementation =
      dynamic_cast<const CPreGeometryImplementation *>(preCopy.get());
  ASSERT_TRUE(preImplementation);
  EXPECT_EQ(preImplementation->GetVertexType().GetName(), "SGraphInputVertex");
  // Three members, as many as the references wired to PreGeometryFunction above: XCoordinate,
  // YCoordinate and HalfLineWidth. Another vertex input would need a change in both places.
  EXPECT_EQ(preImplementation->GetVertexType().GetMemberCount(), 3u);

  EXPECT_EQ(FunctionDefinitionPath(*shader, "GenerateGraphQuad"),
            Drawing("GenerateGraphQuad"));
  EXPECT_EQ(StageOf(*shader, "GenerateGraphQuad"), "Geometry");
  // The stream parameter is both input and output of the function. The prefixed child provides the
  // empty stream to start from, while PostGeometryFunction reads the result under the plain name.
  const auto *stream = ChildAs<CEmptyGeometryStreamData>(
      *shader,
      "GenerateGraphQuad/" + GetInputNamePrefix() + "OutTriangleStream");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetGeometryStreamType().GetName(),
            "TriangleStream<SGraphOutputVertex>");
  // The topology is checked beside the type name, so that the two cannot drift apart.
  EXPECT_EQ(stream->GetGeometryStreamType().GetTopology(), 2u);

  const auto *post =
      ChildAs<CFunctionDefinition>(*shader, "PostGeometryFunction");
  ASSERT_TRUE(post);
  EXPECT_EQ(StageOf(*shader, "PostGeometryFunction"), "PostGeometry");
  const std::unique_ptr<CFunctionImplementation> postCopy =
      post->CloneImplementation("FixedFunction");
  const auto *postImplementation =
      dynamic_cast<const CPostGeometryImplementation *>(postCopy.get());
  ASSERT_TRUE(postImplementation);
  // The name equals the element type of the stream filled by GenerateGraphQuad, so both sides of
  // the geometry stage agree on one vertex structure.
  EXPECT_EQ(postImplementation->GetVertexType().GetName(),
            "SGraphOutputVertex");

  // Mends: the matrix is computed where the quad function reads it, and
  // the unused sprite-space chain of the library resolves.
  EXPECT_TRUE(ChildAs<CPlaceholder>(*shader, "_2DLibrary"));
  EXPECT_TRUE(ChildAs<CPlaceholder>(*shader,
                                    "_2DLibrary/ComputeSpriteToViewportSpace"));
  // GenerateGraphQuad, itself a geometry-stage function, reads SpriteToViewportSpace from this
  // library, so the function computing that matrix is set to the same stage.
  EXPECT_EQ(StageOf(*shader, "_2DLibrary/ComputeSpriteToViewportSpace"),
            "Geometry");
  // In the other shaders this name leads to the normalised vertex position. Here the quad function
  // does that work, and a constant zero satisfies the library's reference to the name.
  const auto *origin = ChildAs<CConstant<CVectorValue<2, 4>>>(
      *shader, "UntransformedSpriteSpacePosition");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->GetCurrentValue().ToString(), ValueText({0, 0}));
}

TEST(GraphTree, Direct3D9VariantPositionsTrianglesInTheVertexStage) {
  auto graph = BuildGraph(false);
  const auto *shader = ChildAs<C2DShader>(*graph, "GraphShader");
  ASSERT_TRUE(shader);
  // None of the Direct3D 11 additions may appear. Without its own Pipeline,
  // ProjectionSpacePosition and _2DLibrary entries the shader falls back on those of the 2D shader
  // definition.
  for (const char *name :
       {"Pipeline", "PreGeometryFunction", "GenerateGraphQuad",
        "PostGeometryFunction", "ProjectionSpacePosition", "_2DLibrary"})
    EXPECT_FALSE(ChildAt(*shader, name)) << name;
  ExpectFunctions(*shader, {{"ComputeGraphPosition",
                             Drawing("ComputeGraphPosition").c_str()},
                            {"NormalizeSpriteSpacePosition",
                             Drawing("NormalizeSpriteSpacePosition").c_str()}});
  // ComputeGraphPosition combines the coordinates, the domain's transform and the vertex's
  // YOffset. Its result is normalised by the domain size and handed on as
  // UntransformedSpriteSpacePosition, where the library's chain of transformations begins. YOffset
  // is the same vertex member that the Direct3D 11 variant reads as the half line width.
  ExpectReferences(
      *shader,
      {{"ComputeGraphPosition/XCoordinate", "Parent/Parent/XCoordinate"},
       {"ComputeGraphPosition/YCoordinate", "Parent/Parent/YCoordinate"},
       {"ComputeGraphPosition/DomainTransform",
        "Parent/Parent/Plot/Domain/Transform"},
       {"ComputeGraphPosition/YOffset", "Parent/VertexFormat/YOffset"},
       {"NormalizeSpriteSpacePosition/Position",
        "Parent/ComputeGraphPosition/OutPosition"},
       {"NormalizeSpriteSpacePosition/Divisor",
        "Parent/Parent/Plot/Domain/Size"},
       {"UntransformedSpriteSpacePosition",
        "NormalizeSpriteSpacePosition/OutSpriteSpacePosition"}});
}
