// AnimationTextureTest.cpp: a hand-built skeleton whose skeletal animation
// is baked into an animation image and read by a 2D texture on the fake
// device, end to end.
#include "model/AnimationImage.h"
#include "model/AnimationImageTimeRange.h"
#include "model/Bone.h"
#include "model/SkeletalAnimation.h"

#include "image/2DTexture.h"

#include "application/ContextLockGuard.h"

#include "framework/CustomDataContext.h"

#include "tests/image/TextureTestSupport.h"
#include "tests/model/AnimationFixture.h"
#include "tests/render/fakes/FakeTextureData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using animationtest::AxisAngle;
using animationtest::MakeTransform;
using animationtest::TransformPoint;
using imagetest::TextureTreeTest;
using testsupport::AddChildTo;

namespace {

// Parent before child. The index b stands for the same bone in rests, shifts and entries and in
// the rows of the baked image.
const char *const kBones[3] = {"RootBone", "Upper", "Lower"};

float ScaleAt(int b, float t) { return 1.0f + 0.1f * b + 0.05f * t; }
// The axis (0, 0.6, 0.8) has length 1. The angle depends on both bone and time, so a mixed-up row
// or column shows.
CQuaternion RotationAt(int b, float t) {
  return AxisAngle(0.0f, 0.6f, 0.8f, 0.2f * t + 0.1f * b);
}
// The shift moves a bone along x only and lets a test change one track without touching its key
// times.
C3DVector TranslationAt(int b, float t, float shift) {
  return C3DVector(0.1f * t + shift, -0.2f * t + b, 0.3f * b);
}

// Fixture with the whole path below one "Model": plain channels and a chain of three bones feed
// the skeletal animation, the animation image bakes that into texels, and the texture passes these
// to the fake device's factory. The expected values are computed separately with matrices, from
// the same channel functions.
class AnimationTexture : public TextureTreeTest {
protected:
  void SetUp() override {
    TextureTreeTest::SetUp();
    CUpdateScope scope;
    model = AddChildTo(*root, std::make_unique<CPlainParentComponent>("Model"));
    for (int b = 0; b < 3; ++b)
      rests[b] = MakeTransform(1.0f + 0.25f * b, AxisAngle(1, 0, 0, 0.3f * b),
                               C3DVector(0, 1.0f * b, 0));
    // Built from the inside out: a bone must get its children before it is moved into its parent.
    auto top = std::make_unique<CBone>(kBones[0], rests[0]);
    auto upper = std::make_unique<CBone>(kBones[1], rests[1]);
    upper->AddChildBone(std::make_unique<CBone>(kBones[2], rests[2]));
    top->AddChildBone(std::move(upper));
    AddChildTo(*model, std::move(top));
    animation =
        AddChildTo(*model, std::make_unique<CPlainAnimation>("Animation"));
    // Needs the animation pointer set just above. Replacing also serves to add a track whose name
    // isn't there yet.
    for (int b = 0; b < 3; ++b)
      SetTracks(b, 0.0f);
    AddChildTo(*model, std::make_unique<CSkeletalAnimation>(
                           "SkeletalAnimation", "Parent/RootBone",
                           "Parent/Animation", 0.0f));
    auto image = std::make_unique<CAnimationImage>("AnimationImage");
    image->AddReferenceString("Animation", "Parent/SkeletalAnimation");
    // One entry for each bone, in the order of kBones; this order decides which pair of image rows
    // belongs to which bone.
    for (int b = 0; b < 3; ++b)
      image->AddTransformation(kBones[b], entries[b]);
    image->AddChild(std::make_unique<CAnimationImageTimeRange>());
    AddChildTo(*model, std::move(image));
    auto texture = std::make_unique<C2DTexture>("AnimationTexture");
    texture->AddReferenceString("Image", "Parent/AnimationImage");
    texture->AddReferenceString("Device", "/Engine/Device");
    AddChildTo(*model, std::move(texture));
  }

