// GeometryFactoryD3D11Test.cpp: vertex and index buffers of the geometry
// factory context, their storage formats and bytes read through the device,
// and the parent check of the three factory contexts.
#include "d3d11/BufferContextDataD3D11.h"
#include "d3d11/GeometryFactoryContextD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/d3d11/ResourceContents.h"

#include "tests/render/fakes/FakeDevice.h"

#include "shader/DefaultShaderPipelines.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"

#include "framework/ParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::LiveD3D11Objects;

// Type is a packed word with the component count in the high byte and the component type in the
// low byte: 0x020F is two 32-bit floats (8 bytes), 0x0303 three single bytes (3 bytes).
struct SMemberSpec {
  std::uint16_t Type;
  const char *Name;
};

// Builds a structure whose members follow one another in the order given. The function returns a
// value, so a rejected member can only be reported with EXPECT_TRUE and the loop goes on; the
// fatal ASSERT macros need a void function.
CVertexStructure MakeStructure(const std::vector<SMemberSpec> &members) {
  CVertexStructure structure;
  for (const SMemberSpec &member : members)
    EXPECT_TRUE(
        structure.AddMember(SVectorType::FromWord(member.Type), member.Name));
  return structure;
}

// Appends the bytes of a value.
template <class T> void Put(std::vector<std::uint8_t> &bytes, T value) {
  // The number of bytes appended follows from the deduced type, so the spelling of a literal
  // matters: Put(bytes, 1.5) appends eight bytes, Put(bytes, 1.5f) four.
  const auto *p = reinterpret_cast<const std::uint8_t *>(&value);
  bytes.insert(bytes.end(), p, p + sizeof(T));
}

CVertexArray MakeArray(const CVertexStructure &structure,
                       const std::vector<std::uint8_t> &bytes) {
  // The vertex count is derived from the bytes, e.g. 72 bytes at stride 24 give 3 vertices. The
  // stride must not be zero, and the bytes must be a whole number of vertices, because the copy
  // below takes all of them while the division drops a remainder.
  const std::uint32_t count =
      static_cast<std::uint32_t>(bytes.size() / structure.GetStride());
  CVertexArray array(structure, count);
  std::memcpy(array.GetVertexData(), bytes.data(), bytes.size());
  return array;
}

class GeometryFactoryD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    AddDevice();
  }

  // Looks the context up under m_device on each call, so it can be used only once SetUp has added
  // the device.
  CGeometryFactoryContextD3D11 *Factory() const {
    return apptest::ContextAs<CGeometryFactoryContextD3D11>(
        FindChild(m_device, "GeometryFactory"));
  }
  std::unique_ptr<CVertexBufferContextDataD3D11>
  Vertices(const CVertexArray &array) {
    // The factory hands back a raw pointer that the caller owns. A null result is passed on for
    // the tests of failures; data of another class than the Direct3D 11 one makes the expectation
    // fail, since the cast then gives null for a non-null pointer.
    CVertexBufferContextData *data = Factory()->CreateVertexBufferData(array);
    auto *own = dynamic_cast<CVertexBufferContextDataD3D11 *>(data);
    EXPECT_EQ(own != nullptr, data != nullptr);
    return std::unique_ptr<CVertexBufferContextDataD3D11>(own);
  }
  std::unique_ptr<CIndexBufferContextDataD3D11>
  Indices(const CIndexArray &array) {
    // Same ownership and class check as in Vertices.
    CIndexBufferContextData *data = Factory()->CreateIndexBufferData(array);
    auto *own = dynamic_cast<CIndexBufferContextDataD3D11 *>(data);
    EXPECT_EQ(own != nullptr, data != nullptr);
    return std::unique_ptr<CIndexBufferContextDataD3D11>(own);
  }
  D3D11_BUFFER_DESC DescOf(ID3D11Buffer *buffer) {
    // Zeroed first, so that a missing buffer gives a description of zeros and the caller's
    // expectations fail on it instead of the test crashing.
    D3D11_BUFFER_DESC desc{};
    if (buffer)
      buffer->GetDesc(&desc);
    return desc;
  }
};

