// FirstFrameScene.cpp: the tree of the first frame and its files.
#include "tests/d3d11/FirstFrameScene.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/FileMesh.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "geometry/IndexArray.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/IndexSet.h"
#include "geometry/Mesh.h"
#include "geometry/VertexArray.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"

#include "model/IndexSetCollection.h"

#include "image/2DTexture.h"
#include "image/Image.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/Batch.h"
#include "render/BatchSet.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/ComputeTask.h"
#include "render/ComputeWorkload.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"
#include "render/ThreadIDData.h"
#include "render/Workload.h"

#include "application/Directory.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/FunctionParameter.h"
#include "foundation/MatrixValue.h"
#include "foundation/VectorValue.h"

#include "tests/support/ContextTree.h"
#include "tests/support/SimpleShaderOutput.h"

#include <FreeImage.h>

#include <boost/archive/binary_oarchive.hpp>

#include <fstream>
#include <stdexcept>

namespace d3d11test {

namespace {

// Quad.png: 2 x 2 texels of kTexels, written with FreeImage as a program
// that makes its own images would.
void WritePng(const std::string &path) {
  FIBITMAP *bitmap = FreeImage_Allocate(2, 2, 32);
  for (int y = 0; y < 2; ++y) {
    // FreeImage keeps the bottom row first.
    BYTE *line = FreeImage_GetScanLine(bitmap, 1 - y);
    for (int x = 0; x < 2; ++x) {
      const auto &texel = SFirstFrameScene::kTexels[y * 2 + x];
      line[x * 4 + FI_RGBA_RED] = texel[0];
      line[x * 4 + FI_RGBA_GREEN] = texel[1];
      line[x * 4 + FI_RGBA_BLUE] = texel[2];
      line[x * 4 + FI_RGBA_ALPHA] = texel[3];
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  if (!saved)
    throw std::runtime_error("could not write " + path);
}

// Quad.vtx: the corners (-1, -1), (-1, 1), (1, -1), (1, 1) as the float2
// "Position"; Quad.idx: the triangles 0 1 2 and 2 1 3.
void WriteQuad() {
  CVertexStructure structure;
  structure.AddMember(SVectorType::FromWord(0x020F), "Position");
  CVertexArray vertices(structure, 4);
  const float corners[] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
  std::memcpy(vertices.GetVertexData(), corners, sizeof corners);
  {
    std::ofstream file("Quad.vtx", std::ios::binary);
    boost::archive::binary_oarchive archive(file);
    SaveCVertexArrayBinary(archive, vertices);
  }
  CIndexArray indices(6, false);
  const std::uint16_t values[] = {0, 1, 2, 2, 1, 3};
  std::copy(std::begin(values), std::end(values), indices.Get16BitIndices());
  std::ofstream file("Quad.idx", std::ios::binary);
  boost::archive::binary_oarchive archive(file);
  SaveCIndexArrayBinary(archive, indices);
}

void AddDefinition(CParentComponent &library, const std::string &name,
                   const std::string &parameters, const std::string &body) {
  library.AddChild(std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(name, "void", parameters, body,
                                          nullptr),
      name, ""));
}

// A pack placing the quad by "Transform" and painting with `paint`, whose
// "Image" input is the sampler at `sampler`.
std::unique_ptr<CShaderPack> MakePack(const std::string &name,
                                      const std::string &paint,
                                      const std::string &sampler,
                                      const std::string &computed = "") {
  auto pack = std::make_unique<CShaderPack>(name);
  pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  CMatrixValue<4, 4, 4> scale;
  scale.At(0, 0) = SFirstFrameScene::kScale;
  scale.At(1, 1) = SFirstFrameScene::kScale;
  scale.At(2, 2) = 1.0f;
  scale.At(3, 3) = 1.0f;
  pack->AddChild(
      std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>("Transform", scale));
  auto place =
      std::make_unique<CFunction>(CComponentPath("/Definition/Lib/Place"), "V");
  place->AddReferenceString("Position", "/Scene/Shape/MeshSpacePosition");
  place->AddReferenceString("Transform", "Parent/Transform");
  pack->AddChild(std::move(place));
  auto painter = std::make_unique<CFunction>(
      CComponentPath("/Definition/Lib/" + paint), "F");
  painter->AddReferenceString("Image", sampler + "/SamplerData");
  if (!computed.empty())
    painter->AddReferenceString("Computed", computed + "/SamplerData");
  AddStageSetting(*painter, "Fragment");
  pack->AddChild(std::move(painter));
  auto outputs =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  outputs->AddNamedChild(
      testsupport::MakeSimpleShaderOutput("Out", "V/P", "F/Color"));
  pack->AddChild(std::move(outputs));
  return pack;
}

std::unique_ptr<CBatch> MakeBatch(const std::string &name,
                                  const std::string &pack) {
  auto batch = std::make_unique<CBatch>(name, CComponentPath("/Scene/Shape"));
  batch->AddReferenceString("Shader", pack);
  batch->AddReferenceString("IndexBuffer", "/Scene/Mesh/IndexBuffer");
  batch->AddReferenceString("BatchSetup", "/Scene/Setup");
  batch->AddReferenceString("Superset", "/Scene/Set");
  return batch;
}

std::unique_ptr<CRenderer>
MakeRenderer(const std::string &name, const std::string &pack,
             const std::array<float, 4> &background) {
  auto renderer = std::make_unique<CRenderer>(name);
  renderer->AddReferenceString("Device", "/Engine/Device");
  renderer->AddReferenceString("BatchSet", "/Scene/Set");
  renderer->AddReferenceString("RenderTargetManager",
                               "/Engine/RenderTargetManager");
  renderer->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "ShaderOutputBinding", "Out", pack + "/ShaderOutputCollection"));
  renderer->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "BackgroundColor", CVectorValue<4, 4>{background[0], background[1],
                                            background[2], background[3]}));
  return renderer;
}

} // namespace

