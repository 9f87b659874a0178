// FunctionImplementationArchiveTest.cpp: clones of function implementations
// and their archive layouts.
#include "function/FunctionImplementation.h"

#include "tests/function/FunctionTestSupport.h"

#include "function/GeometryImplementation.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using functiontest::MakeHLSL;
using functiontest::ReadXML;
using functiontest::WriteXML;

// Builds implementations of the HLSL, pre-geometry and post-geometry classes and passes them
// through clone, pointer copy, XML text and loading into an existing object.
// ExpectSameImplementation judges the copies by content and also requires that no type object
// found by TypeObjects belongs to both sides. MakeImplementations supplies the samples for the
// clone and round-trip tests, while LoadInto handles the case where the target already holds other
// data. A separate test fixes the order of the fields in the XML text.
CStructure Vertex(const std::string &body) {
  return CStructure("SVertex", body, nullptr);
}

// Every type object reachable from the parameters.
std::set<const CType *>
TypeObjects(const CFunctionImplementation &implementation) {
  // The set holds addresses, not type values, so equal types in separate objects stay separate
  // entries. It looks one level below a parameter: the entry type of an array and the vertex type
  // of a stream.
  std::set<const CType *> objects;
  for (const SFunctionParameter &parameter : implementation.GetParameters()) {
    const CType *type = parameter.pType.get();
    objects.insert(type);
    if (const auto *array = dynamic_cast<const CArrayType *>(type))
      objects.insert(array->GetEntryType());
    if (const auto *stream = dynamic_cast<const CGeometryStreamType *>(type))
      objects.insert(stream->GetVertexType());
  }
  return objects;
}

void ExpectSameImplementation(const CFunctionImplementation &original,
                              const CFunctionImplementation &copy) {
  // Both arguments are references to a polymorphic base, so typeid yields the class of the object
  // itself. A copy cut down to a base class would fail here.
  EXPECT_EQ(typeid(original), typeid(copy));
  EXPECT_EQ(original.GetName(), copy.GetName());
  EXPECT_EQ(original.IsValid(), copy.IsValid());
  EXPECT_EQ(original.GetLanguageName(), copy.GetLanguageName());
  // Starts as true so that the check below proves that the comparison wrote false for equal
  // implementations.
  bool less = true;
  EXPECT_TRUE(CompareFunctionImplementation(original, copy, less));
  EXPECT_FALSE(less);
  // Must be fatal, because the loop indexes both parameter lists by the original's count. ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(original.GetParameterCount(), copy.GetParameterCount());
  for (std::uint32_t i = 0; i < original.GetParameterCount(); ++i) {
    const SFunctionParameter &a = original.GetParameters()[i];
    const SFunctionParameter &b = copy.GetParameters()[i];
    EXPECT_EQ(a.DefaultValueAvailable, b.DefaultValueAvailable);
    // Checked before the copy's type is dereferenced. The original's type is dereferenced
    // unchecked, so the originals passed in need a type on each parameter.
    ASSERT_NE(nullptr, b.pType);
    // The suffix matters for arrays: comparing names alone would miss a lost or changed element
    // count.
    EXPECT_EQ(a.pType->GetName() + a.pType->GetNameSuffix(),
              b.pType->GetName() + b.pType->GetNameSuffix());
  }
  const std::set<const CType *> originalTypes = TypeObjects(original);
  for (const CType *type : TypeObjects(copy))
    EXPECT_EQ(0u, originalTypes.count(type));

  // The pointer cast gives null for the other classes and skips the block. The reference cast of
  // the copy throws std::bad_cast on a class mismatch, since the typeid check above does not stop
  // the helper.
  if (const auto *code = dynamic_cast<const CFunctionCodeHLSL *>(&original)) {
    const auto &codeCopy = dynamic_cast<const CFunctionCodeHLSL &>(copy);
    EXPECT_EQ(code->GetDefinition(), codeCopy.GetDefinition());
    EXPECT_EQ(code->GetParameterDefaults(), codeCopy.GetParameterDefaults());
  }
  if (const auto *pre =
          dynamic_cast<const CPreGeometryImplementation *>(&original)) {
    const auto &preCopy =
        dynamic_cast<const CPreGeometryImplementation &>(copy);
    EXPECT_EQ(pre->GetTopology(), preCopy.GetTopology());
    // Compares the structures as declaration text, so the two vertex types may be, and should be,
    // different objects.
    EXPECT_EQ(pre->GetVertexType().GetDeclaration(),
              preCopy.GetVertexType().GetDeclaration());
  }
  if (const auto *post =
          dynamic_cast<const CPostGeometryImplementation *>(&original)) {
    const auto &postCopy =
        dynamic_cast<const CPostGeometryImplementation &>(copy);
    EXPECT_EQ(post->GetMaxVertex(), postCopy.GetMaxVertex());
    EXPECT_EQ(post->GetTopology(), postCopy.GetTopology());
    EXPECT_EQ(post->GetVertexType().GetDeclaration(),
              postCopy.GetVertexType().GetDeclaration());
  }
}

