// AnimationImageTest.cpp: texel conversion, the bake of tracks into the
// animation image, and its time range.
#include "model/AnimationImage.h"
#include "model/AnimationImageTimeRange.h"
#include "model/Matrix4x4Math.h"

#include "framework/CustomDataContext.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/model/AnimationFixture.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using animationtest::AxisAngle;
using animationtest::MakeTransform;
using testsupport::AddChildTo;
using testsupport::CompileFailure;
using testsupport::LockFailure;

namespace {

// The four floats of texel (column, row) of a float4 image.
std::array<float, 4> Texel(const CImageData &image, std::uint32_t column,
                           std::uint32_t row) {
  std::array<float, 4> texel;
  // Texels are 16 bytes each, in rows without padding: texel (1, 1) of an image two wide starts at
  // byte (1 * 2 + 1) * 16 = 48. The image must have four float channels, and the position is not
  // checked.
  std::memcpy(texel.data(),
              image.Pixels.get() + (row * image.Size.Width + column) * 16, 16);
  return texel;
}

TEST(WriteImageTexel, ConvertsEveryElementType) {
  struct SCase {
    ORV_SCALAR_TYPE Type;
    float Value;
    std::uint64_t Expected; // the stored bytes, little-endian
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Plain integer types drop the fraction (-1.7 becomes -1, stored as 0xFF) and narrow ones keep
  // the low bits (300 becomes 44 in a byte). Normalized types scale by the largest value and then
  // truncate: 0.5 * 127 = 63.5 gives 63. NaN is stored as 0 in the unsigned short case, and 1e20
  // saturates the unsigned long.
  const std::vector<SCase> cases = {
      {ORVST_CHAR, -1.7f, 0xFF},
      {ORVST_CHAR, 300.0f, 300 & 0xFF},
      {ORVST_CHAR_NORMALIZED, 0.5f, 63},
      {ORVST_UNSIGNED_CHAR, 2.9f, 2},
      {ORVST_UNSIGNED_CHAR_NORMALIZED, 1.0f, 255},
      {ORVST_UNSIGNED_INT_10BIT, 70000.0f, 70000 & 0xFFFF},
      {ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 0.5f, 32767},
      {ORVST_SHORT, -2.0f, 0xFFFE},
      {ORVST_SHORT_NORMALIZED, -1.0f, 0x10000 - 32767},
      {ORVST_UNSIGNED_SHORT, nan, 0},
      {ORVST_UNSIGNED_SHORT_NORMALIZED, 1.0f, 65535},
      {ORVST_LONG, -3.5f, 0xFFFFFFFD},
      {ORVST_LONG_NORMALIZED, 1.0f, 2147483647},
      {ORVST_UNSIGNED_LONG, 1e20f, 0xFFFFFFFF},
      {ORVST_UNSIGNED_LONG_NORMALIZED, 1.0f, 4294967295u},
      // 1 + 2^-11 lies halfway between two halves: ties go to even (1.0).
      {ORVST_HALF, 1.00048828125f, Imath::half(1.0f).bits()},
      {ORVST_HALF, 1.00146484375f, Imath::half(1.001953125f).bits()},
      {ORVST_FLOAT, 1.25f, 0x3FA00000},
      {ORVST_DOUBLE, 1.25f, 0x3FF4000000000000ull},
  };
  for (const SCase &each : cases) {
    const std::uint32_t size = GetScalarTypeSize(each.Type);
    CImageData image;
    image.Resize(SSize{2, 2}, SVectorType(each.Type, 2));
    // The fill pattern makes a stray write visible: the byte just before the target texel must
    // still be 0xAB afterwards.
    std::memset(image.Pixels.get(), 0xAB, image.GetByteSize());
    // Three values into two channels: the third is dropped.
    const float values[3] = {each.Value, each.Value, 9.0f};
    WriteImageTexel(image, values, 3, 1, 1, each.Type);
    // Texel (1, 1) of the 2 x 2 image has index 3, and each texel holds two channels of `size`
    // bytes.
    const std::uint8_t *texel = image.Pixels.get() + 3 * 2 * size;
    for (int channel = 0; channel < 2; ++channel) {
      // Starting from zero leaves the bytes above `size` at 0, so types of all widths compare with
      // the same 64-bit number. This relies on a little-endian host.
      std::uint64_t stored = 0;
      std::memcpy(&stored, texel + channel * size, size);
      EXPECT_EQ(stored, each.Expected)
          << "type " << each.Type << " value " << each.Value;
    }
    // The texel before is untouched.
    EXPECT_EQ(image.Pixels.get()[3 * 2 * size - 1], 0xAB) << each.Type;
  }
  // One value into a four-channel texel writes only channel 0.
  CImageData image;
  image.Resize(SSize{1, 1}, SVectorType(ORVST_FLOAT, 4));
  std::memset(image.Pixels.get(), 0, 16);
  const float one = 1.0f;
  WriteImageTexel(image, &one, 1, 0, 0, ORVST_FLOAT);
  EXPECT_EQ(Texel(image, 0, 0), (std::array<float, 4>{1, 0, 0, 0}));
  // Outside the image nothing is written.
  WriteImageTexel(image, &one, 1, 1, 0, ORVST_FLOAT);
  WriteImageTexel(image, &one, 1, 0, 1, ORVST_FLOAT);
}

// Adds an image component beside the "/Skeleton/Animation" of the base fixture and reads its baked
// data through the context. Bake and Unlock belong together: the returned data may be used only in
// between, since unlocking drops it.
class AnimationImages : public animationtest::AnimatedSkeletonTest {
protected:
  // The reference path is relative to the image: its parent is the skeleton folder, so
  // "Parent/Animation" reaches "/Skeleton/Animation". Without `bound` the image has no animation
  // to sample. The returned pointer is owned by the tree.
  CAnimationImage *AddImage(bool bound) {
    CUpdateScope scope;
    auto image = std::make_unique<CAnimationImage>("AnimationImage");
    if (bound)
      image->AddReferenceString("Animation", "Parent/Animation");
    return AddChildTo(*skeleton, std::move(image));
  }
  CAnimationImageContext *Context() {
    return dynamic_cast<CAnimationImageContext *>(
        testsupport::FindContextAt(*root, "/Skeleton/AnimationImage"));
  }
  // Bakes and keeps the image until Unlock.
  const CImageData *Bake() {
    CAnimationImageContext *context = Context();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method returns a pointer. The check below therefore leaves by hand.
    EXPECT_NE(context, nullptr);
    if (!context)
      return nullptr;
    context->Lock();
    locked = context;
    return context->GetImageData();
  }
  void Unlock() {
    if (locked)
      locked->Unlock();
    // Clearing the pointer makes a second Unlock do nothing instead of releasing the lock twice.
    locked = nullptr;
  }
  void AddLinearTranslation(const std::string &name,
                            std::initializer_list<float> times) {
    auto track = std::make_unique<CTypedAnimatedValue<C3DVector>>();
    for (float t : times)
      track->InsertKey(t, C3DVector(t, 0, 0));
    animation->AddAnimatedValue(name + "Translation", std::move(track));
  }

  CAnimationImageContext *locked = nullptr;
};

TEST_F(AnimationImages, WithoutAnimationEveryColumnHoldsTheMatrix) {
  CAnimationImage *image = AddImage(false);
  const CQuaternion q = AxisAngle(0, 1, 0, 0.8f);
  image->AddTransformation("A", MakeTransform(2.0f, q, C3DVector(1, 2, 3)));
  image->BeginTime = 0.0f;
  image->EndTime = 2.0f;
  const CImageData *data = Bake();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Format.ToWord(), 0x040F);
  ASSERT_EQ(data->Size, (SSize{2, 2}));
  // Each transformation takes two rows: row 0 holds the rotation quaternion, row 1 the translation
  // in the first three channels and the uniform scale in the fourth. With no tracks to sample,
  // both columns must hold the parts that went into MakeTransform.
  for (std::uint32_t i = 0; i < 2; ++i) {
    const auto r = Texel(*data, i, 0);
    const auto p = Texel(*data, i, 1);
    EXPECT_NEAR(r[0], q.x, 1e-5f);
    EXPECT_NEAR(r[1], q.y, 1e-5f);
    EXPECT_NEAR(r[2], q.z, 1e-5f);
    EXPECT_NEAR(r[3], q.w, 1e-5f);
    EXPECT_NEAR(p[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p[1], 2.0f, 1e-5f);
    EXPECT_NEAR(p[2], 3.0f, 1e-5f);
    EXPECT_NEAR(p[3], 2.0f, 1e-5f);
  }
  Unlock();
}

TEST_F(AnimationImages, NoEntriesGiveHeightZeroAndNoBuffer) {
  CAnimationImage *image = AddImage(true);
  image->BeginTime = 0.0f;
  image->EndTime = 3.0f;
  const CImageData *data = Bake();
  ASSERT_NE(data, nullptr);
  // The width still follows from the time range, 3 columns for 0 to 3, while the height is two
  // rows per transformation and so 0. The image data exists, but its pixel pointer is null.
  EXPECT_EQ(data->Size, (SSize{3, 0}));
  EXPECT_EQ(data->Pixels, nullptr);
  Unlock();
}

// Each case in its own folder "/Case<k>" with its animation and image.
TEST_F(AnimationImages, ColumnsSampleAccumulatedTimes) {
  struct SCase {
    float Begin, End, Step;
    std::vector<float> Keys;
    std::vector<float> Columns;
    float RangeBegin, RangeEnd;
  };
  // The times are summed step by step in float, as the bake does. A product such as 3 * 0.3f can
  // differ in the last bit, and the texels are compared exactly.
  const float a = 0.3f, b = a + 0.3f, c = b + 0.3f;
  // When the end lies before the begin, the range comes from the keys: the first case samples 0, 1
  // and 2 out of keys 0 to 3, as the end itself gets no column. In the second, 0.9 is still below
  // 1, which gives four columns. Equal begin and end give one column, and an inverted range
  // without keys falls back to 0 to 0, also with one column.
  const std::vector<SCase> cases = {
      {0, -1, 1, {0, 1, 2, 3}, {0, 1, 2}, 0, 3},
      {0, 1, 0.3f, {0, 10}, {0, a, b, c}, 0, 1},
      {1.5f, 1.5f, 1, {0, 10}, {1.5f}, 1.5f, 1.5f},
      {2, 1, 1, {0.5f, 2.5f}, {0.5f, 1.5f}, 0.5f, 2.5f},
      {0, -1, 1, {}, {0}, 0, 0},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string folder = "Case" + std::to_string(k);
    CTypedAnimatedValue<C3DVector> reference;
    CAnimationImage *image = nullptr;
    {
      CUpdateScope scope;
      auto *parent =
          AddChildTo(*root, std::make_unique<CPlainParentComponent>(folder));
      auto *plain =
          AddChildTo(*parent, std::make_unique<CPlainAnimation>("Animation"));
      auto track = std::make_unique<CTypedAnimatedValue<C3DVector>>();
      for (float t : each.Keys)
        track->InsertKey(t, C3DVector(t, 0, 0));
      // The reference takes the keys before the track is moved into the animation, as `track` is
      // null after that. Sampling it with GetValueAt gives the exact value each column must hold.
      reference.GetTimeValueMap() = track->GetTimeValueMap();
      plain->AddAnimatedValue("BTranslation", std::move(track));
      auto owned = std::make_unique<CAnimationImage>("AnimationImage");
      owned->AddReferenceString("Animation", "Parent/Animation");
      image = AddChildTo(*parent, std::move(owned));
    }
    // With an identity matrix the translation in row 1 is the track's own value, so it can be
    // compared directly.
    image->AddTransformation("B", CMatrix4x4());
    image->BeginTime = each.Begin;
    image->EndTime = each.End;
    image->StepTime = each.Step;
    auto *context = dynamic_cast<CAnimationImageContext *>(
        testsupport::FindContextAt(*root, "/" + folder + "/AnimationImage"));
    ASSERT_NE(context, nullptr);
    context->Lock();
    const CImageData *data = context->GetImageData();
    ASSERT_NE(data, nullptr);
    // A fatal check, because the loop below uses the image width to index the expected columns.
    ASSERT_EQ(data->Size.Width, each.Columns.size()) << k;
    for (std::uint32_t i = 0; i < data->Size.Width; ++i)
      EXPECT_EQ(Texel(*data, i, 1)[0], reference.GetValueAt(each.Columns[i]).x)
          << k << " column " << i;
    // The range is read before Unlock, which would reset it.
    EXPECT_EQ(context->GetBeginTime(), each.RangeBegin) << k;
    EXPECT_EQ(context->GetEndTime(), each.RangeEnd) << k;
    context->Unlock();
  }
}

// Checks the baked texels by moving a point with them and comparing it with the same point moved
// by the matrix and the tracks separately. Comparing points instead of quaternions also accepts q
// and -q, which are the same rotation.
TEST_F(AnimationImages, TexelsComposeTheMatrixAndTheTracks) {
  const CQuaternion qm = AxisAngle(1, 0, 0, 0.4f);
  const C3DVector tm(0.5f, -1, 2);
  const float sm = 1.5f;
  {
    CUpdateScope scope;
    auto s = std::make_unique<CTypedAnimatedValue<float>>();
    s->InsertKey(0, 1.0f);
    s->InsertKey(2, 3.0f);
    auto r = std::make_unique<CTypedAnimatedValue<CQuaternion>>();
    r->InsertKey(0, AxisAngle(0, 0, 1, 0.0f));
    r->InsertKey(2, AxisAngle(0, 0, 1, 1.0f));
    auto p = std::make_unique<CTypedAnimatedValue<C3DVector>>();
    p->InsertKey(0, C3DVector(0, 0, 0));
    p->InsertKey(2, C3DVector(2, 4, 6));
    animation->AddAnimatedValue("HandScaling", std::move(s));
    animation->AddAnimatedValue("HandRotation", std::move(r));
    animation->AddAnimatedValue("HandTranslation", std::move(p));
  }
  CAnimationImage *image = AddImage(true);
  image->AddTransformation("Hand", MakeTransform(sm, qm, tm));
  // Begin and end keep their defaults, so the range comes from the keys, 0 to 2. Steps of 0.5 then
  // give the four columns 0, 0.5, 1 and 1.5.
  image->StepTime = 0.5f;
  const CImageData *data = Bake();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Format.ToWord(), 0x040F);
  ASSERT_EQ(data->Size, (SSize{4, 2}));
  const C3DVector x(0.3f, -0.7f, 1.1f);
  for (std::uint32_t i = 0; i < 4; ++i) {
    const float t = 0.5f * static_cast<float>(i);
    // The expected values interpolate the two keys of each track by hand. Column 1 has t = 0.5,
    // which gives scale 1.5, translation (0.5, 1, 1.5) and a quarter of the rotation.
    const float s = 1.0f + t;
    const CQuaternion r =
        CQuaternion::Slerp(AxisAngle(0, 0, 1, 0), AxisAngle(0, 0, 1, 1), t / 2);
    const C3DVector p(t, 2 * t, 3 * t);
    // The matrix acts first, with its scale, rotation and translation, and the tracks act on that
    // result in the same order. The track scale therefore also stretches `tm`, and the baked scale
    // is the product: 1.5 * 2 = 3 in column 2.
    const C3DVector expected =
        CQuaternion::RotateVector(
            r, (CQuaternion::RotateVector(qm, x * sm) + tm) * s) +
        p;
    const auto q = Texel(*data, i, 0);
    const auto tr = Texel(*data, i, 1);
    const C3DVector actual =
        CQuaternion::RotateVector(CQuaternion(q[0], q[1], q[2], q[3]),
                                  x * tr[3]) +
        C3DVector(tr[0], tr[1], tr[2]);
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << i;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << i;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << i;
  }
  Unlock();
}

TEST_F(AnimationImages, BadStepsAndWidthsFailTheBake) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct SCase {
    float Step, End;
    const char *Reason;
  };
  // With a step of 1 the end time equals the number of columns, so the last two cases sit on
  // either side of the width limit: 16384 still bakes, 16385 fails and the message must contain
  // that number. A null reason marks the case that has to succeed.
  const std::vector<SCase> cases = {
      {0.0f, 1.0f, "The step time must be a positive number."},
      {-1.0f, 1.0f, "The step time must be a positive number."},
      {nan, 1.0f, "The step time must be a positive number."},
      {1.0f, 16385.0f, "16385"},
      {1.0f, 16384.0f, nullptr},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string folder = "Case" + std::to_string(k);
    CAnimationImage *image = nullptr;
    {
      CUpdateScope scope;
      auto *parent =
          AddChildTo(*root, std::make_unique<CPlainParentComponent>(folder));
      image = AddChildTo(*parent,
                         std::make_unique<CAnimationImage>("AnimationImage"));
    }
    image->StepTime = each.Step;
    image->EndTime = each.End;
    // The images have no transformations, so even the widest one needs no pixel buffer. An empty
    // string means that the lock succeeded.
    const std::string causes = LockFailure(dynamic_cast<CLockableContext *>(
        testsupport::FindContextAt(*root, "/" + folder + "/AnimationImage")));
    if (!each.Reason) {
      EXPECT_EQ(causes, "");
      continue;
    }
    EXPECT_NE(causes.find("Failed to compile the animation image context at /" +
                          folder + "/AnimationImage."),
              std::string::npos)
        << causes;
    EXPECT_NE(causes.find(each.Reason), std::string::npos) << causes;
  }
}

