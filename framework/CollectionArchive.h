// CollectionArchive.h: the archive layouts of the collection templates, for
// the source files that instantiate them.
#ifndef GV_FRAMEWORK_COLLECTIONARCHIVE_H
#define GV_FRAMEWORK_COLLECTIONARCHIVE_H

#include "framework/ComponentArchive.h"
#include "framework/NamedCollection.h"
#include "persistence/Vector.h"

#include <boost/serialization/string.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

// The most elements a collection read from an archive may have.
inline constexpr std::uint32_t kMaxStoredCollectionCount = 65536;

template <class T>
template <class Archive>
void CCollection<T>::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<T>(*this));
  std::uint32_t count = GetElementCount();
  archive &boost::serialization::make_nvp("BindingCount", count);
  if constexpr (Archive::is_loading::value) {
    // The elements themselves are not stored, so the count cannot be held
    // to the input's size: a damaged one would create billions of bindings.
    if (count > kMaxStoredCollectionCount)
      throw std::length_error(
          "The archive holds " + std::to_string(count) +
          " for the field BindingCount of a collection; at most " +
          std::to_string(kMaxStoredCollectionCount) + " can be read.");
    SetCount(count);
  }
}

template <class T>
template <class Archive>
void CNamedCollection<T>::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CCollection<T>>(*this));
  SerializeStringField(archive, "DefaultNamePrefix", m_defaultNamePrefix);
  archive &boost::serialization::make_nvp("BindingList", m_vElementName);
  if constexpr (Archive::is_loading::value) {
    // Each name maps to its position; of a name stored twice, the first.
    m_nameMap.clear();
    for (std::size_t i = 0; i < m_vElementName.size(); ++i)
      if (!m_vElementName[i].empty())
        m_nameMap.emplace(m_vElementName[i], static_cast<std::uint32_t>(i));
    this->RecreateElementBindings();
  }
}

#endif
