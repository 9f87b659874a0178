// FactoriesEndToEndTest.cpp: the engine's texture, render-target and mesh
// contexts on a Direct3D 11 device with its real texture and geometry
// factories: a PNG through a file image and a 2D texture, the render-target
// manager of a chain of three renderers, a mesh's buffers, and all of them
// made anew with a removed device.
#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/TextureContextDataD3D11.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/ResourceContents.h"

#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeBatch.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"
#include "geometry/IndexBuffer.h"
#include "geometry/VertexBuffer.h"

#include "image/2DTexture.h"
#include "image/Image.h"
#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"

#include "render/BatchSet.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"
#include "render/Workload.h"

#include "application/Directory.h"

#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"
#include "tests/support/FileMesh.h"
#include "tests/support/RampImage.h"

#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::LiveD3D11Objects;

// Fixture for tests that drive the engine's own contexts down to Direct3D objects. A test adds
// components with AddTexture(), AddChain() or AddMesh(), compiles their contexts, and then
// inspects the D3D11 data behind them or runs a Frame(). The parts are found by paths below
// "/Engine", so the names used when adding them have to match those in the lookup helpers.
class FactoriesEndToEnd : public d3d11test::D3D11DeviceTest {
protected:
  // The base SetUp() has to come first, since the device and the Resource branch are both added to
  // the tree it prepares.
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
    CUpdateScope scope;
    auto resource = std::make_unique<CPlainParentComponent>("Resource");
    resource->AddChild(std::make_unique<CWorkingDirectory>());
    m_tree->Root->AddChild(std::move(resource));
  }

  CContext *ContextAt(const std::string &path) {
    return testsupport::FindContextAt(*m_tree->Root, path);
  }
  // A context of another type comes back as null, which is why the tests assert on the result
  // before they use it.
  template <class T> T *ContextAs(const std::string &path) {
    return dynamic_cast<T *>(ContextAt(path));
  }
  // CompileFailure() returns the reason as text, and an empty text means success. Some assertions
  // call it again to print that reason.
  static bool Compile(CContext *context) {
    return testsupport::CompileFailure(context).empty();
  }

  // "/Engine/Texture" of the file image "photo.png".
  C2DTextureContext *AddTexture() {
    testsupport::AddRampTexture(*m_tree->Engine, "/Engine/Device");
    return ContextAs<C2DTextureContext>("/Engine/Texture");
  }

  // Renderers C -> B -> A (C depends on B, B on A), each drawing into its
  // own smart target "/Engine/Target<name>" of four floats, and the
  // manager "/Engine/RenderTargetManager" listing C.
  void AddChain() {
    // One scope spans the whole chain because the parts name each other before they exist: the
    // manager refers to "/Engine/C" and each renderer to its target before those components have
    // been added.
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    AddSetsAndManager(engine, "/Engine/Device", "/Engine/C");
    // Each row holds a renderer's name and the name of the one it depends on; an empty string
    // means no dependency, as for A.
    const char *chain[][2] = {{"A", ""}, {"B", "A"}, {"C", "B"}};
    for (const auto &[name, dependency] : chain) {
      auto renderer = MakeSetsRenderer(name, "/Engine", "/Engine/Device",
                                       std::string("/Engine/Target") + name);
      if (*dependency) {
        // The collection has one slot, filled through "Workload0". For B that slot refers to
        // "/Engine/A", for C to "/Engine/B".
        auto dependencies =
            std::make_unique<CWorkloadCollection>("Dependency", 1);
        dependencies->AddReferenceString("Workload0",
                                         std::string("/Engine/") + dependency);
        renderer->AddChild(std::move(dependencies));
      }
      engine.AddChild(std::move(renderer));
      auto target = std::make_unique<CSmart2DRenderTarget>(
          std::string("Target") + name, SSize{800, 600},
          SVectorType(ORVST_FLOAT, 4), 1, true, false);
      // The link runs both ways: renderer B was given "/Engine/TargetB" above, and TargetB here
      // names "/Engine/B" as its workload.
      target->AddReferenceString("Workload", std::string("/Engine/") + name);
      engine.AddChild(std::move(target));
    }
  }
  // The context is looked up on each call, so the helper keeps no pointer from before a device was
  // made anew.
  CRenderTargetManagerContext *Manager() {
    return ContextAs<CRenderTargetManagerContext>(
        "/Engine/RenderTargetManager");
  }
  C2DTextureBaseContext *Target(const std::string &name) {
    return ContextAs<C2DTextureBaseContext>("/Engine/Target" + name);
  }
  // ASSERT_TRUE needs a function that returns void. A failure in here leaves this helper but not
  // the test that called it.
  void CompileChain() {
    // The manager is compiled before the targets because the data a target hands out is the
    // manager's own entry for it, as the render-target test checks.
    ASSERT_TRUE(Compile(Manager()));
    for (const char *name : {"A", "B", "C"})
      ASSERT_TRUE(Compile(Target(name))) << name;
  }

  // "/Engine/Mesh" from the files "Mesh.vtx" (four vertices: a float
  // position pair and a three-byte colour) and "Mesh.idx" (two triangles),
  // with its vertex and index buffers and one index set.
  void AddMesh() {
    using geometrytest::MakeStructure;
    // A vertex takes 2 * 4 bytes of position and 3 bytes of colour, 11 in all, so the four
    // vertices fill 44 bytes without padding.
    CVertexArray vertices(
        MakeStructure({{0x020F, "Position"}, {0x0303, "Color"}}), 4);
    // The bytes run from 1 to 44, each value once, so a byte that ends up in the wrong place in
    // the buffer can be recognised.
    for (std::uint32_t i = 0; i < vertices.GetByteSize(); ++i)
      vertices.GetVertexData()[i] = static_cast<std::uint8_t>(i + 1);
    {
      // The block ends the archive first and the stream after it, in reverse order of declaration,
      // so the file is flushed and closed before the mesh that names it is added.
      std::ofstream file("Mesh.vtx", std::ios::binary);
      boost::archive::binary_oarchive archive(file);
      SaveCVertexArrayBinary(archive, vertices);
    }
    CIndexArray indices(6, false);
    // The triangles 0, 1, 2 and 0, 2, 3 share the edge from 0 to 2, so six indices use just the
    // four vertices.
    const std::uint16_t values[] = {0, 1, 2, 0, 2, 3};
    std::copy(std::begin(values), std::end(values), indices.Get16BitIndices());
    {
      std::ofstream file("Mesh.idx", std::ios::binary);
      boost::archive::binary_oarchive archive(file);
      SaveCIndexArrayBinary(archive, indices);
    }
    CUpdateScope scope;
    m_tree->Engine->AddChild(
        testsupport::MakeFileMesh("Mesh.vtx", "Mesh.idx", 6));
  }
  // Null stands for a missing context as well as for data that is absent or of another type, so
  // one check by the caller covers these cases.
  CVertexBufferContextDataD3D11 *VertexData() {
    auto *context =
        ContextAs<CVertexBufferContext>("/Engine/Mesh/VertexBuffer");
    return context ? dynamic_cast<CVertexBufferContextDataD3D11 *>(
                         context->GetVertexBufferData())
                   : nullptr;
  }
  CIndexBufferContextDataD3D11 *IndexData() {
    auto *context = ContextAs<CIndexBufferContext>("/Engine/Mesh/IndexBuffer");
    return context ? dynamic_cast<CIndexBufferContextDataD3D11 *>(
                         context->GetIndexBufferData())
                   : nullptr;
  }

  // One frame: the manager's workloads in order between the scene phases,
  // then the present.
  bool Frame() {
    // The first step that fails ends the frame with false: after a failed workload neither
    // EndScene() nor Present() is called, and Present() runs only once EndScene() has succeeded.
    if (!DeviceContext()->BeginScene())
      return false;
    for (CWorkloadContext *workload : Manager()->GetOrderedWorkloads())
      if (!workload->Execute())
        return false;
    return DeviceContext()->EndScene() && DeviceContext()->Present();
  }

  // The device of the resource behind the view.
  static ID3D11Device *DeviceOf(ID3D11View *view) {
    if (!view)
      return nullptr;
    // GetResource() and GetDevice() each add a reference, and both are given back here. The
    // returned pointer therefore owns nothing; it is meant for comparison while the view still
    // keeps its device alive.
    ID3D11Resource *resource = nullptr;
    view->GetResource(&resource);
    ID3D11Device *device = nullptr;
    resource->GetDevice(&device);
    resource->Release();
    device->Release();
    return device;
  }
  // Buffers come to this overload. A view is a device child too, but overload resolution prefers
  // the more derived ID3D11View, so views are judged by the resource behind them.
  static ID3D11Device *DeviceOf(ID3D11DeviceChild *child) {
    if (!child)
      return nullptr;
    ID3D11Device *device = nullptr;
    child->GetDevice(&device);
    device->Release();
    return device;
  }
};

