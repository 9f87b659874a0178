// AnimationTest.cpp: plain animations, the key-time lists of the
// composition, and skeletal animations composing bone channels into
// root-space tracks.
#include "model/Animation.h"
#include "model/Bone.h"
#include "model/SkeletalAnimation.h"

#include "model/Matrix4x4Math.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include "tests/model/AnimationFixture.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

using animationtest::AxisAngle;
using animationtest::MakeTransform;
using animationtest::TransformPoint;
using testsupport::AddChildTo;
using testsupport::CompileFailure;

namespace {

// Builds a key track from a braced list of time and value pairs, inserted in list order. Callers
// must spell out T, because it can't be deduced from nested braces.
template <class T>
std::unique_ptr<CTypedAnimatedValue<T>>
MakeTrack(std::initializer_list<std::pair<float, T>> keys) {
  auto track = std::make_unique<CTypedAnimatedValue<T>>();
  for (const auto &key : keys)
    track->InsertKey(key.first, key.second);
  return track;
}

// Collects the key times of a track for comparison with an expected list. A null track gives an
// empty list, so a failed lookup shows up as a mismatch and not as a crash.
std::vector<float> KeyTimes(const CAnimatedValue *track) {
  std::vector<float> times;
  if (track)
    track->AppendKeyTimes(times);
  return times;
}

// Compares component by component. A quaternion and its negation stand for the same rotation but
// fail here, so the sign of the composed result is checked too.
void ExpectComposedNear(const CQuaternion &a, const CQuaternion &b,
                        float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}
// Positions get a wider default tolerance than quaternions, since their errors grow with the
// distances and scales multiplied into them.
void ExpectComposedNear(const C3DVector &a, const C3DVector &b,
                        float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// AddAnimatedValue reports through its result whether it took the track. The second "HandScaling"
// and the null track are both turned down, so the map ends with the two tracks added first.
TEST(PlainAnimation, FindsTracksByNameAndType) {
  CUpdateScope scope;
  CPlainAnimation animation("Animation");
  EXPECT_TRUE(animation.AddAnimatedValue(
      "HandRotation", MakeTrack<CQuaternion>({{0.0f, CQuaternion()}})));
  EXPECT_TRUE(
      animation.AddAnimatedValue("HandScaling", MakeTrack<float>({{0, 2}})));
  // A duplicate is refused and deleted (the sanitizer build checks leaks).
  EXPECT_FALSE(
      animation.AddAnimatedValue("HandScaling", MakeTrack<float>({{0, 5}})));
  EXPECT_FALSE(animation.AddAnimatedValue("Null", nullptr));
  ASSERT_EQ(animation.GetAnimatedValueMap().size(), 2u);

  CPlainAnimationContext context;
  // Without a component nothing is found.
  EXPECT_EQ(context.FindAnimatedValue("HandScaling", typeid(float)), nullptr);
}

// Fixture for composing a small skeleton. A test adds bones under the skeleton, puts channels into
// the inherited plain animation, calls AddSkeletal, then Lock to compile, reads the bone tracks
// and calls Unlock. The channels are matched to bones by name: the bone's name followed by
// Rotation, Scaling or Translation.
class AnimationTree : public animationtest::AnimatedSkeletonTest {
protected:
  // The name is fixed because AddSkeletal refers to "Parent/RootBone". The default resting
  // transform is the identity, so that the channels alone decide the result.
  CBone *AddRoot(const CMatrix4x4 &rest = CMatrix4x4()) {
    CUpdateScope scope;
    return AddChildTo(*skeleton, std::make_unique<CBone>("RootBone", rest));
  }
  // Adds the skeletal animation beside the bones and the plain animation, since both references
  // start at the shared parent. The distance is the largest step allowed between composed
  // translation keys; 0 leaves the merged key times as they are.
  void AddSkeletal(float distance) {
    CUpdateScope scope;
    AddChildTo(*skeleton, std::make_unique<CSkeletalAnimation>(
                              "SkeletalAnimation", "Parent/RootBone",
                              "Parent/Animation", distance));
  }
  // The skeletal context, locked (compiled) for the test's remainder.
  CSkeletalAnimationContext *Lock() {
    auto *context = dynamic_cast<CSkeletalAnimationContext *>(
        ContextAt("/Skeleton/SkeletalAnimation"));
    // EXPECT and not ASSERT, as the fatal macros can't be used in a function that returns a value.
    // Callers therefore check the returned pointer themselves.
    EXPECT_NE(context, nullptr);
    if (context)
      context->Lock();
    locked = context;
    return context;
  }
  // Releases what Lock took and forgets the pointer, so a second call does nothing.
  void Unlock() {
    if (locked)
      locked->Unlock();
    locked = nullptr;
  }

  // The context that Lock locked, not owned; null while the fixture holds no lock.
  CSkeletalAnimationContext *locked = nullptr;
};

TEST_F(AnimationTree, PlainContextMatchesNameAndType) {
  animation->AddAnimatedValue("HandRotation",
                              MakeTrack<CQuaternion>({{0.0f, CQuaternion()}}));
  auto *context =
      dynamic_cast<CPlainAnimationContext *>(ContextAt("/Skeleton/Animation"));
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->FindAnimatedValue("HandRotation", typeid(CQuaternion)),
            nullptr);
  // The name alone isn't enough: the track exists but holds quaternions, so asking for float finds
  // nothing.
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(float)), nullptr);
  // A name that is only a prefix of the stored one must not match either.
  EXPECT_EQ(context->FindAnimatedValue("HandRotatio", typeid(CQuaternion)),
            nullptr);
}

