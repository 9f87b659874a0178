// VertexFormatD3D9Test.cpp: vertex declarations made from vertex formats on
// the Direct3D 9 device: elements, semantics, the members for the shader
// generator and the construction failures.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/BufferContextDataD3D9.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "image/SamplerSetting.h"
#include "render/BatchSetting.h"
#include "shader/ParameterDeclarationHLSL.h"

#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeGeometrySources.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using SDeclarationDef = SFakeDeclaration;

// Builds a vertex format in the context tree and reads back what the device made of it. AddFormat
// places the buffers and the format at fixed paths, FormatContext finds the format there, Data
// compiles it and returns its Direct3D 9 data, and Elements asks that data's declaration for its
// element array. A test therefore calls AddFormat before the other helpers, and must remove the
// old contexts before it adds another format at the same paths.
class VertexFormatD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
  }

  // "/Engine/Buffer<i>" of each structure (three vertices), and
  // "/Engine/Format" over them with the declarations.
  void AddFormat(const std::vector<CVertexStructure> &structures,
                 const std::vector<SDeclarationDef> &declarations) {
    // The scope closes when AddFormat returns, and the tests look at the format only after that.
    CUpdateScope scope;
    EXPECT_TRUE(AddFakeVertexFormat(*m_tree->Engine, "/Engine/Device",
                                    structures, declarations));
  }

  CVertexFormatContext *FormatContext() {
    return dynamic_cast<CVertexFormatContext *>(
        testsupport::FindContextAt(*m_tree->Root, "/Engine/Format"));
  }

  // The data of the compiled format; null (with the failure reported)
  // otherwise.
  CVertexFormatContextDataD3D9 *Data() {
    // This is an expectation, not an assertion, so a failed compile is reported and the caller
    // still gets a pointer that it has to check for null.
    CVertexFormatContext *context = FormatContext();
    EXPECT_EQ(testsupport::CompileFailure(context), "");
    return context ? dynamic_cast<CVertexFormatContextDataD3D9 *>(
                         context->GetVertexFormatData())
                   : nullptr;
  }

  std::vector<D3DVERTEXELEMENT9> Elements() {
    CVertexFormatContextDataD3D9 *data = Data();
    if (!data)
      return {};
    // The first call, with a null array, only yields the count, which includes the end marker; the
    // second fills the array. Two members therefore give three elements. Without data the result
    // is empty, so a caller's size assertion stops the test before it indexes anything.
    UINT count = 0;
    data->GetDeclaration()->GetDeclaration(nullptr, &count);
    std::vector<D3DVERTEXELEMENT9> elements(count);
    data->GetDeclaration()->GetDeclaration(elements.data(), &count);
    return elements;
  }
};

TEST_F(VertexFormatD3D9, PositionAndTexCoordBecomeElementsAndParameters) {
  CVertexStructure structure;
  structure.AddMember(SVectorType(ORVST_FLOAT, 3), "Position");
  structure.AddMember(SVectorType(ORVST_FLOAT, 2), "TexCoord");
  AddFormat({structure}, {{0, "Position", ""}, {0, "TexCoord", ""}});
  const std::vector<D3DVERTEXELEMENT9> elements = Elements();
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].Stream, 0);
  EXPECT_EQ(elements[0].Offset, 0);
  EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
  EXPECT_EQ(elements[0].Method, D3DDECLMETHOD_DEFAULT);
  EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
  EXPECT_EQ(elements[0].UsageIndex, 0);
  // Position is three floats of four bytes, so TexCoord starts at byte 12.
  EXPECT_EQ(elements[1].Offset, 12);
  EXPECT_EQ(elements[1].Type, D3DDECLTYPE_FLOAT2);
  EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
  // Stream 0xFF with the unused type is the marker that closes a Direct3D 9 declaration.
  EXPECT_EQ(elements[2].Stream, 0xFF);
  EXPECT_EQ(elements[2].Type, D3DDECLTYPE_UNUSED);

  const auto &members = Data()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  const auto &position = members.at("Position");
  EXPECT_EQ(position.Format, SVectorType(ORVST_FLOAT, 3));
  ASSERT_EQ(position.Declarations.size(), 1u);
  const auto *parameter = dynamic_cast<const CParameterDeclarationHLSL *>(
      position.Declarations[0].get());
  ASSERT_NE(parameter, nullptr);
  // The semantic at the end must agree with the usage and usage index of the element checked
  // above, because Direct3D 9 matches shader inputs to vertex elements by that pair. The $(...)
  // placeholders are still unreplaced at this stage.
  EXPECT_EQ(parameter->GetDeclarationText(),
            "$(Type) $(Identifier)$(ArraySuffix):POSITION0");
  EXPECT_EQ(parameter->GetSectionName(), "ParameterList");
  const auto *texCoord = dynamic_cast<const CParameterDeclarationHLSL *>(
      members.at("TexCoord").Declarations[0].get());
  ASSERT_NE(texCoord, nullptr);
  EXPECT_EQ(texCoord->GetDeclarationText(),
            "$(Type) $(Identifier)$(ArraySuffix):TEXCOORD0");
}

