// BufferReadBackD3D9Test.cpp: vertex and index buffers, the vertex
// semantics of declarations, and the read-back of surfaces into images.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/BufferContextDataD3D9.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"

#include "foundation/ImageData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::testing::FailNextCall;
using platform::testing::LiveD3D9Objects;

// Checks how vertex and index arrays become Direct3D 9 buffers, how member names become
// declaration usages, and how surfaces come back as images. The two plain tests work on tables and
// names without a device, while the fixtures add one in SetUp. Failure paths are forced with
// FailNextCall, often with live objects counted before and after to show that nothing stays
// behind. The read-back tests fill a target with a known colour and then check the size, format
// word and first pixel of the image.
class BuffersD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
  }
};

// Direct3D 9 declarations know only some combinations of type and count, so members are converted
// or widened: doubles become floats, and three halves become four because there is no three-half
// type. The stored type and the declared type have to agree, or the vertex data would be read with
// the wrong layout.
TEST(VertexStorageD3D9, MembersAreStoredAsTheTableSays) {
  struct SCase {
    SVectorType Member;
    SVectorType Stored;
    D3DDECLTYPE Declared;
  };
  // The last two rows are members that cannot be stored, five floats and type code 17. They give a
  // count of 0 together with D3DDECLTYPE_UNUSED.
  const SCase cases[] = {
      {{ORVST_FLOAT, 3}, {ORVST_FLOAT, 3}, D3DDECLTYPE_FLOAT3},
      {{ORVST_DOUBLE, 3}, {ORVST_FLOAT, 3}, D3DDECLTYPE_FLOAT3},
      {{ORVST_UNSIGNED_CHAR_NORMALIZED, 1},
       {ORVST_UNSIGNED_CHAR_NORMALIZED, 4},
       D3DDECLTYPE_UBYTE4N},
      {{ORVST_CHAR, 3}, {ORVST_SHORT, 4}, D3DDECLTYPE_SHORT4},
      {{ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 1},
       {ORVST_UNSIGNED_SHORT_NORMALIZED, 2},
       D3DDECLTYPE_USHORT2N},
      {{ORVST_LONG_NORMALIZED, 2}, {ORVST_FLOAT, 2}, D3DDECLTYPE_FLOAT2},
      {{ORVST_HALF, 3}, {ORVST_HALF, 4}, D3DDECLTYPE_FLOAT16_4},
      {{ORVST_UNSIGNED_LONG, 1}, {ORVST_SHORT, 2}, D3DDECLTYPE_SHORT2},
      {{ORVST_FLOAT, 5},
       {ORVST_UNSIGNED_CHAR_NORMALIZED, 0},
       D3DDECLTYPE_UNUSED},
      {{17, 1}, {ORVST_UNSIGNED_CHAR_NORMALIZED, 0}, D3DDECLTYPE_UNUSED}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Member.ToWord());
    EXPECT_EQ(GetD3D9VertexStorageType(c.Member), c.Stored);
    EXPECT_EQ(GetD3D9DeclarationType(c.Member), c.Declared);
  }
}

TEST(VertexSemanticD3D9, UsagesAndIndicesFollowTheName) {
  struct SCase {
    std::vector<std::string> Names;
    std::vector<CVertexUsageD3D9> Usages;
  };
  // A usage and index pair is given only once per declaration. Binormal takes BINORMAL 0, so
  // Bitangent gets BINORMAL 1. After uv1 has index 1, uv11 and texcoord12 get 2 and 3, not the
  // numbers in their names, and plain uv still gets 0.
  const SCase cases[] = {
      {{"Position", "TexCoord"},
       {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_TEXCOORD, 0}}},
      {{"Normal", "Binormal", "Tangent", "Bitangent"},
       {{D3DDECLUSAGE_NORMAL, 0},
        {D3DDECLUSAGE_BINORMAL, 0},
        {D3DDECLUSAGE_TANGENT, 0},
        {D3DDECLUSAGE_BINORMAL, 1}}},
      {{"BoneIndices", "Weights", "VertexColor1", "ViewPosition"},
       {{D3DDECLUSAGE_BLENDINDICES, 0},
        {D3DDECLUSAGE_BLENDWEIGHT, 0},
        {D3DDECLUSAGE_COLOR, 1},
        {D3DDECLUSAGE_POSITION, 0}}},
      {{"uv1", "uv11", "texcoord12", "uv"},
       {{D3DDECLUSAGE_TEXCOORD, 1},
        {D3DDECLUSAGE_TEXCOORD, 2},
        {D3DDECLUSAGE_TEXCOORD, 3},
        {D3DDECLUSAGE_TEXCOORD, 0}}}};
  for (const SCase &c : cases) {
    // The set carries the pairs already taken from one name to the next. It starts empty for each
    // case, which is why ViewPosition can have POSITION 0 again.
    std::set<CVertexUsageD3D9> used;
    for (std::size_t i = 0; i < c.Names.size(); ++i)
      EXPECT_EQ(InferVertexSemanticD3D9(c.Names[i], used), c.Usages[i])
          << c.Names[i];
  }
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_POSITION, 0), ":POSITION0");
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_TEXCOORD, 12), ":TEXCOORD12");
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_BINORMAL, 1), ":BINORMAL1");
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_COLOR, 0), ":COLOR0");
  // Usages without a semantic text give an empty string, not an error.
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_POSITIONT, 0), "");
  EXPECT_EQ(FormatVertexSemanticD3D9(D3DDECLUSAGE_FOG, 0), "");
}

