// ValueArchiveTest.cpp: the archive layouts and export keys of the values:
// "ppEntry" as nested arrays, "vEntry" of whole vectors, and the keys built
// from the template arguments.
#include "foundation/ArrayValue.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "persistence/Archive.h"

#include "tests/foundation/PointerArchiveCopy.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

std::unique_ptr<CValue> CopyBinary(const CValue *value) {
  return archivecopy::CopyBinary(value, "Value");
}

std::unique_ptr<CValue> CopyText(const CValue *value) {
  return archivecopy::CopyText(value, "Value");
}

// The text of a value written by value, without the archive header.
template <class V> std::string WriteValueText(const V &value) {
  std::stringstream stream;
  boost::archive::polymorphic_text_oarchive output(stream,
                                                   boost::archive::no_header);
  boost::archive::polymorphic_oarchive &archive = output;
  archive << boost::serialization::make_nvp("Value", value);
  return stream.str();
}

template <class V> void ReadText(const std::string &text, V &value) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive input(stream,
                                                  boost::archive::no_header);
  boost::archive::polymorphic_iarchive &archive = input;
  archive >> boost::serialization::make_nvp("Value", value);
}

// Fills every entry with a distinct value of the element type.
template <std::uint32_t R, std::uint32_t C, std::int32_t T>
void Fill(CMatrixValue<R, C, T> &value, std::uint32_t first) {
  using Element = typename CTypedValue<T>::Element;
  for (std::uint32_t c = 0; c < C; ++c)
    for (std::uint32_t r = 0; r < R; ++r) {
      const std::uint32_t n = first + c * R + r;
      if constexpr (T == ORVSST_BOOL)
        value.At(r, c) = n % 2 == 1;
      else if constexpr (T == ORVSST_FLOAT)
        value.At(r, c) = static_cast<Element>(n) * 0.37f - 1.5f;
      else if constexpr (T == ORVSST_INT)
        value.At(r, c) = -static_cast<Element>(n) * 1000003;
      else
        value.At(r, c) = 0xFFFFFFF0u + n;
    }
}

template <class V> std::unique_ptr<CValue> Filled() {
  auto value = std::make_unique<V>();
  Fill(*value, 1);
  return value;
}

std::unique_ptr<CValue> FilledArray(std::uint32_t count) {
  auto value = std::make_unique<CArrayValue<CVectorValue<4, 4>>>();
  value->SetElements(std::vector<CVectorValue<4, 4>>(count));
  for (std::uint32_t i = 0; i < count; ++i)
    Fill(value->GetElement(i), 10 * i);
  return value;
}

std::vector<std::function<std::unique_ptr<CValue>()>> AllValues() {
  return {Filled<CScalarValue<0>>,       Filled<CScalarValue<1>>,
          Filled<CScalarValue<2>>,       Filled<CScalarValue<4>>,
          Filled<CVectorValue<2, 1>>,    Filled<CVectorValue<2, 4>>,
          Filled<CVectorValue<3, 2>>,    Filled<CVectorValue<3, 4>>,
          Filled<CVectorValue<4, 4>>,    Filled<CMatrixValue<1, 1, 0>>,
          Filled<CMatrixValue<1, 1, 1>>, Filled<CMatrixValue<1, 1, 2>>,
          Filled<CMatrixValue<1, 1, 4>>, Filled<CMatrixValue<1, 2, 1>>,
          Filled<CMatrixValue<1, 2, 4>>, Filled<CMatrixValue<1, 3, 2>>,
          Filled<CMatrixValue<1, 3, 4>>, Filled<CMatrixValue<1, 4, 4>>,
          Filled<CMatrixValue<2, 2, 4>>, Filled<CMatrixValue<3, 2, 4>>,
          Filled<CMatrixValue<3, 3, 4>>, Filled<CMatrixValue<3, 4, 4>>,
          Filled<CMatrixValue<4, 3, 4>>, Filled<CMatrixValue<4, 4, 4>>,
          [] { return FilledArray(0); }, [] { return FilledArray(3); }};
}

template <std::int32_t T> bool SameRegisters(const CValue &a, const CValue &b) {
  const auto *x = dynamic_cast<const CTypedValue<T> *>(&a);
  const auto *y = dynamic_cast<const CTypedValue<T> *>(&b);
  if (!x || !y)
    return false;
  for (std::uint32_t i = 0; i < a.GetRegisterCount(); ++i)
    if (!(x->GetRegister(i) == y->GetRegister(i)))
      return false;
  return true;
}