TEST_F(VertexFormatD3D9, StoredTypesAndRenamedVertexData) {
  CVertexStructure first;
  first.AddMember(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1), "Shade");
  CVertexStructure second;
  second.AddMember(SVectorType(ORVST_DOUBLE, 3), "Where");
  // The number in a declaration picks the structure and also becomes the stream, and the last
  // string renames the member. "VertexColor1" splits into the colour usage and index 1.
  AddFormat({first, second},
            {{0, "Shade", "VertexColor1"}, {1, "Where", "Position"}});
  const std::vector<D3DVERTEXELEMENT9> elements = Elements();
  ASSERT_EQ(elements.size(), 3u);
  // Direct3D 9 has no declaration type for a single byte or for doubles. The one normalized byte
  // is therefore declared as four, and the three doubles as three floats.
  EXPECT_EQ(elements[0].Type, D3DDECLTYPE_UBYTE4N);
  EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_COLOR);
  EXPECT_EQ(elements[0].UsageIndex, 1);
  EXPECT_EQ(elements[1].Stream, 1);
  EXPECT_EQ(elements[1].Type, D3DDECLTYPE_FLOAT3);
  // The members report the converted format, four bytes and three floats, and not the format in
  // the structure, so the shader generator agrees with the declaration.
  EXPECT_EQ(Data()->GetMembers().at("VertexColor1").Format,
            SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  EXPECT_EQ(Data()->GetMembers().at("Position").Format,
            SVectorType(ORVST_FLOAT, 3));
}

