// ScalarValue.cpp: the archive layout of scalar values, the matrix part of
// one entry, and the registered instances.
#include "foundation/ScalarValue.h"

#include "persistence/Archive.h"

template <std::int32_t T>
template <class Archive>
void CScalarValue<T>::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CMatrixValue<1, 1, T>>(*this));
}

GV_REGISTER_TYPE(CScalarValue<0>);
GV_REGISTER_TYPE(CScalarValue<1>);
GV_REGISTER_TYPE(CScalarValue<2>);
GV_REGISTER_TYPE(CScalarValue<4>);