// The image is 8 x 4 texels, which halves through 4 x 2 and 2 x 1 to 1 x 1: four levels in the
// whole chain.
TEST_F(FactoriesEndToEnd, APngBecomesASampledTextureWithItsWholeChain) {
  C2DTextureContext *texture = AddTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(Compile(texture)) << testsupport::CompileFailure(texture);
  auto *data =
      dynamic_cast<C2DTextureContextDataD3D11 *>(texture->GetContextData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType(3, 4)));
  EXPECT_EQ(data->Resolution, (SSize{8, 4}));
  ID3D11ShaderResourceView *view = data->GetShaderResourceView();
  ASSERT_NE(view, nullptr);
  const D3D11_TEXTURE2D_DESC desc = d3d11test::Texture2DDescOf(view);
  EXPECT_EQ(desc.MipLevels, 4u);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
  view->GetDesc(&viewDesc);
  EXPECT_EQ(viewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2D);
  // The view has to start at level 0 and span all four levels; a texture with a full chain but a
  // narrower view would still sample wrongly.
  EXPECT_EQ(viewDesc.Texture2D.MostDetailedMip, 0u);
  EXPECT_EQ(viewDesc.Texture2D.MipLevels, 4u);

  // Texture2DOf() passes on a reference, which the Release() below gives back once the texels have
  // been copied out.
  ID3D11Texture2D *resource = d3d11test::Texture2DOf(view);
  const std::vector<std::uint8_t> top =
      d3d11test::ReadTexture2DLevel(Device(), resource, 0, 32);
  resource->Release();
  // Level 0 has 8 * 4 = 32 texels of four bytes, so 128 bytes with no row padding left in.
  ASSERT_EQ(top.size(), 128u);
  // Texel i of the ramp is (i, 2i, 3i, 255); the last one is (31, 62, 93, 255), so no channel
  // overflows a byte. The different slopes expose swapped channels, and the rising values expose
  // swapped rows.
  for (unsigned i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(top[i * 4], i);
    EXPECT_EQ(top[i * 4 + 1], 2 * i);
    EXPECT_EQ(top[i * 4 + 2], 3 * i);
    EXPECT_EQ(top[i * 4 + 3], 255);
  }
}

