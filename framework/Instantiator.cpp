// Instantiator.cpp: the instantiator component's description, contexts,
// listener registrations and archive layout.
#include "framework/Instantiator.h"

#include "framework/InstantiatorContext.h"

#include "foundation/Logger.h"
#include "persistence/Archive.h"

CInstantiator::CInstantiator(const std::string &name)
    : CParentComponent(name) {}

CInstantiator::~CInstantiator() {
  DisconnectComponentFromAll(m_vListenerRegistrations, this, ORVCME_ALL);
  if (!m_vListenerRegistrations.empty()) {
    GetLogger().LogWarning(
        "Failed to disconnect an event listener on its destruction. The "
        "associated object was not found by one of its senders.");
    m_vListenerRegistrations.clear();
  }
}

std::string CInstantiator::Describe() const {
  return CParentComponent::Describe() + "Instantiated component: " +
         (m_pInstantiatedComponent ? m_pInstantiatedComponent->GetPathString()
                                   : std::string("unknown")) +
         "\n";
}

CContext *CInstantiator::CreateContext() { return new CInstantiatorContext(); }

void CInstantiator::UpdateInstantiatedComponent(CComponent * /*sender*/,
                                                std::uint16_t /*mask*/) {}

template <class Archive>
void CInstantiator::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CInstantiator);
