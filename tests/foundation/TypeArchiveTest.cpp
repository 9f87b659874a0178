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

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::unique_ptr<CType> CopyBinary(const CType *type) {
  std::stringstream stream;
  boost::archive::binary_oarchive output(stream);
  boost::archive::binary_iarchive input(stream);
  RegisterAllTypes(output);
  RegisterAllTypes(input);
  output << boost::serialization::make_nvp("Type", type);
  CType *copy = nullptr;
  input >> boost::serialization::make_nvp("Type", copy);
  return std::unique_ptr<CType>(copy);
}

std::unique_ptr<CType> CopyText(const CType *type, std::string *text = nullptr) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Type", type);
  }
  if (text)
    *text = stream.str();
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  RegisterAllTypes(archive);
  CType *copy = nullptr;
  archive >> boost::serialization::make_nvp("Type", copy);
  return std::unique_ptr<CType>(copy);
}

void ExpectSameType(const CType &original, const CType &copy) {
  EXPECT_EQ(typeid(original), typeid(copy));
  EXPECT_EQ(original.GetName(), copy.GetName());
  EXPECT_EQ(original.GetDeclaration(), copy.GetDeclaration());
  EXPECT_EQ(original.IsValid(), copy.IsValid());
  ASSERT_EQ(original.GetRegisterCount(), copy.GetRegisterCount());
  for (std::int32_t i = 0; i < original.GetRegisterCount(); ++i) {
    EXPECT_EQ(original.GetRegisterAccessor(i), copy.GetRegisterAccessor(i));
    EXPECT_EQ(original.GetRegisterSize(i), copy.GetRegisterSize(i));
  }
  bool less = true;
  EXPECT_TRUE(CompareTypes(original, less, copy));
}

std::vector<std::unique_ptr<CType>> MakeTypes() {
  std::vector<std::unique_ptr<CType>> types;
  types.push_back(std::make_unique<CScalarType>(ORVSST_HALF));
  types.push_back(std::make_unique<CScalarType>(ORVSST_BOOL));
  types.push_back(std::make_unique<CVectorType>(3, ORVSST_UINT));
  types.push_back(std::make_unique<CMatrixType>(4, 3, ORVSST_FLOAT));
  types.push_back(std::make_unique<CArrayType>(
      std::make_unique<CVectorType>(4, ORVSST_FLOAT), 5));
  types.push_back(std::make_unique<C2DSamplerType>(CScalarType(ORVSST_FLOAT), 0));
  types.push_back(
      std::make_unique<C2DSamplerType>(CVectorType(4, ORVSST_FLOAT), 4));
  types.push_back(std::make_unique<C3DSamplerType>(CScalarType(ORVSST_HALF)));
  types.push_back(std::make_unique<CGeometryStreamType>(
      std::make_unique<CVectorType>(4, ORVSST_FLOAT), 2));
  types.push_back(std::make_unique<CReadWriteTextureType>(
      std::make_unique<CVectorType>(2, ORVSST_FLOAT)));
  auto inner = std::make_unique<CStructure>("SInner", "float4 A; float B[3];",
                                            nullptr);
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
  ASSERT_GT(structure.GetRegisterCount(), 4);
  const auto copy = CopyBinary(&structure);
  EXPECT_EQ(structure.GetRegisterCount(), copy->GetRegisterCount());
  EXPECT_EQ(structure.GetRegisterAccessor(3), copy->GetRegisterAccessor(3));
}

TEST(TypeArchive, SamplerWithoutSamplesKeepsItsTexelClass) {
  const C2DSamplerType sampler(CVectorType(4, ORVSST_FLOAT), 0);
  const auto copy = CopyText(&sampler);
  const auto *loaded = dynamic_cast<const C2DSamplerType *>(copy.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSampleCount(), 0u);
  ASSERT_NE(loaded->GetTexelType(), nullptr);
  EXPECT_NE(loaded->GetTexelType(), sampler.GetTexelType());
  EXPECT_EQ(typeid(*loaded->GetTexelType()), typeid(CVectorType));
}

TEST(TypeArchive, ScalarCodeIsWrittenAsInteger) {
  const CScalarType half(ORVSST_HALF);
  std::string text;
  const auto copy = CopyText(&half, &text);
  EXPECT_EQ(copy->GetScalarType(), ORVSST_HALF);
  EXPECT_EQ(text.back() == '\n' ? text[text.size() - 2] : text.back(), '3');
}

TEST(TypeArchive, NullTexelTypeLoadsAsInvalidType) {
  const CReadWriteTextureType texture{std::unique_ptr<CType>()};
  const auto copy = CopyBinary(&texture);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->IsValid());
  const C3DSamplerType sampler{CScalarType(ORVSST_FLOAT)};
  EXPECT_TRUE(CopyBinary(&sampler)->IsValid());
}

TEST(TypeArchive, NullPointerCopiesAsNull) {
  EXPECT_EQ(CopyBinary(nullptr), nullptr);
}

} // namespace
