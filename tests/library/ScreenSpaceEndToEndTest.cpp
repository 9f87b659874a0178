// ScreenSpaceEndToEndTest.cpp: instances of the screen-space templates in
// the host tree: a text block, a plot with a graph in each back-end
// variant, a post-processing effect reading a renderer's render target and
// depth texture and a post-compute effect writing a read-write target.
// Every composed path resolves, the batches register and every shader
// output compiles, with nothing logged; inputs left out fail the resolve
// check with the framework's cause.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/ScreenSpaceHost.h"
#include "tests/library/support/TreeDump.h"

#include "tests/support/ContextTree.h"

#include "text/Domain.h"
#include "text/Plot.h"
#include "text/TextBlock.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"
#include "image/TextureSize.h"

#include "shader/ShaderOutputCollection.h"

#include "render/BatchSet.h"
#include "render/PostProcessingEffect.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"
#include "render/ThreadIDData.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using librarytest::CompileCheckAt;
using librarytest::ResolveCheck;
using librarytest::SResolveFailure;
using testsupport::AddChildTo;

// The shader outputs the instances compile, and their batches.
const char *const kTextOutput = "/World/Text/Shader/ShaderOutputCollection/"
                                "Default";
// The second path is one level deeper because the axis labels are a nested text instance with a
// shader of its own. The third depends on AddPlot naming its graph "Curve": rename one without the
// other and ExpectCompiles looks up a path that does not exist.
const char *const kPlotOutputs[] = {
    "/World/Plot/AxisShader/ShaderOutputCollection/Default",
    "/World/Plot/AxisLabel/Shader/ShaderOutputCollection/Default",
    "/World/Plot/Curve/GraphShader/ShaderOutputCollection/Default"};
// An array of one, so that the tests loop over text batches the same way as over plot batches.
const char *const kTextBatches[] = {"/World/Text/TextBatch"};
const char *const kPlotBatches[] = {"/World/Plot/AxisBatch",
                                    "/World/Plot/AxisLabel/TextBatch",
                                    "/World/Plot/Curve/GraphBatch"};
// This output is a direct child of the effect. The effect's shader only refers to it from its own
// ShaderOutputCollection, so the path does not run through the shader as the text and plot paths
// do.
const char *const kEffectOutput = "/World/Effect/ShaderOutput";
const char *const kComputeOutput = "/World/Compute/ShaderOutput";

// The return type is fixed to void, so a function built here hands its results out through out or
// inout parameters. An instance's result is then addressed by parameter name, as in
// "CombineColorAndDepth/OutColor".
std::unique_ptr<CFunctionDefinition> Definition(const std::string &name,
                                                const std::string &parameters,
                                                const std::string &body) {
  return std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(name, "void", parameters, body,
                                          nullptr),
      "", "");
}

// Gives both axes a length, a maximum and a title, but only the X axis a tick, so the label layout
// has both tick and title text to place. The constant 0.25 of MakeGraph lies below the Y maximum
// of 1. Fields not set here keep what the CDomain constructor gave them.
std::unique_ptr<CDomain> MakeDomain() {
  auto domain = std::make_unique<CDomain>("Domain");
  domain->XAxis.PixelLength = 300;
  domain->XAxis.Maximum = 1.0f;
  domain->XAxis.Ticks = {{0.5f, "0.5", true}};
  domain->XAxis.Title = "x";
  domain->YAxis.PixelLength = 200;
  domain->YAxis.Maximum = 1.0f;
  domain->YAxis.Inverted = true;
  domain->YAxis.Title = "y";
  return domain;
}