SFirstFrameScene::SFirstFrameScene() {
  WritePng("Quad.png");
  WriteQuad();
  Tree = std::make_unique<apptest::SEngineTree>();
  CUpdateScope scope;
  AddEngine();
  AddDefinitions();
  AddScene();
  AddRenderers();
}

SFirstFrameScene::~SFirstFrameScene() = default;

void SFirstFrameScene::AddEngine() {
  CParentComponent &engine = *Tree->Engine;
  AddTestWindow(engine);
  DeviceComponent = AddTestDevice(engine);
  auto shaders = std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
  shaders->AddReferenceString("Device", "/Engine/Device");
  engine.AddChild(std::move(shaders));
  auto manager = std::make_unique<CRenderTargetManager>("RenderTargetManager");
  manager->AddReferenceString("Device", "/Engine/Device");
  manager->SetCount(1);
  manager->AddReferenceString("Workload0", "/Engine/B");
  engine.AddChild(std::move(manager));
  auto application =
      std::make_unique<apptest::CTestWindowApplication>("Application");
  application->AddReferenceString("WindowManager", "/Engine/WindowManager");
  application->AddReferenceString("Window", "/Engine/Window");
  application->AddReferenceString("RenderTargetManager",
                                  "/Engine/RenderTargetManager");
  Application = apptest::Add(engine, std::move(application));

  auto resource = std::make_unique<CPlainParentComponent>("Resource");
  resource->AddChild(std::make_unique<CWorkingDirectory>());
  Tree->Root->AddChild(std::move(resource));
}