TEST_F(FactoriesEndToEnd, TheManagerGetsFloatTargetsAndOneDepthTexture) {
  AddChain();
  CompileChain();
  CRenderTargetManagerContext *manager = Manager();
  // Keyed by the data object, so targets that share a texture fall on one key: the three lookups
  // leave two entries.
  std::map<C2DTextureContextData *, int> distinct;
  for (const char *name : {"A", "B", "C"}) {
    SCOPED_TRACE(name);
    auto *data = dynamic_cast<C2DTextureContextDataD3D11 *>(
        Target(name)->GetContextData());
    ASSERT_NE(data, nullptr);
    // The target has no data of its own: it hands out the very object that the manager holds for
    // it.
    EXPECT_EQ(data, manager->FindRenderTargetEntry(Target(name)));
    ++distinct[data];
    EXPECT_EQ(data->TexelType, CTexelType::Color(SVectorType(ORVST_FLOAT, 4)));
    ASSERT_NE(data->GetRenderTargetView(), nullptr);
    const D3D11_TEXTURE2D_DESC desc =
        d3d11test::Texture2DDescOf(data->GetShaderResourceView());
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    // The longer side sets the number of levels below: 800, 400, 200, 100, 50, 25, 12, 6, 3, 1 are
    // ten sizes.
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    // The manager asks for the whole chain, made on the GPU.
    EXPECT_EQ(desc.MipLevels, 10u);
    // Direct3D 11 accepts GenerateMips() only for a texture created with this flag, and the
    // equality also rules out further flags.
    EXPECT_EQ(desc.MiscFlags, UINT{D3D11_RESOURCE_MISC_GENERATE_MIPS});
  }
  // A and C share their texture.
  EXPECT_EQ(distinct.size(), 2u);

  // Starts as null and then holds the entry of the previous renderer, so B and C must each match
  // the one before them.
  C2DTextureContextData *depth = nullptr;
  for (const char *name : {"A", "B", "C"}) {
    auto *renderer =
        ContextAs<CWorkloadContext>(std::string("/Engine/") + name);
    C2DTextureContextData *entry = manager->FindRendererDepthEntry(renderer);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(depth == nullptr || depth == entry) << name;
    depth = entry;
  }
  auto *depthData = dynamic_cast<C2DTextureContextDataD3D11 *>(depth);
  ASSERT_NE(depthData, nullptr);
  EXPECT_EQ(depthData->TexelType,
            CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH));
  ASSERT_NE(depthData->GetDepthStencilView(), nullptr);
  // The texture itself is typeless and the view below supplies the depth format. Direct3D 11 needs
  // this split when a depth texture is also to be read by a shader.
  EXPECT_EQ(d3d11test::Texture2DDescOf(depthData->GetDepthStencilView()).Format,
            DXGI_FORMAT_R24G8_TYPELESS);
  D3D11_DEPTH_STENCIL_VIEW_DESC depthView{};
  depthData->GetDepthStencilView()->GetDesc(&depthView);
  EXPECT_EQ(depthView.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);

  // A frame binds each renderer's target with the shared depth texture.
  ClearCalls();
  // The call record was cleared just before, so the three binds counted are those of this frame,
  // one for each renderer.
  ASSERT_TRUE(Frame());
  EXPECT_EQ(d3d11test::CountCalls(Calls(), "OMSetRenderTargets("), 3)
      << testing::PrintToString(Calls());
}

