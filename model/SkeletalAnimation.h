// SkeletalAnimation.h: the animation that composes the local channels of a
// bone tree into tracks in the space of the root bone's parent.
#ifndef GV_MODEL_SKELETALANIMATION_H
#define GV_MODEL_SKELETALANIMATION_H

#include "model/AnimatedValue.h"
#include "model/Animation.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class CBoneContext;

extern template class CTypedBinding<CBoneContext, CComponent>;
extern template class CTypedBinding<CAnimationContext, CAnimation>;

// The most times a resampled translation key list may hold.
constexpr std::size_t kMaxResampledKeyTimes = 1048576;

// The key times of both tracks (either may be null) in one ascending list;
// equal times appear twice.
std::vector<float> MergeKeyTimes(const CAnimatedValue *a,
                                 const CAnimatedValue *b);

// Fills the gaps of an ascending time list so that no two emitted times lie
// more than distance apart: for each pair a time is emitted with its steps
// (by repeated single-precision addition) unless it lies within 0.00001 of
// its successor; the last time always ends the list. A gap ends when adding
// the distance no longer changes the value. False, with resampled holding
// what fitted, when the list would exceed kMaxResampledKeyTimes.
bool ResampleKeyTimes(const std::vector<float> &times, float distance,
                      std::vector<float> &resampled);

// Binds "RootBone" (the root bone's context, mandatory, compiled) and
// "BoneAnimation" (the animation with the bones' local channels, optional,
// compiled, flag 1), both through references of those names. Archives hold
// the CAnimation part as "BaseType", then "MaxTranslationKeyDistance";
// loading constructs it named "SkeletalAnimation" with the distance 1.0.
class CSkeletalAnimation : public CAnimation {
public:
  class CSkeletalAnimationTable : public CBindingTable {
  public:
    CSkeletalAnimationTable();
    CTypedBinding<CBoneContext, CComponent> RootBone;
    CTypedBinding<CAnimationContext, CAnimation> BoneAnimation;
  };

  CSkeletalAnimation(const std::string &name, const std::string &rootBonePath,
                     const std::string &animationPath,
                     float maxTranslationKeyDistance);
  explicit CSkeletalAnimation(const std::string &name);
  ~CSkeletalAnimation() override;

  static CSkeletalAnimationTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CSkeletalAnimationContext.
  CContext *CreateContext() override;

  // The largest time between two keys of a composed translation track; 0
  // or less adds no keys.
  float GetMaxTranslationKeyDistance() const {
    return m_fMaxTranslationKeyDistance;
  }

private:
  GV_DECLARE_SERIALIZE();

  float m_fMaxTranslationKeyDistance = 1.0f;
};

GV_EXPORT_KEY(CSkeletalAnimation)

// The composed tracks of one bone.
struct SBoneTracks {
  CTypedAnimatedValue<float> Scaling;
  CTypedAnimatedValue<CQuaternion> Rotation;
  CTypedAnimatedValue<C3DVector> Translation;
};

// Between its compile and its decompile: the composed tracks of every bone
// under the bone's name. A channel that is absent or has no keys counts as
// the identity (scale 1, no rotation, no translation).
class CSkeletalAnimationContext : public CAnimationContext {
public:
  ~CSkeletalAnimationContext() override;

  // Throws CCausalException "Failed to compile the skeletal animation
  // context at <path>." when a resampled translation list of a bone grows
  // beyond kMaxResampledKeyTimes.
  bool DoCompile() override;
  void DoDecompile() override;

  // The bone name is the name without its channel suffix, whose length the
  // character six places from the end chooses ('c' 7, 't' 8, else 11); the
  // type chooses the track (float scaling, CQuaternion rotation, C3DVector
  // translation).
  const CAnimatedValue *
  FindAnimatedValue(const std::string &name,
                    const std::type_info &valueType) const override;

  const std::map<std::string, SBoneTracks> &GetBoneTracks() const {
    return m_boneTracks;
  }

private:
  std::map<std::string, SBoneTracks> m_boneTracks;
};

#endif
