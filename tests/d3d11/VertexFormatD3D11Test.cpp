// VertexFormatD3D11Test.cpp: vertex formats on the Direct3D 11 device: the
// sorted input elements, the member map for the shader generator,
// construction failures, the dummy vertex shader and the input-layout
// cache.
#include "d3d11/VertexFormatContextDataD3D11.h"
#include "d3d11/VertexFormatFactoryContextD3D11.h"

#include "tests/d3d11/D3D11DeviceFixture.h"

#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeGeometrySources.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexData.h"
#include "geometry/VertexFormat.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ParameterDeclarationHLSL.h"

#include "render/VertexSemantic.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include "platform/waithook.h"
#include <d3dcompiler.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::testing::LiveD3D11Objects;

using SDeclarationDef = SFakeDeclaration;

// Joins name and index, so "TEXCOORD" with index 1 gives "TEXCOORD1" and one string per element
// can be compared with the expected lists.
std::string SemanticOf(const D3D11_INPUT_ELEMENT_DESC &element) {
  return element.SemanticName + std::to_string(element.SemanticIndex);
}

// Fixture for the format tests. A test adds buffers and a format with AddFormat, then Data()
// compiles the format's context and hands back its Direct3D 11 data, from which the input elements
// and members are read. AddFormat uses fixed paths, so a test that calls it twice must delete the
// earlier components first.
class VertexFormatD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  void SetUp() override {
    D3D11DeviceTest::SetUp();
    // Each format made by AddFormat refers to "/Engine/Device", so the device is in place before a
    // test body runs.
    AddDevice();
  }

  CContext *ContextAt(const std::string &path) {
    return testsupport::FindContextAt(*m_tree->Root, path);
  }

  // "/Engine/Buffer<i>" of each structure (three vertices), and
  // "/Engine/Format" over them with the declarations.
  void AddFormat(const std::vector<CVertexStructure> &structures,
                 const std::vector<SDeclarationDef> &declarations) {
    // The scope closes when this method returns, so the additions are finished before a caller
    // looks up or compiles a context.
    CUpdateScope scope;
    // Adding has to succeed even for declarations that cannot be turned into a layout:
    // ConstructionErrors passes such declarations through here and expects the failure only when
    // the context compiles.
    EXPECT_TRUE(AddFakeVertexFormat(*m_tree->Engine, "/Engine/Device",
                                    structures, declarations));
  }

  CVertexFormatContext *FormatContext() {
    // The cast gives null both when there is no context at the path and when it is of another
    // class, so callers test one result for both.
    return dynamic_cast<CVertexFormatContext *>(ContextAt("/Engine/Format"));
  }

  // The data of the compiled format; null (with the failure reported)
  // otherwise.
  CVertexFormatContextDataD3D11 *Data() {
    CVertexFormatContext *context = FormatContext();
    // Compiling comes before the data are read, because a context whose compilation failed has no
    // format data (ConstructionErrors checks that it returns null).
    const std::string failure = d3d11test::CompileFailureOf(context);
    EXPECT_EQ(failure, "");
    return context ? dynamic_cast<CVertexFormatContextDataD3D11 *>(
                         context->GetVertexFormatData())
                   : nullptr;
  }

  // Keeps the order of the input elements, so comparing the result with a list checks the sorting
  // as well as the semantics. Without data the list is empty, and the comparison fails in addition
  // to the failure that Data() reports.
  std::vector<std::string> Semantics() {
    std::vector<std::string> semantics;
    if (CVertexFormatContextDataD3D11 *data = Data())
      for (const D3D11_INPUT_ELEMENT_DESC &element : data->GetInputElements())
        semantics.push_back(SemanticOf(element));
    return semantics;
  }

  // One float member per name in buffer 0, declared under its own name.
  std::vector<std::string> SemanticsOf(const std::vector<std::string> &names) {
    // All names go into one structure, and so into buffer 0. The empty third field of a
    // declaration means that the vertex data keep the member's own name, from which the semantic
    // is then inferred.
    CVertexStructure structure;
    std::vector<SDeclarationDef> declarations;
    for (const std::string &name : names) {
      structure.AddMember(SVectorType(ORVST_FLOAT, 1), name);
      declarations.push_back({0, name, ""});
    }
    AddFormat({structure}, declarations);
    return Semantics();
  }
};

