// CustomDataArchive.h: the archive layouts of the custom data sources, for
// the source files of the classes derived from them.
#ifndef GV_FRAMEWORK_CUSTOMDATAARCHIVE_H
#define GV_FRAMEWORK_CUSTOMDATAARCHIVE_H

#include "framework/ComponentArchive.h"
#include "framework/CustomParentData.h"

template <class V>
template <class Archive>
void CCustomData<V>::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
}

template <class V, class TContext, class TComponent, int N, int M>
template <class Archive>
void CCustomParentData<V, TContext, TComponent, N, M>::serialize(
    Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CCustomData<V>>(*this));
}

#endif
