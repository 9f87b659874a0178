// StandardShaderCheck.cpp: the instances that draw the standard shaders and
// the check of their compile and first frame.
#include "tests/library/support/StandardShaderCheck.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"

#include "tests/support/ContextTree.h"
#include "tests/support/FileMesh.h"
#include "tests/support/LogCapture.h"

#include "library/TransformationLibrary.h"

#include "d3d11/DeviceContextD3D11.h"

#include "text/Domain.h"
#include "text/Plot.h"
#include "text/TextBlock.h"

#include "geometry/IndexSetCollection.h"

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"
#include "geometry/IndexArray.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/IndexSet.h"
#include "geometry/Mesh.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"

#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"
#include "image/TextureSize.h"

#include "render/Batch.h"
#include "render/PostProcessingEffect.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "application/Window.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <platform/testing.h>

#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace librarytest {

// Builds a small scene around the standard shaders and checks that they compile and draw one frame
// without a reported problem. AddStandardShaderInstances hangs a model, a text, a plot and a
// post-processing effect into a tree that already has its default branches, and queues the effect
// between the scene and the HUD. CheckStandardShaders builds such a tree in one update scope,
// compiles the outputs of this table, renders a frame and compares draws, diagnostics and log. The
// paths here repeat the names the builders give their components, so renaming one there means
// changing its entry here.
const char *const kStandardShaderOutputs[7] = {
    "/World/Model/Material/Material0/Shader/ShaderOutputCollection/Default",
    "/World/Model/BaseShader/ShaderOutputCollection/Default",
    "/World/Text/Shader/ShaderOutputCollection/Default",
    "/World/Plot/AxisShader/ShaderOutputCollection/Default",
    "/World/Plot/AxisLabel/Shader/ShaderOutputCollection/Default",
    "/World/Plot/Curve/GraphShader/ShaderOutputCollection/Default",
    "/World/Effect/ShaderOutput"};

namespace {

// Precondition: the root has a direct child of that name and it is a CParentComponent, since the
// cast is static and the result is dereferenced at once.
CParentComponent &Branch(CRoot &root, const std::string &name) {
  return *static_cast<CParentComponent *>(FindChild(&root, name));
}

// One triangle of the default model layout: position, normal, texture
// coordinates.
SCheckModelMesh TriangleMesh() {
  // Each row is one vertex of eight floats, so the 24 floats make three vertices, which the
  // indices 0, 1, 2 join into one triangle. The normals all point along -z.
  return {{-0.5f, -0.5f, 0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f,
           0.0f,  0.5f,  0.5f, 0.0f, 0.0f, -1.0f, 0.5f, 0.0f,
           0.5f,  -0.5f, 0.5f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f},
          {0, 1, 2}};
}

// Stores the mesh as two binary archives, one of a CVertexArray and one of a CIndexArray. Existing
// files of these names are overwritten.
void WriteModelFiles(const SCheckModelMesh &mesh, const std::string &vertexFile,
                     const std::string &indexFile) {
  // Eight floats make a vertex: the triangle's 24 floats give 3. The division rounds down, so
  // floats beyond the last full vertex would not be written.
  const std::size_t vertexCount = mesh.Vertices.size() / 8;
  // The copy below is flat, so the default model structure must describe exactly the float order
  // of the mesh: position, normal, texture coordinates, without padding.
  CVertexArray vertices(MakeDefaultModelVertexStructure(),
                        static_cast<std::uint32_t>(vertexCount));
  // For the triangle this copies 3 * 8 * 4 = 96 bytes.
  std::memcpy(vertices.GetVertexData(), mesh.Vertices.data(),
              vertexCount * 8 * sizeof(float));
  {
    // The block ends the archive and then closes the file, in reverse order of declaration, so the
    // vertex file is complete before the indices are written.
    std::ofstream file(vertexFile, std::ios::binary);
    boost::archive::binary_oarchive archive(file);
    SaveCVertexArrayBinary(archive, vertices);
  }
  CIndexArray indices(static_cast<std::uint32_t>(mesh.Indices.size()), false);
  // The array was sized from the same vector, so the copy fills it exactly.
  std::copy(mesh.Indices.begin(), mesh.Indices.end(),
            indices.Get16BitIndices());
  // Declared before the archive so that it outlives it: on return the archive finishes first and
  // the file closes after it.
  std::ofstream file(indexFile, std::ios::binary);
  boost::archive::binary_oarchive archive(file);
  SaveCIndexArrayBinary(archive, indices);
}

} // namespace