// Builds one register of a shader's input signature by hand, so the shader text, the ordering and
// the cache can be tested without a reflected shader. The type defaults to four floats for cases
// where it does not matter.
SInputSignatureElement Element(const std::string &semantic,
                               std::array<bool, 4> mask,
                               SVectorType type = SVectorType(ORVST_FLOAT, 4)) {
  SInputSignatureElement element;
  element.Semantic = semantic;
  element.ComponentMask = mask;
  element.Type = type;
  return element;
}

// Entries stand for x, y, z and w in that order: a register with this mask is read as Register0.x,
// Register0.y and Register0.z in the dummy shader.
constexpr std::array<bool, 4> kXYZ = {true, true, true, false};
constexpr std::array<bool, 4> kXY = {true, true, false, false};

// ---- construction ----

TEST_F(VertexFormatD3D11, ModelNamesSortByTheirSemanticText) {
  EXPECT_EQ(
      SemanticsOf({"TexCoord0", "MeshSpacePosition", "SkinIndices",
                   "MeshSpaceNormal", "SkinWeights", "TexCoord1"}),
      (std::vector<std::string>{"BLENDINDICES0", "BLENDWEIGHT0", "NORMAL0",
                                "POSITION0", "TEXCOORD0", "TEXCOORD1"}));
}

TEST_F(VertexFormatD3D11, TextOrderPutsTenBeforeTwo) {
  // The four coordinate names receive the indices 0 to 3, so TexCoord10 does not carry its 10 over
  // into the semantic. The comparison covers the semantics and their order, not which member
  // received which index.
  EXPECT_EQ(
      SemanticsOf({"TexCoord2", "TexCoord10", "TexCoord1", "Position", "Normal",
                   "Color", "TexCoord0"}),
      (std::vector<std::string>{"COLOR0", "NORMAL0", "POSITION0", "TEXCOORD0",
                                "TEXCOORD1", "TEXCOORD2", "TEXCOORD3"}));
}

TEST_F(VertexFormatD3D11, EqualTextsKeepDeclarationOrder) {
  // "A1" and "B1" both infer TEXCOORD1, so B1 becomes TEXCOORD2; "C" takes
  // TEXCOORD0. The order is by text; the vertex data follow their
  // semantics.
  AddFormat({geometrytest::MakeStructure(
                {{0x010F, "A1"}, {0x020F, "B1"}, {0x030F, "C"}})},
            {{0, "A1", ""}, {0, "B1", ""}, {0, "C", ""}});
  CVertexFormatContextDataD3D11 *data = Data();
  ASSERT_TRUE(data);
  std::vector<std::string> semantics;
  std::vector<UINT> offsets;
  for (const D3D11_INPUT_ELEMENT_DESC &element : data->GetInputElements()) {
    semantics.push_back(SemanticOf(element));
    offsets.push_back(element.AlignedByteOffset);
  }
  // If B1 also kept index 1, two elements would share a semantic and the shader's input could not
  // be matched to one of them.
  EXPECT_EQ(semantics,
            (std::vector<std::string>{"TEXCOORD0", "TEXCOORD1", "TEXCOORD2"}));
  // In the structure A1 starts at byte 0, B1 at 4 and C at 12. Sorted by semantic they come as C,
  // A1, B1, which gives 12, 0, 4: each offset moves with its element and is not recomputed from
  // the sorted order.
  EXPECT_EQ(offsets, (std::vector<UINT>{12, 0, 4}));
}

