// TexelTypeTest.cpp: specified texel types, their equivalent vector types,
// ordering and archive form.
#include "foundation/TexelType.h"

#include "persistence/Archive.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Saves the value to text and reads it back, going through the polymorphic base interfaces rather
// than the concrete text archive types. The output archive lives in its own block, so it is
// destroyed, and has finished writing, before the input archive opens the same stream.
CTexelType RoundTrip(const CTexelType &value) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Value", value);
  }
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  // Filled with nines, which no row of the table spells out, so a field that loading skipped would
  // not pass for a restored one.
  CTexelType read(9, 9, SVectorType(9, 9));
  archive >> boost::serialization::make_nvp("Value", read);
  return read;
}

TEST(TexelType, SpecifiedEquivalentVectorTypeAndArchive) {
  struct Case {
    CTexelType type;
    bool specified;
    // The word holds the element type in its low byte and the count in its high byte: ORVST_FLOAT
    // with count 4 gives 0x040F. A colour type returns its own vector type and is specified once
    // the count is not zero. A depth-stencil type is specified even with a zero vector type, and
    // its layout number alone picks the equivalent: layout 1 holding (3, 4) still gives 0x010F.
    std::uint16_t equivalent;
  } cases[] = {
      {CTexelType(), false, 0x0003},
      {CTexelType::Color(SVectorType(ORVST_FLOAT, 0)), false, 0x000F},
      {CTexelType::Color(SVectorType(ORVST_FLOAT, 4)), true, 0x040F},
      {CTexelType(ORVTC_DEPTH_STENCIL, 0, SVectorType(0, 0)), true, 0x010F},
      {CTexelType(ORVTC_DEPTH_STENCIL, 1, SVectorType(3, 4)), true, 0x010F},
      {CTexelType(ORVTC_DEPTH_STENCIL, 2, SVectorType(0, 0)), true, 0x0102},
      {CTexelType(ORVTC_DEPTH_STENCIL, 3, SVectorType(0, 0)), true, 0x010D},
      {CTexelType(ORVTC_DEPTH_STENCIL, 4, SVectorType(15, 4)), true, 0x0102},
      {CTexelType(ORVTC_DEPTH_STENCIL, 5, SVectorType(0, 0)), true, 0x0109},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.type.Category) << "/" << int(c.type.DepthStencilType)
                 << "/" << c.type.VectorType.ToWord());
    EXPECT_EQ(c.type.IsSpecified(), c.specified);
    EXPECT_EQ(c.type.GetEquivalentVectorType().ToWord(), c.equivalent);
    EXPECT_EQ(RoundTrip(c.type), c.type);
  }
}

TEST(TexelType, NewTypeIsUnspecifiedColour) {
  const CTexelType type;
  EXPECT_EQ(type.Category, ORVTC_COLOR);
  EXPECT_FALSE(type.IsSpecified());
}

// Unspecified colour types form one class ahead of every specified colour
// type, whatever their element byte and insertion order.
TEST(TexelType, OrderIsStrictWeak) {
  // Element byte 7 lies between 5 and 9 on purpose of the check: ordering by element byte alone
  // would put 5 before 7 before 9, although 5 and 9 must count as equivalent.
  const CTexelType unspecified5 = CTexelType::Color(SVectorType(5, 0));
  const CTexelType unspecified9 = CTexelType::Color(SVectorType(9, 0));
  const CTexelType specified7 = CTexelType::Color(SVectorType(7, 1));
  const CTexelTypeLess less;
  EXPECT_TRUE(less(unspecified5, specified7));
  EXPECT_TRUE(less(unspecified9, specified7));
  EXPECT_FALSE(less(specified7, unspecified5));
  EXPECT_FALSE(less(unspecified5, unspecified9));
  EXPECT_FALSE(less(unspecified9, unspecified5));

  // next_permutation visits every arrangement only when it starts from the sorted one, and it must
  // use the same comparison as the sort. As two elements are equivalent, there are three
  // arrangements, not six.
  std::vector<CTexelType> order = {unspecified5, unspecified9, specified7};
  std::sort(order.begin(), order.end(), CTexelTypeLess());
  do {
    std::map<CTexelType, int, CTexelTypeLess> keys;
    for (const CTexelType &type : order)
      keys.emplace(type, 0);
    ASSERT_EQ(keys.size(), 2u);
    // Which of the two unspecified types became the key depends on insertion order, so only its
    // state is checked.
    EXPECT_FALSE(keys.begin()->first.IsSpecified());
    EXPECT_EQ(std::next(keys.begin())->first, specified7);
  } while (std::next_permutation(order.begin(), order.end(), CTexelTypeLess()));
}

TEST(TexelType, DepthStencilOrdersByLayoutOnlyAndAfterColour) {
  const CTexelTypeLess less;
  const CTexelType depth3a(ORVTC_DEPTH_STENCIL, 3, SVectorType(1, 1));
  const CTexelType depth3b(ORVTC_DEPTH_STENCIL, 3, SVectorType(15, 4));
  // The lower layout number wins here although this type's vector type is larger than that of
  // depth3a.
  const CTexelType depth1(ORVTC_DEPTH_STENCIL, 1, SVectorType(15, 4));
  EXPECT_FALSE(less(depth3a, depth3b));
  EXPECT_FALSE(less(depth3b, depth3a));
  EXPECT_TRUE(less(depth1, depth3a));
  EXPECT_TRUE(less(CTexelType::Color(SVectorType(16, 4)), depth1));
  // The element byte is compared before the count, so (2, 4) precedes (3, 1); the count decides
  // only between equal element bytes.
  EXPECT_TRUE(less(CTexelType::Color(SVectorType(2, 4)),
                   CTexelType::Color(SVectorType(3, 1))));
  EXPECT_TRUE(less(CTexelType::Color(SVectorType(3, 1)),
                   CTexelType::Color(SVectorType(3, 2))));
}

} // namespace