TEST(PlainAnimation, MapRoundTripsThroughPolymorphicPointers) {
  CUpdateScope scope;
  // Held as CComponent, so that saving and loading go through the base class and have to restore
  // the derived type.
  std::unique_ptr<CComponent> source(new CPlainAnimation("Walk"));
  auto &plain = static_cast<CPlainAnimation &>(*source);
  plain.AddAnimatedValue("AScaling", MakeTrack<float>({{0, 1}, {1, 3}}));
  plain.AddAnimatedValue("ATranslation",
                         MakeTrack<C3DVector>({{2, C3DVector(1, 2, 3)}}));
  const std::unique_ptr<CComponent> owner =
      animationtest::TextRoundTrip(*source);
  CComponent *loaded = owner.get();
  auto *copy = dynamic_cast<CPlainAnimation *>(loaded);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "Walk");
  // The checks below rely on the map being ordered by name: "AScaling" sorts before
  // "ATranslation", so begin() is the float track and rbegin() the vector track.
  const auto &map = copy->GetAnimatedValueMap();
  ASSERT_EQ(map.size(), 2u);
  auto *scaling =
      dynamic_cast<CTypedAnimatedValue<float> *>(map.begin()->second.get());
  ASSERT_NE(scaling, nullptr);
  // Halfway between the keys (0, 1) and (1, 3) the linear value is 1 + 0.5 * 2 = 2, which shows
  // that both keys came back.
  EXPECT_EQ(scaling->GetValueAt(0.5f), 2.0f);
  auto *translation = dynamic_cast<CTypedAnimatedValue<C3DVector> *>(
      map.rbegin()->second.get());
  ASSERT_NE(translation, nullptr);
  // The only key lies at time 2; a time before the first key gives the first key's value.
  EXPECT_EQ(translation->GetValueAt(0.0f), C3DVector(1, 2, 3));
}

// Resampling keeps the given times and fills the gaps between them with steps of the given
// distance. Times that nearly coincide become one.
TEST(KeyTimes, ResampleTable) {
  struct SCase {
    std::vector<float> Times;
    float Distance;
    std::vector<float> Expected;
  };
  // Close enough to 0 to count as the same time. The first row shows that the later of the two is
  // kept, as its result starts at this value and not at 0.
  const float small = 0.000005f;
  // In the first row the steps from 0.000005 reach 1.000005 and 2.000005; the next would pass 2.5,
  // so 2.5 itself follows, and then 3. In the second, the step that lands on 2 doesn't list it
  // twice. The sums are written as repeated additions to get the same float rounding, because the
  // lists are compared exactly.
  const std::vector<SCase> cases = {
      {{0.0f, small, 2.5f, 3.0f},
       1.0f,
       {small, small + 1.0f, small + 1.0f + 1.0f, 2.5f, 3.0f}},
      {{0.0f, 2.0f}, 1.0f, {0.0f, 1.0f, 2.0f}},
      {{1.0f}, 1.0f, {1.0f}},
      {{}, 1.0f, {}},
      {{0.0f, 0.0f, 1.0f}, 5.0f, {0.0f, 1.0f}},
  };
  for (const SCase &each : cases) {
    std::vector<float> resampled;
    // An empty list and a single time are valid input and succeed as well; only too many times
    // make the call fail.
    EXPECT_TRUE(ResampleKeyTimes(each.Times, each.Distance, resampled));
    EXPECT_EQ(resampled, each.Expected);
  }
}

