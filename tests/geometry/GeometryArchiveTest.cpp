// GeometryArchiveTest.cpp: deep copies of the registered geometry
// components, each named with its default name, keep their class, name and
// fields, through binary and text archives.
#include "geometry/EmptyGeometryStreamData.h"
#include "geometry/IndexBuffer.h"
#include "geometry/IndexFileSource.h"
#include "geometry/IndexSet.h"
#include "geometry/Mesh.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexData.h"
#include "geometry/VertexFileSource.h"
#include "geometry/VertexFormat.h"

#include "geometry/IndexSetCollection.h"
#include "render/VertexBufferCollection.h"

#include "application/Stream.h"

#include "framework/UpdateManager.h"

#include "foundation/VectorType.h"

#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>

using namespace geometrytest;

namespace {

// Pairs sample components with a check of their copy, then hands the same check a clone and a copy
// read back from text. Copied narrows a copy to the expected class and returns a pointer that
// stays valid only as long as the copy; the check stops when it is null. The second test writes
// components as XML and looks for field names and values in sequence, which catches a renamed or
// moved field that a round trip with matching code on both sides would let pass.
template <class T> const T *Copied(const std::unique_ptr<CComponent> &copy) {
  const T *typed = dynamic_cast<const T *>(copy.get());
  // A fatal assertion cannot be used in a function that returns a value, so this one records the
  // failure and the caller asserts on the returned pointer.
  EXPECT_TRUE(typed);
  return typed;
}

TEST(GeometryArchive, CopiesKeepClassNameAndFields) {
  CUpdateScope scope;
  // Declared ahead of the cases because the first check captures it by reference and must find it
  // alive when the loop runs.
  const CVertexStructure colored = GetColoredVertexStructure();
  // The unique_ptr makes a case movable but not copyable. The cases are therefore pushed one by
  // one, as a braced list of them would have to be copied into the vector.
  struct SCase {
    std::unique_ptr<CComponent> Component;
    std::function<void(const std::unique_ptr<CComponent> &)> Check;
  };
  std::vector<SCase> cases;
  cases.push_back(
      {std::make_unique<CEmptyVertexSource>("EmptyVertexSource", colored),
       [&](const std::unique_ptr<CComponent> &copy) {
         // A fatal assertion inside a check returns from the lambda only, so the loop goes on with
         // the next copy.
         const auto *source = Copied<CEmptyVertexSource>(copy);
         ASSERT_TRUE(source);
         EXPECT_TRUE(SameStructure(
             source->GetVertexArray().GetVertexStructure(), colored));
         // With no vertices at all the structure still has to come through, since it is the only
         // content of this source.
         EXPECT_EQ(source->GetVertexArray().GetVertexCount(), 0u);
       }});
  cases.push_back(
      {std::make_unique<CVertexFileSource>("FileResource", "Data/Quad.txt"),
       [](const std::unique_ptr<CComponent> &copy) {
         const auto *source = Copied<CVertexFileSource>(copy);
         ASSERT_TRUE(source);
         // The path is read from the child "File" and not from the source itself, so this check
         // also shows that children are copied along.
         const auto *file =
             dynamic_cast<CFileStream<1> *>(FindChild(source, "File"));
         ASSERT_TRUE(file);
         EXPECT_EQ(file->GetFilePath(), "Data/Quad.txt");
         EXPECT_TRUE(FindChild(source, "Base0"));
       }});
  cases.push_back({std::make_unique<CVertexBuffer>("VertexBuffer"),
                   [](const std::unique_ptr<CComponent> &copy) {
                     EXPECT_TRUE(Copied<CVertexBuffer>(copy));
                   }});
  cases.push_back(
      {std::make_unique<CVertexBufferCollection>("VertexBufferCollection", 3),
       [](const std::unique_ptr<CComponent> &copy) {
         const auto *collection = Copied<CVertexBufferCollection>(copy);
         ASSERT_TRUE(collection);
         EXPECT_EQ(collection->GetElementCount(), 3u);
         // With three entries the indices run from 0 to 2, so this is the last binding and its
         // name carries the entry number.
         EXPECT_EQ(collection->GetEntryBinding(2)->GetName(), "VertexBuffer2");
       }});
  // Built ahead of its case because the declarations must be in place before the format is moved.
  // The colored structure yields two declarations and "Normal" is the third. The suffix is joined
  // to the member name, which makes "ColorPrev" of "Color" and "Prev".
  auto format = std::make_unique<CVertexFormat>("VertexFormat");
  format->DeclareStructure(colored, "Prev");
  format->AddDeclaration(CVertexDataDeclaration(1, "Normal"));
  cases.push_back(
      {std::move(format), [](const std::unique_ptr<CComponent> &copy) {
         const auto *copied = Copied<CVertexFormat>(copy);
         ASSERT_TRUE(copied);
         ASSERT_EQ(copied->GetDeclarations().size(), 3u);
         EXPECT_EQ(copied->GetDeclarations()[1].VertexDataName, "ColorPrev");
         EXPECT_EQ(copied->GetDeclarations()[2].iVertexBuffer, 1);
         // Three declarations but two elements: the two counts are different things and must not
         // be swapped.
         EXPECT_EQ(copied->GetElementCount(), 2u);
         // The binding of a declaration does not share its index: "Normal" is declaration 2 and
         // binding 3.
         EXPECT_EQ(copied->GetBindingTable().GetBinding(3)->GetName(),
                   "Normal");
       }});
  cases.push_back(
      {std::make_unique<CVertexData>(
           "VertexData", std::make_unique<CVectorType>(3, ORVSST_FLOAT)),
       [](const std::unique_ptr<CComponent> &copy) {
         const auto *data = Copied<CVertexData>(copy);
         ASSERT_TRUE(data && data->GetType());
         // The type is an object owned by the component. Its name "float3" tells both the scalar
         // type and the dimension 3, so one comparison covers the two.
         EXPECT_EQ(data->GetType()->GetName(), "float3");
       }});
  // The counterpart without a type: a null pointer has to come back as null and not as some
  // default type.
  cases.push_back({std::make_unique<CVertexData>("VertexData"),
                   [](const std::unique_ptr<CComponent> &copy) {
                     const auto *data = Copied<CVertexData>(copy);
                     ASSERT_TRUE(data);
                     EXPECT_EQ(data->GetType(), nullptr);
                   }});
  cases.push_back({std::make_unique<CEmptyGeometryStreamData>(
                       "EmptyGeometryStreamData",
                       CGeometryStreamType(
                           std::make_unique<CVectorType>(2, ORVSST_FLOAT), 1)),
                   [](const std::unique_ptr<CComponent> &copy) {
                     const auto *data = Copied<CEmptyGeometryStreamData>(copy);
                     ASSERT_TRUE(data);
                     // The name is made from the copy's own stream type, so it shows the element
                     // type and the kind of stream in one comparison.
                     EXPECT_EQ(data->CreateValueType()->GetName(),
                               "LineStream<float2>");
                   }});

  auto set = std::make_unique<CIndexSet>(0, 6, 9);
  // A set gets a name from its index, such as "Subset4" for 4. The explicit name here differs from
  // that, so a copy that derived its name anew would fail the comparison in the loop.
  set->SetName("EmptyIndexSet");
  cases.push_back({std::move(set), [](const std::unique_ptr<CComponent> &copy) {
                     const auto *copied = Copied<CIndexSet>(copy);
                     ASSERT_TRUE(copied);
                     EXPECT_EQ(copied->GetIndexBegin(), 6u);
                     EXPECT_EQ(copied->GetIndexEnd(), 9u);
                   }});
  cases.push_back(
      {std::make_unique<CIndexSetCollection>("IndexSetCollection", 3),
       [](const std::unique_ptr<CComponent> &copy) {
         const auto *collection = Copied<CIndexSetCollection>(copy);
         ASSERT_TRUE(collection);
         // The count covers the subsets alone: it is 3 although the binding table also holds
         // "IndexSource", at index 0.
         EXPECT_EQ(collection->GetElementCount(), 3u);
         EXPECT_EQ(collection->GetBindingTable().GetBinding(0)->GetName(),
                   "IndexSource");
         EXPECT_EQ(collection->GetEntryBinding(2)->GetName(), "Subset2");
       }});
  cases.push_back(
      {std::make_unique<CIndexFileSource>("FileResource", "Data/Mesh.idx"),
       [](const std::unique_ptr<CComponent> &copy) {
         const auto *source = Copied<CIndexFileSource>(copy);
         ASSERT_TRUE(source);
         const auto *file =
             dynamic_cast<CFileStream<1> *>(FindChild(source, "File"));
         ASSERT_TRUE(file);
         EXPECT_EQ(file->GetFilePath(), "Data/Mesh.idx");
       }});
  cases.push_back({std::make_unique<CIndexBuffer>("IndexBuffer"),
                   [](const std::unique_ptr<CComponent> &copy) {
                     EXPECT_TRUE(Copied<CIndexBuffer>(copy));
                   }});
  cases.push_back({std::make_unique<CMesh>("Mesh"),
                   [](const std::unique_ptr<CComponent> &copy) {
                     EXPECT_TRUE(Copied<CMesh>(copy));
                   }});

  for (const SCase &c : cases) {
    // Two names occur twice, "FileResource" and "VertexData", so for these the trace alone does
    // not tell which case failed.
    SCOPED_TRACE(c.Component->GetName());
    std::unique_ptr<CComponent> copy(CloneComponent(c.Component.get()));
    ASSERT_TRUE(copy);
    // The name is compared here for all cases, which leaves only class and fields to the checks.
    EXPECT_EQ(copy->GetName(), c.Component->GetName());
    c.Check(copy);
    // The text is written from the original, not from the clone, so an error in one way of copying
    // cannot hide in the other. The temporary copy lives until the check has returned.
    c.Check(archivetest::ReadText(archivetest::WriteText(c.Component.get())));
  }
}

// The field names in archive order; names held as CString objects carry the
// string object's own field "StandardString".
TEST(GeometryArchive, LayoutsNameTheirFields) {
  CUpdateScope scope;
  CVertexFormat format("Format");
  format.AddDeclaration(CVertexDataDeclaration(0, "Position", "Corner"));
  // The opening tags are given without their closing bracket, so attributes may follow the name.
  // The differing values "Position" and "Corner" would reveal the two name fields swapped.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&format),
      {"<BaseType", "<BaseType", "<BindingCount>1</BindingCount>",
       "<DeclarationList", "<iVertexBuffer>0</iVertexBuffer>", "<MemberName",
       "Position", "<VertexDataName", "Corner"}));
  // Here the closing tags matter: they show that each string lies inside its own field and not
  // merely somewhere after it.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&format),
      {"<MemberName", "<StandardString>Position</StandardString>",
       "</MemberName>", "<VertexDataName",
       "<StandardString>Corner</StandardString>", "</VertexDataName>"}));
  CEmptyVertexSource source("Source", GetTextVertexStructure());
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&source),
      {"<BaseType", "<VertexStructure", "<MemberList", "TexCoord0"}));
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&source),
      {"<MemberList", "<Name", "<StandardString>Position</StandardString>",
       "</Name>", "<Name", "<StandardString>TexCoord0</StandardString>",
       "</Name>"}));
  // No type is set, yet the field has to appear in the archive.
  CVertexData data("Data");
  EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(&data),
                                   {"<BaseType", "<Type"}));
  CEmptyGeometryStreamData stream("Stream");
  EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(&stream),
                                   {"<BaseType", "<GeometryStreamType"}));
  // The three arguments differ, so index, begin and end cannot be mistaken for one another: 4
  // shows up in the name, 3 and 6 in the range.
  CIndexSet set(4, 3, 6);
  EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(&set),
                                   {"<BaseType", "Subset4",
                                    "<iIndexBegin>3</iIndexBegin>",
                                    "<iIndexEnd>6</iIndexEnd>"}));
  CIndexSetCollection collection("Collection", 2);
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&collection),
      {"<BaseType", "<BaseType", "<BindingCount>2</BindingCount>"}));
}

} // namespace