bool Equal(const CVertexStructure &a, const CVertexStructure &b) {
  // Compare also reports an ordering through its second argument; only its returned equality
  // matters here.
  bool less = false;
  return a.Compare(b, less);
}

TEST_F(GeometryFactoryD3D11, StorageFormatsAreUploadedAsTheyAre) {
  const CVertexStructure structure = MakeStructure(
      {{0x020F, "Position"}, {0x030F, "Normal"}, {0x0403, "Color"}});
  std::vector<std::uint8_t> bytes;
  // Three vertices of 8 + 12 + 4 = 24 bytes. Stepping by 7, which is odd, gives 72 different
  // values modulo 256, so a byte that is moved, swapped or lost shows up in the comparison.
  for (std::uint8_t i = 0; i < 3 * 24; ++i)
    bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  const CVertexArray array = MakeArray(structure, bytes);
  const auto data = Vertices(array);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Equal(data->VertexStructure, structure));
  EXPECT_EQ(data->VertexCount, 3u);
  const D3D11_BUFFER_DESC desc = DescOf(data->GetBuffer());
  EXPECT_EQ(desc.ByteWidth, 72u);
  EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
  EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_VERTEX_BUFFER});
  EXPECT_EQ(desc.CPUAccessFlags, 0u);
  EXPECT_EQ(desc.StructureByteStride, 24u);
  EXPECT_EQ(d3d11test::ReadBuffer(Device(), data->GetBuffer()), bytes);
}

TEST_F(GeometryFactoryD3D11, ThreeByteColoursWidenAndMoveLaterMembers) {
  const CVertexStructure structure = MakeStructure(
      {{0x020F, "Position"}, {0x0303, "Color"}, {0x010F, "Weight"}});
  // 8 + 3 + 4 bytes: the one-float member starts at the unaligned offset 11 before the conversion.
  ASSERT_EQ(structure.GetStride(), 15u);
  std::vector<std::uint8_t> bytes, expected;
  for (int v = 0; v < 2; ++v) {
    // Source and expected bytes share everything up to the colour, so they are written together.
    // They part after its third byte: only the expected bytes get a fourth component, 255, which
    // pushes the weight back by one.
    for (auto *out : {&bytes, &expected}) {
      Put(*out, 1.5f * v);
      Put(*out, -2.0f);
      out->insert(out->end(), {std::uint8_t(10 + v), 20, 30});
    }
    expected.push_back(255);
    Put(bytes, 0.25f + v);
    Put(expected, 0.25f + v);
  }
  const auto data = Vertices(MakeArray(structure, bytes));
  ASSERT_NE(data, nullptr);
  const CVertexStructure &stored = data->VertexStructure;
  EXPECT_TRUE(Equal(stored, MakeStructure({{0x020F, "Position"},
                                           {0x0403, "Color"},
                                           {0x010F, "Weight"}})));
  EXPECT_EQ(stored.GetStride(), 16u);
  ASSERT_EQ(stored.GetMemberCount(), 3u);
  // The colour stays at offset 8 and now takes four bytes, so the weight moves from 11 to 12 and
  // the stride grows from 15 to 16. Two vertices then need 32 bytes.
  EXPECT_EQ(stored.GetMembers()[1].Offset, 8u);
  EXPECT_EQ(stored.GetMembers()[2].Offset, 12u);
  EXPECT_EQ(DescOf(data->GetBuffer()).ByteWidth, 32u);
  EXPECT_EQ(DescOf(data->GetBuffer()).StructureByteStride, 16u);
  EXPECT_EQ(d3d11test::ReadBuffer(Device(), data->GetBuffer()), expected);
}