TEST(KeyTimes, ResampleEndsWhenTheStepNoLongerAdvances) {
  std::vector<float> resampled;
  // 1e-10 added to 1e6 changes nothing: the gap ends at once.
  EXPECT_TRUE(ResampleKeyTimes({1e6f, 2e6f}, 1e-10f, resampled));
  // Neighbouring floats near 1e6 are 0.0625 apart, so the sum rounds back to the same time.
  // Stepping on would loop without end; the call succeeds with just the two given times.
  EXPECT_EQ(resampled, (std::vector<float>{1e6f, 2e6f}));
}

TEST(KeyTimes, ResampleAboveTheLimitFails) {
  std::vector<float> resampled;
  // Steps of 1 up to 4e6 would need about four million times, well over the limit of 1048576.
  EXPECT_FALSE(ResampleKeyTimes({0.0f, 4e6f}, 1.0f, resampled));
  // Even on failure the list has not grown past the limit, so the memory used by an extreme gap
  // stays bounded.
  EXPECT_LE(resampled.size(), kMaxResampledKeyTimes);
}

// The merge is a plain sorted union with repeats, so 1 appears once for each track. Shared times
// are reduced to one only later: in the composed tracks below, {0, 1} with {0, 2} ends as 0, 1, 2.
TEST(KeyTimes, MergeKeepsEqualTimesTwice) {
  auto a = MakeTrack<float>({{0, 1}, {1, 1}, {3, 1}});
  auto b = MakeTrack<float>({{1, 1}, {2, 1}});
  EXPECT_EQ(MergeKeyTimes(a.get(), b.get()),
            (std::vector<float>{0, 1, 1, 2, 3}));
  // A missing track adds no times, and two missing tracks give an empty list.
  EXPECT_EQ(MergeKeyTimes(nullptr, b.get()), (std::vector<float>{1, 2}));
  EXPECT_TRUE(MergeKeyTimes(nullptr, nullptr).empty());
}

// With no channel at all there are no key times to take over, so each track gets a single key at
// 0. Its value is the resting matrix split into scale, rotation and translation.
TEST_F(AnimationTree, BoneWithoutChannelsGetsTheRestingValues) {
  const CQuaternion q = AxisAngle(0, 0, 1, 1.0f);
  AddRoot(MakeTransform(2.0f, q, C3DVector(1, 2, 3)));
  AddSkeletal(1.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const auto &tracks = context->GetBoneTracks().at("RootBone");
  EXPECT_EQ(KeyTimes(&tracks.Scaling), std::vector<float>{0.0f});
  EXPECT_EQ(KeyTimes(&tracks.Rotation), std::vector<float>{0.0f});
  EXPECT_EQ(KeyTimes(&tracks.Translation), std::vector<float>{0.0f});
  EXPECT_NEAR(tracks.Scaling.GetValueAt(0), 2.0f, 1e-5f);
  ExpectComposedNear(tracks.Rotation.GetValueAt(0), q);
  ExpectComposedNear(tracks.Translation.GetValueAt(0), C3DVector(1, 2, 3));
  Unlock();
}

TEST_F(AnimationTree, IdentityRestPassesTheRootRotationThrough) {
  AddRoot();
  const CQuaternion a = AxisAngle(1, 0, 0, 0.5f), b = AxisAngle(0, 1, 0, 1.0f);
  animation->AddAnimatedValue("RootBoneRotation",
                              MakeTrack<CQuaternion>({{0, a}, {1.5f, b}}));
  AddSkeletal(1.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const auto *rotation = dynamic_cast<const CTypedAnimatedValue<CQuaternion> *>(
      context->FindAnimatedValue("RootBoneRotation", typeid(CQuaternion)));
  ASSERT_NE(rotation, nullptr);
  // The gap of 1.5 is longer than the distance of 1, yet no key is added at 1: the distance
  // applies to translation keys and not to rotation keys.
  EXPECT_EQ(KeyTimes(rotation), (std::vector<float>{0.0f, 1.5f}));
  ExpectComposedNear(rotation->GetValueAt(0), a);
  ExpectComposedNear(rotation->GetValueAt(1.5f), b);
  Unlock();
}

// The root is keyed at 0 and 1 and the arm at 0 and 2. The arm's composed rotation changes
// whenever either of them does, so it needs a key at each of these times.
TEST_F(AnimationTree, ChildKeysMergeWithTheParentsKeys) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>("Arm"));
  }
  animation->AddAnimatedValue(
      "RootBoneRotation",
      MakeTrack<CQuaternion>({{0, CQuaternion()}, {1, AxisAngle(0, 0, 1, 1)}}));
  animation->AddAnimatedValue(
      "ArmRotation",
      MakeTrack<CQuaternion>({{0, CQuaternion()}, {2, AxisAngle(1, 0, 0, 1)}}));
  AddSkeletal(1.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const auto &arm = context->GetBoneTracks().at("Arm");
  EXPECT_EQ(KeyTimes(&arm.Rotation), (std::vector<float>{0, 1, 2}));
  // A keyless or missing scaling channel is the identity: the arm keeps
  // scale 1 and follows its parent's key times.
  EXPECT_EQ(arm.Scaling.GetValueAt(0.5f), 1.0f);
  // Neither bone has scaling keys, so the root's scaling track has its single key at 0 and the arm
  // takes over that one time.
  EXPECT_EQ(KeyTimes(&arm.Scaling), std::vector<float>{0.0f});
  Unlock();
}