// Each case spoils one rule: the structure has no "Normal", index 1 is past the only buffer, and
// "Where" is given to two declarations. Compilation must then report a failure and leave the
// format without data.
TEST_F(VertexFormatD3D9, MissingMembersOrBuffersGiveNoData) {
  struct SCase {
    const char *What;
    std::vector<SDeclarationDef> Declarations;
  };
  const SCase cases[] = {
      {"missing member", {{0, "Position", ""}, {0, "Normal", ""}}},
      {"buffer beyond the bindings", {{1, "Position", ""}}},
      {"vertex data name twice",
       {{0, "Position", "Where"}, {0, "Position", "Where"}}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    CVertexStructure structure;
    structure.AddMember(SVectorType(ORVST_FLOAT, 3), "Position");
    AddFormat({structure}, c.Declarations);
    EXPECT_NE(testsupport::CompileFailure(FormatContext()), "");
    EXPECT_EQ(FormatContext()->GetVertexFormatData(), nullptr);
    // This scope opens after the checks and closes at the end of the pass, before the next
    // AddFormat.
    CUpdateScope scope;
    // Every pass adds contexts at the same paths, so the old ones must go first. The format is
    // deleted before the buffer that it was made over, and each child is detached before its
    // deletion.
    for (const char *name : {"Format", "Buffer0"}) {
      CComponent *child = FindChild(m_tree->Engine, name);
      child->Detach();
      delete child;
    }
  }
  // A count of zero shows that no failed format left a declaration object behind.
  EXPECT_EQ(platform::testing::LiveD3D9Objects(
                platform::testing::D9O_VERTEX_DECLARATION),
            0u);
}

TEST_F(VertexFormatD3D9, BatchBlocksRecordDeclarationAndStreams) {
  CVertexStructure first;
  first.AddMember(SVectorType(ORVST_FLOAT, 3), "Position");
  CVertexStructure second;
  second.AddMember(SVectorType(ORVST_FLOAT, 2), "TexCoord");
  AddFormat({first, second}, {{0, "Position", ""}, {1, "TexCoord", ""}});
  ASSERT_NE(Data(), nullptr);
  // The position in this vector is the stream number: the draw check below compares entry i with
  // stream i.
  std::vector<const CVertexBufferContextDataD3D9 *> buffers;
  for (const char *path : {"/Engine/Buffer0", "/Engine/Buffer1"}) {
    const auto *buffer = dynamic_cast<CVertexBufferContext *>(
        testsupport::FindContextAt(*m_tree->Root, path));
    ASSERT_NE(buffer, nullptr);
    buffers.push_back(dynamic_cast<const CVertexBufferContextDataD3D9 *>(
        buffer->GetVertexBufferData()));
    ASSERT_NE(buffers.back(), nullptr);
  }
  auto *factory = apptest::ContextAs<CBatchSetupFactoryContextD3D9>(
      FindChild(m_device, "BatchSetupFactory"));
  ASSERT_NE(factory, nullptr);
  // The device may already own state blocks, so the end of the test compares against this count
  // and not against zero.
  const unsigned blocks =
      platform::testing::LiveD3D9Objects(platform::testing::D9O_STATE_BLOCK);

  // Empty settings: the declaration and the streams, and no render state.
  IDirect3DStateBlock9 *block =
      factory->RecordBatchStateBlock(Device(), {}, Data(), buffers);
  ASSERT_NE(block, nullptr);
  // Both states are changed after the recording. Apply must bring the declaration back, while the
  // depth function must stay at NEVER because the block holds no render state.
  Device()->SetVertexDeclaration(nullptr);
  Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  ASSERT_TRUE(SUCCEEDED(block->Apply()));
  block->Release();
  IDirect3DVertexDeclaration9 *declaration = nullptr;
  // The getter adds a reference, which is why the pointer is released after the comparison.
  Device()->GetVertexDeclaration(&declaration);
  EXPECT_EQ(declaration, Data()->GetDeclaration());
  if (declaration)
    declaration->Release();
  DWORD zFunction = 0;
  Device()->GetRenderState(D3DRS_ZFUNC, &zFunction);
  EXPECT_EQ(zFunction, DWORD{D3DCMP_NEVER});
  // The streams are read from a recorded draw, so the record is emptied first and one triangle is
  // drawn just to capture them.
  platform::testing::ClearD3D9Record(Device());
  Device()->BeginScene();
  Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  Device()->EndScene();
  const auto draws = platform::testing::RecordedD3D9Draws(Device());
  ASSERT_FALSE(draws.empty());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(draws.back().streams[i].buffer,
              platform::testing::D3D9ObjectName(buffers[i]->GetVertexBuffer()));
    EXPECT_EQ(draws.back().streams[i].stride,
              buffers[i]->VertexStructure.GetStride());
  }

  // A setting without an entry, missing data or a failing call: no block,
  // and no recording left open.
  CTextureThresholdSetting comparison(ORVTT_GREATER_EQUAL);
  CCullingSetting culling;
  // Culling alone succeeds further down, so it is the threshold setting that makes this call fail.
  EXPECT_EQ(factory->RecordBatchStateBlock(Device(), {&culling, &comparison},
                                           Data(), buffers),
            nullptr);
  EXPECT_EQ(factory->RecordBatchStateBlock(Device(), {}, nullptr, buffers),
            nullptr);
  EXPECT_EQ(factory->RecordBatchStateBlock(Device(), {}, Data(),
                                           {buffers[0], nullptr}),
            nullptr);
  for (const char *call : {"IDirect3DDevice9::SetVertexDeclaration",
                           "IDirect3DDevice9::SetStreamSource",
                           "IDirect3DDevice9::BeginStateBlock",
                           "IDirect3DDevice9::EndStateBlock"}) {
    // One call fails in each pass, covering the opening of the recording, the calls inside it and
    // its end. Clearing the injection afterwards keeps an unused failure from reaching the next
    // pass.
    platform::testing::FailNextCall(call, E_FAIL);
    EXPECT_EQ(factory->RecordBatchStateBlock(Device(), {}, Data(), buffers),
              nullptr)
        << call;
    platform::testing::ClearInjectedFailures();
  }
  // Direct3D 9 refuses BeginStateBlock while a recording is open, so this success shows that the
  // failures above closed theirs.
  block = factory->RecordBatchStateBlock(Device(), {&culling}, Data(), buffers);
  ASSERT_NE(block, nullptr);
  block->Release();
  // With the last block released, the count must be back at its starting value; a higher one would
  // mean that a failed recording kept its block.
  EXPECT_EQ(
      platform::testing::LiveD3D9Objects(platform::testing::D9O_STATE_BLOCK),
      blocks);
}

} // namespace