// Declaration order, structure order and sorted order all differ here, so a mix-up between them
// shows. The semantic follows the declared name, not the member's: "Color" declared as "Colour"
// gets TEXCOORD1, the next index after TexCoord0, whereas a vertex datum named "Color" gets
// COLOR0.
TEST_F(VertexFormatD3D11, ElementsCarryFormatSlotAndOffset) {
  AddFormat({geometrytest::MakeStructure({{0x030F, "Position"}}),
             geometrytest::MakeStructure(
                 {{0x0403, "Color"}, {0x0308, "Indices"}, {0x020F, "UV"}})},
            {{0, "Position", "MeshSpacePosition"},
             {1, "UV", "TexCoord0"},
             {1, "Indices", ""},
             {1, "Color", "Colour"}});
  CVertexFormatContextDataD3D11 *data = Data();
  ASSERT_TRUE(data);
  const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements =
      data->GetInputElements();
  // Fatal on purpose of the loop below, which indexes the four expected rows by the number of
  // elements and would run past them if there were more.
  ASSERT_EQ(elements.size(), 4u);
  struct SExpected {
    const char *Semantic;
    DXGI_FORMAT Format;
    UINT Slot;
    UINT Offset;
  };
  // Three 16-bit unsigned channels are stored as four.
  const SExpected expected[] = {
      {"BLENDINDICES0", DXGI_FORMAT_R16G16B16A16_UINT, 1, 4},
      {"POSITION0", DXGI_FORMAT_R32G32B32_FLOAT, 0, 0},
      {"TEXCOORD0", DXGI_FORMAT_R32G32_FLOAT, 1, 12},
      {"TEXCOORD1", DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0},
  };
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(SemanticOf(elements[i]), expected[i].Semantic) << i;
    EXPECT_EQ(elements[i].Format, expected[i].Format) << i;
    EXPECT_EQ(elements[i].InputSlot, expected[i].Slot) << i;
    EXPECT_EQ(elements[i].AlignedByteOffset, expected[i].Offset) << i;
    EXPECT_EQ(elements[i].InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA);
    // Direct3D 11 requires a step rate of 0 for elements that advance per vertex; another value
    // would make the layout's creation fail.
    EXPECT_EQ(elements[i].InstanceDataStepRate, 0u);
  }
  // The names point into the constant table.
  EXPECT_EQ(elements[1].SemanticName, GetVertexSemanticName(ORVVS_POSITION));
  EXPECT_TRUE(data->IsValid());
}