// Doubles become floats by value; normalised 32-bit integers keep their
// bits as plain integers.
TEST_F(GeometryFactoryD3D11, DoublesNarrowAndNormalisedIntegersKeepTheirBits) {
  const CVertexStructure structure =
      MakeStructure({{0x0310, "Position"}, {0x020B, "Packed"}});
  std::vector<std::uint8_t> bytes, expected;
  // One vertex: three doubles and two integers, 24 + 8 = 32 bytes, become 12 + 8 = 20. The three
  // values are exactly representable as floats, so the byte comparison needs no tolerance.
  Put(bytes, 1.5);
  Put(bytes, -2.25);
  Put(bytes, 3.0);
  // 1073741824 is 2 to the power of 30. A conversion by value to a normalised float would give
  // about 0.5 and other bits, so equal bytes show that the integers were copied and only their
  // type word changed, from 0x020B to 0x020A.
  Put(bytes, std::int32_t{1073741824});
  Put(bytes, std::int32_t{-5});
  Put(expected, 1.5f);
  Put(expected, -2.25f);
  Put(expected, 3.0f);
  Put(expected, std::int32_t{1073741824});
  Put(expected, std::int32_t{-5});
  const auto data = Vertices(MakeArray(structure, bytes));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Equal(data->VertexStructure,
                    MakeStructure({{0x030F, "Position"}, {0x020A, "Packed"}})));
  EXPECT_EQ(d3d11test::ReadBuffer(Device(), data->GetBuffer()), expected);
}

TEST_F(GeometryFactoryD3D11, ArraysWithoutVerticesOrStride) {
  const CVertexStructure structure =
      MakeStructure({{0x0303, "Color"}, {0x020F, "Position"}});
  const CVertexArray empty(structure, 0);
  // Counted before the creation and compared while the data is still alive, so an unchanged count
  // means that no device object was made for zero vertices.
  const unsigned live = LiveD3D11Objects();
  const auto data = Vertices(empty);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsValid());
  EXPECT_EQ(data->VertexCount, 0u);
  EXPECT_EQ(data->GetBuffer(), nullptr);
  // The structure is converted even without vertices: the three-byte colour widens to four, so 3 +
  // 8 = 11 becomes 12.
  EXPECT_EQ(data->VertexStructure.GetStride(), 12u);
  EXPECT_EQ(LiveD3D11Objects(), live);

  // A default array, unlike one with a structure and no vertices, gives no data at all.
  EXPECT_EQ(Vertices(CVertexArray()), nullptr);
}

TEST_F(GeometryFactoryD3D11, IndexBuffersInTheirWidth) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit" : "16-bit");
    CIndexArray array(36, wide);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t i = 0; i < 36; ++i) {
      // 5 and 24 have no common factor, so the first 24 steps reach every value from 3 to 26, out
      // of order, and the last 12 repeat some. The smallest is 3 (i = 0) and the largest 26 (i =
      // 19: 95 % 24 + 3).
      const std::uint32_t index = (i * 5) % 24 + 3;
      if (wide) {
        array.Get32BitIndices()[i] = index;
        Put(expected, index);
      } else {
        array.Get16BitIndices()[i] = static_cast<std::uint16_t>(index);
        Put(expected, static_cast<std::uint16_t>(index));
      }
    }
    const auto data = Indices(array);
    ASSERT_NE(data, nullptr);
    const D3D11_BUFFER_DESC desc = DescOf(data->GetBuffer());
    EXPECT_EQ(desc.ByteWidth, wide ? 144u : 72u);
    EXPECT_EQ(desc.StructureByteStride, wide ? 4u : 2u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(desc.BindFlags, UINT{D3D11_BIND_INDEX_BUFFER});
    EXPECT_EQ(d3d11test::ReadBuffer(Device(), data->GetBuffer()), expected);
    EXPECT_EQ(data->Indices32Bit, wide);
    EXPECT_EQ(data->IndexCount, 36u);
    EXPECT_EQ(data->SmallestIndex, 3u);
    // One past the largest index, 26 + 1, and not the 24 distinct vertices that are used: the
    // unused vertices 0 to 2 count too.
    EXPECT_EQ(data->VertexCount, 27u);
  }
  // An index array without indices gives null, whether default or made with a width; an empty
  // vertex array with a structure gives data without a buffer.
  EXPECT_EQ(Indices(CIndexArray()), nullptr);
  EXPECT_EQ(Indices(CIndexArray(0, true)), nullptr);
}

