// EmptyGeometryStreamData.cpp: the stream-type data source and its archive
// layout.
#include "geometry/EmptyGeometryStreamData.h"

#include "framework/ComponentArchive.h"

// Holds one geometry stream type by value and archives it after the data source part. The
// name-only constructor starts from a null, zero placeholder type.
CEmptyGeometryStreamData::CEmptyGeometryStreamData(const std::string &name)
    : CEmptyGeometryStreamDataBase(name), m_streamType(nullptr, 0) {}

CEmptyGeometryStreamData::CEmptyGeometryStreamData(
    const std::string &name, const CGeometryStreamType &streamType)
    : CEmptyGeometryStreamDataBase(name), m_streamType(streamType) {}

CEmptyGeometryStreamData::~CEmptyGeometryStreamData() = default;

// The caller owns the clone and may keep it longer than this object.
std::unique_ptr<CType> CEmptyGeometryStreamData::CreateValueType() const {
  return m_streamType.Clone();
}

template <class Archive>
void CEmptyGeometryStreamData::serialize(Archive &archive,
                                         const unsigned int /*version*/) {
  // One body both saves and loads, so the order of these two statements and their tags fix the
  // archive layout.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
  archive &boost::serialization::make_nvp("GeometryStreamType", m_streamType);
}

GV_REGISTER_COMPONENT("EmptyGeometryStreamData", CEmptyGeometryStreamData);
