// DataSource.cpp: the data source component and its archive layout.
#include "framework/DataSource.h"

#include "framework/DataSourceContext.h"

#include "foundation/Type.h"
#include "persistence/Archive.h"

// Supplies the defaults a derived data source starts from: no held value, not a define, and a
// plain CDataSourceContext for each context. The value type must come from the derived class, and
// Describe asks for it anew on each call.
CDataSource::CDataSource(const std::string &name) { SetName(name); }

// The destructor is pure virtual, yet each derived destructor still calls it, so it needs this
// definition.
CDataSource::~CDataSource() = default;

std::string CDataSource::Describe() const {
  const std::unique_ptr<CType> type = CreateValueType();
  return CComponent::Describe() +
         "Type: " + (type ? type->GetName() : std::string("<unknown>")) + "\n";
}

CContext *CDataSource::CreateContext() { return new CDataSourceContext(); }

const CValue *CDataSource::GetValue() const { return nullptr; }

bool CDataSource::IsDefine() const { return false; }

template <class Archive>
void CDataSource::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CDataSource);