// Both scaling channels exist but hold no keys. Reading such a channel as 0 would shrink the arm
// to nothing and, through the root's scale, pull it onto the root's origin. It has to count as
// scale 1, which leaves the arm at its resting offset (0, 1, 0).
TEST_F(AnimationTree, KeylessScalingChannelDoesNotCollapseAChild) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>(
        "Arm", MakeTransform(1.0f, CQuaternion(), C3DVector(0, 1, 0))));
  }
  animation->AddAnimatedValue("ArmScaling",
                              std::make_unique<CTypedAnimatedValue<float>>());
  animation->AddAnimatedValue("RootBoneScaling",
                              std::make_unique<CTypedAnimatedValue<float>>());
  AddSkeletal(0.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const auto &arm = context->GetBoneTracks().at("Arm");
  EXPECT_EQ(arm.Scaling.GetValueAt(0.0f), 1.0f);
  ExpectComposedNear(arm.Translation.GetValueAt(0.0f), C3DVector(0, 1, 0));
  const auto &top2 = context->GetBoneTracks().at("RootBone");
  // A keyless channel brings no times either, so the root falls back to the single key at 0, as
  // with a missing channel.
  EXPECT_EQ(KeyTimes(&top2.Scaling), std::vector<float>{0.0f});
  Unlock();
}

TEST_F(AnimationTree, DistanceZeroGivesTheMergedTimes) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>("Arm"));
  }
  animation->AddAnimatedValue(
      "RootBoneTranslation",
      MakeTrack<C3DVector>({{0, C3DVector()}, {3, C3DVector(3, 0, 0)}}));
  animation->AddAnimatedValue(
      "ArmTranslation",
      MakeTrack<C3DVector>({{0, C3DVector()}, {0.5f, C3DVector(0, 1, 0)}}));
  AddSkeletal(0.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  // {0, 3} and {0, 0.5} merge to 0, 0.5, 3. With a distance of 1 the gap after 0.5 would also get
  // keys at 1.5 and 2.5.
  EXPECT_EQ(KeyTimes(&context->GetBoneTracks().at("Arm").Translation),
            (std::vector<float>{0, 0.5f, 3}));
  Unlock();
}

TEST_F(AnimationTree, FindsByTypeAndOnlyWhileCompiled) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>("Hand"));
  }
  AddSkeletal(1.0f);
  // The context is fetched directly and not through the fixture's Lock, because the first lookup
  // has to happen before it is compiled.
  auto *context = dynamic_cast<CSkeletalAnimationContext *>(
      ContextAt("/Skeleton/SkeletalAnimation"));
  ASSERT_NE(context, nullptr);
  // The bone tracks exist only while the context is compiled, so a lookup before the lock gives
  // null.
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(CQuaternion)),
            nullptr);
  context->Lock();
  // A reference into the context's own tracks, to be used only until the Unlock below. Comparing
  // addresses shows that the lookup hands out these tracks and not copies.
  const auto &hand = context->GetBoneTracks().at("Hand");
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(CQuaternion)),
            &hand.Rotation);
  // The requested type picks the channel and the name only picks the bone: asking for float under
  // "HandRotation" gives the scaling track.
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(float)),
            &hand.Scaling);
  EXPECT_EQ(context->FindAnimatedValue("HandTranslation", typeid(C3DVector)),
            &hand.Translation);
  EXPECT_EQ(context->FindAnimatedValue("HandScaling", typeid(float)),
            &hand.Scaling);
  // No channel holds matrices, so this type finds nothing even for a known bone.
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(CMatrix4x4)),
            nullptr);
  // The name has to start with a bone of the walked skeleton.
  EXPECT_EQ(context->FindAnimatedValue("FootRotation", typeid(CQuaternion)),
            nullptr);
  context->Unlock();
  // After the unlock the lookup gives null again, so callers must not keep relying on a track
  // across an unlock.
  EXPECT_EQ(context->FindAnimatedValue("HandRotation", typeid(CQuaternion)),
            nullptr);
}