// The model's subtree as the model definition lays it out: the base
// shader's instance and the vertex format beside the material folder
// whose shader instantiates the material shader.
std::unique_ptr<CPlainParentComponent>
BuildCheckModel(const std::string &name, const SCheckModelMesh &mesh,
                const std::string &fileStem) {
  // The names are relative, so the files land in the current working directory. Two models built
  // with the same stem would share, and overwrite, one pair of files.
  const std::string vertexFile = fileStem + ".vtx";
  const std::string indexFile = fileStem + ".idx";
  WriteModelFiles(mesh, vertexFile, indexFile);
  auto model = std::make_unique<CPlainParentComponent>(name);
  auto base = std::make_unique<CPathInstantiator>(
      "BaseShader", CComponentPath("/Definition/Model/BaseShader"));
  // The library is added while the instantiator is still held here, because moving the
  // instantiator into the model leaves the local pointer empty.
  auto transformation =
      std::make_unique<CTransformationLibrary>("Transformation");
  transformation->AddParentBaseReference(0);
  base->AddChild(std::move(transformation));
  model->AddChild(std::move(base));

  auto format = std::make_unique<CVertexFormat>("VertexFormat");
  format->DeclareStructure(MakeDefaultModelVertexStructure(), "");
  // A path relative to the format leads to its sibling "Mesh", whatever the model is called or
  // where it is added. The mesh itself joins the model only further down, so the string is stored
  // before its target exists.
  format->AddReferenceString("VertexBuffer0", "Parent/Mesh/VertexBuffer");
  format->AddReferenceString("Device", "/Engine/Device");
  model->AddChild(std::move(format));
  // The index count is passed separately from the files and must agree with what WriteModelFiles
  // stored; both come from the same mesh.
  model->AddChild(testsupport::MakeFileMesh(
      vertexFile, indexFile, static_cast<std::uint32_t>(mesh.Indices.size())));

  // The two folders only provide the path "Material/Material0/Shader", which the output table and
  // the material batch use.
  auto material = std::make_unique<CPlainParentComponent>("Material");
  auto material0 = std::make_unique<CPlainParentComponent>("Material0");
  auto shader = std::make_unique<CPathInstantiator>(
      "Shader", CComponentPath("/Definition/Model/MaterialShader"));
  // The material's specular exponent, read by the BRDFs of the lights.
  shader->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "CosineLobePower", CScalarValue<4>(16.0f)));
  material0->AddChild(std::move(shader));
  material->AddChild(std::move(material0));
  model->AddChild(std::move(material));
  return model;
}

// Only path strings are put together here, and nothing is looked up. The model path must have no
// trailing slash: "/World/Model" gives "/World/Model/Mesh/IndexBuffer". The subtree must use the
// child names of BuildCheckModel.
std::unique_ptr<CBatch> BuildCheckBatch(const std::string &name,
                                        const std::string &model,
                                        const std::string &shader) {
  auto batch =
      std::make_unique<CBatch>(name, CComponentPath(model + "/VertexFormat"));
  batch->AddReferenceString("Shader", shader);
  batch->AddReferenceString("IndexBuffer", model + "/Mesh/IndexBuffer");
  batch->AddReferenceString("IndexSetCollection",
                            model + "/Mesh/IndexSetCollection");
  batch->AddReferenceString("Superset", "Parent");
  return batch;
}

namespace {

// The titles and the tick's caption "0.5" give the plot text to draw beside its axis lines and its
// curve.
std::unique_ptr<CDomain> BuildDomain() {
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

// The plot takes over the domain. The graph's name "Curve" is part of the output path
// "/World/Plot/Curve/GraphShader" in the table above.
std::unique_ptr<CPlot> BuildPlot() {
  auto plot = std::make_unique<CPlot>("Plot", BuildDomain(),
                                      CVectorValue<2, 4>{40.0f, 300.0f});
  auto graph = std::make_unique<CGraph>("Curve");
  graph->SetPath(CComponentPath("/Definition/Plot/Graph"));
  // A constant as the Y coordinate makes the curve a flat line at 0.25, inside the Y axis, whose
  // maximum is 1.
  graph->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "YCoordinate", CScalarValue<4>(0.25f)));
  plot->AddChild(std::move(graph));
  return plot;
}