TEST_F(AnimationImages, StepBelowTheFloatSpacingEndsAndFillsEveryColumn) {
  CAnimationImage *image = AddImage(false);
  image->AddTransformation("A",
                           MakeTransform(1, CQuaternion(), C3DVector(7, 0, 0)));
  // Floats near one million are 0.0625 apart, so adding a step of 0.001 rounds back to the same
  // time. A loop that only waited for the time to reach the end would never finish.
  image->BeginTime = 1e6f;
  image->EndTime = 1e6f + 0.0625f;
  image->StepTime = 0.001f;
  const CImageData *data = Bake();
  ASSERT_NE(data, nullptr);
  // The width is computed from the range instead: 0.0625 / 0.001 = 62.5, rounded up to 63. All of
  // these columns must be filled although the time stands still.
  ASSERT_EQ(data->Size.Width, 63u);
  for (std::uint32_t i = 0; i < data->Size.Width; ++i)
    EXPECT_EQ(Texel(*data, i, 1)[0], 7.0f) << i;
  Unlock();
}

TEST_F(AnimationImages, DecompileResetsTheRange) {
  CAnimationImage *image = AddImage(false);
  image->EndTime = 2.0f;
  Bake();
  EXPECT_EQ(Context()->GetEndTime(), 2.0f);
  Unlock();
  // After the unlock the context is back to the inverted range 0 to -1 and has no image data, so
  // nothing of the last bake can be read from it.
  EXPECT_EQ(Context()->GetBeginTime(), 0.0f);
  EXPECT_EQ(Context()->GetEndTime(), -1.0f);
  EXPECT_EQ(Context()->GetImageData(), nullptr);
}