bool SameEntries(const CValue &a, const CValue &b) {
  switch (a.GetElementType()) {
  case ORVSST_BOOL:
    return SameRegisters<ORVSST_BOOL>(a, b);
  case ORVSST_INT:
    return SameRegisters<ORVSST_INT>(a, b);
  case ORVSST_UINT:
    return SameRegisters<ORVSST_UINT>(a, b);
  default:
    return SameRegisters<ORVSST_FLOAT>(a, b);
  }
}

TEST(ValueArchive, EveryValueClassRoundTripsThroughBothArchiveKinds) {
  for (const auto &make : AllValues()) {
    const auto value = make();
    SCOPED_TRACE(value->ToString());
    for (const auto &copy : {CopyBinary(value.get()), CopyText(value.get())}) {
      ASSERT_TRUE(copy);
      ASSERT_EQ(typeid(*value), typeid(*copy));
      EXPECT_EQ(value->ToString(), copy->ToString());
      ASSERT_EQ(value->GetRegisterCount(), copy->GetRegisterCount());
      EXPECT_TRUE(SameEntries(*value, *copy));
    }
  }
}

TEST(ValueArchive, ScalarAndOneByOneMatrixKeepTheirClasses) {
  const CScalarValue<4> scalar;
  const CMatrixValue<1, 1, 4> matrix;
  EXPECT_EQ(typeid(*CopyBinary(&scalar)), typeid(CScalarValue<4>));
  EXPECT_EQ(typeid(*CopyBinary(&matrix)), typeid(CMatrixValue<1, 1, 4>));
}

TEST(ValueArchive, EntriesAreColumnsOfRows) {
  CMatrixValue<4, 3, 4> matrix;
  Fill(matrix, 0);
  const std::string text = WriteValueText(matrix);
  // Class header, then the outer count 3 and the first inner count 4.
  std::istringstream words(text);
  std::vector<std::string> tokens;
  for (std::string token; words >> token;)
    tokens.push_back(token);
  ASSERT_GE(tokens.size(), 4u);
  // The column counts: 3 columns, each announced as 4 entries.
  std::size_t outer = tokens.size() - (3 * (4 + 1) + 1);
  EXPECT_EQ(tokens[outer], "3");
  for (std::size_t c = 0; c < 3; ++c)
    EXPECT_EQ(tokens[outer + 1 + c * 5], "4");
  // Column 1 starts with entry (0, 1), the fifth of the fill order.
  EXPECT_EQ(std::stof(tokens[outer + 2 + 5]), matrix.At(0, 1)) << text;
  CMatrixValue<4, 3, 4> loaded;
  ReadText(text, loaded);
  for (std::uint32_t c = 0; c < 3; ++c)
    for (std::uint32_t r = 0; r < 4; ++r)
      EXPECT_EQ(loaded.At(r, c), matrix.At(r, c));
}

TEST(ValueArchive, BoolAndUnsignedTextForms) {
  CScalarValue<0> truth;
  truth.At(0, 0) = true;
  std::string text = WriteValueText(truth);
  EXPECT_EQ(text[text.find_last_not_of(" \n")], '1') << text;
  CScalarValue<2> big;
  big.At(0, 0) = 4294967295u;
  text = WriteValueText(big);
  EXPECT_NE(text.find("-1"), std::string::npos) << text;
  CScalarValue<2> loaded;
  ReadText(text, loaded);
  EXPECT_EQ(loaded.At(0, 0), 4294967295u);
}