TEST_F(GeometryFactoryD3D11, FailedBufferCreationsGiveNull) {
  // Six bytes at stride 3 make two vertices, whose colour has to be widened before the buffer is
  // created.
  const CVertexArray vertices =
      MakeArray(MakeStructure({{0x0303, "Color"}}), {1, 2, 3, 4, 5, 6});
  CIndexArray indices(3, false);
  for (std::uint16_t i = 0; i < 3; ++i)
    indices.Get16BitIndices()[i] = i;
  const unsigned live = LiveD3D11Objects();
  platform::testing::FailNextCall("ID3D11Device::CreateBuffer", E_OUTOFMEMORY);
  EXPECT_EQ(Vertices(vertices), nullptr);
  platform::testing::FailNextCall("ID3D11Device::CreateBuffer", E_OUTOFMEMORY);
  EXPECT_EQ(Indices(indices), nullptr);
  // Both injected failures were used up, so each null came from a refused buffer and not from an
  // earlier exit.
  EXPECT_FALSE(
      platform::testing::HasPendingFailure("ID3D11Device::CreateBuffer"));
  EXPECT_EQ(LiveD3D11Objects(), live);
  // The same arrays succeed once nothing is injected. The returned data is a temporary that dies
  // at the end of its statement, which is why the live count is back at its start value below.
  EXPECT_NE(Vertices(vertices), nullptr);
  EXPECT_NE(Indices(indices), nullptr);
  EXPECT_EQ(LiveD3D11Objects(), live);
}

// Under the fake back end's device context none of the three compiles.
TEST_F(GeometryFactoryD3D11, FactoryContextsFailUnderAnotherDeviceContext) {
  {
    // The tree is changed inside this scope, which closes with the block before any of the
    // contexts is requested.
    CUpdateScope scope;
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice",
        std::set<std::string>{"_2DTextureFactory", "_3DTextureFactory",
                              "GeometryFactory"});
    // The children are the real Direct3D 11 factory contexts; only the device above them is a
    // fake, so the parent check is what is put to the test.
    fake->AddChild(
        std::make_unique<CFactoryTemplate<C2DTextureFactoryContextD3D11>>(
            "_2DTextureFactory"));
    fake->AddChild(
        std::make_unique<CFactoryTemplate<C3DTextureFactoryContextD3D11>>(
            "_3DTextureFactory"));
    fake->AddChild(
        std::make_unique<CFactoryTemplate<CGeometryFactoryContextD3D11>>(
            "GeometryFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    apptest::Add(*m_tree->Engine, std::move(fake));
  }
  for (const char *name :
       {"_2DTextureFactory", "_3DTextureFactory", "GeometryFactory"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string("/Engine/FakeDevice/") + name;
    CContext *factory = apptest::MakeContextAs<CContext>(*m_tree->Root, path);
    ASSERT_NE(factory, nullptr);
    // The context object exists but stays below the compiled state; a failed compile does not make
    // it null.
    EXPECT_LT(factory->GetState(), ORVCS_COMPILED);
    const std::string causes = d3d11test::CompileFailureOf(factory);
    const std::string expected =
        "Failed to compile the factory context at " + path +
        ".\nReason: The parent context is not a class CDeviceContextD3D11.\n";
    // Only the end of the text is compared, as other causes may come before it. The size check
    // must come first: a shorter text would make the unsigned subtraction wrap and substr throw.
    ASSERT_GE(causes.size(), expected.size()) << causes;
    EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
  }
  // Under the Direct3D 11 device they compile.
  for (const char *name :
       {"_2DTextureFactory", "_3DTextureFactory", "GeometryFactory"})
    EXPECT_GE(apptest::ContextOf(FindChild(m_device, name))->GetState(),
              ORVCS_COMPILED)
        << name;
}

} // namespace