TEST_F(FactoriesEndToEnd, TheMeshGetsItsVertexAndIndexBuffers) {
  AddMesh();
  ASSERT_TRUE(Compile(ContextAt("/Engine/Mesh")))
      << testsupport::CompileFailure(ContextAt("/Engine/Mesh"));
  ASSERT_TRUE(Compile(ContextAt("/Engine/Mesh/VertexBuffer")));
  ASSERT_TRUE(Compile(ContextAt("/Engine/Mesh/IndexBuffer")));
  CVertexBufferContextDataD3D11 *vertices = VertexData();
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(vertices->GetBuffer(), nullptr);
  EXPECT_EQ(vertices->VertexCount, 4u);
  // The 11 bytes of a vertex in the file become 12 in the buffer, because DXGI has no format of
  // three 8-bit channels and the colour grows to four.
  EXPECT_EQ(vertices->VertexStructure.GetStride(), 12u);
  std::vector<std::uint8_t> expected;
  // Vertex 1, for example, must hold the bytes 12 to 22 followed by the added fourth colour byte,
  // 255.
  for (std::uint8_t v = 0; v < 4; ++v) {
    for (std::uint8_t b = 0; b < 11; ++b)
      expected.push_back(static_cast<std::uint8_t>(v * 11 + b + 1));
    expected.push_back(255);
  }
  EXPECT_EQ(d3d11test::ReadBuffer(Device(), vertices->GetBuffer()), expected);

  CIndexBufferContextDataD3D11 *indices = IndexData();
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->IndexCount, 6u);
  EXPECT_EQ(indices->VertexCount, 4u);
  // Six 16-bit indices make 12 bytes, low byte first, so index 1 appears as 1, 0.
  EXPECT_EQ(d3d11test::ReadBuffer(Device(), indices->GetBuffer()),
            (std::vector<std::uint8_t>{0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0}));
}