// A child without any channel takes its parent's key times and follows the
// parent's motion with its own resting transform.
TEST_F(AnimationTree, ChildWithoutChannelsFollowsItsParent) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>(
        "Arm", MakeTransform(1.0f, CQuaternion(), C3DVector(0, 1, 0))));
  }
  // The root turns from 0 to 1 radian about z while it doubles in size and moves 4 along x, so all
  // three root channels act on the arm's offset.
  const CQuaternion a = AxisAngle(0, 0, 1, 0.0f), b = AxisAngle(0, 0, 1, 1.0f);
  animation->AddAnimatedValue("RootBoneRotation",
                              MakeTrack<CQuaternion>({{0, a}, {1, b}}));
  animation->AddAnimatedValue("RootBoneScaling",
                              MakeTrack<float>({{0, 1.0f}, {1, 2.0f}}));
  animation->AddAnimatedValue(
      "RootBoneTranslation",
      MakeTrack<C3DVector>({{0, C3DVector()}, {2, C3DVector(4, 0, 0)}}));
  AddSkeletal(1.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const auto &parent = context->GetBoneTracks().at("RootBone");
  const auto &arm = context->GetBoneTracks().at("Arm");
  EXPECT_EQ(KeyTimes(&arm.Rotation), (std::vector<float>{0, 1}));
  EXPECT_EQ(KeyTimes(&arm.Scaling), (std::vector<float>{0, 1}));
  // The root's translation keys at 0 and 2 lie further apart than the distance of 1, so the arm
  // gets an extra key at 1. Rotation and scaling keep the root's own times.
  EXPECT_EQ(KeyTimes(&arm.Translation), (std::vector<float>{0, 1, 2}));
  // The arm's resting rotation and scale are the identity, so both tracks equal the root's between
  // keys (0.5) and after the last key (2) as well.
  for (float t : {0.0f, 0.5f, 1.0f, 2.0f}) {
    ExpectComposedNear(arm.Rotation.GetValueAt(t),
                       parent.Rotation.GetValueAt(t));
    EXPECT_NEAR(arm.Scaling.GetValueAt(t), parent.Scaling.GetValueAt(t), 1e-6f);
  }
  // Expected position: the root's position plus the resting offset, scaled and turned by the root.
  // Only key times are compared, since between keys the translation runs on a straight line while
  // the turning offset follows an arc. At 2 the offset has length 2, as the root's scale stays at
  // its last value.
  for (float t : {0.0f, 1.0f, 2.0f})
    ExpectComposedNear(
        arm.Translation.GetValueAt(t),
        parent.Translation.GetValueAt(t) +
            CQuaternion::RotateVector(parent.Rotation.GetValueAt(t),
                                      C3DVector(0, 1, 0) *
                                          parent.Scaling.GetValueAt(t)));
  Unlock();
}

// The top of the walk is composed as a root even when its own parent is a
// bone outside the walked tree.
TEST_F(AnimationTree, BoneBelowAForeignParentIsComposedAsARoot) {
  {
    CUpdateScope scope;
    auto outer = std::make_unique<CBone>(
        "Outer", MakeTransform(1.0f, CQuaternion(), C3DVector(5, 0, 0)));
    auto inner = std::make_unique<CBone>(
        "Inner", MakeTransform(2.0f, CQuaternion(), C3DVector(0, 1, 0)));
    // Hand must be added while inner is still held here; the move into outer leaves the pointer
    // empty.
    inner->AddChildBone(std::make_unique<CBone>(
        "Hand", MakeTransform(1.0f, CQuaternion(), C3DVector(0, 0, 1))));
    outer->AddChildBone(std::move(inner));
    AddChildTo(*skeleton, std::move(outer));
    // The reference names Inner, so the walk starts one level below the top of the bone chain.
    AddChildTo(*skeleton, std::make_unique<CSkeletalAnimation>(
                              "SkeletalAnimation", "Parent/Outer/Inner",
                              "Parent/Animation", 0.0f));
  }
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  // The walk's top is bound to its parent bone.
  CContext *inner = ContextAt("/Skeleton/Outer/Inner");
  ASSERT_NE(inner, nullptr);
  ASSERT_FALSE(inner->GetBoundContexts().empty());
  // Makes sure that the setup has the parent link this case is about; otherwise the checks below
  // could pass without any foreign parent.
  EXPECT_EQ(inner->GetBoundContexts()[0], ContextAt("/Skeleton/Outer"));
  const auto &tracks = context->GetBoneTracks();
  EXPECT_EQ(tracks.count("Outer"), 0u);
  ASSERT_EQ(tracks.count("Inner"), 1u);
  ASSERT_EQ(tracks.count("Hand"), 1u);
  // Inner keeps its own resting offset. Had Outer been composed in, the x value would be 5.
  ExpectComposedNear(tracks.at("Inner").Translation.GetValueAt(0),
                     C3DVector(0, 1, 0));
  EXPECT_NEAR(tracks.at("Inner").Scaling.GetValueAt(0), 2.0f, 1e-5f);
  // Hand's offset (0, 0, 1) is doubled by Inner's scale and added to Inner's position (0, 1, 0),
  // which gives (0, 1, 2).
  ExpectComposedNear(tracks.at("Hand").Translation.GetValueAt(0),
                     C3DVector(0, 1, 2));
  Unlock();
}