// The host tree with the screen-space definitions for the back end of the
// parameter (true: Direct3D 11).
class ScreenSpaceEndToEnd : public librarytest::LibraryHostTest,
                            public ::testing::WithParamInterface<bool> {
protected:
  // The base SetUp must come first, since Host() is used right after it. The functions added below
  // end up under /Definition/Function/Test, the path by which the effect helpers instantiate them.
  void SetUp() override {
    LibraryHostTest::SetUp();
    librarytest::AddScreenSpaceDefinitions(Host(), GetParam());
    CUpdateScope scope;
    // Fixture functions of the effects' instances.
    auto *test = AddChildTo(*Host().Functions,
                            std::make_unique<CPlainParentComponent>("Test"));
    // OutColor is the product of both textures, so the compiled shader needs the colour and the
    // depth input alike. Depth is read with Load, which takes integer texel coordinates and a mip
    // level, here 0, instead of a filtered sample.
    test->AddChild(Definition(
        "CombineColorAndDepth",
        "out float4 OutColor, SSamplerTexturePair2D Color, "
        "SSamplerTexturePair2D_float Depth, float2 TexCoord, int2 DepthTexel",
        "OutColor = Color.Texture.Sample(Color.Sampler, TexCoord) * "
        "Depth.Texture.Load(int3(DepthTexel, 0));"));
    // Target is inout, so an instance has it twice: as an input under the prefixed name and as an
    // output under the plain one. The same thread ID addresses the source and the target, which
    // works because both are 64 by 32 texels.
    test->AddChild(Definition(
        "WriteTexel",
        "inout RWTexture2D<float4> Target, uint3 ThreadID, "
        "SSamplerTexturePair2D Source",
        "Target[ThreadID.xy] = Source.Texture.Load(int3(ThreadID.xy, 0));"));
  }

  CPlainParentComponent &World() { return *Host().World; }

  // Opens its own update scope, so it can be called alone or inside a wider scope that groups
  // several helpers. The other Add helpers follow the same pattern.
  void AddTextBlock(bool withPosition = true) {
    CUpdateScope scope;
    auto text = std::make_unique<CTextBlock>(
        "Text", "Gloam 1.5", CComponentPath("/Resource/AxisGlyphTexture"),
        CVectorValue<2, 4>{10.0f, 20.0f}, SSize{200, 40}, 0);
    // The position is removed before the block joins the tree, so the instance never has one
    // there. Its shader refers to Parent/TextPosition and is then left with a reference that
    // cannot resolve.
    if (!withPosition)
      delete FindChild(text.get(), "TextPosition");
    World().AddChild(std::move(text));
  }

  // A plot with the graph "Curve".
  void AddPlot() {
    CUpdateScope scope;
    auto plot = std::make_unique<CPlot>("Plot", MakeDomain(),
                                        CVectorValue<2, 4>{40.0f, 300.0f});
    // The graph has to be a child of the plot: the graph template's "Plot" reference is simply
    // "Parent", and the origin, the domain and the vertex buffer are reached through it.
    plot->AddChild(MakeGraph("Curve"));
    World().AddChild(std::move(plot));
  }

  // Needs nothing from the host, so the caller decides where the graph goes: AddPlot puts it in a
  // plot, the missing-input test puts it straight into the world.
  static std::unique_ptr<CGraph> MakeGraph(const std::string &name) {
    auto graph = std::make_unique<CGraph>(name);
    graph->SetPath(CComponentPath("/Definition/Plot/Graph"));
    // The graph template has an XCoordinate but no YCoordinate, so the instance must bring its
    // own. A constant 0.25 makes the curve a horizontal line.
    graph->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
        "YCoordinate", CScalarValue<4>(0.25f)));
    return graph;
  }

  // "/World/Scene": a renderer into a smart render target with a smart
  // depth-stencil texture, both with their sizes.
  void AddSourceRenderer() {
    // The target and the renderer refer to each other by path: the target's Workload is the scene,
    // and the scene's RenderTarget0 is /World/Target. The target is added while the scene is not
    // yet in the world, so both additions share one update scope.
    CUpdateScope scope;
    auto scene = std::make_unique<CRenderer>("Scene");
    scene->AddReferenceString("Device", "/Engine/Device");
    scene->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
    auto batches = std::make_unique<CSimpleBatchSet>("BatchSet");
    batches->AddReferenceString("Device", "/Engine/Device");
    scene->AddChild(std::move(batches));
    scene->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "ShaderOutputBinding", "Default",
        "/Definition/ShaderOutputCollection/TNLOutput"));
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "Target", SSize{64, 32}, SVectorType::FromWord(0x0403), 1, true, false);
    target->AddReferenceString("Workload", "Parent/Scene");
    // Both effects reach the scene's target through the collection below. The post-processing
    // template also reads a child named "Size" of that target, so this name is part of the
    // contract.
    target->AddChild(std::make_unique<C2DTextureSize>("Size"));
    World().AddChild(std::move(target));
    // The name RenderTargetCollection and the element RenderTarget0 are what the effects' source
    // samplers look for under SourceWorkload.
    auto targets =
        std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
    targets->AddReferenceString("RenderTarget0", "/World/Target");
    scene->AddChild(std::move(targets));
    // The depth texture is a child of the renderer itself, so its Renderer reference is just
    // "Parent". The effect finds it as SourceWorkload/DepthStencilTexture and reads its Size,
    // which matches the 64 by 32 of the colour target.
    auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
        "DepthStencilTexture", SSize{64, 32}, 1, false);
    depth->AddReferenceString("Renderer", "Parent");
    depth->AddChild(std::make_unique<C2DTextureSize>("Size"));
    scene->AddChild(std::move(depth));
    World().AddChild(std::move(scene));
  }

  void AddPostProcessingEffect() {
    CUpdateScope scope;
    auto effect = std::make_unique<CPostProcessingEffect>("Effect");
    // The path is relative to the effect: its parent is the world, which holds the "Scene" built
    // by AddSourceRenderer. That helper belongs to the same tree, or the source inputs stay
    // unresolved.
    effect->SetSourceWorkload(CComponentPath("Parent/Scene"));
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "RenderTarget", SSize{64, 32}, SVectorType::FromWord(0x0403), 1, true,
        false);
    target->AddReferenceString("Workload", "Parent/Workload");
    effect->AddChild(std::move(target));
    // The template brings a sampler for the source colour only, so an effect that reads depth adds
    // one for the depth texture itself.
    effect->AddChild(std::make_unique<CSampler>(
        "DepthSampler",
        CComponentPath("Parent/SourceWorkload/DepthStencilTexture"),
        SVectorType::FromWord(0x010F)));
    auto combine = std::make_unique<CFunction>(
        CComponentPath("/Definition/Function/Test/CombineColorAndDepth"), "");
    // The depth texel index this function reads is computed by a template function that is itself
    // set to the fragment stage.
    AddStageSetting(*combine, "Fragment");
    combine->AddReferenceString("Color",
                                "Parent/SourceRenderTargetSampler/SamplerData");
    combine->AddReferenceString("Depth", "Parent/DepthSampler/SamplerData");
    combine->AddReferenceString("TexCoord",
                                "Parent/SourceRenderTargetTexCoord");
    combine->AddReferenceString("DepthTexel",
                                "Parent/SourceDepthStencilTexelIndex");
    effect->AddChild(std::move(combine));
    // Takes the function's out parameter as the effect's colour. The effect's shader reads it from
    // there through its own FragmentColor reference.
    effect->SetFragmentColor(CComponentPath("CombineColorAndDepth/OutColor"));
    World().AddChild(std::move(effect));
  }

  void AddPostComputeEffect() {
    CUpdateScope scope;
    auto effect = std::make_unique<CPostComputeEffect>(
        "Compute", CComponentPath("/Definition/PostComputeEffect"));
    effect->AddReferenceString("SourceWorkload", "Parent/Scene");
    // The last two flags are the reverse of those of the other two targets. The template takes
    // ReadWriteTextureData from this target, so it has to offer a read-write view.
    auto target = std::make_unique<CSmart2DRenderTarget>(
        "RenderTarget", SSize{64, 32}, SVectorType::FromWord(0x040F), 1, false,
        true);
    target->AddReferenceString("Workload", "Parent/Workload");
    effect->AddChild(std::move(target));
    // A define and not a constant, because HLSL needs the thread group size at compile time, while
    // the group count is only an argument of the dispatch. With 8 by 4 groups of 8 by 8 threads, 8
    // * 8 = 64 and 4 * 8 = 32 threads cover the 64 by 32 target with one thread per texel.
    effect->AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
        "ThreadGroupSize", CVectorValue<3, 2>{8u, 8u, 1u}));
    effect->AddChild(std::make_unique<CConstant<CVectorValue<3, 2>>>(
        "ThreadGroupCount", CVectorValue<3, 2>{8u, 4u, 1u}));
    effect->AddChild(std::make_unique<CThreadIDData>("ThreadID"));
    auto write = std::make_unique<CFunction>(
        CComponentPath("/Definition/Function/Test/WriteTexel"), "");
    AddStageSetting(*write, "Compute");
    // Without the prefix this reference would carry the name of the function's output "Target",
    // which SetOutReadWriteTexture addresses below.
    write->AddReferenceString(GetInputNamePrefix() + "Target",
                              "Parent/ReadWriteTextureData");
    write->AddReferenceString("Source",
                              "Parent/SourceRenderTargetSampler/SamplerData");
    effect->AddChild(std::move(write));
    effect->SetOutReadWriteTexture(CComponentPath("WriteTexel/Target"));
    World().AddChild(std::move(effect));
  }

  // The render-target manager runs the workloads, each after its
  // dependencies.
  void RunWorkloads(const std::vector<std::string> &paths) {
    // Takes the whole list at once: the references are numbered from 0 on each call, so two paths
    // set the count to 2 and add Workload0 and Workload1. A test that needs more workloads extends
    // the list and does not call this again.
    CUpdateScope scope;
    CRenderTargetManager &manager = *Host().RenderTargetManager;
    manager.SetCount(static_cast<std::uint32_t>(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i)
      manager.AddReferenceString("Workload" + std::to_string(i), paths[i]);
  }

  // Reports each unresolved reference as a failure of its own and lets the test go on, so one run
  // shows them together.
  void ExpectResolved() {
    for (const SResolveFailure &failure : ResolveCheck(World()))
      ADD_FAILURE() << failure;
  }

  // The assertion guards the dereference below it. In a helper it leaves only the helper, so the
  // calling test still checks its remaining paths.
  void ExpectRegistered(const char *path) {
    CContext *context = testsupport::FindContextAt(Host().Root, path);
    ASSERT_TRUE(context) << path;
    EXPECT_EQ(context->GetState(), ORVCS_REGISTERED) << path;
  }

  // Causes and logged messages are checked apart, so an output that compiles but logs something
  // still fails.
  void ExpectCompiles(const char *path) {
    const librarytest::SCompileResult result =
        CompileCheckAt(Host().Root, path, Log());
    EXPECT_EQ(result.Causes, "") << path << ": " << result;
    EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
  }

  // A workload compiles: its targets, dependency and tasks with it.
  void ExpectWorkloadCompiles(const char *path) {
    EXPECT_EQ(testsupport::CompileFailure(
                  testsupport::FindContextAt(Host().Root, path)),
              "")
        << path;
  }

  // Tests call this last, so that messages from resolving and compiling are included.
  void ExpectNothingLogged() {
    for (const std::string &line : Log().Messages())
      ADD_FAILURE() << line;
  }
};

} // namespace

