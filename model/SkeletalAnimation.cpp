// SkeletalAnimation.cpp: composing bone channels into root-space tracks,
// the key-time lists of the composition, and the component's layout.
#include "model/SkeletalAnimation.h"

#include "model/Bone.h"
#include "model/Matrix4x4Math.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"

#include "persistence/Archive.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

template class CTypedBinding<CBoneContext, CComponent>;
template class CTypedBinding<CAnimationContext, CAnimation>;

namespace {

constexpr float kKeyEpsilon = 0.00001f;

// [p, 1] * M for a row vector p.
C3DVector TransformPoint(const C3DVector &p, const CMatrix4x4 &m) {
  return C3DVector(
      p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
      p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
      p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// The channel when it has keys; a keyless channel counts as absent.
template <class T>
const CTypedAnimatedValue<T> *FindChannel(const CAnimationContext *animation,
                                          const std::string &name) {
  if (!animation)
    return nullptr;
  const auto *track = dynamic_cast<const CTypedAnimatedValue<T> *>(
      animation->FindAnimatedValue(name, typeid(T)));
  // An empty track passed on as present would leave a root bone without a single key; as null it
  // falls back to the resting value.
  return track && !track->GetTimeValueMap().empty() ? track : nullptr;
}

// The channel's value at t, or the identity without a channel.
template <class T>
T ChannelAt(const CTypedAnimatedValue<T> *channel, float t, const T &identity) {
  return channel ? channel->GetValueAt(t) : identity;
}

struct SListedBone {
  CBoneContext *Context;
  const CBone *Bone;
  // Position of the bone that lists this one as its element; none for the
  // root.
  std::size_t Parent;
};

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// The bone contexts from the root down, depth first in preorder, children
// in element order, each resolved on the way. Walks with an explicit stack, so
// deep chains need no deep recursion; a context met twice is listed once.
std::vector<SListedBone> CollectBoneContexts(CBoneContext *root) {
  std::vector<SListedBone> listed;
  std::vector<std::pair<CBoneContext *, std::size_t>> pending;
  std::unordered_map<const CBoneContext *, bool> seen;
  if (root)
    pending.emplace_back(root, kNoParent);
  while (!pending.empty()) {
    const auto [context, parent] = pending.back();
    pending.pop_back();
    const auto *bone = dynamic_cast<const CBone *>(context->GetComponent());
    // Skipping a context also skips the walk below it. The seen test ends the walk on a cycle of
    // bones.
    if (!bone || !seen.emplace(context, true).second)
      continue;
    // The root's binding raises only the children of the root to the
    // resolved state; deeper bones are resolved here, so that their
    // element bindings lead further down.
    if (context->GetState() < ORVCS_RESOLVED)
      context->RaiseState(ORVCS_RESOLVED);
    const std::size_t position = listed.size();
    listed.push_back({context, bone, parent});
    // Children go onto the stack last to first, so element 0 is popped first. The decrement inside
    // the test ends the unsigned count at 0 before the body could see a wrapped value.
    for (std::uint32_t i = bone->GetElementCount(); i-- > 0;) {
      const CContextBinding *binding = bone->GetEntryBinding(i);
      if (auto *child = binding
                            ? GetBoundContextAs<CBoneContext>(context, *binding)
                            : nullptr)
        pending.emplace_back(child, position);
    }
  }
  return listed;
}

} // namespace

// Joins two ascending lists of key times; a null source adds nothing. A time found in both stays
// twice: 0, 1 and 0, 2 give 0, 0, 1, 2.
std::vector<float> MergeKeyTimes(const CAnimatedValue *a,
                                 const CAnimatedValue *b) {
  std::vector<float> times;
  if (a)
    a->AppendKeyTimes(times);
  // Kept as an offset, because the second append may reallocate the vector and would invalidate an
  // iterator.
  const auto middle = static_cast<std::ptrdiff_t>(times.size());
  if (b)
    b->AppendKeyTimes(times);
  std::inplace_merge(times.begin(), times.begin() + middle, times.end());
  return times;
}

// Copies ascending key times, drops near duplicates and fills wider gaps with steps of distance
// counted from the earlier key. Times 0 and 1 with a distance of 0.4 give 0, 0.4, 0.8 and 1. False
// means the limit was reached, and resampled then holds an incomplete list.
bool ResampleKeyTimes(const std::vector<float> &times, float distance,
                      std::vector<float> &resampled) {
  resampled.clear();
  if (times.empty())
    return true;
  const double span =
      static_cast<double>(times.back()) - static_cast<double>(times.front());
  // Only an estimate for the reservation, capped at the limit so that a tiny distance cannot ask
  // for a huge block.
  const double steps = distance > 0.0f ? span / distance : 0.0;
  resampled.reserve(static_cast<std::size_t>(
      std::min<double>(std::max(steps, 0.0) + static_cast<double>(times.size()),
                       static_cast<double>(kMaxResampledKeyTimes))));
  auto emit = [&resampled](float t) {
    if (resampled.size() >= kMaxResampledKeyTimes)
      return false;
    resampled.push_back(t);
    return true;
  };
  for (std::size_t i = 1; i < times.size(); ++i) {
    const float previous = times[i - 1];
    // Of a run of nearly equal times only the last is written, here or by the closing emit.
    if (!(times[i] > previous + kKeyEpsilon))
      continue;
    float value = previous;
    if (!emit(value))
      return false;
    for (;;) {
      const float next = value + distance;
      // The first test stops a distance that is zero, negative or too small to change the float,
      // which would otherwise repeat until the limit. The second leaves out a step that would land
      // on the next key: with 0.5 between 0 and 1, only 0.5 is added.
      if (!(next > value) || !(times[i] > next + kKeyEpsilon))
        break;
      value = next;
      if (!emit(value))
        return false;
    }
  }
  return emit(times.back());
}

CSkeletalAnimation::CSkeletalAnimationTable::CSkeletalAnimationTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      RootBone("RootBone", false, ORVCS_COMPILED, false),
      BoneAnimation("BoneAnimation", true, ORVCS_COMPILED, true) {
  AddBinding(&RootBone);
  AddBinding(&BoneAnimation);
}

CSkeletalAnimation::CSkeletalAnimation(const std::string &name,
                                       const std::string &rootBonePath,
                                       const std::string &animationPath,
                                       float maxTranslationKeyDistance)
    : CAnimation(name),
      m_fMaxTranslationKeyDistance(maxTranslationKeyDistance) {
  AddReferenceString("RootBone", rootBonePath);
  AddReferenceString("BoneAnimation", animationPath);
}

CSkeletalAnimation::CSkeletalAnimation(const std::string &name)
    : CAnimation(name) {}

CSkeletalAnimation::~CSkeletalAnimation() = default;

CSkeletalAnimation::CSkeletalAnimationTable &
CSkeletalAnimation::GetStaticBindingTable() {
  static CSkeletalAnimationTable table;
  return table;
}

const CBindingTable &CSkeletalAnimation::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSkeletalAnimation::CreateContext() {
  return new CSkeletalAnimationContext();
}

template <class Archive>
void CSkeletalAnimation::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CAnimation>(*this));
  archive &boost::serialization::make_nvp("MaxTranslationKeyDistance",
                                          m_fMaxTranslationKeyDistance);
}