// The function of the effect: the scene's colour weighted by its depth,
// loaded at the depth texel; Direct3D 9 has no loads and samples the depth
// at the coordinate.
std::unique_ptr<CPlainParentComponent> BuildEffectFunctions() {
  auto library = std::make_unique<CPlainParentComponent>("ShaderCheck");
  // The function body is one statement split by the preprocessor: the first line ends in the
  // multiplication sign, and each branch supplies the right-hand factor and the semicolon. The
  // parameter names are also the reference names that BuildEffect sets, and "OutColor" is the
  // output it reads, so they have to change together.
  library->AddChild(std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(
          "CombineColorAndDepth", "void",
          "out float4 OutColor, SSamplerTexturePair2D Color, "
          "SSamplerTexturePair2D_float Depth, float2 TexCoord, int2 "
          "DepthTexel",
          "OutColor = Color.Texture.Sample(Color.Sampler, TexCoord) *\n"
          "#if D3D_VERSION == 9\n"
          "\tDepth.Texture.SampleLevel(Depth.Sampler, TexCoord, 0.0f);\n"
          "#else\n"
          "\tDepth.Texture.Load(int3(DepthTexel, 0));\n"
          "#endif\n",
          nullptr),
      "", ""));
  return library;
}

// The source workload must offer both a colour target and a depth-stencil texture, because the
// function reads both. The size is that of the scene's own target, so source and destination
// texels correspond one to one.
std::unique_ptr<CPostProcessingEffect> BuildEffect(SSize size) {
  auto effect = std::make_unique<CPostProcessingEffect>("Effect");
  effect->SetSourceWorkload(CComponentPath("/View/Renderer/Scene"));
  auto target = std::make_unique<CSmart2DRenderTarget>(
      "RenderTarget", size, SVectorType::FromWord(0x0403), 1, true, false);
  // The target belongs to the effect's own workload, the one that AddStandardShaderInstances
  // queues as "/World/Effect/Workload".
  target->AddReferenceString("Workload", "Parent/Workload");
  effect->AddChild(std::move(target));
  // The post-processing template brings a sampler for the source's colour target only, so the
  // effect adds one for the depth.
  effect->AddChild(std::make_unique<CSampler>(
      "DepthSampler",
      CComponentPath("Parent/SourceWorkload/DepthStencilTexture"),
      SVectorType::FromWord(0x010F)));
  auto combine = std::make_unique<CFunction>(
      CComponentPath("/Definition/Function/ShaderCheck/CombineColorAndDepth"),
      "");
  // The function samples with implicit derivatives, which HLSL offers in the pixel stage, so it is
  // bound to the fragment stage.
  AddStageSetting(*combine, "Fragment");
  combine->AddReferenceString("Color",
                              "Parent/SourceRenderTargetSampler/SamplerData");
  combine->AddReferenceString("Depth", "Parent/DepthSampler/SamplerData");
  // This coordinate and the texel index below are not made in this function: they come from the
  // effect's template, as does the colour sampler above.
  combine->AddReferenceString("TexCoord", "Parent/SourceRenderTargetTexCoord");
  combine->AddReferenceString("DepthTexel",
                              "Parent/SourceDepthStencilTexelIndex");
  effect->AddChild(std::move(combine));
  // The path names the output parameter of the function just added, which becomes the colour the
  // effect writes.
  effect->SetFragmentColor(CComponentPath("CombineColorAndDepth/OutColor"));
  return effect;
}

} // namespace