TEST_P(ScreenSpaceEndToEnd, TextBlockResolvesRegistersAndCompiles) {
  AddTextBlock();
  ExpectResolved();
  for (const char *batch : kTextBatches)
    ExpectRegistered(batch);
  ExpectCompiles(kTextOutput);
  ExpectNothingLogged();
}

TEST_P(ScreenSpaceEndToEnd, PlotWithAGraphResolvesRegistersAndCompiles) {
  AddPlot();
  ExpectResolved();
  for (const char *batch : kPlotBatches)
    ExpectRegistered(batch);
  for (const char *output : kPlotOutputs)
    ExpectCompiles(output);
  ExpectNothingLogged();
}

TEST_P(ScreenSpaceEndToEnd, PostProcessingEffectReadsColorAndDepth) {
  {
    CUpdateScope scope;
    AddSourceRenderer();
    AddPostProcessingEffect();
    // Lists the renderer inside the effect, since that is the workload, not the effect around it.
    RunWorkloads({"/World/Scene", "/World/Effect/Workload"});
  }
  ExpectResolved();
  ExpectRegistered("/World/Effect/Batch");
  ExpectCompiles(kEffectOutput);
  ExpectWorkloadCompiles("/World/Effect/Workload");
  ExpectNothingLogged();
}

// The compute pipeline exists on the Direct3D 11 device only.
TEST_P(ScreenSpaceEndToEnd, PostComputeEffectWritesAReadWriteTarget) {
  if (!GetParam())
    GTEST_SKIP() << "a Direct3D 9 tree never instantiates the post-compute "
                    "effect";
  {
    CUpdateScope scope;
    AddSourceRenderer();
    AddPostComputeEffect();
    RunWorkloads({"/World/Scene", "/World/Compute/Workload"});
  }
  ExpectResolved();
  // There is no batch to check here: the post-compute template has a compute task where the other
  // templates have a batch.
  ExpectCompiles(kComputeOutput);
  ExpectWorkloadCompiles("/World/Compute/Workload");
  ExpectNothingLogged();
}