TEST(ValueArchive, StoredColumnCountsAgainstTheDimension) {
  CVectorValue<4, 4> source{1.0f, 2.0f, 3.0f, 4.0f};
  const std::string text = WriteValueText(source);
  // The text ends in: 4 columns, each "1 <entry>".
  const std::size_t at = text.rfind(" 4 1 ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string head = text.substr(0, at);

  CVectorValue<4, 4> tooMany{9.0f, 9.0f, 9.0f, 9.0f};
  try {
    ReadText(head + " 5 1 1 1 2 1 3 1 4 1 5\n", tooMany);
    FAIL() << "no error";
  } catch (const boost::archive::archive_exception &error) {
    EXPECT_EQ(error.code,
              boost::archive::archive_exception::array_size_too_short);
    EXPECT_EQ(static_cast<int>(error.code), 7);
  }

  CVectorValue<4, 4> partial{9.0f, 9.0f, 9.0f, 9.0f};
  ReadText(head + " 2 1 1 1 2\n", partial);
  EXPECT_EQ(partial[0], 1.0f);
  EXPECT_EQ(partial[1], 2.0f);
  EXPECT_EQ(partial[2], 9.0f);
  EXPECT_EQ(partial[3], 9.0f);
}

template <class T> std::string KeyOf() {
  return boost::serialization::guid<T>();
}

TEST(ValueArchive, ExportKeys) {
  const std::pair<std::string, std::string> keys[] = {
      {KeyOf<CScalarValue<0>>(), "CScalarValue<bool>"},
      {KeyOf<CScalarValue<1>>(), "CScalarValue<int>"},
      {KeyOf<CScalarValue<2>>(), "CScalarValue<uint>"},
      {KeyOf<CScalarValue<4>>(), "CScalarValue<float>"},
      {KeyOf<CVectorValue<2, 1>>(), "CVectorValue<2,int>"},
      {KeyOf<CVectorValue<2, 4>>(), "CVectorValue<2,float>"},
      {KeyOf<CVectorValue<3, 2>>(), "CVectorValue<3,uint>"},
      {KeyOf<CVectorValue<3, 4>>(), "CVectorValue<3,float>"},
      {KeyOf<CVectorValue<4, 4>>(), "CVectorValue<4,float>"},
      {KeyOf<CMatrixValue<1, 1, 0>>(), "CMatrixValue<1,1,bool>"},
      {KeyOf<CMatrixValue<1, 1, 1>>(), "CMatrixValue<1,1,int>"},
      {KeyOf<CMatrixValue<1, 1, 2>>(), "CMatrixValue<1,1,uint>"},
      {KeyOf<CMatrixValue<1, 1, 4>>(), "CMatrixValue<1,1,float>"},
      {KeyOf<CMatrixValue<1, 2, 1>>(), "CMatrixValue<1,2,int>"},
      {KeyOf<CMatrixValue<1, 2, 4>>(), "CMatrixValue<1,2,float>"},
      {KeyOf<CMatrixValue<1, 3, 2>>(), "CMatrixValue<1,3,uint>"},
      {KeyOf<CMatrixValue<1, 3, 4>>(), "CMatrixValue<1,3,float>"},
      {KeyOf<CMatrixValue<1, 4, 4>>(), "CMatrixValue<1,4,float>"},
      {KeyOf<CMatrixValue<2, 2, 4>>(), "CMatrixValue<2,2,float>"},
      {KeyOf<CMatrixValue<3, 2, 4>>(), "CMatrixValue<3,2,float>"},
      {KeyOf<CMatrixValue<3, 3, 4>>(), "CMatrixValue<3,3,float>"},
      {KeyOf<CMatrixValue<3, 4, 4>>(), "CMatrixValue<3,4,float>"},
      {KeyOf<CMatrixValue<4, 3, 4>>(), "CMatrixValue<4,3,float>"},
      {KeyOf<CMatrixValue<4, 4, 4>>(), "CMatrixValue<4,4,float>"},
      {KeyOf<CArrayValue<CVectorValue<4, 4>>>(),
       "CArrayValue<CVectorValue<4,float>>"},
  };
  for (const auto &[key, expected] : keys) {
    EXPECT_EQ(key, expected);
    EXPECT_EQ(key.find(' '), std::string::npos);
  }
  EXPECT_EQ(boost::serialization::guid<CScalarValue<4>>(),
            boost::serialization::guid<CScalarValue<4>>());
  // The names the keys take for element types without value classes.
  EXPECT_EQ(GetShaderScalarTypeName(ORVSST_HALF), "half");
  EXPECT_EQ(GetShaderScalarTypeName(ORVSST_DOUBLE), "double");
  EXPECT_EQ(GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(6)),
            "void");
  EXPECT_EQ(GetShaderScalarTypeName(static_cast<ORV_SHADER_SCALAR_TYPE>(7)),
            "void");
}

} // namespace