// Each vertex datum is keyed by its declared name, or by the member's name if none is given:
// "Bones" is found as "SkinIndices". The format is the stored one, so three unsigned shorts appear
// with four channels.
TEST_F(VertexFormatD3D11, MembersHoldStorageFormatAndDeclaration) {
  AddFormat({geometrytest::MakeStructure(
                {{0x030F, "Position"}, {0x0308, "Bones"}, {0x020F, "UV"}})},
            {{0, "Position", ""}, {0, "Bones", "SkinIndices"}, {0, "UV", ""}});
  CVertexFormatContextDataD3D11 *data = Data();
  ASSERT_TRUE(data);
  const CVertexFormatContextData::CMemberMap &members = data->GetMembers();
  ASSERT_EQ(members.size(), 3u);
  struct SExpected {
    const char *Name;
    SVectorType Format;
    const char *Suffix;
  };
  const SExpected expected[] = {
      {"Position", SVectorType(ORVST_FLOAT, 3), ":POSITION0"},
      {"SkinIndices", SVectorType(ORVST_UNSIGNED_SHORT, 4), ":BLENDINDICES0"},
      {"UV", SVectorType(ORVST_FLOAT, 2), ":TEXCOORD0"},
  };
  for (const SExpected &e : expected) {
    const auto member = members.find(e.Name);
    ASSERT_NE(member, members.end()) << e.Name;
    EXPECT_EQ(member->second.Format, e.Format) << e.Name;
    ASSERT_EQ(member->second.Declarations.size(), 1u);
    const auto *hlsl = dynamic_cast<const CParameterDeclarationHLSL *>(
        member->second.Declarations[0].get());
    ASSERT_TRUE(hlsl);
    // A declaration built by hand with the expected semantic suffix; Compare gives 0 when the two
    // are equal, so the parts need not be read one by one.
    const CParameterDeclarationHLSL reference("", e.Suffix, "ParameterList");
    EXPECT_EQ(hlsl->Compare(reference), 0) << e.Name;
  }
  // The vertex data under the format reads type and a copy of the
  // declaration.
  auto *uv = dynamic_cast<CVertexDataContext *>(ContextAt("/Engine/Format/UV"));
  ASSERT_TRUE(uv);
  EXPECT_EQ(d3d11test::CompileFailureOf(uv), "");
  // Both Create methods return a new object owned by the caller, so the test can drop them without
  // touching what the format holds.
  std::unique_ptr<CType> type = uv->CreateValueType();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->GetName(), "float2");
  std::unique_ptr<CParameterDeclaration> declaration =
      uv->CreateDeclaration("HLSL");
  ASSERT_TRUE(declaration);
  EXPECT_EQ(declaration->Compare(
                CParameterDeclarationHLSL("", ":TEXCOORD0", "ParameterList")),
            0);
}

TEST_F(VertexFormatD3D11, ConstructionErrors) {
  const std::string prefix =
      "Failed to create an input layout for the context at path "
      "/Engine/Format.";
  struct SCase {
    std::vector<SDeclarationDef> Declarations;
    std::string Reason;
  };
  // The first case names buffer 1 although only buffer 0 exists. The second asks for a member the
  // structure lacks. The third gives two members one name, which the member map cannot hold twice.
  const SCase cases[] = {
      {{{0, "Position", ""}, {1, "Position", "Other"}},
       "An insufficient number of vertex buffers has been provided."},
      {{{0, "Position", ""}, {0, "Missing", ""}},
       "The member called Missing was not found in the vertex structure of a "
       "provided vertex buffer."},
      {{{0, "Position", "Same"}, {0, "UV", "Same"}},
       "Failed to store meta-data about the vertex data Same."},
  };
  for (const SCase &c : cases) {
    AddFormat(
        {geometrytest::MakeStructure({{0x030F, "Position"}, {0x020F, "UV"}})},
        c.Declarations);
    CVertexFormatContext *context = FormatContext();
    ASSERT_TRUE(context);
    const std::string failure = d3d11test::CompileFailureOf(context);
    // The prefix and the reason are searched for separately, because the failure text holds a
    // chain of causes and may have other text around them.
    EXPECT_NE(failure.find(prefix), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.Reason), std::string::npos) << failure;
    EXPECT_EQ(context->GetVertexFormatData(), nullptr);
    // Every turn of the loop adds a format and a buffer at the same paths, so both go before the
    // next case. The format is deleted first because it refers to the buffer.
    Delete(static_cast<CComponent *>(context->GetComponent()));
    Delete(FindChild(m_tree->Engine, "Buffer0"));
  }
}

TEST_F(VertexFormatD3D11, FactoryPassesConstructorExceptionsThrough) {
  AddFormat({geometrytest::MakeStructure({{0x030F, "Position"}})},
            {{0, "Position", ""}, {0, "Missing", ""}});
  CVertexFormatContext *context = FormatContext();
  ASSERT_TRUE(context);
  // The result is dropped since the compilation is known to fail here; the test is about the
  // direct calls to the factory below.
  d3d11test::CompileFailureOf(context);
  auto *factory = dynamic_cast<CVertexFormatFactoryContextD3D11 *>(
      ContextAt("/Engine/Device/VertexFormatFactory"));
  ASSERT_TRUE(factory);
  // The factory reports failure by throwing, not by returning null. A caller has to catch
  // CCausalException, also when it passes no context.
  EXPECT_THROW(factory->CreateVertexFormatData(context), CCausalException);
  EXPECT_THROW(factory->CreateVertexFormatData(nullptr), CCausalException);
}