std::vector<std::unique_ptr<CFunctionImplementation>> MakeImplementations() {
  std::vector<std::unique_ptr<CFunctionImplementation>> implementations;
  // This sample mixes a library structure, an inout matrix array, an out parameter and a default
  // value. The comma inside float2(0, 1) belongs to the default, so cutting the text at each comma
  // would split it wrongly.
  implementations.push_back(std::make_unique<CFunctionCodeHLSL>(
      MakeHLSL("Shade", "float4",
               "SLight light, inout float4x4 m[2], out float b, float a = "
               "float2(0, 1).x \n",
               "return 0;")));
  // The test library returns null for Foo, so this sample covers a failed type lookup. The helper
  // compares validity between the two sides and does not require it.
  implementations.push_back(
      std::make_unique<CFunctionCodeHLSL>(MakeHLSL("F", "void", "Foo x")));
  implementations.push_back(std::make_unique<CPreGeometryImplementation>(
      "Gather", Vertex("float XCoordinate; float YCoordinate;")));
  implementations.push_back(std::make_unique<CPostGeometryImplementation>(
      "Emit", Vertex("float4 ProjectionSpacePosition; float2 UV;")));
  return implementations;
}

TEST(FunctionImplementationArchive, ClonesShareNoTypeObject) {
  for (const auto &implementation : MakeImplementations()) {
    SCOPED_TRACE(typeid(*implementation).name());
    const std::unique_ptr<CFunctionImplementation> clone =
        implementation->Clone();
    ASSERT_NE(nullptr, clone);
    ExpectSameImplementation(*implementation, *clone);
  }
  // A null source yields a null copy.
  EXPECT_EQ(nullptr, CopyFunctionImplementation(nullptr));
}

TEST(FunctionImplementationArchive, RoundTripsRestoreEveryField) {
  for (const auto &implementation : MakeImplementations()) {
    SCOPED_TRACE(typeid(*implementation).name());
    const std::unique_ptr<CFunctionImplementation> binary =
        CopyFunctionImplementation(implementation.get());
    ASSERT_NE(nullptr, binary);
    ExpectSameImplementation(*implementation, *binary);
    // The XML is written and read through a base class pointer, so the reader has to create an
    // object of the right derived class. The typeid check in the helper confirms it.
    const std::unique_ptr<CFunctionImplementation> xml =
        ReadXML(WriteXML(implementation.get()));
    ASSERT_NE(nullptr, xml);
    ExpectSameImplementation(*implementation, *xml);
  }
}

// Each class writes its fields under these names, in this order.
TEST(FunctionImplementationArchive, FieldsAreWrittenInOrder) {
  // Tags with a value include the closing bracket and the text after it. The others stop after the
  // name, because the archive may put attributes inside the opening tag.
  const struct {
    std::unique_ptr<CFunctionImplementation> Implementation;
    std::vector<std::string> Tags;
  } rows[] = {
      {std::make_unique<CFunctionCodeHLSL>(
           MakeHLSL("F", "void", "float a = 1")),
       {"<BaseType", "<BaseType", "<Name>F", "<vParameter", "<InputModifier>1",
        "<DefaultValueAvailable>1", "<pType", "<Name>a", "<Definition>",
        "<vParameterDefault"}},
      {std::make_unique<CPreGeometryImplementation>("G", Vertex("float A;")),
       {"<BaseType", "<Name>G", "<vParameter", "<VertexType", "<Topology>1"}},
      {std::make_unique<CPostGeometryImplementation>("P", Vertex("float A;")),
       {"<BaseType", "<Name>P", "<vParameter", "<nMaxVertex>4", "<VertexType",
        "<Topology>2"}},
  };
  for (const auto &row : rows) {
    const std::string text = WriteXML(row.Implementation.get());
    std::size_t at = 0;
    for (const std::string &tag : row.Tags) {
      // Each search starts after the previous match, which tests the order but allows further
      // fields in between.
      at = text.find(tag, at);
      ASSERT_NE(std::string::npos, at) << tag << "\n" << text;
      // Without this step the second "<BaseType" of the HLSL row would match the first one again,
      // and a single base level would pass.
      at += tag.size();
    }
  }
}

// Reads `source` by value into `target` through a binary archive.
template <class T> void LoadInto(const T &source, T &target) {
  std::stringstream stream;
  boost::archive::binary_oarchive output(stream);
  // The output archive writes its header when constructed and the input archive reads it when
  // constructed, so the output must be created first.
  boost::archive::binary_iarchive input(stream);
  // Class ids follow the order of registration, so both archives must register the same types in
  // the same order.
  RegisterAllTypes(output);
  RegisterAllTypes(input);
  output << boost::serialization::make_nvp("Implementation", source);
  input >> boost::serialization::make_nvp("Implementation", target);
}

TEST(FunctionImplementationArchive, LoadingReplacesTheParameters) {
  const CFunctionCodeHLSL small = MakeHLSL("Small", "void", "float a = 2");
  // The target starts with three parameters and the source has one. Appending on load would leave
  // four and overwriting in place would leave three; both fail the count check.
  CFunctionCodeHLSL large =
      MakeHLSL("Large", "float", "out float4 x, float y, float z = 1");
  LoadInto(small, large);
  ExpectSameImplementation(small, large);

  const CPostGeometryImplementation one("One", Vertex("float4 A;"));
  // The same replacement for a geometry class, from a structure of three members to one of a
  // single member.
  CPostGeometryImplementation three("Three",
                                    Vertex("float B; float C; float D;"));
  LoadInto(one, three);
  ExpectSameImplementation(one, three);
}

} // namespace