void SFirstFrameScene::AddDefinitions() {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  auto library = std::make_unique<CPlainParentComponent>("Lib");
  AddDefinition(*library, "Place",
                "out float4 P, float2 Position, float4x4 Transform",
                "P=mul(float4(Position,0.0f,1.0f),Transform);");
  // The centre of texel (0, 0) of the 2 x 2 image.
  AddDefinition(
      *library, "PaintA", "out float4 Color, SSamplerTexturePair2D Image",
      "Color=Image.Texture.Sample(Image.Sampler,float2(0.25f,0.25f));");
  // The centres of target A (inside the quad) and of the compute target,
  // half of each.
  AddDefinition(
      *library, "PaintB",
      "out float4 Color, SSamplerTexturePair2D Image, "
      "SSamplerTexturePair2D Computed",
      "Color=0.5f*Image.Texture.Sample(Image.Sampler,float2(0.5f,0.5f))+"
      "0.5f*Computed.Texture.Sample(Computed.Sampler,float2(0.5f,0.5f));");
  // Every texel of the compute target gets kComputedColor.
  AddDefinition(*library, "Fill",
                "inout RWTexture2D<float4> Target, uint3 ThreadID",
                "Target[ThreadID.xy]=float4(0.0f,1.0f,0.0f,1.0f);");
  definitions->AddChild(std::move(library));
  Tree->Root->AddChild(std::move(definitions));
}

void SFirstFrameScene::AddScene() {
  auto scene = std::make_unique<CPlainParentComponent>("Scene");

  auto mesh = MakeFileMesh("Quad.vtx", "Quad.idx", 6);
  scene->AddChild(std::move(mesh));

  auto format = std::make_unique<CVertexFormat>("Shape");
  format->AddReferenceString("Device", "/Engine/Device");
  format->AddDeclaration(
      CVertexDataDeclaration(0, "Position", "MeshSpacePosition"));
  format->SetCount(1);
  format->AddReferenceString("VertexBuffer0", "/Scene/Mesh/VertexBuffer");
  scene->AddChild(std::move(format));

  auto texture = std::make_unique<C2DTexture>("Texture");
  auto image = std::make_unique<CFileImage>("Image", "Quad.png");
  image->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  texture->AddChild(std::move(image));
  texture->AddReferenceString("Device", "/Engine/Device");
  scene->AddChild(std::move(texture));
  auto sampler =
      std::make_unique<CSampler>("Sampler", CComponentPath("/Scene/Texture"));
  auto samplerSetup = std::make_unique<CBatchSetup>("SamplerSetup");
  samplerSetup->SetSetting(
      new CTextureAddressSetting(ORVTA_CLAMP, ORVTA_CLAMP, ORVTA_CLAMP));
  sampler->AddChild(std::move(samplerSetup));
  scene->AddChild(std::move(sampler));

  auto target = std::make_unique<CSmart2DRenderTarget>(
      "TargetA", SSize{kTargetSize, kTargetSize},
      SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4), 4, true, false);
  target->AddReferenceString("Workload", "/Engine/A");
  scene->AddChild(std::move(target));
  scene->AddChild(
      std::make_unique<CSampler>("SamplerA", CComponentPath("/Scene/TargetA")));

  scene->AddChild(MakePack("PackA", "PaintA", "/Scene/Sampler"));
  scene->AddChild(
      MakePack("PackB", "PaintB", "/Scene/SamplerA", "/Scene/SamplerC"));

  // The compute target, written by /Engine/C, and its pack.
  auto computed = std::make_unique<CSmart2DRenderTarget>(
      "TargetC", SSize{kTargetSize, kTargetSize}, SVectorType::FromWord(0x040F),
      1, false, true);
  computed->AddReferenceString("Workload", "/Engine/C");
  scene->AddChild(std::move(computed));
  scene->AddChild(
      std::make_unique<CSampler>("SamplerC", CComponentPath("/Scene/TargetC")));
  auto compute = std::make_unique<CShaderPack>("ComputePack");
  compute->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  compute->AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "ThreadGroupSize", CVectorValue<3, 2>{8u, 8u, 1u}));
  compute->AddChild(std::make_unique<CConstant<CVectorValue<3, 2>>>(
      "ThreadGroupCount",
      CVectorValue<3, 2>{kTargetSize / 8, kTargetSize / 8, 1u}));
  compute->AddChild(std::make_unique<CThreadIDData>("ThreadID"));
  auto fill = std::make_unique<CFunction>(
      CComponentPath("/Definition/Lib/Fill"), "Fill");
  AddStageSetting(*fill, "Compute");
  fill->AddReferenceString(GetInputNamePrefix() + "Target",
                           "/Scene/TargetC/ReadWriteTextureData");
  compute->AddChild(std::move(fill));
  auto computeOutputs =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  auto computeOutput = std::make_unique<CShaderOutput>(
      "Out", CComponentPath("Parent/Parent"), CComponentPath(""),
      CComponentPath(""), CComponentPath(""),
      CComponentPath("/Engine/Device/ShaderPipeline/ComputeShaderPipeline"));
  computeOutput->AddParameter(CComponentPath("Compute/ThreadGroupSize"),
                              CComponentPath("ThreadGroupSize"), 0);
  computeOutput->AddParameter(CComponentPath("Compute/ReadWriteTextureOutput"),
                              CComponentPath("Fill/Target"), 0);
  computeOutputs->AddNamedChild(std::move(computeOutput));
  compute->AddChild(std::move(computeOutputs));
  scene->AddChild(std::move(compute));

  auto setup = std::make_unique<CBatchSetup>("Setup");
  setup->SetSetting(new CCullingSetting(ORVCUL_NONE));
  scene->AddChild(std::move(setup));
  auto set = std::make_unique<CSimpleBatchSet>("Set");
  set->AddReferenceString("Device", "/Engine/Device");
  scene->AddChild(std::move(set));
  scene->AddChild(MakeBatch("BatchA", "/Scene/PackA"));
  scene->AddChild(MakeBatch("BatchB", "/Scene/PackB"));
  Tree->Root->AddChild(std::move(scene));
}