TEST_F(BuffersD3D9, DoublesAreStoredAsFloats) {
  CVertexStructure structure;
  ASSERT_TRUE(structure.AddMember(SVectorType(ORVST_DOUBLE, 3), "Position"));
  CVertexArray vertices(structure, 100);
  // The source holds three packed doubles per vertex, so 100 vertices make 300 values.
  auto *values = reinterpret_cast<double *>(vertices.GetVertexData());
  for (int i = 0; i < 300; ++i)
    values[i] = i * 0.5;
  CVertexBufferContextDataD3D9 data(Device(), vertices);
  ASSERT_TRUE(data.IsValid());
  // Three floats of 4 bytes give a stride of 12, and 100 vertices give 1200 bytes, half of what
  // the doubles take.
  EXPECT_EQ(data.VertexStructure.GetStride(), 12u);
  EXPECT_EQ(data.VertexCount, 100u);
  D3DVERTEXBUFFER_DESC desc{};
  data.GetVertexBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 1200u);
  EXPECT_EQ(desc.Usage, DWORD{D3DUSAGE_WRITEONLY});
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

  // No vertices is a valid state without a buffer, so users of the data must expect a null pointer
  // even when IsValid returns true.
  CVertexArray empty(structure, 0);
  CVertexBufferContextDataD3D9 none(Device(), empty);
  EXPECT_TRUE(none.IsValid());
  EXPECT_EQ(none.GetVertexBuffer(), nullptr);

  // The lock comes after the buffer has been created, so this failure checks that the new buffer
  // is released again. The count is compared while the failed object still exists, which shows
  // that the release does not wait for its destructor.
  FailNextCall("IDirect3DVertexBuffer9::Lock", E_FAIL);
  const unsigned buffers =
      LiveD3D9Objects(platform::testing::D9O_VERTEX_BUFFER);
  CVertexBufferContextDataD3D9 failed(Device(), vertices);
  EXPECT_FALSE(failed.IsValid());
  EXPECT_EQ(LiveD3D9Objects(platform::testing::D9O_VERTEX_BUFFER), buffers);
}

TEST_F(BuffersD3D9, IndexBuffersTakeWidthAndRange) {
  CIndexArray indices(36, true);
  // The indices run from 4 to 27. The smallest is therefore 4, and the vertex count is 27 plus 1,
  // or 28: it counts from vertex 0, not from the smallest index. The size is 36 times 4 bytes, or
  // 144.
  for (std::uint32_t i = 0; i < 36; ++i)
    indices.Get32BitIndices()[i] = 4 + i % 24;
  CIndexBufferContextDataD3D9 data(Device(), indices);
  ASSERT_TRUE(data.IsValid());
  D3DINDEXBUFFER_DESC desc{};
  data.GetIndexBuffer()->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(desc.Size, 144u);
  EXPECT_TRUE(data.Indices32Bit);
  EXPECT_EQ(data.IndexCount, 36u);
  EXPECT_EQ(data.SmallestIndex, 4u);
  EXPECT_EQ(data.VertexCount, 28u);

  // Unlike an empty vertex array, an empty index array gives invalid data.
  CIndexArray none(0, false);
  EXPECT_FALSE(CIndexBufferContextDataD3D9(Device(), none).IsValid());
  FailNextCall("IDirect3DDevice9::CreateIndexBuffer", E_OUTOFMEMORY);
  EXPECT_FALSE(CIndexBufferContextDataD3D9(Device(), indices).IsValid());
  EXPECT_FALSE(CIndexBufferContextDataD3D9(nullptr, indices).IsValid());
}

// ---- Read-back.

class ReadBackD3D9 : public BuffersD3D9 {};

TEST_F(ReadBackD3D9, TheBackBufferReadsRedFirst) {
  CDeviceContextD3D9 &context = *DeviceContext();
  ASSERT_TRUE(context.FillRenderTarget(0, 0xFF302010u)); // r 0x10, b 0x30
  CImageData image;
  // A null source stands for the back buffer.
  ASSERT_TRUE(context.ReadBack(image, nullptr));
  EXPECT_EQ(image.Size.Width, 640u);
  EXPECT_EQ(image.Size.Height, 480u);
  // The high byte of the format word is the component count and the low byte the type. The back
  // buffer gives three components, the texture in the next test four of the same type.
  EXPECT_EQ(image.Format.ToWord(), 0x0303u);
  ASSERT_NE(image.Pixels, nullptr);
  EXPECT_EQ(image.Pixels[0], 0x10);
  EXPECT_EQ(image.Pixels[1], 0x20);
  EXPECT_EQ(image.Pixels[2], 0x30);
}