// ---- the dummy vertex shader ----

TEST(DummyVertexShader, PositionAndTexCoordExample) {
  // Each used register becomes a typed parameter, and every component in its mask is added into
  // the output position. The sum makes the shader really read those components: three of Register0
  // and two of Register1 give five terms after the leading 0.0f.
  EXPECT_EQ(BuildDummyVertexShaderCode(
                {Element("POSITION0", kXYZ, SVectorType(ORVST_FLOAT, 3)),
                 Element("TEXCOORD0", kXY, SVectorType(ORVST_FLOAT, 2))}),
            "void Main(float3 Register0:POSITION0,float2 Register1:TEXCOORD0,"
            "out float4 ProjectionSpacePosition:SV_POSITION0){\n"
            "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n"
            "\tProjectionSpacePosition.x=0.0f+Register0.x+Register0.y+"
            "Register0.z+Register1.x+Register1.y;\n}");
}

// Of the six registers three are left out: the default one, the one with an empty mask and the one
// whose type has no channels. The rest are numbered 0 to 2 without gaps. COLOR0 has z and w in its
// mask but a type of three channels, so only Register2.z is read.
TEST(DummyVertexShader, SkipsUnusedRegistersAndNumbersDensely) {
  const std::vector<SInputSignatureElement> signature = {
      Element("NORMAL0", {false, true, false, true}),
      SInputSignatureElement(),
      Element("BLENDINDICES0", {true, false, false, false},
              SVectorType(ORVST_UNSIGNED_LONG, 1)),
      Element("TEXCOORD3", {false, false, false, false}),
      Element("TEXCOORD4", kXY, SVectorType(ORVST_LONG, 0)),
      Element("COLOR0", {false, false, true, true},
              SVectorType(ORVST_FLOAT, 3))};
  EXPECT_EQ(BuildDummyVertexShaderCode(signature),
            "void Main(float4 Register0:NORMAL0,uint Register1:BLENDINDICES0,"
            "float3 Register2:COLOR0,"
            "out float4 ProjectionSpacePosition:SV_POSITION0){\n"
            "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n"
            "\tProjectionSpacePosition.x=0.0f+Register0.y+Register0.w+"
            "Register1.x+Register2.z;\n}");
}

TEST(DummyVertexShader, WithoutUsedRegistersItCompiles) {
  // With nothing to add, the leading 0.0f still makes the assignment a complete expression, so the
  // text stays valid HLSL.
  const std::string code =
      BuildDummyVertexShaderCode({SInputSignatureElement()});
  EXPECT_EQ(code, "void Main(out float4 ProjectionSpacePosition:SV_POSITION0)"
                  "{\n\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);"
                  "\n\tProjectionSpacePosition.x=0.0f;\n}");
  ID3DBlob *blob = nullptr;
  EXPECT_EQ(D3DCompile(code.data(), code.size(), "DummyVertexShader", nullptr,
                       nullptr, "Main", "vs_5_0", 0, 0, &blob, nullptr),
            S_OK);
  // The check above does not stop the test, and a failed compilation may leave the pointer null,
  // so it is tested before the release.
  if (blob)
    blob->Release();
}

// ---- the signature order ----