// A translation gap that would need more resampled times than the limit
// fails the compile and names the bone.
TEST_F(AnimationTree, ResampledTimesAboveTheLimitFailTheCompile) {
  CBone *top = AddRoot();
  {
    CUpdateScope scope;
    top->AddChildBone(std::make_unique<CBone>("Arm"));
  }
  // Both keys hold the same value: it is the length of the gap in time that counts, not the
  // motion. Steps of 1 would need about two million times.
  animation->AddAnimatedValue(
      "RootBoneTranslation",
      MakeTrack<C3DVector>({{0, C3DVector()}, {2e6f, C3DVector()}}));
  AddSkeletal(1.0f);
  auto *context = dynamic_cast<CSkeletalAnimationContext *>(
      ContextAt("/Skeleton/SkeletalAnimation"));
  ASSERT_NE(context, nullptr);
  const std::string causes = testsupport::LockFailure(context);
  EXPECT_NE(causes.find("Failed to compile the skeletal animation context at "
                        "/Skeleton/SkeletalAnimation."),
            std::string::npos)
      << causes;
  // The gap lies in the root's channel but the message names Arm, because it is the child's merged
  // times that are resampled.
  EXPECT_NE(causes.find("The translation keys of the bone Arm exceed the "
                        "limit of 1048576 times."),
            std::string::npos)
      << causes;
  // A failed lock isn't counted, so there is nothing to unlock here.
  EXPECT_EQ(context->GetLockCount(), 0u);
}

// Three bones in a chain, every channel keyed at the same 20 times: the
// composed tracks at those times equal the product of the local matrices.
TEST_F(AnimationTree, ChainMatchesBruteForceComposition) {
  const char *names[3] = {"RootBone", "Upper", "Lower"};
  // Each bone has a different scale, axis and offset, so that swapping two factors or skipping one
  // changes the result.
  const CMatrix4x4 rests[3] = {
      MakeTransform(1.5f, AxisAngle(0, 0, 1, 0.3f), C3DVector(1, 0, 0)),
      MakeTransform(0.5f, AxisAngle(1, 0, 0, 0.7f), C3DVector(0, 2, 0)),
      MakeTransform(2.0f, AxisAngle(0, 1, 0, -0.4f), C3DVector(0, 0, 3))};
  CBone *top = AddRoot(rests[0]);
  {
    CUpdateScope scope;
    auto upper = std::make_unique<CBone>(names[1], rests[1]);
    // Taken before the move, as the next bone has to be added to Upper once the tree owns it.
    CBone *upperRaw = upper.get();
    top->AddChildBone(std::move(upper));
    upperRaw->AddChildBone(std::make_unique<CBone>(names[2], rests[2]));
  }
  std::vector<float> times;
  // Times 0 to 4.75 in steps of 0.25, which floats hold exactly, so that the lookups below hit the
  // keys themselves.
  for (int i = 0; i < 20; ++i)
    times.push_back(0.25f * static_cast<float>(i));
  auto scaleAt = [](int b, float t) { return 1.0f + 0.1f * b + 0.05f * t; };
  // Bone 1 turns about x and the others about (0, 0.6, 0.8), which has length 1. The differing
  // axes make the order of the rotations matter.
  auto rotationAt = [](int b, float t) {
    return AxisAngle(b == 1 ? 1.0f : 0.0f, b == 1 ? 0.0f : 0.6f,
                     b == 1 ? 0.0f : 0.8f, 0.2f * t + 0.1f * b);
  };
  auto translationAt = [](int b, float t) {
    return C3DVector(0.1f * t, -0.2f * t + b, 0.3f * b);
  };
  for (int b = 0; b < 3; ++b) {
    auto s = std::make_unique<CTypedAnimatedValue<float>>();
    auto r = std::make_unique<CTypedAnimatedValue<CQuaternion>>();
    auto p = std::make_unique<CTypedAnimatedValue<C3DVector>>();
    for (float t : times) {
      s->InsertKey(t, scaleAt(b, t));
      r->InsertKey(t, rotationAt(b, t));
      p->InsertKey(t, translationAt(b, t));
    }
    animation->AddAnimatedValue(std::string(names[b]) + "Scaling",
                                std::move(s));
    animation->AddAnimatedValue(std::string(names[b]) + "Rotation",
                                std::move(r));
    animation->AddAnimatedValue(std::string(names[b]) + "Translation",
                                std::move(p));
  }
  // Distance 0 adds no keys, so the tracks are keyed at exactly the times compared.
  AddSkeletal(0.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  const C3DVector probes[3] = {C3DVector(1, 0, 0), C3DVector(0, 1, 0.5f),
                               C3DVector(-0.3f, 0.2f, 1)};
  // The expected matrix is built anew for each time, from the root down; world still holds the
  // parent's matrix when a child is reached, so names must be listed parent first.
  for (float t : times) {
    CMatrix4x4 world;
    for (int b = 0; b < 3; ++b) {
      // The left factor acts first: a point goes through the channel values, then the bone's
      // resting transform, then the parent's matrix.
      const CMatrix4x4 local = CMatrix4x4::Multiply(
          MakeTransform(scaleAt(b, t), rotationAt(b, t), translationAt(b, t)),
          rests[b]);
      world = b == 0 ? local : CMatrix4x4::Multiply(local, world);
      const auto &tracks = context->GetBoneTracks().at(names[b]);
      const float s = tracks.Scaling.GetValueAt(t);
      const CQuaternion r = tracks.Rotation.GetValueAt(t);
      const C3DVector p = tracks.Translation.GetValueAt(t);
      // Applies the three tracks to a point in the order scale, rotate, translate and compares it
      // with the matrix product.
      for (const C3DVector &x : probes)
        ExpectComposedNear(CQuaternion::RotateVector(r, x * s) + p,
                           TransformPoint(x, world), 2e-4f);
      // Stops at the first bone and time that differ, since one wrong bone would spoil its
      // children and flood the log with follow-up failures.
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "bone " << b << " t " << t;
        return;
      }
    }
  }
  Unlock();
}

