// FirstFrameScene.cpp: the tree of the first frame and its files.
#include "tests/d3d11/FirstFrameScene.h"

#include "tests/d3d11/D3D11DeviceFixture.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "function/Function.h"
#include "function/FunctionDefinition.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/IndexSet.h"
#include "geometry/Mesh.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"

#include "geometry/IndexSetCollection.h"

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
#include "tests/support/FileMesh.h"
#include "tests/support/FunctionFolder.h"
#include "tests/support/SimpleShaderOutput.h"

#include <FreeImage.h>

#include <boost/archive/binary_oarchive.hpp>

#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace d3d11test {

namespace {

// An HLSL float literal that reads back as `value`.
std::string Number(float value) {
  // Thirty-two characters are ample for the shortest text that round-trips a float, so the error
  // code of to_chars is not looked at. No terminator is written, which is why the string is built
  // from the returned end.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string number(text, end);
  // HLSL rejects a suffix straight after an integer, as in 1f. So 1 becomes 1.0f, while 0.25
  // becomes 0.25f and 1e-10 becomes 1e-10f without the extra digits.
  if (number.find_first_of(".e") == std::string::npos)
    number += ".0";
  return number + "f";
}

// The shader bodies paste this text into larger expressions; {0.25, 2} gives float2(0.25f,2.0f).
std::string Float2(const std::array<float, 2> &value) {
  return "float2(" + Number(value[0]) + "," + Number(value[1]) + ")";
}

// Quad.png: 2 x 2 texels, written with FreeImage as a program that makes
// its own images would.
void WritePng(const std::string &path, const SFirstFrameContents &contents) {
  FIBITMAP *bitmap = FreeImage_Allocate(2, 2, 32);
  for (int y = 0; y < 2; ++y) {
    // FreeImage keeps the bottom row first.
    BYTE *line = FreeImage_GetScanLine(bitmap, 1 - y);
    for (int x = 0; x < 2; ++x) {
      const auto &texel = contents.Texels[y * 2 + x];
      // FreeImage's byte order within a pixel depends on the platform, so the FI_RGBA constants
      // choose the byte; writing texel[0] to byte 0 would swap red and blue where the order is
      // BGRA.
      line[x * 4 + FI_RGBA_RED] = texel[0];
      line[x * 4 + FI_RGBA_GREEN] = texel[1];
      line[x * 4 + FI_RGBA_BLUE] = texel[2];
      line[x * 4 + FI_RGBA_ALPHA] = texel[3];
    }
  }
  // The result is kept rather than tested at once, so that the bitmap is released before the throw
  // as well as on success.
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  if (!saved)
    throw std::runtime_error("could not write " + path);
}

// Quad.vtx: the corners as the float2 "Position"; Quad.idx: the
// triangles.
void WriteQuad(const SFirstFrameContents &contents) {
  CVertexStructure structure;
  structure.AddMember(SVectorType::FromWord(0x020F), "Position");
  CVertexArray vertices(structure, 4);
  // Four corners of two floats each fill the four vertices with one copy. The assertion stops the
  // build if Corners changes shape, since the copy would then no longer match the vertex array.
  static_assert(sizeof contents.Corners == 8 * sizeof(float));
  std::memcpy(vertices.GetVertexData(), contents.Corners.data(),
              sizeof contents.Corners);
  {
    // The inner block ends the archive and then the stream, in that order, so the vertex file is
    // complete and closed before the indices are begun.
    std::ofstream file("Quad.vtx", std::ios::binary);
    boost::archive::binary_oarchive archive(file);
    SaveCVertexArrayBinary(archive, vertices);
  }
  // Six indices make the quad's two triangles. The same six is passed to MakeFileMesh in AddScene,
  // so the two numbers and the length of Contents.Indices have to change together.
  CIndexArray indices(6, false);
  std::copy(contents.Indices.begin(), contents.Indices.end(),
            indices.Get16BitIndices());
  // The archive is declared after its stream and so is destroyed first, while the stream can still
  // take its last bytes. Both are gone on return, before the constructor builds the tree that
  // reads the file.
  std::ofstream file("Quad.idx", std::ios::binary);
  boost::archive::binary_oarchive archive(file);
  SaveCIndexArrayBinary(archive, indices);
}

// A pack placing the quad by "Transform" and painting with `paint`, whose
// "Image" input is the sampler at `sampler` and whose input `coordinate`
// is the output `placeOutput` of "Place".
std::unique_ptr<CShaderPack>
MakePack(const SFirstFrameContents &contents, const std::string &name,
         const std::string &paint, const std::string &sampler,
         const std::string &coordinate, const std::string &placeOutput,
         const std::string &computed = "") {
  auto pack = std::make_unique<CShaderPack>(name);
  pack->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  // Elements are copied by row and column, not as a block of memory, so the layout inside
  // CMatrixValue does not matter here. A swap of r and c would transpose the matrix.
  CMatrixValue<4, 4, 4> transform;
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      transform.At(r, c) = contents.Transform[r][c];
  pack->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>("Transform",
                                                                    transform));
  // The names V and F given to the two functions are part of the paths below: Parent/V/ leads the
  // painter to an output of Place, and V/P and F/Color feed the shader output.
  auto place =
      std::make_unique<CFunction>(CComponentPath("/Definition/Lib/Place"), "V");
  place->AddReferenceString("Position", "/Scene/Shape/MeshSpacePosition");
  place->AddReferenceString("Transform", "Parent/Transform");
  pack->AddChild(std::move(place));
  auto painter = std::make_unique<CFunction>(
      CComponentPath("/Definition/Lib/" + paint), "F");
  painter->AddReferenceString("Image", sampler + "/SamplerData");
  painter->AddReferenceString(coordinate, "Parent/V/" + placeOutput);
  // PaintA declares no Computed parameter, so its pack leaves the argument out and no reference is
  // added; PackB passes SamplerC for it.
  if (!computed.empty())
    painter->AddReferenceString("Computed", computed + "/SamplerData");
  AddStageSetting(*painter, "Fragment");
  pack->AddChild(std::move(painter));
  // The names ShaderOutputCollection and Out are looked up again by MakeRenderer, which binds each
  // renderer to the collection of its own pack.
  auto outputs =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  outputs->AddNamedChild(
      testsupport::MakeSimpleShaderOutput("Out", "V/P", "F/Color"));
  pack->AddChild(std::move(outputs));
  return pack;
}