  // Gives one bone new tracks keyed at 0, 1, 2 and 3 and remembers the shift, so that later
  // expectations follow. It doesn't mark the animation as changed; that is left to the caller.
  void SetTracks(int b, float shift) {
    shifts[b] = shift;
    auto s = std::make_unique<CTypedAnimatedValue<float>>();
    auto r = std::make_unique<CTypedAnimatedValue<CQuaternion>>();
    auto p = std::make_unique<CTypedAnimatedValue<C3DVector>>();
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f}) {
      s->InsertKey(t, ScaleAt(b, t));
      r->InsertKey(t, RotationAt(b, t));
      p->InsertKey(t, TranslationAt(b, t, shift));
    }
    const std::string name = kBones[b];
    animation->ReplaceAnimatedValue(name + "Scaling", std::move(s));
    animation->ReplaceAnimatedValue(name + "Rotation", std::move(r));
    animation->ReplaceAnimatedValue(name + "Translation", std::move(p));
  }

  // Every texel against the matrix product of the entry matrix, the local
  // channel matrices and the resting matrices; texels holds the 3 x 6
  // float4 image row by row.
  void ExpectTexelsMatch(const std::uint8_t *pixels) {
    const C3DVector probe(0.3f, -0.5f, 0.9f);
    // One column for each whole time 0, 1 and 2. The keys run to 3, but the end time has no column
    // of its own.
    for (std::uint32_t i = 0; i < 3; ++i) {
      const float t = static_cast<float>(i);
      CMatrix4x4 world;
      for (int b = 0; b < 3; ++b) {
        const CMatrix4x4 local =
            CMatrix4x4::Multiply(MakeTransform(ScaleAt(b, t), RotationAt(b, t),
                                               TranslationAt(b, t, shifts[b])),
                                 rests[b]);
        world = b == 0 ? local : CMatrix4x4::Multiply(local, world);
        // The left factor acts first, so the probe goes through the entry matrix before the bone's
        // composed transform.
        const C3DVector expected =
            TransformPoint(probe, CMatrix4x4::Multiply(entries[b], world));
        std::array<float, 8> texels;
        // Bone b uses rows 2b and 2b + 1, each with three texels of 16 bytes. For b = 1 and i = 2
        // the offsets are (6 + 2) * 16 = 128 and (9 + 2) * 16 = 176. Copying avoids reading floats
        // through a byte pointer that may not be aligned for them.
        std::memcpy(texels.data(), pixels + (2 * b * 3 + i) * 16, 16);
        std::memcpy(texels.data() + 4, pixels + ((2 * b + 1) * 3 + i) * 16, 16);
        // The first texel is the rotation; the second holds the translation in its first three
        // values and the scale in the fourth.
        const C3DVector actual =
            CQuaternion::RotateVector(
                CQuaternion(texels[0], texels[1], texels[2], texels[3]),
                probe * texels[7]) +
            C3DVector(texels[4], texels[5], texels[6]);
        EXPECT_NEAR(actual.x, expected.x, 2e-4f) << b << " " << t;
        EXPECT_NEAR(actual.y, expected.y, 2e-4f) << b << " " << t;
        EXPECT_NEAR(actual.z, expected.z, 2e-4f) << b << " " << t;
      }
    }
  }

  // The image as a fresh bake gives it.
  void ExpectBakeMatches() {
    auto *image = ContextAs<CAnimationImageContext>("/Model/AnimationImage");
    ASSERT_NE(image, nullptr);
    // Keeps the image compiled while its pixels are read, and lets go on each way out, including a
    // failed ASSERT.
    CContextLockGuard lock(*image);
    const CImageData *data = image->GetImageData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->Size, (SSize{3, 6}));
    ExpectTexelsMatch(data->Pixels.get());
  }

  // The image as the texture handed it to the factory.
  void ExpectTextureMatches() {
    // Takes no lock, so the caller must have compiled the texture before.
    auto *texture = ContextAs<C2DTextureContext>("/Model/AnimationTexture");
    ASSERT_NE(texture, nullptr);
    const auto *data =
        dynamic_cast<const CFakeTextureData *>(texture->GetContextData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ImageFormat.ToWord(), 0x040F);
    // Checked before the comparison, which reads 288 bytes without looking at the size.
    ASSERT_EQ(data->ImageTexels.size(), 3u * 6u * 16u);
    ExpectTexelsMatch(data->ImageTexels.data());
  }

  // Compiles the time range and returns its first three values: start, end and a factor that is
  // 1/3 for the range 0 to 3.
  std::array<float, 3> TimeRange() {
    CContext *range =
        ContextAt("/Model/AnimationImage/AnimationImageTimeRange");
    EXPECT_EQ(testsupport::CompileFailure(range), "");
    const auto &value =
        dynamic_cast<CCustomDataContext<CVectorValue<3, 4>> &>(*range)
            .GetComputedValue();
    return {value[0], value[1], value[2]};
  }

  CPlainParentComponent *model = nullptr;
  CPlainAnimation *animation = nullptr;
  CMatrix4x4 rests[3];
  // The shift each bone's translation track was last built with; ExpectTexelsMatch needs it to
  // work out the current pose.
  float shifts[3] = {0, 0, 0};
  const CMatrix4x4 entries[3] = {
      MakeTransform(1.0f, CQuaternion(), C3DVector(0, 0, 0)),
      MakeTransform(0.5f, AxisAngle(0, 0, 1, 0.5f), C3DVector(0, -1, 0)),
      MakeTransform(2.0f, AxisAngle(0, 1, 0, -0.5f), C3DVector(1, -2, 0))};
};

