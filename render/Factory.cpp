// Factory.cpp: the factory component, its binding table and archive layout.
#include "render/Factory.h"

#include "render/DeviceContext.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Supplies what factories of every kind share: one static table whose own binding, Parent, leads
// to the device context above, and an archive part that adds no fields to the base.
template class CTypedBinding<CDeviceContext, CComponent>;

CFactory::CFactoryTable::CFactoryTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_RESOLVED, false) {
  // CFactoryContext::GetParentDeviceContext uses this binding's index to pick the device context
  // out of the bound contexts.
  AddBinding(&Parent);
}

CFactory::CFactory(const std::string &name) : CParentComponent(name) {}

CFactory::~CFactory() = default;

CFactory::CFactoryTable &CFactory::GetStaticBindingTable() {
  static CFactoryTable table;
  return table;
}

const CBindingTable &CFactory::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool CFactory::RequiresRegistration() const { return false; }

template <class Archive>
void CFactory::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CFactory);