// Call after the default tree is built: the World, Definition, View and Engine branches are looked
// up and used without a test. The order follows the dependencies, with the effect's function
// defined before the effect that instantiates it.
void AddStandardShaderInstances(CRoot &root) {
  CParentComponent &world = Branch(root, "World");
  auto &functions = *static_cast<CParentComponent *>(
      FindChild(&Branch(root, "Definition"), "Function"));
  functions.AddChild(BuildEffectFunctions());

  // The name "Model" is fixed by the output table. The call also writes ShaderCheckModel.vtx and
  // ShaderCheckModel.idx.
  world.AddChild(BuildCheckModel("Model", TriangleMesh(), "ShaderCheckModel"));
  auto &scene = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/View/BatchSet/Scene")));
  // Both batches draw the same mesh and differ in the shader only. They account for two of the
  // seven draws that the check counts.
  scene.AddChild(BuildCheckBatch("MaterialBatch", "/World/Model",
                                 "/World/Model/Material/Material0/Shader"));
  scene.AddChild(
      BuildCheckBatch("BaseBatch", "/World/Model", "/World/Model/BaseShader"));

  // No batch is added here for the text or the plot, yet the frame counts one draw for the text
  // and three for the plot: axis, labels and curve. A change to their content can change those
  // counts.
  world.AddChild(std::make_unique<CTextBlock>(
      "Text", "Gloam 1.5", CComponentPath("/Resource/AxisGlyphTexture"),
      CVectorValue<2, 4>{10.0f, 20.0f}, SSize{200, 40}, 0));
  world.AddChild(BuildPlot());

  // The scene renderer draws into a target of the window's size, which the
  // effect reads; the HUD then follows the effect.
  auto &renderer = *static_cast<CParentComponent *>(
      ResolveComponentPath(&root, CComponentPath("/View/Renderer/Scene")));
  // Read once and used for both the scene's target and the effect's target, which keeps the two
  // the same size.
  const SSize size =
      static_cast<const CWindow *>(
          ResolveComponentPath(&root, CComponentPath("/Engine/Window")))
          ->GetClientAreaSize();
  auto target = std::make_unique<CSmart2DRenderTarget>(
      "SceneTarget", size, SVectorType::FromWord(0x0403), 1, true, false);
  // The target lives under "/World", away from the renderer that fills it, so its workload is
  // given as an absolute path.
  target->AddReferenceString("Workload", "/View/Renderer/Scene");
  target->AddChild(std::make_unique<C2DTextureSize>("Size"));
  world.AddChild(std::move(target));
  // The count 1 goes with the single numbered reference "RenderTarget0"; a second target would
  // need both a higher count and a "RenderTarget1".
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  targets->AddReferenceString("RenderTarget0", "/World/SceneTarget");
  renderer.AddChild(std::move(targets));
  world.AddChild(BuildEffect(size));
  auto &renderers = *renderer.GetParent();
  renderers.AddReferenceString("WorkloadBeforeHUD", "/World/Effect/Workload");
  // The program's render-target manager runs the effect between the scene
  // and the HUD.
  if (auto *manager = dynamic_cast<CRenderTargetManager *>(ResolveComponentPath(
          &root, CComponentPath("/Engine/RenderTargetManager")))) {
    // The count matches the references Workload0 to Workload2, whose numbers give the running
    // order. The effect has to come after the scene whose colour and depth it reads. A tree
    // without a manager skips this block and keeps the "WorkloadBeforeHUD" reference alone.
    manager->SetCount(3);
    manager->AddReferenceString("Workload0", "/View/Renderer/Scene");
    manager->AddReferenceString("Workload1", "/World/Effect/Workload");
    manager->AddReferenceString("Workload2", "/View/Renderer/HUD");
  }
}

