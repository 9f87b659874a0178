// ArrayValue.cpp: the archive layout of array values, "vEntry" as a vector
// of whole element values, and the registered instance.
#include "foundation/ArrayValue.h"

#include "persistence/Archive.h"
#include "persistence/Vector.h"

template <class V>
template <class Archive>
void CArrayValue<V>::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CTypedValue<V::kElementType>>(*this));
  archive &boost::serialization::make_nvp("vEntry", m_vEntry);
  if constexpr (Archive::is_loading::value)
    Repoint();
}

GV_REGISTER_TYPE(CArrayValue<CVectorValue<4, 4>>);