// The composition walks the bones without recursion, and so does the
// collection of context places when each bone joins the chain.
TEST_F(AnimationTree, DeepChainCompilesIteratively) {
  // Deep enough that a recursive walk would risk running out of stack.
  constexpr int kChain = 10000;
  CBone *bone = AddRoot();
  {
    CUpdateScope scope;
    for (int i = 0; i < kChain; ++i) {
      auto child = std::make_unique<CBone>("B" + std::to_string(i));
      // The raw pointer is taken before the move; bone then steps down to it, so that each new
      // bone hangs below the last one.
      CBone *raw = child.get();
      bone->AddChildBone(std::move(child));
      bone = raw;
    }
  }
  AddSkeletal(1.0f);
  auto *context = Lock();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->GetBoneTracks().size(), std::size_t(kChain) + 1);
  Unlock();
}

// A walk of two tracks as archives written before the track map had its
// field name hold it: the animation itself (not through a pointer, so that
// the class numbers are those of the archive alone), in a text archive and,
// as hex, in a binary one.
const char *const kWalkTextArchive =
    "22 serialization::archive 18 1 0\n"
    "0 0 0 0 0 0 0 0 0 4 Walk 0 2 8 AScaling 5 26 CTypedAnimatedValue<float> 1 "
    "0\n"
    "1 0 0 2 0.000000000e+00 1.000000000e+00 1.000000000e+00 3.000000000e+00 "
    "12 ATranslation 7 30 CTypedAnimatedValue<C3DVector> 1 0\n"
    "2 1 2.000000000e+00 1.000000000e+00 2.000000000e+00 3.000000000e+00\n";
// Must stay in lower case, because it is compared as a string with what HexOf writes. Boost's
// binary archives use the native integer sizes and byte order, so these bytes only fit platforms
// that share them.
const char *const kWalkBinaryArchive =
    "160000000000000073657269616c697a6174696f6e3a3a617263686976651200"
    "0408040801000000010000000000000000000000000000000000000000000000"
    "0000000000040000000000000057616c6b000000000000000002000000000000"
    "000800000000000000415363616c696e6705001a000000000000004354797065"
    "64416e696d6174656456616c75653c666c6f61743e0100000000010000000000"
    "0000000200000000000000000000000000803f0000803f000040400c00000000"
    "000000415472616e736c6174696f6e07001e0000000000000043547970656441"
    "6e696d6174656456616c75653c433344566563746f723e010000000002000000"
    "0100000000000000000000400000803f0000004000004040";

