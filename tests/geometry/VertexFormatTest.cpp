// VertexFormatTest.cpp: the bindings, children and declarations that the
// edits of a vertex format leave (also in deep copies), the format
// context's device check and back-end data, and vertices on their way from
// a file to the shaders.
#include "geometry/VertexFormat.h"

#include "framework/BindingLookup.h"
#include "render/VertexFormatContextData.h"

#include "foundation/Type.h"

#include "tests/geometry/GeometryTreeSupport.h"
#include "tests/render/BindingRows.h"
#include "tests/render/fakes/FakeParameterDeclaration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <tuple>

using namespace geometrytest;

namespace {

// Checks vertex formats on two levels. Component tests edit a CVertexFormat and compare its
// binding names, child names and declarations, which small helpers reduce to strings and tuples,
// with expected lists. Context tests build a tree of source, buffer and format, compile through
// the contexts and look at states, data and the shared caches. A fake factory decides what
// back-end data a compile gets and logs its calls, so a failure can be set up beforehand and the
// compiles counted afterwards.
typedef std::vector<std::string> CNames;
// Buffer index, member name and vertex data name, in that order. The last stays empty when the
// declaration gives none.
typedef std::tuple<std::int32_t, std::string, std::string> SDeclared;

// Keeps the order of the table, and the comparisons depend on it: the expected lists have Device
// first and the rest by name, as in Device, A, Cee, VertexBuffer0.
CNames BindingNames(const CComponent &component) {
  CNames names;
  for (const SBindingRow &row : Rows(component.GetBindingTable()))
    names.push_back(row.Name);
  return names;
}

std::vector<SDeclared> Declared(const CVertexFormat &format) {
  std::vector<SDeclared> declared;
  for (const CVertexDataDeclaration &declaration : format.GetDeclarations())
    declared.emplace_back(declaration.iVertexBuffer, declaration.MemberName,
                          declaration.VertexDataName);
  return declared;
}

TEST(VertexFormatTables, BuffersDataAndFormatsBindAsDeclared) {
  ExpectRows(
      CVertexBuffer::GetStaticBindingTable(),
      {{"VertexSource", false, ORVCS_RESOLVED, "class CVertexSourceContext"},
       {"Device", false, ORVCS_COMPILED, "class CDeviceContext"}});
  // A changed source has to reach the buffer built from it, whereas the device binding passes no
  // changes on.
  EXPECT_TRUE(
      CVertexBuffer::GetStaticBindingTable().VertexSource.PropagatesChanges());
  EXPECT_FALSE(
      CVertexBuffer::GetStaticBindingTable().Device.PropagatesChanges());
  // The vertex data waits for its format to be compiled, while the format below asks its vertex
  // data just to be resolved. If both asked for the compiled state, neither could compile first.
  ExpectRows(CVertexData::GetStaticBindingTable(),
             {{"Parent", false, ORVCS_COMPILED, "class CVertexFormatContext"}});

  CUpdateScope scope;
  CVertexFormat format("Format");
  format.DeclareStructure(GetTextVertexStructure(), "");
  ExpectRows(
      format.GetBindingTable(),
      {{"Device", false, ORVCS_COMPILED, "class CDeviceContext"},
       {"Position", false, ORVCS_RESOLVED, "class CVertexDataContext"},
       {"TexCoord0", false, ORVCS_RESOLVED, "class CVertexDataContext"},
       {"VertexBuffer0", false, ORVCS_COMPILED, "class CVertexBufferContext"}});
  for (const SBindingRow &row : Rows(format.GetBindingTable()))
    EXPECT_FALSE(FindBindingByName(format.GetBindingTable(), row.Name)
                     ->PropagatesChanges())
        << row.Name;
}

// Each edit of a fresh format "Format", and what it and a deep copy of it
// hold afterwards.
TEST(VertexFormatEdits, LeaveMatchingBindingsChildrenAndDeclarations) {
  // Several edits capture this by reference, so it has to outlive the table.
  const CVertexStructure text = GetTextVertexStructure();
  struct SCase {
    const char *Name;
    std::function<void(CVertexFormat &)> Edit;
    CNames Bindings;
    CNames Children;
    std::vector<SDeclared> Declarations;
  };
  const std::vector<SCase> cases = {
      {"structure",
       [&](CVertexFormat &f) { f.DeclareStructure(text, ""); },
       {"Device", "Position", "TexCoord0", "VertexBuffer0"},
       {"Position", "TexCoord0"},
       {{0, "Position", ""}, {0, "TexCoord0", ""}}},
      {"suffix",
       [&](CVertexFormat &f) { f.DeclareStructure(text, "Prev"); },
       {"Device", "PositionPrev", "TexCoord0Prev", "VertexBuffer0"},
       {"PositionPrev", "TexCoord0Prev"},
       {{0, "Position", "PositionPrev"}, {0, "TexCoord0", "TexCoord0Prev"}}},
      {"buffer 2",
       [](CVertexFormat &f) {
         // Declaring on buffer 2 brings bindings for 0 and 1 too, though no declaration uses them:
         // the buffer bindings have no gaps.
         EXPECT_TRUE(f.AddDeclaration(CVertexDataDeclaration(2, "Normal")));
       },
       {"Device", "Normal", "VertexBuffer0", "VertexBuffer1", "VertexBuffer2"},
       {"Normal"},
       {{2, "Normal", ""}}},
      {"clear",
       [](CVertexFormat &f) {
         // References are children just as vertex data are, hence five child names after the
         // declaration. Clearing removes the three vertex data and leaves both references, along
         // with the Device and VertexBuffer0 bindings.
         f.AddReferenceString("Device", "/Engine/Device");
         f.AddReferenceString("VertexBuffer0", "/Engine/Buffer");
         f.DeclareStructure(MakeDefaultModelVertexStructure(), "");
         EXPECT_EQ(ChildNames(f),
                   (CNames{"Device", "MeshSpaceNormal", "MeshSpacePosition",
                           "TexCoord0", "VertexBuffer0"}));
         f.ClearDeclarations();
       },
       {"Device", "VertexBuffer0"},
       {"Device", "VertexBuffer0"},
       {}},
      {"buffer 1 removed",
       [](CVertexFormat &f) {
         // The buffers alternate, so the surviving A and C are not neighbours in the list. C has a
         // vertex data name of its own, and that name, Cee, is the one its child and binding
         // carry.
         f.AddDeclaration(CVertexDataDeclaration(0, "A"));
         f.AddDeclaration(CVertexDataDeclaration(1, "B"));
         f.AddDeclaration(CVertexDataDeclaration(0, "C", "Cee"));
         f.AddDeclaration(CVertexDataDeclaration(1, "D"));
         f.RemoveBufferDeclarations();
       },
       {"Device", "A", "Cee", "VertexBuffer0", "VertexBuffer1"},
       {"A", "Cee"},
       {{0, "A", ""}, {0, "C", "Cee"}}},
      {"invalid names and buffers refused",
       [](CVertexFormat &f) {
         EXPECT_EQ(f.AddDeclaration(CVertexDataDeclaration(0, "")), nullptr);
         // This declaration names buffer 3, yet the expected bindings end at VertexBuffer0: a
         // refusal must not leave bindings behind for the buffer it was given.
         EXPECT_EQ(f.AddDeclaration(CVertexDataDeclaration(3, "X", "a b")),
                   nullptr);
         // The count itself is one past the last index. INT32_MAX below would overflow if 1 were
         // added to it to get a number of buffers.
         EXPECT_EQ(f.AddDeclaration(CVertexDataDeclaration(
                       CVertexFormat::MaxVertexBufferCount, "Y")),
                   nullptr);
         EXPECT_EQ(f.AddDeclaration(CVertexDataDeclaration(INT32_MAX, "Z")),
                   nullptr);
       },
       {"Device", "VertexBuffer0"},
       {},
       {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CUpdateScope scope;
    CVertexFormat format("Format");
    c.Edit(format);
    // Copied after the edit and held to the same lists, so a clone has to arrive with matching
    // declarations, children and bindings, not just with some of them.
    std::unique_ptr<CComponent> copy(CloneComponent(&format));
    const auto *copied = dynamic_cast<const CVertexFormat *>(copy.get());
    ASSERT_TRUE(copied);
    // The cast gives both entries one type, which the deduction of the initializer list needs.
    for (const CVertexFormat *each :
         {static_cast<const CVertexFormat *>(&format), copied}) {
      EXPECT_EQ(BindingNames(*each), c.Bindings);
      EXPECT_EQ(ChildNames(*each), c.Children);
      EXPECT_EQ(Declared(*each), c.Declarations);
      for (const SDeclared &declared : c.Declarations) {
        // An empty vertex data name falls back to the member name: (0, "TexCoord0", "") looks for
        // the child TexCoord0, (0, "C", "Cee") for Cee.
        const std::string &name = std::get<2>(declared).empty()
                                      ? std::get<1>(declared)
                                      : std::get<2>(declared);
        EXPECT_TRUE(dynamic_cast<CVertexData *>(FindChild(each, name))) << name;
      }
    }
  }
}

class VertexFormats : public GeometryTreeTest {
protected:
  // /Resource/Text (an empty source of the text structure), /Engine/Buffer
  // over it on /Engine/Device, and a format under /Engine over that buffer
  // with the text structure declared and its "Device" at devicePath.
  CVertexFormatContext *AddFormat(const std::string &name,
                                  const std::string &devicePath) {
    CUpdateScope scope;
    // Formats of one test share the source and the buffer, so a further call must not add them
    // again.
    if (!FindChild(resource, "Text")) {
      AddChildTo(*resource, std::make_unique<CEmptyVertexSource>(
                                "Text", GetTextVertexStructure()));
      AddVertexBuffer(*engine, "Buffer", "/Resource/Text", "/Engine/Device");
    }
    auto format = std::make_unique<CVertexFormat>(name);
    format->DeclareStructure(GetTextVertexStructure(), "");
    // The buffer is fixed to /Engine/Device, so passing another path here is what creates a device
    // mismatch.
    format->AddReferenceString("Device", devicePath);
    format->AddReferenceString("VertexBuffer0", "/Engine/Buffer");
    AddChildTo(*engine, std::move(format));
    return ContextAs<CVertexFormatContext>("/Engine/" + name);
  }

  // Set Result before a compile to choose what the factory of /Engine/Device delivers; read Calls
  // afterwards to see what it was asked for.
  CFakeVertexFormatFactoryContext *FormatFactory() {
    return ContextAs<CFakeVertexFormatFactoryContext>(
        "/Engine/Device/VertexFormatFactory");
  }
};

TEST_F(VertexFormats, FormatAndBuffersMustShareTheDevice) {
  CVertexFormatContext *format = AddFormat("Format", "/Other/Device");
  ASSERT_TRUE(format);
  const std::string causes = CompileFailure(format);
  EXPECT_NE(causes.find("Failed to compile the vertex format context at "
                        "/Engine/Format.\nReason: It uses the device context "
                        "at /Other/Device, but the bound vertex buffers use "
                        "the device context at /Engine/Device.\n"),
            std::string::npos)
      << causes;
  // A failed compile must not leave half a result: no device, vertices, data or cache entry.
  EXPECT_EQ(format->GetDeviceContext(), nullptr);
  EXPECT_EQ(format->GetVertexCount(), 0u);
  EXPECT_EQ(format->GetVertexFormatData(), nullptr);
  EXPECT_EQ(GetSharedVertexFormatCache().GetEntryCount(), 0u);
}

TEST_F(VertexFormats, MissingBackEndDataFailsTheCompile) {
  CVertexFormatContext *format = AddFormat("Format", "/Engine/Device");
  ASSERT_TRUE(format);
  // One context goes through both failures and then compiles, so a failure must not stick.
  for (EFakeResult result : {EFakeResult::Null, EFakeResult::Invalid}) {
    FormatFactory()->Result = result;
    EXPECT_NE(CompileFailure(format).find(
                  "CVertexFormatContext::DoCompile() has failed for the "
                  "context at /Engine/Format for an unknown reason."),
              std::string::npos);
    EXPECT_EQ(format->GetDeviceContext(), nullptr);
    EXPECT_EQ(GetSharedVertexFormatCache().GetEntryCount(), 0u);
  }
  FormatFactory()->Result = EFakeResult::Valid;
  EXPECT_EQ(CompileFailure(format), "");
  ASSERT_TRUE(format->GetVertexFormatData());
  EXPECT_EQ(format->GetDeviceContext(), ContextAt("/Engine/Device"));
  const CVertexFormatContextData::CMemberMap &members =
      format->GetVertexFormatData()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members.at("TexCoord0").Format.ToWord(), 0x020F);
  // Leaving the compiled state gives the shared entry back; with no other holder the cache is
  // empty again.
  format->LowerState(ORVCS_RESOLVED);
  EXPECT_EQ(format->GetVertexFormatData(), nullptr);
  EXPECT_EQ(format->GetDeviceContext(), nullptr);
  EXPECT_EQ(GetSharedVertexFormatCache().GetEntryCount(), 0u);
}

// The quad file through a file source and a vertex buffer into a format
// declared like the application's "PlanarShape"; a declaration added later
// compiles the format and its vertex data again.
TEST_F(VertexFormats, QuadVerticesReachTheShaders) {
  WriteVertexFile("quad.vtx", MakeQuad());
  {
    CUpdateScope scope;
    AddFileSource("Quad", "quad.vtx");
    AddVertexBuffer(*engine, "QuadBuffer", "/Resource/Quad", "/Engine/Device");
    auto format = std::make_unique<CVertexFormat>("PlanarShape");
    format->DeclareStructure(MakeQuad().GetVertexStructure(), "");
    format->AddReferenceString("Device", "/Engine/Device");
    format->AddReferenceString("VertexBuffer0", "/Engine/QuadBuffer");
    AddChildTo(*engine, std::move(format));
  }
  auto *format = ContextAs<CVertexFormatContext>("/Engine/PlanarShape");
  auto *position =
      ContextAs<CVertexDataContext>("/Engine/PlanarShape/Position");
  ASSERT_TRUE(format && position);
  // Compiling the vertex data alone is enough: it needs its format compiled, which in turn needs
  // the buffer and so the vertices of the file.
  EXPECT_EQ(CompileFailure(position), "");
  EXPECT_EQ(format->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(format->GetVertexCount(), 6u);
  std::unique_ptr<CType> type = position->CreateValueType();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->GetName(), "float2");
  std::unique_ptr<CParameterDeclaration> hlsl =
      position->CreateDeclaration("HLSL");
  ASSERT_TRUE(hlsl);
  EXPECT_EQ(static_cast<CFakeParameterDeclaration &>(*hlsl).Text, "Position");
  auto *source = ContextAs<CVertexFileSourceContext>("/Resource/Quad");
  // The array is needed just while the buffer compiles. Afterwards the source is back at resolved
  // and the cache has let go of the array.
  EXPECT_EQ(source->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(GetSharedVertexArrayCache().GetEntryCount(), 0u);

  auto *planarShape = static_cast<CVertexFormat *>(
      ResolveComponentPath(root.get(), CComponentPath("/Engine/PlanarShape")));
  // Corner is a second vertex data on the member Position. Adding it takes the format and the
  // existing vertex data out of the compiled state at once, before anything asks for a compile.
  ASSERT_TRUE(planarShape->AddDeclaration(
      CVertexDataDeclaration(0, "Position", "Corner")));
  EXPECT_LT(format->GetState(), ORVCS_COMPILED);
  EXPECT_LT(position->GetState(), ORVCS_COMPILED);
  auto *corner = ContextAs<CVertexDataContext>("/Engine/PlanarShape/Corner");
  ASSERT_TRUE(corner);
  EXPECT_EQ(CompileFailure(corner), "");
  EXPECT_EQ(CompileFailure(position), "");
  EXPECT_EQ(format->GetState(), ORVCS_COMPILED);
  ASSERT_TRUE(corner->CreateValueType());
  EXPECT_EQ(corner->CreateValueType()->GetName(), "float2");
  // One call for each compile of the format: the first for Position, the second for Corner, whose
  // result Position then shares.
  EXPECT_EQ(FormatFactory()->Calls,
            (CNames{"CreateVertexFormatData", "CreateVertexFormatData"}));
  // The quad's vertices have a single member, so two entries show that the data is keyed by vertex
  // data name, Position and Corner, and not by member name.
  EXPECT_EQ(format->GetVertexFormatData()->GetMembers().size(), 2u);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

} // namespace