TEST_F(AnimationTexture, BakesTheSkeletonForTheFactory) {
  CContext *texture = ContextAt("/Model/AnimationTexture");
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  ASSERT_EQ(Factory()->TextureCalls.size(), 1u);
  const SFake2DTextureCall &call = Factory()->TextureCalls.back();
  EXPECT_EQ(call.TexelType.VectorType.ToWord(), 0x040F);
  EXPECT_EQ(call.Resolution, (SSize{3, 6}));
  ExpectTextureMatches();
  // Bakes are checked at both ends, so a mismatch shows whether the bake or the hand-over to the
  // factory went wrong.
  ExpectBakeMatches();

  const std::array<float, 3> range = TimeRange();
  EXPECT_EQ(range[0], 0.0f);
  EXPECT_EQ(range[1], 3.0f);
  EXPECT_NEAR(range[2], 1.0f / 3.0f, 1e-7f);
}

TEST_F(AnimationTexture, AChangedAnimationMakesTheTextureAgain) {
  CContext *texture = ContextAt("/Model/AnimationTexture");
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  // Also compiles the time range, without which its fall back to the resolved state below would
  // prove nothing.
  ASSERT_EQ(TimeRange()[1], 3.0f);
  ASSERT_EQ(Factory()->TextureCalls.size(), 1u);

  // A replaced track and the changed mark: the texture and the time range
  // fall back to be compiled again.
  {
    CUpdateScope scope;
    // Upper's shift also moves Lower, its child, so two of the three row pairs change.
    SetTracks(1, 0.75f);
    animation->MarkChanged();
  }
  EXPECT_EQ(texture->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(
      ContextAt("/Model/AnimationImage/AnimationImageTimeRange")->GetState(),
      ORVCS_RESOLVED);
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  ASSERT_EQ(Factory()->TextureCalls.size(), 2u);
  // The new track has the same key times, so the image keeps its size and only its content
  // differs.
  EXPECT_EQ(Factory()->TextureCalls.back().Resolution, (SSize{3, 6}));
  ExpectTextureMatches();
  EXPECT_EQ(TimeRange()[1], 3.0f);

  // Keys up to 5: the next bake is wider and the time range follows.
  {
    CUpdateScope scope;
    auto track = std::make_unique<CTypedAnimatedValue<float>>();
    track->InsertKey(0.0f, ScaleAt(2, 0.0f));
    // One channel of one bone is enough to lengthen the whole bake: the end time moves to 5
    // although the other tracks still stop at 3.
    track->InsertKey(5.0f, ScaleAt(2, 5.0f));
    animation->ReplaceAnimatedValue("LowerScaling", std::move(track));
    animation->MarkChanged();
  }
  ASSERT_EQ(testsupport::CompileFailure(texture), "");
  ASSERT_EQ(Factory()->TextureCalls.size(), 3u);
  // An end time of 5 gives five columns, just as 3 gave three. The texels aren't compared here,
  // because ExpectTexelsMatch is laid out for a width of 3.
  EXPECT_EQ(Factory()->TextureCalls.back().Resolution, (SSize{5, 6}));
  const std::array<float, 3> range = TimeRange();
  EXPECT_EQ(range[1], 5.0f);
  EXPECT_NEAR(range[2], 0.2f, 1e-7f);
}

} // namespace
