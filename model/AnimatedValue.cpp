#include "model/AnimatedValue.h"

#include "persistence/Archive.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A stored key count is trusted only this far for the first reservation;
// beyond it the map grows as the keys arrive.
constexpr std::uint64_t kMaxReservedKeys = 65536;

template <class T> T Interpolate(const T &a, const T &b, float u) {
  return a + (b - a) * u;
}

template <>
CQuaternion Interpolate<CQuaternion>(const CQuaternion &a, const CQuaternion &b,
                                     float u) {
  return CQuaternion::Slerp(a, b, u);
}

template <class T> const char *ValueTypeName();
template <> const char *ValueTypeName<float>() { return "float"; }
template <> const char *ValueTypeName<C3DVector>() { return "C3DVector"; }
template <> const char *ValueTypeName<CQuaternion>() { return "CQuaternion"; }

} // namespace

template <class Archive>
void CAnimatedValue::serialize(Archive & /*archive*/,
                               const unsigned int /*version*/) {}

GV_INSTANTIATE_ARCHIVES(CAnimatedValue);

template <class T>
bool CTypedAnimatedValue<T>::GetTimeRange(float &first, float &last) const {
  if (m_timeValueMap.empty())
    return false;
  first = m_timeValueMap.begin()->first;
  last = m_timeValueMap.rbegin()->first;
  return true;
}

template <class T>
void CTypedAnimatedValue<T>::AppendKeyTimes(std::vector<float> &times) const {
  times.reserve(times.size() + m_timeValueMap.size());
  for (const auto &key : m_timeValueMap)
    times.push_back(key.first);
}

template <class T> T CTypedAnimatedValue<T>::GetValueAt(float time) const {
  if (m_timeValueMap.empty())
    return T();
  const auto after = m_timeValueMap.upper_bound(time);
  if (after == m_timeValueMap.end())
    return m_timeValueMap.rbegin()->second;
  if (after == m_timeValueMap.begin())
    return after->second;
  const auto before = after - 1;
  const float u = (time - before->first) / (after->first - before->first);
  return Interpolate(before->second, after->second, u);
}

template <class T>
std::string CTypedAnimatedValue<T>::GetCTypedAnimatedValueTypeName() {
  return std::string("CTypedAnimatedValue<") + ValueTypeName<T>() + ">";
}

namespace {

// The key map as one archive field: its count, then every key's time and
// value in ascending order of time. A loaded map is sorted and keeps the
// first of equal times, whatever order the archive holds.
template <class M> struct STimeValueMapField {
  M &Map;

  template <class Archive>
  void serialize(Archive &archive, const unsigned int /*version*/) {
    using boost::serialization::make_nvp;
    if constexpr (Archive::is_saving::value) {
      std::uint64_t count = Map.size();
      archive &make_nvp("nMapEntry", count);
      for (auto &key : Map) {
        float time = key.first;
        archive &make_nvp("Key", time);
        archive &make_nvp("Value", key.second);
      }
    } else {
      std::uint64_t count = 0;
      archive &make_nvp("nMapEntry", count);
      M loaded;
      loaded.reserve(
          static_cast<std::size_t>(std::min(count, kMaxReservedKeys)));
      for (std::uint64_t i = 0; i < count; ++i) {
        float time = 0.0f;
        typename M::mapped_type value{};
        archive &make_nvp("Key", time);
        archive &make_nvp("Value", value);
        loaded.insert(std::make_pair(time, value));
      }
      Map = std::move(loaded);
    }
  }
};

} // namespace

// The field has no class header of its own in any archive.
namespace boost {
namespace serialization {
template <class M> struct implementation_level<STimeValueMapField<M>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<object_serializable> type;
  BOOST_STATIC_CONSTANT(int, value = object_serializable);
};
template <class M> struct tracking_level<STimeValueMapField<M>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = track_never);
};
} // namespace serialization
} // namespace boost

template <class T>
template <class Archive>
void CTypedAnimatedValue<T>::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CAnimatedValue>(*this));
  STimeValueMapField<TimeValueMap> field{m_timeValueMap};
  archive &make_nvp("TimeValueMap", field);
}

template class CTypedAnimatedValue<float>;
template class CTypedAnimatedValue<C3DVector>;
template class CTypedAnimatedValue<CQuaternion>;

GV_REGISTER_TYPE(CTypedAnimatedValue<float>);
GV_REGISTER_TYPE(CTypedAnimatedValue<C3DVector>);
GV_REGISTER_TYPE(CTypedAnimatedValue<CQuaternion>);
