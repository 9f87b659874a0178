// Workload.cpp: the workload table, the workload collections and their
// archive layouts.
#include "render/Workload.h"

#include "render/DeviceContext.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

template <class Archive>
void CWorkload::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CWorkload);

// The class itself is instantiated where a concrete collection of
// workloads is made, together with the workload table.
GV_INSTANTIATE_ARCHIVES(CCollection<CWorkload>);

template class CTypedBinding<CWorkloadContext, CComponent>;
template class CTypedBinding<CContext, CWorkloadCollection>;

CWorkloadCollection::CWorkloadCollection(const std::string &name,
                                         std::uint32_t count)
    : CCollection(name) {
  SetCount(count);
}

CWorkloadCollection::~CWorkloadCollection() = default;

CContextBinding *
CWorkloadCollection::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CWorkloadContext, CComponent>(
      FormatString(true, "Workload%u", index), false, ORVCS_COMPILED, false);
}

template <class Archive>
void CWorkloadCollection::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("WorkloadCollection", CWorkloadCollection);