TEST(InputSignatureOrder, OneTable) {
  using CSignature = std::vector<SInputSignatureElement>;
  const SInputSignatureElement base = Element("TEXCOORD0", kXY);
  struct SCase {
    const char *Name;
    CSignature Left;
    CSignature Right;
    int Expected;
  };
  // The number of registers decides first, then the first pair that differs, by mask, type and
  // semantic. Masks compare as numbers with x as the lowest bit: x alone is 1 and y alone is 2,
  // while xyz is 7 and beats xy, 3, although its type is the smaller. Semantics compare as
  // unsigned bytes, so 0xC3 sorts after "b"; as a signed char it would sort before.
  const SCase cases[] = {
      {"equal", {base, base}, {base, base}, 0},
      {"empty", {}, {}, 0},
      {"count wins", {Element("Z", kXYZ)}, {base, base}, -1},
      {"mask value",
       {Element("TEXCOORD0", {true, false, false, false})},
       {Element("TEXCOORD0", {false, true, false, false})},
       -1},
      {"mask before type",
       {Element("TEXCOORD0", kXYZ, SVectorType(10, 4))},
       {Element("TEXCOORD0", kXY, SVectorType(15, 4))},
       1},
      {"type",
       {Element("TEXCOORD0", kXY, SVectorType(12, 4))},
       {Element("TEXCOORD0", kXY, SVectorType(15, 4))},
       -1},
      {"channels",
       {Element("TEXCOORD0", kXY, SVectorType(15, 3))},
       {Element("TEXCOORD0", kXY, SVectorType(15, 2))},
       1},
      {"semantic bytes",
       {Element("TEXCOORD1", kXY)},
       {Element("TEXCOORD10", kXY)},
       -1},
      {"semantic high byte", {Element("A\xC3", kXY)}, {Element("Ab", kXY)}, 1},
      {"first unequal pair decides",
       {base, Element("A", kXY)},
       {Element("TEXCOORD1", kXY), Element("B", kXY)},
       -1},
  };
  for (const SCase &c : cases) {
    EXPECT_EQ(CompareInputSignatures(c.Left, c.Right), c.Expected) << c.Name;
    // Swapping the sides has to negate the result. A comparison that broke this could not keep a
    // list sorted or find an entry in it again.
    EXPECT_EQ(CompareInputSignatures(c.Right, c.Left), -c.Expected) << c.Name;
  }
}

// ---- the input-layout cache ----

class InputLayoutD3D11 : public VertexFormatD3D11 {
protected:
  void SetUp() override {
    VertexFormatD3D11::SetUp();
    // "Index" is in the buffer but not declared, so the format has elements for only the position
    // and the texture coordinate.
    AddFormat({geometrytest::MakeStructure(
                  {{0x030F, "Position"}, {0x020F, "UV"}, {0x010C, "Index"}})},
              {{0, "Position", ""}, {0, "UV", ""}});
    m_data = Data();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may dereference
    // m_data without checking it.
    ASSERT_TRUE(m_data);
  }

  // Matches the format's two elements in semantic and type, so the device accepts a layout for it.
  // Each call returns a new vector, which means that a cache hit depends on the contents and not
  // on the object passed.
  std::vector<SInputSignatureElement>
  Signature(const char *second = "TEXCOORD0") {
    return {Element("POSITION0", kXYZ, SVectorType(ORVST_FLOAT, 3)),
            Element(second, kXY, SVectorType(ORVST_FLOAT, 2))};
  }

  // Borrowed from the format's context and not released here; it must not be used once the format
  // has been deleted.
  CVertexFormatContextDataD3D11 *m_data = nullptr;
};

TEST_F(InputLayoutD3D11, SameSignatureGivesTheSameLayoutOnce) {
  // Live layouts are counted relative to this number, so layouts that exist for other reasons do
  // not disturb the test.
  const unsigned before = LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT);
  ID3D11InputLayout *first = GetInputLayoutD3D11(*m_data, Signature());
  ASSERT_TRUE(first);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before + 1);
  // A queued compile failure stays queued: nothing is compiled again.
  platform::testing::FailNextCall("D3DCompile", E_FAIL);
  EXPECT_EQ(GetInputLayoutD3D11(*m_data, Signature()), first);
  // The injected failure is used up by the next call of D3DCompile, so finding it still pending
  // proves that the second request never reached the compiler.
  EXPECT_TRUE(platform::testing::HasPendingFailure("D3DCompile"));
  // Cleared here so that the unused failure cannot hit a later compilation.
  platform::testing::ClearInjectedFailures();
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before + 1);
  EXPECT_EQ(m_data->GetInputLayoutCache().size(), 1u);
}

