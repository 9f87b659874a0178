// ThreadIDData.cpp: the thread-index data source and its layout.
#include "render/ThreadIDData.h"

#include "framework/ComponentArchive.h"

#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

// Describes a thread index supplied by the shader: the constructor stores which index is meant,
// the value type is derived from that number on request, and the archive keeps the number after
// the data source part.
CThreadIDData::CThreadIDData(const std::string &name, std::uint32_t type)
    : CDataSource(name), Type(type) {}

CThreadIDData::~CThreadIDData() = default;

std::unique_ptr<CType> CThreadIDData::CreateValueType() const {
  // Only 3 is tested, so a number outside the four documented ones also gives the three-component
  // type.
  if (Type == 3)
    return std::make_unique<CScalarType>(ORVSST_UINT);
  return std::make_unique<CVectorType>(3, ORVSST_UINT);
}

template <class Archive>
void CThreadIDData::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
  archive &boost::serialization::make_nvp("Type", Type);
}

GV_REGISTER_COMPONENT("ThreadIDData", CThreadIDData);
