/*
 * Evaluates and archives key-framed tracks for three value types. A lookup finds the keys on
 * either side of a time in the sorted map and blends them with the Interpolate that suits the
 * type. The template bodies live here, so the instantiations near the end supply the code other
 * files link to.
 */
#include "model/AnimatedValue.h"

#include "model/MapField.h"

#include "persistence/Archive.h"

namespace {

// The factor stands on the right because C3DVector defines only vector times float.
template <class T> T Interpolate(const T &a, const T &b, float u) {
  return a + (b - a) * u;
}

// Blending quaternions per component would not keep them at unit length, hence Slerp.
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
  // Finds the first key strictly later than time, so a key's own time makes that key the earlier
  // neighbour. With keys at 0, 2 and 4, time 2 gives u = 0 and time 3 gives u = 0.5.
  const auto after = m_timeValueMap.upper_bound(time);
  if (after == m_timeValueMap.end())
    return m_timeValueMap.rbegin()->second;
  if (after == m_timeValueMap.begin())
    return after->second;
  // The returns above guarantee a key on both sides, and unique ascending times keep the divisor
  // above zero.
  const auto before = after - 1;
  const float u = (time - before->first) / (after->first - before->first);
  return Interpolate(before->second, after->second, u);
}

template <class T>
std::string CTypedAnimatedValue<T>::GetCTypedAnimatedValueTypeName() {
  return std::string("CTypedAnimatedValue<") + ValueTypeName<T>() + ">";
}

template <class T>
template <class Archive>
void CTypedAnimatedValue<T>::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CAnimatedValue>(*this));
  // A named variable is needed because make_nvp takes its value by non-const reference.
  SMapField<TimeValueMap> field{m_timeValueMap};
  archive &make_nvp("TimeValueMap", field);
}

// These must follow the member definitions, as only members already defined are instantiated.
template class CTypedAnimatedValue<float>;
template class CTypedAnimatedValue<C3DVector>;
template class CTypedAnimatedValue<CQuaternion>;

GV_REGISTER_TYPE(CTypedAnimatedValue<float>);
GV_REGISTER_TYPE(CTypedAnimatedValue<C3DVector>);
GV_REGISTER_TYPE(CTypedAnimatedValue<CQuaternion>);
