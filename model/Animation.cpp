// Animation.cpp: the animation base, the plain animation, their contexts
// and layouts.
#include "model/Animation.h"

#include "model/MapField.h"

#include "framework/ComponentArchive.h"

#include "persistence/Archive.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <memory>
#include <utility>

// Keeps animation tracks under their names and lends them to readers through a context. The
// component owns the tracks, while FindAnimatedValue looks in the component's own map on each call
// and returns a bare pointer to the track, so replacing or removing a track ends the life of
// pointers given out earlier. Neither edit method calls MarkChanged; that is left to the caller.
CAnimation::~CAnimation() = default;

template <class Archive>
void CAnimation::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CAnimation);

CAnimationContext::~CAnimationContext() = default;

CPlainAnimation::CPlainAnimation(const std::string &name) : CAnimation(name) {}

CPlainAnimation::~CPlainAnimation() = default;

CContext *CPlainAnimation::CreateContext() {
  return new CPlainAnimationContext();
}

bool CPlainAnimation::AddAnimatedValue(const std::string &name,
                                       std::unique_ptr<CAnimatedValue> track) {
  if (!track)
    return false;
  // A refused track dies with its owner here.
  return m_animatedValueMap.emplace(CString(name), std::move(track)).second;
}

void CPlainAnimation::ReplaceAnimatedValue(
    const std::string &name, std::unique_ptr<CAnimatedValue> track) {
  // A null track removes the name instead of being stored, because FindAnimatedValue calls
  // GetValueType on the entry it finds without a null test.
  if (!track) {
    m_animatedValueMap.erase(CString(name));
    return;
  }
  m_animatedValueMap[CString(name)] = std::move(track);
}

template <class Archive>
void CPlainAnimation::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CAnimation>(*this));
  SMapField<AnimatedValueMap> field{m_animatedValueMap};
  archive &make_nvp("AnimatedValueMap", field);
}

GV_REGISTER_COMPONENT("PlainAnimation", CPlainAnimation);

CPlainAnimationContext::~CPlainAnimationContext() = default;

const CAnimatedValue *CPlainAnimationContext::FindAnimatedValue(
    const std::string &name, const std::type_info &valueType) const {
  const auto *animation = dynamic_cast<const CPlainAnimation *>(GetComponent());
  if (!animation)
    return nullptr;
  const auto &map = animation->GetAnimatedValueMap();
  const auto found = map.find(CString(name));
  // The end test must come first, since found cannot be dereferenced there. The type must match
  // exactly: asking for float under the name of a quaternion track gives null.
  if (found == map.end() || found->second->GetValueType() != valueType)
    return nullptr;
  return found->second.get();
}