// The device is made anew inside the present; every texture and buffer is
// then on the new device, and nothing of the old one lives on.
TEST_F(FactoriesEndToEnd, EverythingMovesToTheNewDeviceAfterARemoval) {
  C2DTextureContext *texture = AddTexture();
  AddChain();
  AddMesh();
  ASSERT_TRUE(Compile(texture));
  CompileChain();
  for (const char *path : {"/Engine/Mesh", "/Engine/Mesh/VertexBuffer",
                           "/Engine/Mesh/IndexBuffer"})
    ASSERT_TRUE(Compile(ContextAt(path))) << path;
  ASSERT_TRUE(Frame());
  // The count is taken after a complete frame, so objects first made while drawing would already
  // be part of it when it is compared at the end.
  const unsigned live = LiveD3D11Objects();
  // The serial is compared rather than the address, since a new device may be allocated where the
  // old one stood.
  const std::uint64_t old = platform::testing::D3D11DeviceSerial(Device());

  // The queued result reaches the next present, yet Frame() must still succeed, because the device
  // is replaced inside that call.
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
  ASSERT_TRUE(Frame());
  ID3D11Device *device = Device();
  ASSERT_NE(device, nullptr);
  EXPECT_NE(platform::testing::D3D11DeviceSerial(device), old);
  EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_DEVICE), 1u);

  std::vector<CTextureContextDataD3D11 *> textures;
  // The context object outlives the old device, but its data does not have to: it is compiled
  // again and asked for the data anew.
  ASSERT_TRUE(Compile(texture));
  textures.push_back(d3d11test::AsD3D11(texture->GetContextData()));
  // With the first texture this collects 1 + 3 * 2 = 7 entries. Some repeat, since A and C share a
  // target and all three share the depth texture.
  for (const char *name : {"A", "B", "C"}) {
    ASSERT_TRUE(Compile(Target(name))) << name;
    textures.push_back(d3d11test::AsD3D11(Target(name)->GetContextData()));
    textures.push_back(d3d11test::AsD3D11(Manager()->FindRendererDepthEntry(
        ContextAs<CWorkloadContext>(std::string("/Engine/") + name))));
  }
  for (std::size_t i = 0; i < textures.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(textures[i], nullptr);
    // The casts give the list one element type. A texture need not have all three kinds of view,
    // so null ones are skipped.
    for (ID3D11View *view :
         {static_cast<ID3D11View *>(textures[i]->GetShaderResourceView()),
          static_cast<ID3D11View *>(textures[i]->GetRenderTargetView()),
          static_cast<ID3D11View *>(textures[i]->GetDepthStencilView())})
      if (view) {
        EXPECT_EQ(DeviceOf(view), device);
      }
  }
  for (const char *path :
       {"/Engine/Mesh/VertexBuffer", "/Engine/Mesh/IndexBuffer"})
    ASSERT_TRUE(Compile(ContextAt(path))) << path;
  ASSERT_NE(VertexData(), nullptr);
  ASSERT_NE(IndexData(), nullptr);
  EXPECT_EQ(DeviceOf(VertexData()->GetBuffer()), device);
  EXPECT_EQ(DeviceOf(IndexData()->GetBuffer()), device);
  // The same objects again, on the new device only. (The old device goes
  // before the contexts bound to it let go of their objects, which the
  // framework lowers after it; the device context notes the references
  // that remain at that moment in the log.)
  EXPECT_EQ(LiveD3D11Objects(), live);
}

} // namespace