TEST_F(AnimationImages, TransformationsKeepCallOrderAndRepeats) {
  CAnimationImage *image = AddImage(false);
  image->AddTransformation("B", CMatrix4x4());
  image->AddTransformation("A", CMatrix4x4());
  image->AddTransformation("B", CMatrix4x4());
  // Names are not keys here: the second "B" stays a separate entry, and nothing is sorted or
  // merged.
  const auto &list = image->GetTransformations();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].first, "B");
  EXPECT_EQ(list[1].first, "A");
  EXPECT_EQ(list[2].first, "B");
}

// The time range of an image in "/<folder>": (begin, end, 1 / (end -
// begin)) from the image's bake.
TEST_F(AnimationImages, TimeRangeFollowsTheBake) {
  struct SCase {
    float Begin, End;
    std::vector<float> Keys;
    float X, Y, Z;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The first case uses the given range, and 1 / 2 = 0.5. The second is inverted and takes the
  // keys 1 and 5, so the third value is 1 / 4. The last has neither a valid range nor keys, ends
  // up at 0 to 0, and 1 / 0 gives infinity.
  const std::vector<SCase> cases = {{0, 2, {}, 0, 2, 0.5f},
                                    {0, -1, {1, 5}, 1, 5, 0.25f},
                                    {1, 0, {}, 0, 0, inf}};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const SCase &each = cases[k];
    const std::string folder = "Case" + std::to_string(k);
    CAnimationImage *image = nullptr;
    {
      CUpdateScope scope;
      auto *parent =
          AddChildTo(*root, std::make_unique<CPlainParentComponent>(folder));
      auto *plain =
          AddChildTo(*parent, std::make_unique<CPlainAnimation>("Animation"));
      auto track = std::make_unique<CTypedAnimatedValue<float>>();
      for (float t : each.Keys)
        track->InsertKey(t, 1.0f);
      plain->AddAnimatedValue("BScaling", std::move(track));
      auto owned = std::make_unique<CAnimationImage>("AnimationImage");
      owned->AddReferenceString("Animation", "Parent/Animation");
      // The time range goes below the image because it reads the bake through its parent.
      owned->AddChild(std::make_unique<CAnimationImageTimeRange>());
      image = AddChildTo(*parent, std::move(owned));
    }
    image->AddTransformation("B", CMatrix4x4());
    image->BeginTime = each.Begin;
    image->EndTime = each.End;
    CContext *context = testsupport::FindContextAt(
        *root, "/" + folder + "/AnimationImage/AnimationImageTimeRange");
    // Compiling the time range is enough to get the image baked as well; the test never locks the
    // image itself.
    ASSERT_EQ(CompileFailure(context), "") << k;
    // Casting to a reference throws when the context has another type, so a wrong type fails the
    // test here and no null pointer is used.
    const auto &value =
        dynamic_cast<CCustomDataContext<CVectorValue<3, 4>> &>(*context)
            .GetComputedValue();
    EXPECT_EQ(value[0], each.X) << k;
    EXPECT_EQ(value[1], each.Y) << k;
    EXPECT_EQ(value[2], each.Z) << k;
  }
}