// gtest expands the suite when the program starts its tests, so the tests defined after this line
// run for both back ends too. The values are false, then true, and the names must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(BackEnds, ScreenSpaceEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Direct3D11" : "Direct3D9";
                         });

// A text block without its position and a graph outside any plot: the
// resolve check names what is missing, nothing crashes, and the plot next
// to them still compiles.
TEST_P(ScreenSpaceEndToEnd, MissingInputsFailTheResolveCheckWithTheirPaths) {
  AddTextBlock(/*withPosition=*/false);
  AddPlot();
  {
    CUpdateScope scope;
    // For this graph "Parent" is the world, which has neither an Origin nor a Domain, so the
    // references that go through Plot fail.
    World().AddChild(MakeGraph("Stray"));
  }
  const std::vector<SResolveFailure> failures = ResolveCheck(World());
  // The framework's cause at the reference that reads the missing name.
  const struct {
    // Path is compared exactly and selects the failure. Cause only has to occur in its text, which
    // is why the last row can leave out the first half of the message.
    const char *Path;
    const char *Cause;
  } expected[] = {
      {"/World/Text/Shader/ViewportSpaceSpritePosition",
       "Resolving the reference at "
       "/World/Text/Shader/ViewportSpaceSpritePosition failed. Its context "
       "path is Parent/Parent/TextPosition."},
      {"/World/Stray/GraphShader/ViewportSpaceSpritePosition",
       "Resolving the reference at "
       "/World/Stray/GraphShader/ViewportSpaceSpritePosition failed. Its "
       "context path is Parent/Parent/Plot/Origin."},
      {"/World/Stray/GraphShader/SpriteSize",
       "Its context path is Parent/Parent/Plot/Domain/Size."},
  };
  for (const auto &e : expected) {
    const auto found = std::find_if(
        failures.begin(), failures.end(),
        [&](const SResolveFailure &f) { return f.Path == e.Path; });
    // Stops the test before the end iterator is dereferenced below.
    ASSERT_NE(found, failures.end()) << e.Path;
    EXPECT_THAT(found->Causes, ::testing::HasSubstr(e.Cause));
  }
  // Only the two broken instances fail.
  for (const SResolveFailure &failure : failures)
    EXPECT_THAT(failure.Path,
                ::testing::AnyOf(::testing::StartsWith("/World/Text/"),
                                 ::testing::StartsWith("/World/Stray/")))
        << failure;
  // The failed input must also surface when the output is compiled, with the same context path as
  // in the resolve check.
  EXPECT_THAT(CompileCheckAt(Host().Root, kTextOutput, Log()).Causes,
              ::testing::HasSubstr("Parent/Parent/TextPosition"));
  for (const char *batch : kPlotBatches)
    ExpectRegistered(batch);
  for (const char *output : kPlotOutputs)
    ExpectCompiles(output);
}

