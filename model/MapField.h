// MapField.h: SMapField, a sorted map (boost::container::flat_map) as one
// archive field: its count "nMapEntry", then each entry's "Key" and "Value"
// in key order. Values are archived as they are; owned objects
// (std::unique_ptr) through their polymorphic pointers, a null one dropped
// on load. A loaded key that is already present drops the later entry, so
// a loaded map is sorted and keeps the first of equal keys, whatever order
// the archive holds. The field has no class header of its own in any
// archive: text and binary archives hold exactly the count and the entries.
#ifndef GV_MODEL_MAPFIELD_H
#define GV_MODEL_MAPFIELD_H

#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace mapfield_detail {

// A stored count is trusted only this far for the first reservation;
// beyond it the map grows as the entries arrive.
inline constexpr std::uint64_t kMaxReservedEntries = 65536;

// How a mapped value is saved and loaded: as it is.
template <class V> struct SValue {
  template <class Archive> static void Save(Archive &archive, V &value) {
    archive &boost::serialization::make_nvp("Value", value);
  }
  template <class Archive, class M>
  static void Load(Archive &archive, M &map, typename M::key_type &&key) {
    V value{};
    archive &boost::serialization::make_nvp("Value", value);
    map.emplace(std::move(key), std::move(value));
  }
};

// An owned object: through its pointer, dropped when null.
template <class T> struct SValue<std::unique_ptr<T>> {
  template <class Archive>
  static void Save(Archive &archive, std::unique_ptr<T> &value) {
    const T *pointer = value.get();
    archive &boost::serialization::make_nvp("Value", pointer);
  }
  template <class Archive, class M>
  static void Load(Archive &archive, M &map, typename M::key_type &&key) {
    T *pointer = nullptr;
    archive &boost::serialization::make_nvp("Value", pointer);
    std::unique_ptr<T> owned(pointer);
    if (owned)
      map.emplace(std::move(key), std::move(owned));
  }
};

} // namespace mapfield_detail

template <class M> struct SMapField {
  M &Map;

  template <class Archive>
  void serialize(Archive &archive, const unsigned int /*version*/) {
    using boost::serialization::make_nvp;
    using Value = mapfield_detail::SValue<typename M::mapped_type>;
    if constexpr (Archive::is_saving::value) {
      std::uint64_t count = Map.size();
      archive &make_nvp("nMapEntry", count);
      for (auto &entry : Map) {
        typename M::key_type key = entry.first;
        archive &make_nvp("Key", key);
        Value::Save(archive, entry.second);
      }
    } else {
      std::uint64_t count = 0;
      archive &make_nvp("nMapEntry", count);
      M loaded;
      loaded.reserve(static_cast<std::size_t>(
          std::min(count, mapfield_detail::kMaxReservedEntries)));
      for (std::uint64_t i = 0; i < count; ++i) {
        typename M::key_type key{};
        archive &make_nvp("Key", key);
        Value::Load(archive, loaded, std::move(key));
      }
      Map = std::move(loaded);
    }
  }
};

namespace boost {
namespace serialization {
template <class M> struct implementation_level<SMapField<M>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<object_serializable> type;
  BOOST_STATIC_CONSTANT(int, value = object_serializable);
};
template <class M> struct tracking_level<SMapField<M>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = track_never);
};
} // namespace serialization
} // namespace boost

#endif
