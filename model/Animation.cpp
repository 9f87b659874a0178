// Animation.cpp: the animation base, the plain animation, their contexts
// and layouts.
#include "model/Animation.h"

#include "framework/ComponentArchive.h"

#include "persistence/Archive.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A stored track count is trusted only this far for the first reservation;
// beyond it the map grows as the tracks arrive.
constexpr std::uint64_t kMaxReservedTracks = 65536;

} // namespace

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
  // The track map: its count, then each name and track in name order. A
  // loaded name that is already present drops the later track.
  if constexpr (Archive::is_saving::value) {
    std::uint64_t count = m_animatedValueMap.size();
    archive &make_nvp("nMapEntry", count);
    for (auto &entry : m_animatedValueMap) {
      CString name = entry.first;
      const CAnimatedValue *track = entry.second.get();
      archive &make_nvp("Key", name);
      archive &make_nvp("Value", track);
    }
  } else {
    std::uint64_t count = 0;
    archive &make_nvp("nMapEntry", count);
    AnimatedValueMap loaded;
    loaded.reserve(
        static_cast<std::size_t>(std::min(count, kMaxReservedTracks)));
    for (std::uint64_t i = 0; i < count; ++i) {
      CString name;
      CAnimatedValue *track = nullptr;
      archive &make_nvp("Key", name);
      archive &make_nvp("Value", track);
      std::unique_ptr<CAnimatedValue> owned(track);
      if (owned)
        loaded.emplace(std::move(name), std::move(owned));
    }
    m_animatedValueMap = std::move(loaded);
  }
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
  if (found == map.end() || found->second->GetValueType() != valueType)
    return nullptr;
  return found->second.get();
}