GV_REGISTER_COMPONENT("SkeletalAnimation", CSkeletalAnimation);

CSkeletalAnimationContext::~CSkeletalAnimationContext() = default;

bool CSkeletalAnimationContext::DoCompile() {
  // Without this, bones that have left the tree since the last run would still be found.
  m_boneTracks.clear();
  const auto *animation =
      dynamic_cast<const CSkeletalAnimation *>(GetComponent());
  if (!animation)
    return true;
  const auto &table = CSkeletalAnimation::GetStaticBindingTable();
  auto *root = GetBoundContextAs<CBoneContext>(this, table.RootBone);
  auto *channels =
      GetBoundContextAs<CAnimationContext>(this, table.BoneAnimation);
  // Channels that have not reached the compiled state count as absent, and the bones then keep
  // their resting pose.
  if (channels && channels->GetState() < ORVCS_COMPILED)
    channels = nullptr;
  const float distance = animation->GetMaxTranslationKeyDistance();

  const std::vector<SListedBone> bones = CollectBoneContexts(root);
  // Entry i is the record of bones[i], so Parent indexes both lists, and preorder puts a parent's
  // record there before a child asks for it. The pointers lead into m_boneTracks, whose records
  // must therefore keep their addresses while others are inserted.
  std::vector<const SBoneTracks *> composed;
  composed.reserve(bones.size());
  for (const SListedBone &listed : bones) {
    const std::string &name = listed.Bone->GetName();
    const auto *scaling = FindChannel<float>(channels, name + "Scaling");
    const auto *rotation =
        FindChannel<CQuaternion>(channels, name + "Rotation");
    const auto *translation =
        FindChannel<C3DVector>(channels, name + "Translation");

    const CMatrix4x4 &resting = listed.Bone->GetRestingBoneToParentSpace();
    float restScale = 1.0f;
    CQuaternion restRotation;
    C3DVector restTranslation;
    DecomposeMatrix(resting, restScale, restRotation, restTranslation);

    // The parent is the bone whose element led the walk here: bones
    // below the root's children are only resolved when the walk runs, so
    // their own "Parent" binding may still be unbound. The root, and so a
    // bone whose parent lies outside the walked tree, has none.
    const SBoneTracks *parent =
        listed.Parent != kNoParent ? composed[listed.Parent] : nullptr;

    SBoneTracks tracks;
    // With no parent to follow, the key times of the channels are used as they are. A missing
    // channel yields one key at time 0, so children get at least one time from the merge.
    if (!parent) {
      if (rotation) {
        for (const auto &key : rotation->GetTimeValueMap())
          tracks.Rotation.InsertKey(
              key.first, CQuaternion::Concatenate(key.second, restRotation));
      } else {
        tracks.Rotation.InsertKey(0.0f, restRotation);
      }
      if (translation) {
        for (const auto &key : translation->GetTimeValueMap())
          tracks.Translation.InsertKey(key.first,
                                       TransformPoint(key.second, resting));
      } else {
        tracks.Translation.InsertKey(0.0f, restTranslation);
      }
      if (scaling) {
        for (const auto &key : scaling->GetTimeValueMap())
          tracks.Scaling.InsertKey(key.first, key.second * restScale);
      } else {
        tracks.Scaling.InsertKey(0.0f, restScale);
      }
    } else {
      // The product changes wherever the bone's channel or the parent's track does, so it is
      // sampled at the key times of both.
      const std::vector<float> rotationTimes =
          MergeKeyTimes(rotation, &parent->Rotation);
      tracks.Rotation.GetTimeValueMap().reserve(rotationTimes.size());
      // Order matters: the channel's rotation acts first, then the resting one, then the parent's.
      for (float t : rotationTimes)
        tracks.Rotation.InsertKey(
            t, CQuaternion::Concatenate(
                   CQuaternion::Concatenate(
                       ChannelAt(rotation, t, CQuaternion()), restRotation),
                   parent->Rotation.GetValueAt(t)));

      const std::vector<float> scalingTimes =
          MergeKeyTimes(scaling, &parent->Scaling);
      tracks.Scaling.GetTimeValueMap().reserve(scalingTimes.size());
      for (float t : scalingTimes)
        tracks.Scaling.InsertKey(t, ChannelAt(scaling, t, 1.0f) * restScale *
                                        parent->Scaling.GetValueAt(t));

      std::vector<float> translationTimes =
          MergeKeyTimes(translation, &parent->Translation);
      // Under a turning parent the bone moves along an arc, which extra keys follow more closely.
      // A distance of 0 or less keeps the merged times.
      if (distance > 0.0f) {
        std::vector<float> resampled;
        if (!ResampleKeyTimes(translationTimes, distance, resampled))
          throw CCausalException(
              "Failed to compile the skeletal animation context at " +
                  GetPathString() + ".",
              "The translation keys of the bone " + name +
                  " exceed the limit of " +
                  std::to_string(kMaxResampledKeyTimes) + " times.");
        translationTimes = std::move(resampled);
      }
      tracks.Translation.GetTimeValueMap().reserve(translationTimes.size());
      for (float t : translationTimes) {
        const C3DVector local =
            TransformPoint(ChannelAt(translation, t, C3DVector()), resting);
        // The local point is scaled, turned and then shifted by the parent. With the parent at
        // (10, 0, 0), scale 2 and a quarter turn about z, (1, 0, 0) becomes (2, 0, 0), then (0, 2,
        // 0), then (10, 2, 0).
        tracks.Translation.InsertKey(
            t, parent->Translation.GetValueAt(t) +
                   CQuaternion::RotateVector(
                       parent->Rotation.GetValueAt(t),
                       local * parent->Scaling.GetValueAt(t)));
      }
    }
    // A later bone of the same name takes over the record.
    SBoneTracks &record = m_boneTracks[name];
    record = std::move(tracks);
    composed.push_back(&record);
  }
  return true;
}

void CSkeletalAnimationContext::DoDecompile() { m_boneTracks.clear(); }

const CAnimatedValue *CSkeletalAnimationContext::FindAnimatedValue(
    const std::string &name, const std::type_info &valueType) const {
  // The sixth character from the end tells the suffixes apart: c in Scaling, t in Rotation and l
  // in Translation, which are 7, 8 and 11 characters long. ArmRotation gives t, so 8 are cut and
  // Arm remains.
  const char choice = name.size() >= 6 ? name[name.size() - 6]
                                       : (name.empty() ? '\0' : name[0]);
  const std::size_t cut = choice == 'c' ? 7 : choice == 't' ? 8 : 11;
  const std::string bone =
      name.size() > cut ? name.substr(0, name.size() - cut) : std::string();
  const auto found = m_boneTracks.find(bone);
  if (found == m_boneTracks.end())
    return nullptr;
  // The value type alone picks the track; the suffix served only to find where the bone name ends.
  if (valueType == typeid(float))
    return &found->second.Scaling;
  if (valueType == typeid(CQuaternion))
    return &found->second.Rotation;
  if (valueType == typeid(C3DVector))
    return &found->second.Translation;
  return nullptr;
}