TEST_F(AnimationImages, TimeRangeNeedsAnAnimationImageParent) {
  {
    CUpdateScope scope;
    AddChildTo(*skeleton, std::make_unique<CAnimationImageTimeRange>());
  }
  // The parent here is the plain skeleton folder and not an animation image, so compiling has to
  // give a non-empty failure text.
  EXPECT_NE(CompileFailure(testsupport::FindContextAt(
                *root, "/Skeleton/AnimationImageTimeRange")),
            "");
  const auto &table = CAnimationImageTimeRange::GetStaticBindingTable();
  EXPECT_EQ(table.Parent.GetName(), "Parent");
  EXPECT_FALSE(table.Parent.IsOptional());
  EXPECT_EQ(table.Parent.GetRequiredState(), ORVCS_RESOLVED);
  // Passing on the parent's changes is what brings a new bake of the image to the time range.
  EXPECT_TRUE(table.Parent.PropagatesChanges());
}

TEST_F(AnimationImages, AddedTransformationBakesAgainAndTheRangeFollows) {
  CAnimationImage *image = AddImage(true);
  {
    CUpdateScope scope;
    image->AddChild(std::make_unique<CAnimationImageTimeRange>());
    auto track = std::make_unique<CTypedAnimatedValue<float>>();
    track->InsertKey(1.0f, 1.0f);
    track->InsertKey(3.0f, 1.0f);
    animation->AddAnimatedValue("LateScaling", std::move(track));
  }
  // Only tracks of listed transformations count toward the range. The animation has keys for
  // "Late" alone, so with just "Early" in the list the range is 0 to 0.
  image->AddTransformation("Early", CMatrix4x4());
  CContext *range = testsupport::FindContextAt(
      *root, "/Skeleton/AnimationImage/AnimationImageTimeRange");
  ASSERT_EQ(CompileFailure(range), "");
  // The reference is taken once and read again after the second compile, so the new result has to
  // appear in the same value object.
  const auto &value =
      dynamic_cast<CCustomDataContext<CVectorValue<3, 4>> &>(*range)
          .GetComputedValue();
  EXPECT_EQ(value[1], 0.0f);
  {
    CUpdateScope scope;
    // Listing "Late" brings in its keys at 1 and 3. The image has to bake again and the time range
    // has to follow, which gives 1, 3 and 1 / (3 - 1) = 0.5.
    image->AddTransformation("Late", CMatrix4x4());
  }
  ASSERT_EQ(CompileFailure(range), "");
  EXPECT_EQ(value[0], 1.0f);
  EXPECT_EQ(value[1], 3.0f);
  EXPECT_EQ(value[2], 0.5f);
}

} // namespace