TEST_F(InputLayoutD3D11, SignaturesDifferingInASemanticGetTwoLayouts) {
  const unsigned before = LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT);
  ID3D11InputLayout *first =
      GetInputLayoutD3D11(*m_data, Signature("TEXCOORD0"));
  // A layout may carry more elements than the shader reads.
  ID3D11InputLayout *second = GetInputLayoutD3D11(
      *m_data, {Element("POSITION0", kXYZ, SVectorType(ORVST_FLOAT, 3))});
  EXPECT_NE(first, second);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before + 2);
  // The cache stays sorted: the shorter signature comes first.
  ASSERT_EQ(m_data->GetInputLayoutCache().size(), 2u);
  EXPECT_EQ(m_data->GetInputLayoutCache()[0].pInputLayout, second);
  // The second layout went in ahead of the first, which now sits at index 1; it must still be
  // found there.
  EXPECT_EQ(GetInputLayoutD3D11(*m_data, Signature("TEXCOORD0")), first);
}

TEST_F(InputLayoutD3D11, ShaderWithoutInputsGetsALayout) {
  ID3D11InputLayout *layout = GetInputLayoutD3D11(*m_data, {});
  EXPECT_TRUE(layout);
  // A list holding one unused register gives the same shader text as an empty list, but it has a
  // different count. The repeated request must return the same layout.
  EXPECT_EQ(GetInputLayoutD3D11(*m_data, {SInputSignatureElement()}),
            GetInputLayoutD3D11(*m_data, {SInputSignatureElement()}));
}

TEST_F(InputLayoutD3D11, FailuresCacheNothing) {
  struct SCase {
    const char *Name;
    std::vector<SInputSignatureElement> Signature;
    const char *InjectedKind;
    std::string Reason;
    // The thread's wait hook says the program is ending.
    bool Ending = false;
  };
  // The cases fail at different stages. An injected or refused compilation stops before the device
  // is asked. In "uint over float" the shader compiles, but the device rejects unsigned integers
  // read from the float position. Cases with no injected kind fail by their signature or by the
  // wait hook.
  const SCase cases[] = {
      {"compile", Signature(), "D3DCompile",
       "Compilation of the dummy vertex shader, which is needed for "
       "validation of the input layout, has failed."},
      {"uint over float",
       {Element("POSITION0", kXYZ, SVectorType(ORVST_UNSIGNED_LONG, 3))},
       nullptr,
       "ID3D11Device::CreateInputLayout() has failed."},
      {"injected creation", Signature(), "ID3D11Device::CreateInputLayout",
       "ID3D11Device::CreateInputLayout() has failed."},
      // Counted by the log with the other compilations left, not a warning.
      {"refused at the end", Signature(), nullptr,
       "Compilation of the dummy vertex shader, which is needed for "
       "validation of the input layout, has failed: the shader was not "
       "compiled: the program is ending.",
       true},
  };
  const unsigned before = LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT);
  for (const SCase &c : cases) {
    if (c.InjectedKind)
      platform::testing::FailNextCall(c.InjectedKind, E_FAIL);
    // The address of this variable identifies the hook when it is set and removed, so it has to
    // live until the removal at the end of the turn.
    const int owner = 0;
    if (c.Ending)
      platform::SetWaitHook(&owner, [] { return true; });
    try {
      GetInputLayoutD3D11(*m_data, c.Signature);
      // Reached only if no exception was thrown, so a request that wrongly succeeds is reported
      // under the case's name.
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const CCausalException &exception) {
      // The text holds the whole chain: the general message from the outside and the reason
      // beneath it, and both are looked for.
      const std::string text = exception.FormatCauses();
      EXPECT_NE(text.find("Failed to create an input layout."),
                std::string::npos)
          << c.Name << ": " << text;
      EXPECT_NE(text.find(c.Reason), std::string::npos)
          << c.Name << ": " << text;
    }
    // Hook and injected failures are cleared after every case, thrown or not, so that one case
    // cannot cause the failure of the next.
    platform::RemoveWaitHook(&owner);
    platform::testing::ClearInjectedFailures();
    EXPECT_TRUE(m_data->GetInputLayoutCache().empty()) << c.Name;
    // An unchanged count shows that a failed request leaves no layout behind, not even one outside
    // the cache.
    EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before);
  }
  // A later request compiles again and succeeds.
  EXPECT_TRUE(GetInputLayoutD3D11(*m_data, Signature()));
  EXPECT_EQ(m_data->GetInputLayoutCache().size(), 1u);
}