TEST_F(ReadBackD3D9, RenderTargetTexturesAndMultisampledBackBuffers) {
  CDeviceContextD3D9 &context = *DeviceContext();
  auto texture = d3d9test::CTestTexture9::Color(Device(), {16, 8});
  std::vector<C2DTextureContextData *> targets = {texture.get()};
  ASSERT_TRUE(context.SetRenderTargets(&targets, nullptr));
  ASSERT_TRUE(context.FillRenderTarget(0, 0x80FF0000u)); // blue, alpha 0x80
  CImageData image;
  ASSERT_TRUE(context.ReadBack(image, texture.get()));
  EXPECT_EQ(image.Size.Width, 16u);
  EXPECT_EQ(image.Format.ToWord(), 0x0403u);
  EXPECT_EQ(image.Pixels[0], 0x00);
  EXPECT_EQ(image.Pixels[2], 0xFF);
  EXPECT_EQ(image.Pixels[3], 0x80);
  // Null targets take the texture off the device before that device is deleted.
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));

  // The reference named context belongs to the device deleted here, so the calls below ask
  // DeviceContext() again.
  DeleteDevice();
  AddDevice([](CDeviceD3D9 &device) {
    device.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  });
  ASSERT_NE(Device(), nullptr);
  // A multisampled surface has to be resolved with StretchRect before its data can be fetched. The
  // first read fails there and leaves its image empty, and the second succeeds because the
  // injected failure is used up.
  FailNextCall("IDirect3DDevice9::StretchRect", E_FAIL);
  CImageData untouched;
  EXPECT_FALSE(DeviceContext()->ReadBack(untouched, nullptr));
  EXPECT_EQ(untouched.Size.Width, 0u);
  EXPECT_TRUE(DeviceContext()->ReadBack(image, nullptr));
  EXPECT_EQ(image.Size.Width, 640u);
}

TEST_F(ReadBackD3D9, UnreadableSourcesAndFailedStepsLeaveTheImage) {
  CDeviceContextD3D9 &context = *DeviceContext();
  auto depth = d3d9test::CTestTexture9::Depth(Device(), {16, 16});
  // The runtime makes no D3DFMT_A2R10G10B10 textures; D3DFMT_R5G6B5 is
  // another format that the surface table does not know.
  auto packed =
      d3d9test::CTestTexture9::Color(Device(), {16, 16}, D3DFMT_R5G6B5);
  ASSERT_NE(packed->Texture, nullptr);
  // The texture keeps the object of its level once asked for it.
  IDirect3DSurface9 *level = nullptr;
  // Asking for the level once before counting keeps its lasting surface object from looking like a
  // leak in the checks below.
  packed->Get2DTexture()->GetSurfaceLevel(0, &level);
  level->Release();
  const unsigned alive = LiveD3D9Objects();
  CImageData image;
  // The size 3 by 2 and the format word 0x010F, one component of type 0x0F, match none of the
  // sources, so any write to the image would show.
  image.Resize(SSize{3, 2}, SVectorType(ORVST_FLOAT, 1));
  const auto check = [&](C2DTextureContextData *source, const char *what) {
    EXPECT_FALSE(context.ReadBack(image, source)) << what;
    EXPECT_EQ(image.Size.Width, 3u) << what;
    EXPECT_EQ(image.Format.ToWord(), 0x010Fu) << what;
    EXPECT_EQ(LiveD3D9Objects(), alive) << what;
  };
  check(depth.get(), "depth data");
  check(packed.get(), "unknown format");
  // Each call that the read-back depends on fails in turn, so objects made by the earlier steps
  // have to be released on every one of these exits.
  const char *steps[] = {
      "IDirect3DDevice9::GetBackBuffer", "IDirect3DDevice9::CreateTexture",
      "IDirect3DDevice9::GetRenderTargetData", "IDirect3DSurface9::LockRect"};
  for (const char *step : steps) {
    FailNextCall(step, E_FAIL);
    check(nullptr, step);
    // Clearing drops a failure whose call was not reached, so that it cannot hit the next step.
    platform::testing::ClearInjectedFailures();
  }

  // A texture of another device.
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 16;
  parameters.BackBufferHeight = 16;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = TRUE;
  parameters.hDeviceWindow =
      apptest::ContextAs<CWindowBaseContextWindows>(m_window)
          ->GetNativeHandle();
  IDirect3DDevice9 *other = nullptr;
  ASSERT_TRUE(SUCCEEDED(context.GetDirect3D()->CreateDevice(
      0, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
      D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &other)));
  {
    // The inner scope destroys the texture before its device is released below.
    auto foreign = d3d9test::CTestTexture9::Color(other, {4, 4});
    ASSERT_NE(foreign->Texture, nullptr);
    EXPECT_FALSE(context.ReadBack(image, foreign.get()));
    EXPECT_EQ(image.Size.Width, 3u);
  }
  other->Release();
}

} // namespace