// Both batches draw the same mesh with the same setup and name the same set as their superset;
// they differ only in the pack that shades them.
std::unique_ptr<CBatch> MakeBatch(const std::string &name,
                                  const std::string &pack) {
  auto batch = std::make_unique<CBatch>(name, CComponentPath("/Scene/Shape"));
  batch->AddReferenceString("Shader", pack);
  batch->AddReferenceString("IndexBuffer", "/Scene/Mesh/IndexBuffer");
  batch->AddReferenceString("BatchSetup", "/Scene/Setup");
  batch->AddReferenceString("Superset", "/Scene/Set");
  return batch;
}

// The two renderers share one batch set. What sets them apart is the pack whose output is bound as
// Out, and the background colour.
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

// The C++ side of the formula that FillBody writes in HLSL, so the two must change together. Texel
// (3, 5) holds red 3 * ComputedStep and green 5 * ComputedStep, counted from whole texel indices
// and not from texel centres.
std::array<float, 4> SFirstFrameContents::Computed(std::uint32_t x,
                                                   std::uint32_t y) const {
  return {static_cast<float>(x) * ComputedStep,
          static_cast<float>(y) * ComputedStep, ComputedBlue, 1.0f};
}

// Maps a mesh position in -1..1 to the texture coordinate, with y turned over because texture rows
// run downwards. (-1, 1) gives s = t = 0, the top left value; (1, -1) gives s = t = 1, the bottom
// right; (0, 0) gives the midpoint. Nothing is clamped, so positions outside the quad extrapolate.
std::array<float, 2> SFirstFrameContents::TexCoordAt(float x, float y) const {
  const float s = 0.5f * x + 0.5f, t = -0.5f * y + 0.5f;
  return {
      TexCoordTopLeft[0] + s * (TexCoordBottomRight[0] - TexCoordTopLeft[0]),
      TexCoordTopLeft[1] + t * (TexCoordBottomRight[1] - TexCoordTopLeft[1])};
}