// Deep copies (through the binary archive) of the text, plot and graph
// templates and of both effects, put in the originals' places, dump as the
// originals do and serve the same instances.
TEST_P(ScreenSpaceEndToEnd, DeepCopiesOfTheTemplatesResolveLikeTheOriginals) {
  const char *const templates[] = {
      "/Definition/Text/GlyphText", "/Definition/Plot/Plot",
      "/Definition/Plot/Graph", "/Definition/PostProcessingEffect",
      "/Definition/PostComputeEffect"};
  {
    // The templates are replaced before any instance exists, so the instances added further down
    // are built from the copies.
    CUpdateScope scope;
    for (const char *path : templates) {
      SCOPED_TRACE(path);
      CComponent *original =
          ResolveComponentPath(&Host().Root, CComponentPath(path));
      ASSERT_TRUE(original);
      std::unique_ptr<CComponent> copy(CloneComponent(original));
      ASSERT_TRUE(copy);
      // The assertion above makes the dereference valid. The dynamic type is compared on its own,
      // so the test does not rely on the dump to show the class.
      EXPECT_EQ(typeid(*copy), typeid(*original));
      EXPECT_EQ(librarytest::DumpTree(*copy), librarytest::DumpTree(*original));
      // The parent is read while the original is still in place. After AddChild has put the copy
      // there, the original is not touched again.
      auto *parent = dynamic_cast<CParentComponent *>(original->GetParent());
      ASSERT_TRUE(parent);
      // Replaces the original.
      ASSERT_TRUE(parent->AddChild(std::move(copy)));
    }
  }
  {
    CUpdateScope scope;
    AddTextBlock();
    AddPlot();
    AddSourceRenderer();
    AddPostProcessingEffect();
    // The list grows with the back end first and goes to RunWorkloads once, since a second call
    // would number from 0 again.
    std::vector<std::string> workloads = {"/World/Scene",
                                          "/World/Effect/Workload"};
    if (GetParam()) {
      AddPostComputeEffect();
      workloads.push_back("/World/Compute/Workload");
    }
    RunWorkloads(workloads);
  }
  ExpectResolved();
  for (const char *batch : kTextBatches)
    ExpectRegistered(batch);
  for (const char *batch : kPlotBatches)
    ExpectRegistered(batch);
  ExpectRegistered("/World/Effect/Batch");
  ExpectCompiles(kTextOutput);
  for (const char *output : kPlotOutputs)
    ExpectCompiles(output);
  ExpectCompiles(kEffectOutput);
  if (GetParam())
    ExpectCompiles(kComputeOutput);
  ExpectNothingLogged();
}
