// ValueDataSource.cpp: the archive layout of the value data source part of
// the constants: the value, then the type object through a pointer.
#include "framework/Constant.h"

#include "framework/ComponentArchive.h"

#include <boost/serialization/unique_ptr.hpp>

template <class V>
template <class Archive>
void CValueDataSource<V>::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
  archive &boost::serialization::make_nvp("CurrentValue", m_value);
  // Replaces (and deletes) the type object made at construction; a null
  // type leaves an invalid data source.
  archive &boost::serialization::make_nvp("Type", m_pType);
}

GV_INSTANTIATE_ARCHIVES(CValueDataSource<CScalarValue<1>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CScalarValue<2>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CScalarValue<4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CVectorValue<2, 1>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CVectorValue<2, 4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CVectorValue<3, 2>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CVectorValue<3, 4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CVectorValue<4, 4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CMatrixValue<2, 2, 4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CMatrixValue<4, 4, 4>>);
GV_INSTANTIATE_ARCHIVES(CValueDataSource<CArrayValue<CVectorValue<4, 4>>>);
