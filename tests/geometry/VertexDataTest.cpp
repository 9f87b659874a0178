// VertexDataTest.cpp: vertex data contexts taking their type and their
// declarations per shading language from the vertex format data, and the
// refusals that leave them without declarations.
#include "geometry/VertexData.h"
#include "geometry/VertexFormat.h"

#include "render/VertexFormatContextData.h"

#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/fakes/FakeParameterDeclaration.h"

#include <gtest/gtest.h>

#include <functional>

using namespace geometrytest;

namespace {

// "/Engine/Format" with the text structure declared over a buffer of an
// empty source, compiled; the tests then change its data and compile the
// vertex data "TexCoord0" again.
class VertexDataContexts : public GeometryTreeTest {
protected:
  // Builds source, buffer and format inside one update scope. They are tied by path, not by
  // pointer: the buffer names the source and the device, and the format reaches the buffer through
  // its reference VertexBuffer0. DeclareStructure also gives the format the child TexCoord0, whose
  // context the tests examine.
  void SetUp() override {
    GeometryTreeTest::SetUp();
    CUpdateScope scope;
    AddChildTo(*resource, std::make_unique<CEmptyVertexSource>(
                              "Text", GetTextVertexStructure()));
    AddVertexBuffer(*engine, "Buffer", "/Resource/Text", "/Engine/Device");
    auto format = std::make_unique<CVertexFormat>("Format");
    format->DeclareStructure(GetTextVertexStructure(), "");
    format->AddReferenceString("Device", "/Engine/Device");
    format->AddReferenceString("VertexBuffer0", "/Engine/Buffer");
    m_pFormat = AddChildTo(*engine, std::move(format));
  }

  // Compiles the format before handing out the data its context holds. The pointer is good while
  // the format stays compiled, which is why a test can edit the data and then recompile just
  // TexCoord0.
  CVertexFormatContextData *FormatData() {
    auto *format = ContextAs<CVertexFormatContext>("/Engine/Format");
    EXPECT_EQ(CompileFailure(format), "");
    return format->GetVertexFormatData();
  }
  CVertexDataContext *TexCoord() {
    return ContextAs<CVertexDataContext>("/Engine/Format/TexCoord0");
  }
  // Compiles TexCoord0 afresh; the causes of a failure or the empty text.
  std::string Recompile() {
    // Lowers the vertex data alone. The format remains compiled and keeps the edited data;
    // lowering it as well would discard the edits.
    TexCoord()->LowerState(ORVCS_RESOLVED);
    return CompileFailure(TexCoord());
  }
  // The member TexCoord0 with the format and one fake declaration per
  // language.
  void SetTexCoord(CVertexFormatContextData &data, std::uint16_t format,
                   const std::vector<std::string> &languages) {
    // Drops Position too, so TexCoord0 is the sole member afterwards. A failed ASSERT in here
    // returns from this helper, not from the calling test.
    data.ClearMembers();
    ASSERT_TRUE(data.AddMember("TexCoord0", SVectorType::FromWord(format)));
    for (const std::string &language : languages) {
      std::unique_ptr<CParameterDeclaration> declaration =
          std::make_unique<CFakeParameterDeclaration>(language,
                                                      "TexCoord0 " + language);
      ASSERT_TRUE(data.AddMemberDeclaration("TexCoord0", declaration));
    }
  }