TEST_F(InputLayoutD3D11, LayoutsGoWithTheFormatData) {
  const unsigned before = LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT);
  GetInputLayoutD3D11(*m_data, Signature());
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before + 1);
  // Deleting the component also ends its context and the format data, and with them the cached
  // layouts. From here on m_data points to nothing valid, so only the count is checked.
  Delete(FindChild(m_tree->Engine, "Format"));
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_INPUT_LAYOUT), before);
}

TEST_F(VertexFormatD3D11, TheNamedDeviceHasTheFactory) {
  // Looks at the component under the device; the check after it looks at the context made from
  // that component, which has to be of the Direct3D 11 class too.
  EXPECT_TRUE(
      dynamic_cast<CFactoryTemplate<CVertexFormatFactoryContextD3D11> *>(
          FindChild(m_device, "VertexFormatFactory")));
  EXPECT_TRUE(dynamic_cast<CVertexFormatFactoryContextD3D11 *>(
      ContextAt("/Engine/Device/VertexFormatFactory")));
}

// Under the fake back end's device context the factory does not compile.
TEST_F(VertexFormatD3D11, FactoryFailsUnderAnotherDeviceContext) {
  {
    // The block ends the scope before the factory's context is requested, so the fake device is
    // completely in the tree by then.
    CUpdateScope scope;
    auto fake = std::make_unique<CFakeDevice>(
        "FakeDevice", std::set<std::string>{"VertexFormatFactory"});
    fake->AddChild(
        std::make_unique<CFactoryTemplate<CVertexFormatFactoryContextD3D11>>(
            "VertexFormatFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
    apptest::Add(*m_tree->Engine, std::move(fake));
  }
  const std::string path = "/Engine/FakeDevice/VertexFormatFactory";
  CContext *factory = apptest::MakeContextAs<CContext>(*m_tree->Root, path);
  ASSERT_NE(factory, nullptr);
  // Making the context succeeds although it cannot compile, so the failure shows in its state and
  // not as a null pointer.
  EXPECT_LT(factory->GetState(), ORVCS_COMPILED);
  const std::string causes = d3d11test::CompileFailureOf(factory);
  const std::string expected =
      "Failed to compile the factory context at " + path +
      ".\nReason: The parent context is not a class CDeviceContextD3D11.\n";
  // Stops the test if the text is too short; the subtraction below would otherwise wrap around,
  // and substr would throw for a start past the end.
  ASSERT_GE(causes.size(), expected.size()) << causes;
  // Only the tail is compared, because the innermost cause comes last and other messages may stand
  // before it.
  EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
  // The factory under the real device stays compiled, so the failure is confined to the one under
  // the fake device.
  EXPECT_GE(apptest::ContextOf(FindChild(m_device, "VertexFormatFactory"))
                ->GetState(),
            ORVCS_COMPILED);
}

} // namespace