// Works in stages: fill the directory, build, compile, render, compare. Expectations that fail let
// the later stages run, but a missing application context or device ends the function, as nothing
// could be rendered. An ASSERT returns from this function only, so the caller continues.
void CheckStandardShaders(CApplicationData &data,
                          const std::filesystem::path &libraryDirectory,
                          const testsupport::LogCapture &log) {
  // Comes before the build so that the tree finds the library files in place.
  PrepareWorkingDirectory(std::filesystem::current_path(), libraryDirectory);
  // Marks where this check's messages begin, so that whatever the caller logged earlier is not
  // held against it. With 5 messages present, the comparison starts at index 5.
  const std::size_t before = log.Messages().size();
  {
    // Tree, program components and instances share one scope, so references between them can be
    // completed before it ends. The log is read after the closing brace, so messages from the end
    // of the scope count too.
    CUpdateScope scope;
    data.BuildComponentTree();
    AddProgramComponents(*data.pRoot);
    AddStandardShaderInstances(*data.pRoot);
  }
  std::vector<std::string> lines = log.Messages();
  EXPECT_EQ(
      Reports(std::vector<std::string>(lines.begin() + before, lines.end())),
      std::vector<std::string>{});

  // Compiling output by output before the frame ties a failure to its path, where a failed frame
  // would only show a missing draw.
  for (const char *path : kStandardShaderOutputs) {
    const SCompileResult result = CompileCheckAt(*data.pRoot, path, log);
    EXPECT_EQ(result.Causes, "") << path << ": " << result;
    EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
  }

  apptest::CTestWindowApplicationContext *application =
      ApplicationContextOf(data);
  ASSERT_NE(application, nullptr);
  // A native Direct3D 9 device means that the tree runs on that back end. This branch does all its
  // own checks and returns, so the Direct3D 11 code below is not reached.
  if (IDirect3DDevice9 *device9 = NativeDeviceD3D9Of(data)) {
    // The Direct3D 9 device keeps its own record of draws on either
    // executor.
    platform::testing::ClearD3D9Record(device9);
    // The record was cleared just before, so it holds the draws of this one frame.
    EXPECT_TRUE(application->RenderFrame());
    const std::vector<platform::testing::SD3D9Draw> draws =
        platform::testing::RecordedD3D9Draws(device9);
    EXPECT_EQ(draws.size(), 7u);
    // A draw can be recorded without having been executed, so the count alone is not enough: each
    // must be carried out and not dropped.
    for (const platform::testing::SD3D9Draw &draw : draws) {
      EXPECT_TRUE(draw.carriedOut && !draw.dropped) << draw.call;
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
    }
    // Applies the same filter as the GL branch below, leaving out the portability notes.
    std::vector<std::string> diagnostics;
    for (const std::string &diagnostic :
         platform::testing::D3D9ExecutorDiagnostics(device9))
      if (diagnostic.find("may not be portable") == std::string::npos)
        diagnostics.push_back(diagnostic);
    EXPECT_EQ(diagnostics, std::vector<std::string>{});
    // Compares from the same mark as after the build, so the messages of the compile checks and of
    // the frame are covered as well.
    lines = log.Messages();
    EXPECT_EQ(
        Reports(std::vector<std::string>(lines.begin() + before, lines.end())),
        std::vector<std::string>{});
    return;
  }
  ID3D11Device *device = NativeDeviceOf(data);
  ASSERT_NE(device, nullptr);
  platform::testing::ClearD3D11Record(device);
  // Asked before the frame, because the GL executor needs a starting count and cleared
  // diagnostics, while the other executor is judged by its record of draws.
  const bool gl = platform::testing::D3DExecutorInfo(device).kind ==
                  platform::testing::D3DExecutor::Gl;
  // The counter is compared by difference, so it need not start at zero: 12 before and 19 after
  // the frame are the expected 7.
  const unsigned drawsBefore =
      platform::testing::D3DExecutorCounters(device).draws;
  // Drops diagnostics left by the compile checks, so that those read later belong to the frame.
  if (gl)
    platform::testing::ClearD3DExecutorDiagnostics(device);
  EXPECT_TRUE(application->RenderFrame());
  // The two model batches, the effect, the text, the plot's axis, labels
  // and graph. The GL executor records no draws: it counts them and
  // reports what it could not carry out as diagnostics.
  if (gl) {
    EXPECT_EQ(
        platform::testing::D3DExecutorCounters(device).draws - drawsBefore, 7u);
    // Mesa's portability notes on program pipelines are no fault.
    std::vector<std::string> diagnostics;
    for (const std::string &diagnostic :
         platform::testing::D3DExecutorDiagnostics(device))
      if (diagnostic.find("may not be portable") == std::string::npos)
        diagnostics.push_back(diagnostic);
    EXPECT_EQ(diagnostics, std::vector<std::string>{});
  } else {
    // Problems are added as non-fatal failures, so one run lists them for all draws.
    const std::vector<platform::testing::SD3D11Draw> draws =
        platform::testing::RecordedD3D11Draws(device);
    EXPECT_EQ(draws.size(), 7u);
    for (const platform::testing::SD3D11Draw &draw : draws)
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
  }
  lines = log.Messages();
  EXPECT_EQ(
      Reports(std::vector<std::string>(lines.begin() + before, lines.end())),
      std::vector<std::string>{});
}

} // namespace librarytest