  // Not owned: the unique_ptr was moved into the tree under /Engine.
  CVertexFormat *m_pFormat = nullptr;
};

// The cast relies on the declarations being fakes, as SetTexCoord adds them. A null pointer gives
// a text that SetTexCoord never uses, so a missing declaration fails the comparison instead of
// crashing.
std::string TextOf(const std::unique_ptr<CParameterDeclaration> &declaration) {
  return declaration
             ? static_cast<CFakeParameterDeclaration &>(*declaration).Text
             : "<none>";
}

TEST_F(VertexDataContexts, TypeAndDeclarationsComeFromTheFormatData) {
  CVertexDataContext *context = TexCoord();
  ASSERT_TRUE(context);
  // Resolved but not yet compiled, so there is no type to hand out.
  context->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(context->CreateValueType(), nullptr);

  CVertexFormatContextData *data = FormatData();
  ASSERT_TRUE(data);
  SetTexCoord(*data, 0x020F, {"HLSL"});
  EXPECT_EQ(Recompile(), "");
  std::unique_ptr<CType> first = context->CreateValueType();
  std::unique_ptr<CType> second = context->CreateValueType();
  ASSERT_TRUE(first && second);
  // Each call gives the caller a new object. The same goes for declarations, compared below with
  // the one the format data keeps.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetName(), "float2");
  std::unique_ptr<CParameterDeclaration> hlsl =
      context->CreateDeclaration("HLSL");
  EXPECT_EQ(TextOf(hlsl), "TexCoord0 HLSL");
  EXPECT_NE(hlsl.get(),
            data->GetMembers().at("TexCoord0").Declarations.front().get());
  EXPECT_EQ(context->CreateDeclaration("GLSL"), nullptr);

  // Two languages, given out of order, both stay available.
  SetTexCoord(*data, 0x040F, {"Zeta", "Alpha", "HLSL"});
  EXPECT_EQ(Recompile(), "");
  EXPECT_EQ(context->GetDeclarationCount(), 3u);
  for (const char *language : {"Alpha", "HLSL", "Zeta"})
    EXPECT_EQ(TextOf(context->CreateDeclaration(language)),
              std::string("TexCoord0 ") + language);
  // Beta would sort between Alpha and HLSL, so a search that settles for a neighbour would be
  // caught.
  EXPECT_EQ(context->CreateDeclaration("Beta"), nullptr);
  EXPECT_EQ(context->CreateValueType()->GetName(), "float4");
  context->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(context->GetDeclarationCount(), 0u);
  // Lowering drops the declarations, but the type from the last compile is still handed out.
  EXPECT_EQ(context->CreateValueType()->GetName(), "float4");
}

TEST_F(VertexDataContexts, RefusalsLeaveNoDeclarations) {
  const std::string text = "The vertex data context at "
                           "/Engine/Format/TexCoord0 could not be compiled.";
  const std::string reason = "The context data of the associated vertex "
                             "format ";
  struct SCase {
    const char *Name;
    std::function<void(CVertexFormatContextData &)> Change;
    std::string Reason;
  };
  const std::vector<SCase> cases = {
      {"not listed",
       [](CVertexFormatContextData &data) {
         data.ClearMembers();
         data.AddMember("Position", SVectorType::FromWord(0x020F));
       },
       "does not provide declarations for corresponding shader parameters."},
      {"one language twice",
       [&](CVertexFormatContextData &data) {
         // The two HLSL entries are not adjacent, so comparing neighbours in the given order would
         // miss them.
         SetTexCoord(data, 0x020F, {"HLSL", "GLSL", "HLSL"});
       },
       "provides multiple declarations for a single shading language which "
       "leads to ambiguities."},
      {"no element format",
       [&](CVertexFormatContextData &data) {
         // 0x000F has an entry count of 0 where 0x020F has 2, which leaves automatic typing
         // without a type.
         SetTexCoord(data, 0x000F, {"HLSL"});
       },
       "does not provide a type, but the vertex data uses automatic typing."},
  };
  CVertexFormatContextData *data = FormatData();
  ASSERT_TRUE(data);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a good compile with one declaration, so the count of 0 at the end
    // shows that nothing of it outlives the failure.
    SetTexCoord(*data, 0x020F, {"HLSL"});
    ASSERT_EQ(Recompile(), "");
    ASSERT_EQ(TexCoord()->GetDeclarationCount(), 1u);
    c.Change(*data);
    const std::string causes = Recompile();
    EXPECT_NE(causes.find(text + "\nReason: " + reason + c.Reason),
              std::string::npos)
        << causes;
    EXPECT_LT(TexCoord()->GetState(), ORVCS_COMPILED);
    EXPECT_EQ(TexCoord()->GetDeclarationCount(), 0u);
    EXPECT_EQ(TexCoord()->CreateDeclaration("HLSL"), nullptr);
  }
}

// A vertex data with its own type needs no element format from the data.
TEST_F(VertexDataContexts, OwnTypeCompilesWithoutElementFormat) {
  // Added before FormatData() compiles the format, so this change cannot cost the edits made to
  // the data afterwards.
  m_pFormat->AddChild(std::make_unique<CVertexData>(
      "TexCoord0", std::make_unique<CVectorType>(4, ORVSST_FLOAT)));
  CVertexFormatContextData *data = FormatData();
  ASSERT_TRUE(data);
  SetTexCoord(*data, 0x000F, {"HLSL"});
  // The word refused under automatic typing in the cases above passes here; the float4 below comes
  // from the component's own type.
  EXPECT_EQ(Recompile(), "");
  ASSERT_TRUE(TexCoord()->CreateValueType());
  EXPECT_EQ(TexCoord()->CreateValueType()->GetName(), "float4");
  EXPECT_EQ(TextOf(TexCoord()->CreateDeclaration("HLSL")), "TexCoord0 HLSL");
}

} // namespace