void SFirstFrameScene::AddRenderers() {
  CParentComponent &engine = *Tree->Engine;
  std::unique_ptr<CRenderer> a =
      MakeRenderer("A", "/Scene/PackA", kBackgroundA);
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  targets->AddReferenceString("RenderTarget0", "/Scene/TargetA");
  a->AddChild(std::move(targets));
  engine.AddChild(std::move(a));

  auto c = std::make_unique<CComputeWorkload>("C");
  c->AddReferenceString("Device", "/Engine/Device");
  auto writes =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  writes->AddReferenceString("RenderTarget0", "/Scene/TargetC");
  c->AddChild(std::move(writes));
  auto task = std::make_unique<CComputeTask>("ComputeTask0");
  task->AddReferenceString("ThreadGroupCount",
                           "/Scene/ComputePack/ThreadGroupCount");
  task->AddReferenceString("ComputeShaderOutput",
                           "/Scene/ComputePack/ShaderOutputCollection/Out");
  c->AddChild(std::move(task));
  c->SetCount(1);
  engine.AddChild(std::move(c));

  std::unique_ptr<CRenderer> b =
      MakeRenderer("B", "/Scene/PackB", kBackgroundB);
  auto dependencies = std::make_unique<CWorkloadCollection>("Dependency", 2);
  dependencies->AddReferenceString("Workload0", "/Engine/A");
  dependencies->AddReferenceString("Workload1", "/Engine/C");
  b->AddChild(std::move(dependencies));
  engine.AddChild(std::move(b));
}

bool SFirstFrameScene::RenderFrame() {
  apptest::CTestWindowApplicationContext *application = ApplicationContext();
  return application && application->RenderFrame();
}

apptest::CTestWindowApplicationContext *
SFirstFrameScene::ApplicationContext() const {
  return dynamic_cast<apptest::CTestWindowApplicationContext *>(
      At("/Engine/Application"));
}

CDeviceContextD3D11 *SFirstFrameScene::DeviceContext() const {
  return dynamic_cast<CDeviceContextD3D11 *>(At("/Engine/Device"));
}

ID3D11Device *SFirstFrameScene::Device() const {
  CDeviceContextD3D11 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

CContext *SFirstFrameScene::At(const std::string &path) const {
  return testsupport::FindContextAt(*Tree->Root, path);
}

} // namespace d3d11test
