// TypedValue.cpp: the archive layout of the typed value part, which holds
// only the CValue part.
#include "foundation/TypedValue.h"

#include "persistence/Archive.h"

template <std::int32_t T>
template <class Archive>
void CTypedValue<T>::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CValue>(*this));
}

GV_INSTANTIATE_ARCHIVES(CTypedValue<ORVSST_BOOL>);
GV_INSTANTIATE_ARCHIVES(CTypedValue<ORVSST_INT>);
GV_INSTANTIATE_ARCHIVES(CTypedValue<ORVSST_UINT>);
GV_INSTANTIATE_ARCHIVES(CTypedValue<ORVSST_FLOAT>);
