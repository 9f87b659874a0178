// DataSourceArchiveTest.cpp: the archive layouts of constants, defines and
// custom data sources: round trips of every instance, the construction data
// of defines, the owned type objects, and the export keys.
#include "framework/ComponentArchive.h"
#include "framework/Constant.h"
#include "framework/CustomDataArchive.h"
#include "framework/Define.h"

#include "foundation/VectorType.h"

#include "tests/framework/ComponentDoubles.h"

#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// A custom data source registered for archives: the x component is its
// parent's name length.
class CParentNameLength
    : public CCustomParentData<CVectorValue<2, 4>, CContext, CComponent,
                               ORVCS_DEFINED, 0> {
public:
  explicit CParentNameLength(const std::string &name)
      : CCustomParentData(name) {}
  // Writes x alone, so y keeps whatever the caller passed in. The parent must not be null, since
  // its name is read straight away; a parent named "Holder" gives 6.
  bool ComputeValueFromContexts(CVectorValue<2, 4> &value, CContext *,
                                CComponent *parent) override {
    value[0] = static_cast<float>(parent->GetName().size());
    return true;
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CParentNameLength)

template <class Archive>
void CParentNameLength::serialize(Archive &archive, const unsigned int) {
  // The class has no fields of its own, so the base part is all there is to store. Going through
  // base_object, rather than a plain cast, also registers the relation between base and derived
  // class, which Boost needs to load the object through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CCustomParentData>(*this));
}

GV_REGISTER_COMPONENT("ParentNameLength", CParentNameLength);

namespace {

using testdoubles::ReadBinary;
using testdoubles::ReadText;
using testdoubles::WriteBinary;
using testdoubles::WriteText;

// Every entry distinct and non-zero.
template <std::uint32_t R, std::uint32_t C, std::int32_t T>
void Fill(CMatrixValue<R, C, T> &value, std::uint32_t first) {
  using Element = typename CTypedValue<T>::Element;
  for (std::uint32_t c = 0; c < C; ++c)
    for (std::uint32_t r = 0; r < R; ++r) {
      // Counts column by column: with R = 4 and first = 1, the entry at row 2 of column 1 gets n =
      // 1 + 4 + 2 = 7. For a vector, which has one row, n is simply first plus the column.
      const std::uint32_t n = first + c * R + r;
      // Each element type gets values that show a wrong conversion. Floats are odd multiples of
      // 1/8 (n = 7 gives 1.875), which binary floating point and short decimal text both hold
      // exactly. Ints are negative, so a lost sign shows. Unsigned values lie above the largest
      // int, so a signed round trip shows. A bool has one non-zero value, so there the entries
      // cannot differ.
      if constexpr (T == ORVSST_BOOL)
        value.At(r, c) = true;
      else if constexpr (T == ORVSST_FLOAT)
        value.At(r, c) = static_cast<Element>(n) * 0.25f + 0.125f;
      else if constexpr (T == ORVSST_INT)
        value.At(r, c) = -static_cast<Element>(n) * 7919;
      else
        value.At(r, c) = 0xFFFFFF00u + n;
    }
}

template <class V> V Sample(std::uint32_t first) {
  V value;
  // An array has no entries until it is given elements, so it is sized before it is filled. The
  // choice is made at compile time because the matrix and vector types need not offer SetElements
  // or GetElement.
  if constexpr (std::is_same_v<V, CArrayValue<CVectorValue<4, 4>>>) {
    value.SetElements(std::vector<CVectorValue<4, 4>>(3));
    // The step of 10 keeps the four-entry elements apart: first = 3 gives n = 3 to 6, 13 to 16 and
    // 23 to 26, so swapped elements are noticed.
    for (std::uint32_t i = 0; i < 3; ++i)
      Fill(value.GetElement(i), first + 10 * i);
  } else {
    Fill(value, first);
  }
  return value;
}

// A data source of every registered instance, with a sample value.
std::vector<std::unique_ptr<CDataSource>> AllDataSources() {
  std::vector<std::unique_ptr<CDataSource>> sources;
  // Serves both as name suffix and as first entry number, and runs on from the constants into the
  // defines, so no two sources share a name.
  std::uint32_t first = 1;
// Variadic because the instance types contain commas: CVectorValue<4, 4> reaches the macro as two
// arguments and is put together again by __VA_ARGS__.
#define GV_ADD_CONSTANT(...)                                                   \
  sources.push_back(std::make_unique<CConstant<__VA_ARGS__>>(                  \
      "C" + std::to_string(first), Sample<__VA_ARGS__>(first)));               \
  ++first;
  GV_CONSTANT_INSTANCES(GV_ADD_CONSTANT)
#undef GV_ADD_CONSTANT
#define GV_ADD_DEFINE(...)                                                     \
  sources.push_back(std::make_unique<CDefine<__VA_ARGS__>>(                    \
      "D" + std::to_string(first), Sample<__VA_ARGS__>(first)));               \
  ++first;
  GV_DEFINE_INSTANCES(GV_ADD_DEFINE)
#undef GV_ADD_DEFINE
  return sources;
}

// The ASSERT macros leave only this helper, not the calling test, and they require it to return
// void. They guard the steps that follow: the null check comes before the dereference, and the
// typeid check makes the static_cast valid.
void ExpectSameDataSource(const CDataSource &original, const CComponent *read) {
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(typeid(original), typeid(*read));
  const auto &copy = static_cast<const CDataSource &>(*read);
  EXPECT_EQ(copy.GetName(), original.GetName());
  EXPECT_EQ(copy.IsDefine(), original.IsDefine());
  ASSERT_NE(copy.GetValue(), nullptr);
  // Different addresses show that the copy owns a value of its own; the next check compares the
  // contents by their text.
  EXPECT_NE(copy.GetValue(), original.GetValue());
  EXPECT_EQ(copy.GetValue()->ToString(), original.GetValue()->ToString());
  EXPECT_TRUE(copy.IsValid());
  const std::unique_ptr<CType> type = copy.CreateValueType();
  ASSERT_TRUE(type);
  bool less = false;
  // CompareTypes demands the less argument, but the test reads only the returned result. Both
  // types are made afresh, so they are compared by what they describe and not by address.
  EXPECT_TRUE(CompareTypes(*type, less, *original.CreateValueType()));
}

TEST(DataSourceArchive, EveryConstantAndDefineRoundTrips) {
  const auto sources = AllDataSources();
  // The 18 are the 11 constants and 7 defines whose keys ExportKeys lists. A new instance in
  // either list is picked up by AllDataSources, but this count and the key table must be changed
  // by hand.
  ASSERT_EQ(sources.size(), 18u);
  for (const auto &source : sources) {
    SCOPED_TRACE(source->GetName() + " " + source->GetValue()->ToString());
    // Two independent routes are tried for each source, the tree copy and the text archive.
    // CopyComponentTree returns a raw pointer, which the unique_ptr takes over.
    const std::unique_ptr<CComponent> copies[] = {
        std::unique_ptr<CComponent>(CopyComponentTree(source.get())),
        ReadText(WriteText(source.get()))};
    for (const auto &copy : copies)
      ExpectSameDataSource(*source, copy.get());
  }
}

TEST(DataSourceArchive, BoundingBoxCornerKeepsNameValueAndType) {
  const CConstant<CVectorValue<3, 4>> corner("WorldSpaceBoundingBoxMin",
                                             CVectorValue<3, 4>{1, 2, 3});
  const std::unique_ptr<CComponent> copy(CopyComponentTree(&corner));
  const auto *read =
      dynamic_cast<const CConstant<CVectorValue<3, 4>> *>(copy.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "WorldSpaceBoundingBoxMin");
  EXPECT_EQ(read->GetCurrentValue()[0], 1.0f);
  EXPECT_EQ(read->GetCurrentValue()[1], 2.0f);
  EXPECT_EQ(read->GetCurrentValue()[2], 3.0f);
  const std::unique_ptr<CType> type = read->CreateValueType();
  // Compares the exact class, which a dynamic_cast would not do, as that also accepts derived
  // types. The name joins the element type and the size: <3, 4> becomes float3.
  ASSERT_EQ(typeid(*type), typeid(CVectorType));
  EXPECT_EQ(type->GetName(), "float3");
}

// The binary form of a one-row float value's "ppEntry": the column count,
// then per column the entry count and the entry.
std::string EntryBytes(std::initializer_list<float> entries) {
  // Counts are eight bytes in the byte order of the machine, like the archive's own. The entries
  // {4, 5, 6} thus take 8 + 3 * (8 + 4) = 44 bytes.
  auto count = [](std::uint64_t n) {
    return std::string(reinterpret_cast<const char *>(&n), sizeof n);
  };
  std::string bytes = count(entries.size());
  for (const float entry : entries)
    bytes += count(1) +
             std::string(reinterpret_cast<const char *>(&entry), sizeof entry);
  return bytes;
}

bool EndsWith(const std::string &text, const std::string &end) {
  // The size test must come first: the sizes are unsigned, and a text shorter than the end would
  // wrap the start position to a huge number.
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DataSourceArchive, ADefineStoresOnlyItsNameAndValue) {
  const CDefine<CScalarValue<0>> flag("Flag", CScalarValue<0>(true));
  const CDefine<CVectorValue<3, 4>> corner("Corner",
                                           CVectorValue<3, 4>{4, 5, 6});
  // The name, then the value's class information and its entries; nothing
  // after them. A constant stores its type object behind the value.
  const std::string cornerBytes = WriteBinary(&corner);
  const std::string entries = EntryBytes({4, 5, 6});
  EXPECT_TRUE(EndsWith(cornerBytes, entries));
  // A string is stored as an eight-byte length, here 6, followed by its characters. The explicit 8
  // is needed because the literal contains zero bytes, at the first of which the string would
  // otherwise end.
  const std::string name = std::string("\x06\0\0\0\0\0\0\0", 8) + "Corner";
  const std::size_t at = cornerBytes.rfind(name);
  ASSERT_NE(at, std::string::npos);
  // Bounds what may stand between name and entries, leaving room for class information but not for
  // a stored type object. The arithmetic is unsigned, so a name found too close to the end wraps
  // to a huge number and fails as well.
  EXPECT_LT(cornerBytes.size() - entries.size() - (at + name.size()), 48u);
  const CConstant<CVectorValue<3, 4>> constant("Corner",
                                               CVectorValue<3, 4>{4, 5, 6});
  EXPECT_FALSE(EndsWith(WriteBinary(&constant), entries));

  const std::string flagBytes = WriteBinary(&flag);
  // One column, one entry in it, then the single byte of true: 8 + 8 + 1 = 17 bytes, again with an
  // explicit length because of the zeros.
  EXPECT_TRUE(EndsWith(flagBytes, std::string("\x01\0\0\0\0\0\0\0"
                                              "\x01\0\0\0\0\0\0\0\x01",
                                              17)));

  // Read back: the same name and value, a type made afresh.
  for (const auto &copy : {ReadBinary(flagBytes), ReadText(WriteText(&flag))}) {
    const auto *read =
        dynamic_cast<const CDefine<CScalarValue<0>> *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Flag");
    EXPECT_TRUE(read->GetCurrentValue().Get());
    EXPECT_TRUE(read->IsDefine());
    EXPECT_EQ(read->CreateValueType()->GetName(), "bool");
  }

  // Cut inside the value: the error leaves nothing behind.
  EXPECT_ANY_THROW(ReadBinary(cornerBytes.substr(0, cornerBytes.size() - 2)));
}

// Reaches the owned type object of a constant.
template <class V> struct STypeAccess : CConstant<V> {
  // A protected member may be named only through the derived class, yet the resulting member
  // pointer belongs to the base that declares it, so it can be applied to a plain CConstant. No
  // STypeAccess object is ever made. The owner is returned by reference, so a test can also reset
  // it.
  static std::unique_ptr<CType> &Of(CConstant<V> &constant) {
    return constant.*(&STypeAccess::m_pType);
  }
};

TEST(DataSourceArchive, TypeObjectsAreOwnedOnce) {
  // Loading replaces the type object the construction hook made; copies
  // own types of their own. ASan reports a second deletion, LeakSanitizer
  // a type that nobody deleted.
  {
    // The inner scope destroys both constants, and with them their types, before the leak check
    // below runs.
    CConstant<CMatrixValue<4, 4, 4>> matrix("View");
    CConstant<CArrayValue<CVectorValue<4, 4>>> array(
        "Lights", Sample<CArrayValue<CVectorValue<4, 4>>>(3));
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<CComponent> copy(CopyComponentTree(&matrix));
      std::unique_ptr<CComponent> text = ReadText(WriteText(&array));
      typedef STypeAccess<CMatrixValue<4, 4, 4>> SAccess;
      auto *constant =
          dynamic_cast<CConstant<CMatrixValue<4, 4, 4>> *>(copy.get());
      ASSERT_NE(constant, nullptr);
      // Equal addresses would mean two owners of one type object, and so a second deletion when
      // the copy goes.
      EXPECT_NE(SAccess::Of(*constant).get(), SAccess::Of(matrix).get());
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // The recoverable check returns non-zero on a leak instead of ending the process, so the failure
  // is reported as this test's own and later tests still run.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(DataSourceArchive, ANullTypeLoadsAsAnInvalidDataSource) {
  CConstant<CVectorValue<4, 4>> color("Color", CVectorValue<4, 4>{1, 0, 0, 1});
  STypeAccess<CVectorValue<4, 4>>::Of(color).reset();
  // Makes sure that the missing type alone is enough to make the source invalid before it is
  // written; the value stays untouched and must survive the trip.
  ASSERT_FALSE(color.IsValid());
  for (const auto &copy :
       {ReadBinary(WriteBinary(&color)), ReadText(WriteText(&color))}) {
    const auto *read =
        dynamic_cast<const CConstant<CVectorValue<4, 4>> *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->IsValid());
    EXPECT_EQ(read->CreateValueType(), nullptr);
    EXPECT_EQ(read->GetCurrentValue()[0], 1.0f);
    const std::string description = read->Describe();
    // Taking everything from the last "Type: " to the end also checks that the type line closes
    // the description.
    EXPECT_EQ(description.substr(description.rfind("Type: ")),
              "Type: <unknown>\n");
  }
}

TEST(DataSourceArchive, CustomDataTravelsAsItsName) {
  CPlainParentComponent holder("Holder");
  holder.AddChild(std::make_unique<CParentNameLength>("Length"));
  for (const auto &copy :
       {std::unique_ptr<CComponent>(CopyComponentTree(&holder)),
        ReadText(WriteText(&holder))}) {
    ASSERT_NE(copy, nullptr);
    // The static_cast holds because the tree written was a CParentComponent. The dynamic_cast then
    // shows that the child came back as its own class and not merely as a base.
    const auto *read = dynamic_cast<const CParentNameLength *>(
        FindChild(static_cast<CParentComponent *>(copy.get()), "Length"));
    ASSERT_NE(read, nullptr);
    // No context is compiled here, so there is no computed value to compare; the type must be
    // available without one.
    EXPECT_EQ(read->CreateValueType()->GetName(), "float2");
  }
}

// Turned into a std::string so that the table compares characters; guid returns a plain character
// pointer.
template <class T> std::string KeyOf() {
  return boost::serialization::guid<T>();
}

TEST(DataSourceArchive, ExportKeys) {
  // The keys spell the element codes out: 0 is bool, 1 int, 2 uint and 4 float, with the
  // dimensions in front, so CVectorValue<3, 4> becomes CVectorValue<3,float>. Archives name
  // classes by these strings, so changing one makes existing archives with that class unreadable.
  const std::pair<std::string, std::string> keys[] = {
      {KeyOf<CConstant<CScalarValue<1>>>(), "CConstant<CScalarValue<int>>"},
      {KeyOf<CConstant<CScalarValue<2>>>(), "CConstant<CScalarValue<uint>>"},
      {KeyOf<CConstant<CScalarValue<4>>>(), "CConstant<CScalarValue<float>>"},
      {KeyOf<CConstant<CVectorValue<2, 1>>>(),
       "CConstant<CVectorValue<2,int>>"},
      {KeyOf<CConstant<CVectorValue<2, 4>>>(),
       "CConstant<CVectorValue<2,float>>"},
      {KeyOf<CConstant<CVectorValue<3, 2>>>(),
       "CConstant<CVectorValue<3,uint>>"},
      {KeyOf<CConstant<CVectorValue<3, 4>>>(),
       "CConstant<CVectorValue<3,float>>"},
      {KeyOf<CConstant<CVectorValue<4, 4>>>(),
       "CConstant<CVectorValue<4,float>>"},
      {KeyOf<CConstant<CMatrixValue<2, 2, 4>>>(),
       "CConstant<CMatrixValue<2,2,float>>"},
      {KeyOf<CConstant<CMatrixValue<4, 4, 4>>>(),
       "CConstant<CMatrixValue<4,4,float>>"},
      {KeyOf<CConstant<CArrayValue<CVectorValue<4, 4>>>>(),
       "CConstant<CArrayValue<CVectorValue<4,float>>>"},
      {KeyOf<CDefine<CScalarValue<0>>>(), "CDefine<CScalarValue<bool>>"},
      {KeyOf<CDefine<CScalarValue<1>>>(), "CDefine<CScalarValue<int>>"},
      {KeyOf<CDefine<CScalarValue<2>>>(), "CDefine<CScalarValue<uint>>"},
      {KeyOf<CDefine<CScalarValue<4>>>(), "CDefine<CScalarValue<float>>"},
      {KeyOf<CDefine<CVectorValue<3, 2>>>(), "CDefine<CVectorValue<3,uint>>"},
      {KeyOf<CDefine<CVectorValue<3, 4>>>(), "CDefine<CVectorValue<3,float>>"},
      {KeyOf<CDefine<CVectorValue<4, 4>>>(), "CDefine<CVectorValue<4,float>>"},
  };
  for (const auto &[key, expected] : keys) {
    EXPECT_EQ(key, expected);
    EXPECT_EQ(key.find(' '), std::string::npos);
  }
  // Both sides are character pointers, so this compares addresses: repeated calls must return the
  // same stored string and not build a new one.
  EXPECT_EQ(boost::serialization::guid<CDefine<CScalarValue<0>>>(),
            boost::serialization::guid<CDefine<CScalarValue<0>>>());
  // The keys are the ones the archive library knows the classes by.
  typedef CConstant<CMatrixValue<4, 4, 4>> CMatrixConstant;
  EXPECT_STREQ(boost::serialization::type_info_implementation<
                   CMatrixConstant>::type::get_const_instance()
                   .get_key(),
               "CConstant<CMatrixValue<4,4,float>>");
}

} // namespace
