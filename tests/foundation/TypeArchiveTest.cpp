// TypeArchiveTest.cpp: the archive layouts of the shader types, copied
// through pointers in binary and polymorphic text archives.
#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/Structure.h"
#include "foundation/VectorType.h"

#include "persistence/Archive.h"

#include "tests/foundation/PointerArchiveCopy.h"

#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// A sampler type whose texel type the test may leave out: saved without
// one, it is read back into an object that its construction hook gave one.
class CTestSamplerType : public CSamplerType {
public:
  // Leaves the texel type null, which is the state the null-loading test saves.
  CTestSamplerType() = default;
  explicit CTestSamplerType(const CType &texelType)
      : CSamplerType(texelType, 2) {}
  std::unique_ptr<CType> Clone() const override {
    return std::make_unique<CTestSamplerType>(*this);
  }
  std::string GetDimensionText() const override { return "2D"; }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTestSamplerType)

template <class Archive>
void CTestSamplerType::serialize(Archive &archive, const unsigned int) {
  // The class adds no fields, so only the base part is stored. Going through base_object also
  // tells Boost how the two classes are related, which it needs to save and load the object
  // through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CSamplerType>(*this));
}

namespace boost {
namespace serialization {
// Boost calls this hook with raw storage before it loads an object through a pointer. The object
// therefore already owns a float4 texel type when its fields are read, and loading a null has to
// replace that one.
template <class Archive>
void load_construct_data(Archive &, CTestSamplerType *type,
                         const unsigned int) {
  ::new (type) CTestSamplerType(CVectorType(4, ORVSST_FLOAT));
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CTestSamplerType);

namespace {

std::unique_ptr<CType> CopyBinary(const CType *type) {
  return archivecopy::CopyBinary(type, "Type");
}

// If a string is passed, it receives the archive's text, so that a test can inspect what was
// written.
std::unique_ptr<CType> CopyText(const CType *type,
                                std::string *text = nullptr) {
  return archivecopy::CopyText(type, "Type", text);
}

// Both parameters are references to a polymorphic base, so typeid compares the classes of the
// actual objects.
void ExpectSameType(const CType &original, const CType &copy) {
  EXPECT_EQ(typeid(original), typeid(copy));
  EXPECT_EQ(original.GetName(), copy.GetName());
  EXPECT_EQ(original.GetDeclaration(), copy.GetDeclaration());
  EXPECT_EQ(original.IsValid(), copy.IsValid());
  // The loop below indexes both types by the original's count, so a mismatch must stop here. The
  // assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(original.GetRegisterCount(), copy.GetRegisterCount());
  for (std::int32_t i = 0; i < original.GetRegisterCount(); ++i) {
    EXPECT_EQ(original.GetRegisterAccessor(i), copy.GetRegisterAccessor(i));
    EXPECT_EQ(original.GetRegisterSize(i), copy.GetRegisterSize(i));
  }
  bool less = true;
  EXPECT_TRUE(CompareTypes(original, less, copy));
}

// The nested structure must stay last, because the register map test fetches it with back().
std::vector<std::unique_ptr<CType>> MakeTypes() {
  std::vector<std::unique_ptr<CType>> types;
  types.push_back(std::make_unique<CScalarType>(ORVSST_HALF));
  types.push_back(std::make_unique<CScalarType>(ORVSST_BOOL));
  types.push_back(std::make_unique<CVectorType>(3, ORVSST_UINT));
  types.push_back(std::make_unique<CMatrixType>(4, 3, ORVSST_FLOAT));
  types.push_back(std::make_unique<CArrayType>(
      std::make_unique<CVectorType>(4, ORVSST_FLOAT), 5));
  // The two 2D samplers differ in texel class and in sample count, 0 against 4, so both the plain
  // and the multisampled form are copied.
  types.push_back(
      std::make_unique<C2DSamplerType>(CScalarType(ORVSST_FLOAT), 0));
  types.push_back(
      std::make_unique<C2DSamplerType>(CVectorType(4, ORVSST_FLOAT), 4));
  types.push_back(std::make_unique<C3DSamplerType>(CScalarType(ORVSST_HALF)));
  types.push_back(std::make_unique<CGeometryStreamType>(
      std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2));
  types.push_back(std::make_unique<CReadWriteTextureType>(
      std::make_unique<CVectorType>(2, ORVSST_FLOAT)));
  auto inner =
      std::make_unique<CStructure>("SInner", "float4 A; float B[3];", nullptr);
  // Nests a structure directly, as an array element type and beside a matrix. The inner structure
  // is cloned for the array after it was added as a member, so adding it must leave it intact.
  auto outer = std::make_unique<CStructure>("SOuter", 3);
  EXPECT_TRUE(outer->AddMember(*inner, "Inner"));
  EXPECT_TRUE(outer->AddMember(CArrayType(inner->Clone(), 2), "Inners"));
  EXPECT_TRUE(outer->AddMember(CMatrixType(4, 4, ORVSST_FLOAT), "M"));
  types.push_back(std::move(outer));
  return types;
}

TEST(TypeArchive, EveryTypeCopiesThroughBothArchiveKinds) {
  for (const auto &type : MakeTypes()) {
    SCOPED_TRACE(type->GetName());
    ASSERT_TRUE(type->IsValid());
    const auto binary = CopyBinary(type.get());
    ASSERT_TRUE(binary);
    ExpectSameType(*type, *binary);
    const auto text = CopyText(type.get());
    ASSERT_TRUE(text);
    ExpectSameType(*type, *text);
  }
}

TEST(TypeArchive, StructureRebuildsItsRegisterMap) {
  const auto types = MakeTypes();
  const CType &structure = *types.back();
  // Guards the lookup of register 3 below. Under HLSL packing the nested member alone takes four
  // registers, one for A and one for each element of B, so that lookup reaches into it.
  ASSERT_GT(structure.GetRegisterCount(), 4);
  const auto copy = CopyBinary(&structure);
  EXPECT_EQ(structure.GetRegisterCount(), copy->GetRegisterCount());
  EXPECT_EQ(structure.GetRegisterAccessor(3), copy->GetRegisterAccessor(3));
}

// The structure's name is a CString object: it travels as "Name" with the
// string object's field "StandardString" inside.
TEST(TypeArchive, StructureNameIsAStringObject) {
  CStructure structure("SLight", 1);
  ASSERT_TRUE(structure.AddMember(CVectorType(3, ORVSST_FLOAT), "Direction"));
  std::stringstream stream;
  {
    // The XML archive writes its closing tag when it is destroyed, so the stream is read only
    // after this block ends.
    boost::archive::polymorphic_xml_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    RegisterAllTypes(archive);
    // Saving through a base pointer makes the archive record the actual class, as the pointer
    // copies in the other tests do.
    const CType *type = &structure;
    archive << boost::serialization::make_nvp("Type", type);
  }
  const std::string xml = stream.str();
  // The tag is searched without its closing bracket because Boost adds attributes, such as a class
  // id, to the tags of class objects.
  const std::size_t begin = xml.find("<Name");
  const std::size_t end = xml.find("</Name>");
  ASSERT_LT(begin, end) << xml;
  const std::size_t text = xml.find("<StandardString>SLight</StandardString>");
  EXPECT_TRUE(begin < text && text < end) << xml;
}

TEST(TypeArchive, SamplerWithoutSamplesKeepsItsTexelClass) {
  const C2DSamplerType sampler(CVectorType(4, ORVSST_FLOAT), 0);
  const auto copy = CopyText(&sampler);
  const auto *loaded = dynamic_cast<const C2DSamplerType *>(copy.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSampleCount(), 0u);
  ASSERT_NE(loaded->GetTexelType(), nullptr);
  // The copy must own a texel type of its own; sharing the sampler's pointer would leave two
  // owners for one object.
  EXPECT_NE(loaded->GetTexelType(), sampler.GetTexelType());
  EXPECT_EQ(typeid(*loaded->GetTexelType()), typeid(CVectorType));
}

TEST(TypeArchive, ScalarCodeIsWrittenAsInteger) {
  const CScalarType half(ORVSST_HALF);
  std::string text;
  const auto copy = CopyText(&half, &text);
  EXPECT_EQ(copy->GetScalarType(), ORVSST_HALF);
  // The scalar code is the last value written, so the text ends in its digit, apart from a
  // possible final newline. An archive that stored a name instead would fail here.
  EXPECT_EQ(text.back() == '\n' ? text[text.size() - 2] : text.back(), '3');
}

TEST(TypeArchive, NullTexelTypeLoadsAsInvalidType) {
  // The braces matter: with parentheses this line would declare a function instead of an object.
  // The same holds for the samplers built from a scalar type below.
  const CReadWriteTextureType texture{std::unique_ptr<CType>()};
  const auto copy = CopyBinary(&texture);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->IsValid());
  const C3DSamplerType sampler{CScalarType(ORVSST_FLOAT)};
  EXPECT_TRUE(CopyBinary(&sampler)->IsValid());
}

// Every type that owns another reads a null one as an invalid type that
// still answers every query; the object the load replaced is deleted.
TEST(TypeArchive, NullOwnedTypesLoadAsInvalidTypes) {
  // One object of each owning class, all with a null in place of the owned type. The sampler must
  // stay first, as the check after the loop uses types[0].
  std::vector<std::unique_ptr<CType>> types;
  types.push_back(std::make_unique<CTestSamplerType>());
  types.push_back(std::make_unique<CArrayType>(nullptr, 3));
  types.push_back(std::make_unique<CGeometryStreamType>(nullptr, 2));
  types.push_back(
      std::make_unique<CReadWriteTextureType>(std::unique_ptr<CType>()));
  const CTestSamplerType valid{CScalarType(ORVSST_FLOAT)};
  for (const auto &type : types) {
    SCOPED_TRACE(typeid(*type).name());
    // The elements of a braced list are const and a unique_ptr cannot be copied, so the loop has
    // to bind them by reference.
    for (const auto &copy : {CopyBinary(type.get()), CopyText(type.get())}) {
      ASSERT_TRUE(copy);
      EXPECT_EQ(typeid(*copy), typeid(*type));
      EXPECT_FALSE(copy->IsValid());
      EXPECT_EQ(copy->GetName(), type->GetName());
      EXPECT_EQ(copy->GetDeclaration(), type->GetDeclaration());
      EXPECT_EQ(copy->GetRegisterCount(), type->GetRegisterCount());
      EXPECT_EQ(copy->GetRegisterAccessor(0), type->GetRegisterAccessor(0));
      EXPECT_EQ(copy->CountComponents(), type->CountComponents());
      EXPECT_TRUE(copy->Clone());
      // Starts as false so that the true expected below must come from the call. An invalid type
      // is unequal to the valid sampler and sorts before it.
      bool less = false;
      EXPECT_FALSE(CompareTypes(*copy, less, valid));
      EXPECT_TRUE(less);
      RegisterPairList pairs;
      std::uint32_t count = 0;
      // Mapping the type onto itself only has to return without touching the null; its result is
      // not checked.
      copy->MapRegisters(pairs, count, *copy, 0, 0);
    }
  }
  // The texel type the hook made is gone; a stored one comes back.
  const auto loaded = CopyBinary(types[0].get());
  // The hook had supplied a float4, so a null here shows that loading replaced it rather than
  // keeping it. The cast is valid because types[0] is a CTestSamplerType.
  EXPECT_EQ(static_cast<const CSamplerType &>(*loaded).GetTexelType(), nullptr);
  EXPECT_TRUE(CopyBinary(&valid)->IsValid());
}

TEST(TypeArchive, NullPointerCopiesAsNull) {
  // The null belongs to the pointer itself here, not to a field, so no object is built at all.
  EXPECT_EQ(CopyBinary(nullptr), nullptr);
}

} // namespace
