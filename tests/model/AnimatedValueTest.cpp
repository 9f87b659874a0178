// AnimatedValueTest.cpp: key tracks: evaluation, key insertion, time ranges,
// key-time lists, archive layouts and export keys.
#include "model/AnimatedValue.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

// One test value per key: the scalar v, the vector (v, 2v, -v) or the
// rotation about z whose components stay distinct, normalised.
template <class T> T MakeValue(float v);
// The primary template has no definition, so a value type without a specialisation fails to link
// instead of testing with a wrong value.
template <> float MakeValue<float>(float v) { return v; }
template <> C3DVector MakeValue<C3DVector>(float v) {
  // For example, 3 gives (3, 6, -3), so swapped or dropped components show up in a comparison.
  return C3DVector(v, 2.0f * v, -v);
}
template <> CQuaternion MakeValue<CQuaternion>(float v) {
  // This is the half angle, so the rotation is 0.2 * v radians: 5 gives half an angle of 0.5 and a
  // turn of 1 radian. Sine and cosine of one angle make a unit quaternion, and 0 gives the
  // identity.
  const float angle = 0.1f * v;
  return CQuaternion(0.0f, 0.0f, std::sin(angle), std::cos(angle));
}

// The overloads let a typed test compare without knowing its value type. The tolerance is
// absolute, which suits the small values used here.
void ExpectValueNear(float actual, float expected) {
  EXPECT_NEAR(actual, expected, 1e-5f);
}
void ExpectValueNear(const C3DVector &actual, const C3DVector &expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
// Compares component by component, so a quaternion and its negation count as different although
// they describe the same rotation.
void ExpectValueNear(const CQuaternion &actual, const CQuaternion &expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
  EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

// The fixture holds no state: each test makes its own track. The suite runs every typed test for
// float, vector and rotation, with MakeValue supplying the key values.
template <class T> class TrackTest : public ::testing::Test {};
using ValueTypes = ::testing::Types<float, C3DVector, CQuaternion>;
TYPED_TEST_SUITE(TrackTest, ValueTypes);

TYPED_TEST(TrackTest, EmptyTrackYieldsDefaultAndNoRange) {
  CTypedAnimatedValue<TypeParam> track;
  EXPECT_EQ(track.GetValueAt(0.0f), TypeParam());
  EXPECT_EQ(track.GetValueAt(-5.0f), TypeParam());
  // The odd starting values make a write visible: a track without keys returns false and must
  // leave both arguments as they were.
  float first = 7.0f, last = 8.0f;
  EXPECT_FALSE(track.GetTimeRange(first, last));
  EXPECT_EQ(first, 7.0f);
  EXPECT_EQ(last, 8.0f);
  // Starts with one entry to show that an empty track neither adds to the list nor clears it.
  std::vector<float> times{0.5f};
  track.AppendKeyTimes(times);
  EXPECT_EQ(times, std::vector<float>{0.5f});
  EXPECT_EQ(track.GetValueType(), typeid(TypeParam));
}

TYPED_TEST(TrackTest, OneKeyYieldsItsValueEverywhere) {
  CTypedAnimatedValue<TypeParam> track;
  track.InsertKey(2.5f, MakeValue<TypeParam>(3.0f));
  // The times lie before, at and after the only key. Nothing is extrapolated, so exact equality is
  // expected even far away.
  for (float t : {-100.0f, 0.0f, 2.5f, 3.0f, 1e9f})
    EXPECT_EQ(track.GetValueAt(t), MakeValue<TypeParam>(3.0f)) << t;
  float first = 0.0f, last = 0.0f;
  EXPECT_TRUE(track.GetTimeRange(first, last));
  EXPECT_EQ(first, 2.5f);
  EXPECT_EQ(last, 2.5f);
}

TYPED_TEST(TrackTest, InnerKeyTimeYieldsThatKeyExactly) {
  CTypedAnimatedValue<TypeParam> track;
  track.InsertKey(0.0f, MakeValue<TypeParam>(0.0f));
  track.InsertKey(1.0f, MakeValue<TypeParam>(5.0f));
  track.InsertKey(2.0f, MakeValue<TypeParam>(1.0f));
  // Exact comparison on purpose: at a key's own time the stored value must come back without
  // rounding from interpolation. The times -1 and 3 lie outside the keys and take the first and
  // last value.
  EXPECT_EQ(track.GetValueAt(1.0f), MakeValue<TypeParam>(5.0f));
  EXPECT_EQ(track.GetValueAt(-1.0f), MakeValue<TypeParam>(0.0f));
  EXPECT_EQ(track.GetValueAt(2.0f), MakeValue<TypeParam>(1.0f));
  EXPECT_EQ(track.GetValueAt(3.0f), MakeValue<TypeParam>(1.0f));
}

TYPED_TEST(TrackTest, InsertionSortsAndKeepsTheFirstOfEqualTimes) {
  CTypedAnimatedValue<TypeParam> track;
  // Inserted out of order, so the sorted list further down proves that insertion sorts. The second
  // member of the result tells whether a key was added.
  for (float t : {3.0f, 1.0f, 2.0f})
    EXPECT_TRUE(track.InsertKey(t, MakeValue<TypeParam>(t)).second);
  // Time 2 is taken, so the value made from 9 is refused and the returned position points at the
  // key already there.
  const auto again = track.InsertKey(2.0f, MakeValue<TypeParam>(9.0f));
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->first, 2.0f);
  // Among the times 1, 2, 3 the existing key has index 1.
  EXPECT_EQ(again.first - track.GetTimeValueMap().begin(), 1);
  EXPECT_EQ(again.first->second, MakeValue<TypeParam>(2.0f));
  std::vector<float> times;
  track.AppendKeyTimes(times);
  EXPECT_EQ(times, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  // The caller overwrites through the position.
  again.first->second = MakeValue<TypeParam>(9.0f);
  EXPECT_EQ(track.GetValueAt(2.0f), MakeValue<TypeParam>(9.0f));
}

TYPED_TEST(TrackTest, AppendKeyTimesKeepsExistingTimes) {
  CTypedAnimatedValue<TypeParam> track;
  track.InsertKey(1.0f, MakeValue<TypeParam>(1.0f));
  track.InsertKey(0.5f, MakeValue<TypeParam>(2.0f));
  std::vector<float> times{0.5f};
  track.AppendKeyTimes(times);
  // The times are appended in track order behind the existing entry. The list is neither sorted
  // nor freed of duplicates, so 0.5 appears twice.
  EXPECT_EQ(times, (std::vector<float>{0.5f, 0.5f, 1.0f}));
}

TYPED_TEST(TrackTest, InterpolatesBetweenKeys) {
  CTypedAnimatedValue<TypeParam> track;
  const TypeParam a = MakeValue<TypeParam>(1.0f);
  const TypeParam b = MakeValue<TypeParam>(3.0f);
  track.InsertKey(1.0f, a);
  track.InsertKey(3.0f, b);
  // Time 1.5 lies a quarter of the way from 1 to 3, as (1.5 - 1) / (3 - 1) = 0.25; the float track
  // gives 1 + 2 * 0.25 = 1.5. Rotations are interpolated on the sphere, and the compile-time
  // branch keeps the linear formula from being instantiated for them.
  if constexpr (std::is_same_v<TypeParam, CQuaternion>)
    ExpectValueNear(track.GetValueAt(1.5f), CQuaternion::Slerp(a, b, 0.25f));
  else
    ExpectValueNear(track.GetValueAt(1.5f), a + (b - a) * 0.25f);
}

TEST(AnimatedValueTest, FloatTrackEdgeCases) {
  CTypedAnimatedValue<float> track;
  EXPECT_EQ(track.GetValueAt(1.0f), 0.0f);
  track.InsertKey(0.0f, 0.0f);
  track.InsertKey(2.0f, 4.0f);
  const struct {
    float time, value;
  } cases[] = {{0.5f, 1.0f}, {-1.0f, 0.0f}, {2.0f, 4.0f}, {3.0f, 4.0f}};
  // Time 0.5 is a quarter of the way from 0 to 2, giving 4 * 0.25 = 1. These numbers are exact in
  // binary, so no tolerance is needed.
  for (const auto &c : cases)
    EXPECT_EQ(track.GetValueAt(c.time), c.value) << c.time;
}

TEST(AnimatedValueTest, EmptyVectorAndRotationTracksYieldZeroAndIdentity) {
  EXPECT_EQ(CTypedAnimatedValue<C3DVector>().GetValueAt(1.0f),
            C3DVector(0, 0, 0));
  // The default rotation is the identity with w = 1, not four zeros, which would be no rotation at
  // all.
  EXPECT_EQ(CTypedAnimatedValue<CQuaternion>().GetValueAt(1.0f),
            CQuaternion(0, 0, 0, 1));
}

// Boost writes these names into archives for objects saved through a base pointer. A changed name
// would make archives that hold the old one unreadable.
TEST(AnimatedValueTest, ExportKeys) {
  EXPECT_STREQ(boost::serialization::guid<CTypedAnimatedValue<float>>(),
               "CTypedAnimatedValue<float>");
  EXPECT_STREQ(boost::serialization::guid<CTypedAnimatedValue<C3DVector>>(),
               "CTypedAnimatedValue<C3DVector>");
  EXPECT_STREQ(boost::serialization::guid<CTypedAnimatedValue<CQuaternion>>(),
               "CTypedAnimatedValue<CQuaternion>");
}

TEST(AnimatedValueTest, BinaryLayoutEndsWithCountAndKeys) {
  CTypedAnimatedValue<float> track;
  track.InsertKey(0.0f, 1.0f);
  track.InsertKey(1.0f, 3.0f);
  std::stringstream stream;
  {
    // The block ends the archive before the bytes are taken from the stream.
    boost::archive::binary_oarchive archive(stream);
    archive << track;
  }
  const std::string bytes = stream.str();
  ASSERT_GE(bytes.size(), 24u);
  // Only the end is checked, which leaves the archive header out: an 8-byte count and two keys of
  // 4 bytes time and 4 bytes value make 8 + 2 * 8 = 24.
  const char *tail = bytes.data() + bytes.size() - 24;
  std::uint64_t count = 0;
  std::memcpy(&count, tail, 8);
  EXPECT_EQ(count, 2u);
  float values[4];
  // Time and value alternate: 0, 1 for the first key and 1, 3 for the second.
  std::memcpy(values, tail + 8, 16);
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_EQ(values[2], 1.0f);
  EXPECT_EQ(values[3], 3.0f);

  CTypedAnimatedValue<float> loaded;
  {
    // Taking the string copied the bytes without consuming them, so the same stream can still be
    // read from its start.
    CBinaryInputArchive archive(stream);
    archive >> loaded;
  }
  EXPECT_EQ(loaded.GetTimeValueMap(), track.GetTimeValueMap());
}

TEST(AnimatedValueTest, XmlArchiveUsesTheFieldNames) {
  CTypedAnimatedValue<C3DVector> track;
  track.InsertKey(1.0f, C3DVector(1, 2, 3));
  std::stringstream stream;
  {
    // The XML archive writes its closing tag when it is destroyed, so the text is complete only
    // after this block.
    boost::archive::polymorphic_xml_oarchive archive(stream);
    archive << boost::serialization::make_nvp("Track", track);
  }
  const std::string xml = stream.str();
  // Some names are searched without the closing bracket because attributes may follow them in the
  // tag. The number is matched by its first digits only.
  for (const char *name : {"<BaseType", "<TimeValueMap", "<nMapEntry>1<",
                           "<Key>", "<Value", "<X>1.0"})
    EXPECT_NE(xml.find(name), std::string::npos) << name << "\n" << xml;
}

// A text archive written by hand with keys out of order and a repeated
// time loads sorted, keeping the first of the repeated keys.
TEST(AnimatedValueTest, UnsortedAndDuplicateEntriesLoadSorted) {
  CTypedAnimatedValue<float> source;
  // Three real keys are saved first, so the archive's own header stays valid and the count 3 still
  // fits the replaced entries.
  source.InsertKey(0.0f, 10.0f);
  source.InsertKey(1.0f, 20.0f);
  source.InsertKey(2.0f, 30.0f);
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive archive(stream);
    archive << source;
  }
  std::string text = stream.str();
  // Rewrite the keys 0, 1, 2 into 2, 0, 2: times 2 (30), 0 (20), 2 (10).
  const std::size_t at = text.rfind(" 3 ");
  // The last " 3 " is the count in front of the keys. Without it the substring below would have no
  // valid cut.
  ASSERT_NE(at, std::string::npos) << text;
  text = text.substr(0, at) + " 3 2 30 0 20 2 10\n";
  std::istringstream input(text);
  CTypedAnimatedValue<float> loaded;
  {
    CTextInputArchive archive(input);
    archive >> loaded;
  }
  const auto &map = loaded.GetTimeValueMap();
  // Of the two entries at time 2, the one read first, with value 30, stays and the 10 is dropped.
  // That leaves two keys, at 0 and 2.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, 0.0f);
  EXPECT_EQ(map.begin()->second, 20.0f);
  EXPECT_EQ(map.rbegin()->first, 2.0f);
  EXPECT_EQ(map.rbegin()->second, 30.0f);
}

// A damaged count reserves a bounded amount and fails at the end of the
// input instead of allocating the claim.
TEST(AnimatedValueTest, HugeCountDoesNotReserveTheClaim) {
  CTypedAnimatedValue<float> source;
  source.InsertKey(0.0f, 1.0f);
  std::stringstream stream;
  {
    boost::archive::binary_oarchive archive(stream);
    archive << source;
  }
  std::string bytes = stream.str();
  // The claim is 2^48 - 1 entries; at 8 bytes each that would be about 2 PiB.
  const std::uint64_t claim = 0xFFFFFFFFFFFFull;
  // With one key the data ends in 8 bytes of count and 8 of key, so the count starts 16 bytes
  // before the end.
  std::memcpy(&bytes[bytes.size() - 16], &claim, 8);
  std::istringstream input(bytes);
  CTypedAnimatedValue<float> loaded;
  CBinaryInputArchive archive(input);
  // One real key follows the count, so reading the second runs out of input and throws.
  EXPECT_ANY_THROW(archive >> loaded);
}

TEST(AnimatedValueTest, PolymorphicPointerRoundTrip) {
  std::unique_ptr<CAnimatedValue> track(new CTypedAnimatedValue<CQuaternion>);
  // InsertKey takes the value type and so is called on the concrete track; the cast is valid
  // because the line above created that class.
  static_cast<CTypedAnimatedValue<CQuaternion> &>(*track).InsertKey(
      1.0f, CQuaternion(0, 0, 1, 0));
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive archive(stream);
    // Boost numbers registered classes in the order of registration, so the writer and the reader
    // must register the same types in the same order.
    RegisterAllTypes(archive);
    // Saving through the base pointer makes the archive store the concrete class, which is what
    // the test is about.
    const CAnimatedValue *pointer = track.get();
    archive << pointer;
  }
  CAnimatedValue *loaded = nullptr;
  {
    CTextInputArchive archive(stream);
    RegisterAllTypes(archive);
    archive >> loaded;
  }
  // Loading a pointer creates the object and leaves it to the caller. It is owned before the
  // assertion, so an early return still frees it.
  std::unique_ptr<CAnimatedValue> owner(loaded);
  auto *typed = dynamic_cast<CTypedAnimatedValue<CQuaternion> *>(loaded);
  ASSERT_NE(typed, nullptr);
  // The only key is at time 1, so time 5 gives its value unchanged.
  EXPECT_EQ(typed->GetValueAt(5.0f), CQuaternion(0, 0, 1, 0));
}

} // namespace
