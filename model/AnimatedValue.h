// AnimatedValue.h: key-framed tracks of a scalar, a vector or a rotation,
// evaluated at any time by interpolating between the keys around it.
#ifndef GV_MODEL_ANIMATEDVALUE_H
#define GV_MODEL_ANIMATEDVALUE_H

#include "model/3DVector.h"
#include "model/Quaternion.h"

#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

#include <boost/container/flat_map.hpp>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

// The abstract base of every track; it has no data of its own.
class CAnimatedValue {
public:
  // Archives note the tracks they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CAnimatedValue;

  virtual ~CAnimatedValue() { ForgetLoadedObject(this); }

  // The type of the key values (float, C3DVector or CQuaternion).
  virtual const std::type_info &GetValueType() const = 0;

  // The times of the first and the last key, and true; false without
  // touching first and last when the track has no keys.
  virtual bool GetTimeRange(float &first, float &last) const = 0;

  // Appends the time of every key, in ascending order, after the elements
  // already in times; room for all of them is reserved first.
  virtual void AppendKeyTimes(std::vector<float> &times) const = 0;

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CAnimatedValue)

// A track of keys (time, value) with unique times, kept in one contiguous
// array sorted by ascending time. T is float, C3DVector or CQuaternion.
template <class T> class CTypedAnimatedValue : public CAnimatedValue {
public:
  typedef boost::container::flat_map<float, T> TimeValueMap;

  CTypedAnimatedValue() = default;
  ~CTypedAnimatedValue() override = default;

  const std::type_info &GetValueType() const override { return typeid(T); }
  bool GetTimeRange(float &first, float &last) const override;
  void AppendKeyTimes(std::vector<float> &times) const override;

  // The value at time: the end keys' values before the first and at or
  // after the last key, otherwise the interpolation between the keys
  // around time (linear per component, or Slerp for rotations). A key's
  // own time yields that key's value. A track without keys yields zero,
  // the zero vector or the identity rotation. Allocates nothing.
  T GetValueAt(float time) const;

  // Inserts a key unless one with the same time exists, which then stays.
  // Returns the position of the key at that time and whether it inserted.
  std::pair<typename TimeValueMap::iterator, bool> InsertKey(float time,
                                                             const T &value) {
    return m_timeValueMap.insert(std::make_pair(time, value));
  }

  TimeValueMap &GetTimeValueMap() { return m_timeValueMap; }
  const TimeValueMap &GetTimeValueMap() const { return m_timeValueMap; }

  // "CTypedAnimatedValue<float>", "CTypedAnimatedValue<C3DVector>" or
  // "CTypedAnimatedValue<CQuaternion>", the export key.
  static std::string GetCTypedAnimatedValueTypeName();

private:
  TimeValueMap m_timeValueMap;

  GV_DECLARE_SERIALIZE();
};

extern template class CTypedAnimatedValue<float>;
extern template class CTypedAnimatedValue<C3DVector>;
extern template class CTypedAnimatedValue<CQuaternion>;

GV_EXPORT_BUILT_KEY(GetCTypedAnimatedValueTypeName, CTypedAnimatedValue<float>);
GV_EXPORT_BUILT_KEY(GetCTypedAnimatedValueTypeName,
                    CTypedAnimatedValue<C3DVector>);
GV_EXPORT_BUILT_KEY(GetCTypedAnimatedValueTypeName,
                    CTypedAnimatedValue<CQuaternion>);

#endif
