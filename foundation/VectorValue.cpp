// VectorValue.cpp: the archive layout of vector values, the matrix part of
// one row, and the registered instances.
#include "foundation/VectorValue.h"

#include "persistence/Archive.h"

template <std::uint32_t N, std::int32_t T>
template <class Archive>
void CVectorValue<N, T>::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CMatrixValue<1, N, T>>(*this));
}

GV_REGISTER_TYPE(CVectorValue<2, 1>);
GV_REGISTER_TYPE(CVectorValue<2, 4>);
GV_REGISTER_TYPE(CVectorValue<3, 2>);
GV_REGISTER_TYPE(CVectorValue<3, 4>);
GV_REGISTER_TYPE(CVectorValue<4, 4>);