// Lays the matrix out column after column, 64 bytes in all. Transform[3][0] becomes float 3, at
// byte 12; in a transposed layout it would be float 12, at byte 48.
std::vector<std::uint8_t> SFirstFrameContents::TransformBytes() const {
  float columns[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      columns[c * 4 + r] = Transform[r][c];
  std::vector<std::uint8_t> bytes(sizeof columns);
  std::memcpy(bytes.data(), columns, sizeof columns);
  return bytes;
}

// The texture coordinate runs as TexCoordAt computes it; the place on the
// screen follows from the position in projection space.
std::string SFirstFrameContents::PlaceBody() const {
  // The position is a row vector on the left of mul, so row 3 of Transform holds the translation:
  // P.x = x * Transform[0][0] + y * Transform[1][0] + Transform[3][0]. T is taken from the
  // untransformed Position, and S from P after the divide by w, so only S moves with the matrix.
  return "P=mul(float4(Position,0.0f,1.0f),Transform);"
         "T=" +
         Float2(TexCoordTopLeft) + "+(float2(0.5f,-0.5f)*Position+0.5f)*(" +
         Float2(TexCoordBottomRight) + "-" + Float2(TexCoordTopLeft) +
         ");"
         "S=float2(0.5f,-0.5f)*P.xy/P.w+0.5f;";
}

std::string SFirstFrameContents::PaintABody() const {
  return "Color=Image.Texture.Sample(Image.Sampler,TexCoord);";
}

// The weights scale all four channels, alpha included. The compute target is read at an explicit
// mip level; Number turns that integer into a float literal, so level 2 is written as 2.0f.
std::string SFirstFrameContents::PaintBBody() const {
  return "Color=" + Number(WeightA) +
         "*Image.Texture.Sample(Image.Sampler,Screen)+" + Number(WeightC) +
         "*Computed.Texture.SampleLevel(Computed.Sampler,Screen," +
         Number(static_cast<float>(ComputedLevel)) + ");";
}

// The HLSL twin of Computed: each thread writes the one texel its ThreadID names, so no two
// threads touch the same texel.
std::string SFirstFrameContents::FillBody() const {
  return "Target[ThreadID.xy]=float4(float2(ThreadID.xy)*" +
         Number(ComputedStep) + "," + Number(ComputedBlue) + ",1.0f);";
}

SFirstFrameScene::SFirstFrameScene(const SFirstFrameContents &contents)
    : Contents(contents) {
  // Both files have to exist before the tree is built, because the image and the mesh in it are
  // loaded from these names. The paths are relative, so they land in the process's working
  // directory.
  WritePng("Quad.png", Contents);
  WriteQuad(Contents);
  Tree = std::make_unique<apptest::SEngineTree>();
  // The scope lives to the end of the constructor and so spans all four steps. They refer to each
  // other by path, also forwards: AddEngine already names /Engine/B, which AddRenderers adds last.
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
  // Only B is listed as a workload. A and C are reached through the Dependency collection that
  // AddRenderers gives to B.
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

  // Gives Quad.png its directory: the image in AddScene refers to /Resource/WorkingDirectory, the
  // place the constructor wrote the file to.
  auto resource = std::make_unique<CPlainParentComponent>("Resource");
  resource->AddChild(std::make_unique<CWorkingDirectory>());
  Tree->Root->AddChild(std::move(resource));
}

void SFirstFrameScene::AddDefinitions() {
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  auto library = std::make_unique<CPlainParentComponent>("Lib");
  // The parameter names in these signatures are an interface: MakePack and AddScene attach
  // references by the same names, and the paths V/P, V/T, V/S and F/Color name the outputs.
  // Renaming one here means renaming it there and in the body.
  testsupport::AddHlslDefinition(
      *library, "Place",
      "out float4 P, out float2 T, out float2 S, float2 Position, "
      "float4x4 Transform",
      Contents.PlaceBody());
  testsupport::AddHlslDefinition(
      *library, "PaintA",
      "out float4 Color, SSamplerTexturePair2D Image, "
      "float2 TexCoord",
      Contents.PaintABody());
  testsupport::AddHlslDefinition(
      *library, "PaintB",
      "out float4 Color, SSamplerTexturePair2D Image, "
      "SSamplerTexturePair2D Computed, float2 Screen",
      Contents.PaintBBody());
  // Target is inout because the shader writes through it, so it counts as an input and an output
  // of Fill; AddScene deals with both sides.
  testsupport::AddHlslDefinition(
      *library, "Fill", "inout RWTexture2D<float4> Target, uint3 ThreadID",
      Contents.FillBody());
  definitions->AddChild(std::move(library));
  Tree->Root->AddChild(std::move(definitions));
}

void SFirstFrameScene::AddScene() {
  auto scene = std::make_unique<CPlainParentComponent>("Scene");

  auto mesh = testsupport::MakeFileMesh("Quad.vtx", "Quad.idx", 6);
  scene->AddChild(std::move(mesh));

  auto format = std::make_unique<CVertexFormat>("Shape");
  format->AddReferenceString("Device", "/Engine/Device");
  // Links the member that WriteQuad stored as Position, in vertex buffer 0, to the name
  // MeshSpacePosition, by which Place refers to it.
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
  // Filter and address mode come from Contents, which the expected image is computed from too, so
  // the drawn and the expected frame cannot drift apart through a second copy of these settings.
  auto samplerSetup = std::make_unique<CBatchSetup>("SamplerSetup");
  samplerSetup->SetSetting(
      new CTextureInterpolationSetting(Contents.Filter, Contents.Filter));
  samplerSetup->SetSetting(new CTextureAddressSetting(
      Contents.AddressMode, Contents.AddressMode, Contents.AddressMode));
  sampler->AddChild(std::move(samplerSetup));
  scene->AddChild(std::move(sampler));

  const std::uint32_t size = Contents.TargetSize;
  auto target = std::make_unique<CSmart2DRenderTarget>(
      "TargetA", SSize{size, size},
      SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4), Contents.SampleCountA,
      true, false);
  // Names the renderer that fills the target. AddRenderers states the other half of the link, with
  // TargetA as RenderTarget0 of A, and the two must agree.
  target->AddReferenceString("Workload", "/Engine/A");
  scene->AddChild(std::move(target));
  scene->AddChild(
      std::make_unique<CSampler>("SamplerA", CComponentPath("/Scene/TargetA")));

  scene->AddChild(
      MakePack(Contents, "PackA", "PaintA", "/Scene/Sampler", "TexCoord", "T"));
  // PackB reads target A and the compute target at the screen position S, not at the mesh's
  // texture coordinate, so a pixel of the back buffer shows the matching place of both images.
  scene->AddChild(MakePack(Contents, "PackB", "PaintB", "/Scene/SamplerA",
                           "Screen", "S", "/Scene/SamplerC"));

  // The compute target, written by /Engine/C, and its pack.
  auto computed = std::make_unique<CSmart2DRenderTarget>(
      "TargetC", SSize{size, size}, SVectorType::FromWord(0x040F), 1, false,
      true);
  computed->AddReferenceString("Workload", "/Engine/C");
  scene->AddChild(std::move(computed));
  scene->AddChild(
      std::make_unique<CSampler>("SamplerC", CComponentPath("/Scene/TargetC")));
  auto compute = std::make_unique<CShaderPack>("ComputePack");
  compute->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  // TargetSize has to be a multiple of the group side, since the division below drops the
  // remainder. For instance, size 64 and side 8 give 8 x 8 groups covering all 64 x 64 texels, but
  // size 60 would give 7 x 7 groups and leave the last 4 rows and columns unwritten.
  const std::uint32_t side = Contents.ThreadGroupSide;
  // The group size is a define because HLSL's numthreads needs values known at compile time. The
  // group count is a constant outside the shader code, which the compute task in AddRenderers
  // refers to.
  compute->AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "ThreadGroupSize", CVectorValue<3, 2>{side, side, 1u}));
  compute->AddChild(std::make_unique<CConstant<CVectorValue<3, 2>>>(
      "ThreadGroupCount", CVectorValue<3, 2>{size / side, size / side, 1u}));
  compute->AddChild(std::make_unique<CThreadIDData>("ThreadID"));
  auto fill = std::make_unique<CFunction>(
      CComponentPath("/Definition/Lib/Fill"), "Fill");
  AddStageSetting(*fill, "Compute");
  // The prefix picks the input side of the inout parameter, which receives the writable view of
  // TargetC. Fill/Target, without it, is the output side handed to the shader output below.
  fill->AddReferenceString(GetInputNamePrefix() + "Target",
                           "/Scene/TargetC/ReadWriteTextureData");
  compute->AddChild(std::move(fill));
  auto computeOutputs =
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
  // Parent/Parent leads from Out past its collection to ComputePack, whose children
  // ThreadGroupSize and Fill the parameter paths below name.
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
  // Without culling the quad is drawn whatever the winding of its triangles, even if Transform
  // mirrors it.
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
      MakeRenderer("A", "/Scene/PackA", Contents.BackgroundA);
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
  // Numbered names start at zero, so ComputeTask0 goes with the count of 1 set below; another task
  // would need the next number and a higher count.
  auto task = std::make_unique<CComputeTask>("ComputeTask0");
  task->AddReferenceString("ThreadGroupCount",
                           "/Scene/ComputePack/ThreadGroupCount");
  task->AddReferenceString("ComputeShaderOutput",
                           "/Scene/ComputePack/ShaderOutputCollection/Out");
  c->AddChild(std::move(task));
  c->SetCount(1);
  engine.AddChild(std::move(c));

  std::unique_ptr<CRenderer> b =
      MakeRenderer("B", "/Scene/PackB", Contents.BackgroundB);
  // B samples what A and C write, so both are declared as its dependencies. B gets no render
  // target collection of its own: its output is the back buffer.
  auto dependencies = std::make_unique<CWorkloadCollection>("Dependency", 2);
  dependencies->AddReferenceString("Workload0", "/Engine/A");
  dependencies->AddReferenceString("Workload1", "/Engine/C");
  b->AddChild(std::move(dependencies));
  engine.AddChild(std::move(b));
}

// False when the application context is absent or of another type, as well as when the application
// itself reports a failed frame.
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

// Asks the context each time instead of keeping the pointer, because a removed device is replaced
// during a present. A pointer taken before such a frame must be fetched again after it.
ID3D11Device *SFirstFrameScene::Device() const {
  CDeviceContextD3D11 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

CContext *SFirstFrameScene::At(const std::string &path) const {
  return testsupport::FindContextAt(*Tree->Root, path);
}

} // namespace d3d11test
