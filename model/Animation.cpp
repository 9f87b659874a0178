// Animation.cpp: the animation base, the plain animation, their contexts
// and layouts.
#include "model/Animation.h"

#include "framework/ComponentArchive.h"

#include "persistence/Archive.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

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

namespace {

// The track map as one archive field: its count, then each name and track
// in name order. A loaded name that is already present drops the later
// track.
struct SAnimatedValueMapField {
  CPlainAnimation::AnimatedValueMap &Map;

  template <class Archive>
  void serialize(Archive &archive, const unsigned int /*version*/) {
    using boost::serialization::make_nvp;
    if constexpr (Archive::is_saving::value) {
      std::uint64_t count = Map.size();
      archive &make_nvp("nMapEntry", count);
      for (auto &entry : Map) {
        CString name = entry.first;
        const CAnimatedValue *track = entry.second.get();
        archive &make_nvp("Key", name);
        archive &make_nvp("Value", track);
      }
    } else {
      std::uint64_t count = 0;
      archive &make_nvp("nMapEntry", count);
      CPlainAnimation::AnimatedValueMap loaded;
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
      Map = std::move(loaded);
    }
  }
};

} // namespace

// The field has no class header of its own: text and binary archives hold
// exactly the count and the entries, as before the field had a name.
namespace boost {
namespace serialization {
template <> struct implementation_level<SAnimatedValueMapField> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<object_serializable> type;
  BOOST_STATIC_CONSTANT(int, value = object_serializable);
};
template <> struct tracking_level<SAnimatedValueMapField> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = track_never);
};
} // namespace serialization
} // namespace boost

template <class Archive>
void CPlainAnimation::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CAnimation>(*this));
  SAnimatedValueMapField field{m_animatedValueMap};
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
  if (found == map.end() || found->second->GetValueType() != valueType)
    return nullptr;
  return found->second.get();
}