// Writes two lower-case digits for each byte, high half first: 63 gives 3 and 15, hence "3f". The
// loop variable is unsigned so that bytes above 127 don't turn into negative indices.
std::string HexOf(const std::string &bytes) {
  static const char *const digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The reverse of HexOf: reads two digits for each byte, so "3f" becomes 63. It expects hex digits
// only, and a lone digit at the end is dropped.
std::string BytesOf(const std::string &hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Holds the same name, tracks and keys as the two stored archives above. A change here breaks the
// byte comparison unless they are changed with it.
std::unique_ptr<CPlainAnimation> WalkAnimation() {
  auto animation = std::make_unique<CPlainAnimation>("Walk");
  animation->AddAnimatedValue("AScaling", MakeTrack<float>({{0, 1}, {1, 3}}));
  animation->AddAnimatedValue("ATranslation",
                              MakeTrack<C3DVector>({{2, C3DVector(1, 2, 3)}}));
  return animation;
}

// The map travels as the field "AnimatedValueMap" after "BaseType", as a
// key track's keys travel as "TimeValueMap".
TEST(PlainAnimation, XmlArchiveNamesTheMap) {
  CUpdateScope scope;
  const std::unique_ptr<CPlainAnimation> walk = WalkAnimation();
  std::stringstream stream;
  {
    // The inner block ends the archive before the stream is read, because Boost writes the closing
    // tag when an XML archive is destroyed.
    boost::archive::polymorphic_xml_oarchive archive(stream);
    const CPlainAnimation &object = *walk;
    archive << boost::serialization::make_nvp("Animation", object);
  }
  const std::string xml = stream.str();
  const std::size_t map = xml.find("<AnimatedValueMap");
  ASSERT_NE(map, std::string::npos) << xml;
  EXPECT_LT(xml.find("<BaseType"), map);
  // Each search starts where the last match was, so the loop checks the order as well: the entry
  // count, then a key and a value for each of the two tracks, then the closing tag.
  std::size_t at = map;
  for (const char *name : {"<nMapEntry>2</nMapEntry>", "<Key", "<Value", "<Key",
                           "<Value", "</AnimatedValueMap>"}) {
    at = xml.find(name, at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << xml;
    ++at;
  }
}

// Text and binary archives hold no field names: the walk writes the bytes
// it wrote before the map had its name, and those bytes load.
TEST(PlainAnimation, TextAndBinaryArchivesKeepTheirBytes) {
  CUpdateScope scope;
  const std::unique_ptr<CPlainAnimation> walk = WalkAnimation();
  // A reference saves the animation itself and not a pointer to it, as the stored archives were
  // written.
  const CPlainAnimation &object = *walk;
  std::stringstream text, binary;
  {
    // Each archive gets its own block, so that its output is complete in the stream before the
    // comparison.
    boost::archive::polymorphic_text_oarchive archive(text);
    archive << object;
  }
  {
    boost::archive::binary_oarchive archive(binary);
    archive << object;
  }
  EXPECT_EQ(text.str(), kWalkTextArchive);
  EXPECT_EQ(HexOf(binary.str()), kWalkBinaryArchive);

  for (const bool isBinary : {false, true}) {
    SCOPED_TRACE(isBinary ? "binary" : "text");
    // The stored bytes travel in a std::string that knows its length, so the zero bytes of the
    // binary form don't cut it short.
    std::stringstream stored(isBinary ? BytesOf(kWalkBinaryArchive)
                                      : std::string(kWalkTextArchive));
    // Starts with another name, so that finding "Walk" afterwards proves that the name was read
    // from the archive.
    CPlainAnimation loaded("Loaded");
    if (isBinary) {
      boost::archive::binary_iarchive archive(stored);
      archive >> loaded;
    } else {
      boost::archive::polymorphic_text_iarchive archive(stored);
      archive >> loaded;
    }
    EXPECT_EQ(loaded.GetName(), "Walk");
    const auto &map = loaded.GetAnimatedValueMap();
    ASSERT_EQ(map.size(), 2u);
    auto *scaling =
        dynamic_cast<CTypedAnimatedValue<float> *>(map.begin()->second.get());
    ASSERT_NE(scaling, nullptr);
    // The value between the keys needs both of them, so it also proves that the float track was
    // loaded whole.
    EXPECT_EQ(scaling->GetValueAt(0.5f), 2.0f);
    auto *translation = dynamic_cast<CTypedAnimatedValue<C3DVector> *>(
        map.rbegin()->second.get());
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation->GetValueAt(0.0f), C3DVector(1, 2, 3));
  }
}

} // namespace
