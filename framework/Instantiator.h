// Instantiator.h: the abstract parent component that stands for one use of
// a definition: its contexts make contexts for the component it
// instantiates and for that component's children.
#ifndef GV_FRAMEWORK_INSTANTIATOR_H
#define GV_FRAMEWORK_INSTANTIATOR_H

#include "framework/ContextEvent.h"
#include "framework/ParentComponent.h"

// Its own children are found before those of the instantiated component.
// As a component listener it is entered in the listener lists of the
// components it watches; it leaves all of them when it is destroyed.
// Archives hold its CParentComponent part as "BaseType"; the instantiated
// component is found again, not stored.
class CInstantiator : public CParentComponent {
public:
  ~CInstantiator() override = 0;

  // The component description, then "Instantiated component: ", the path
  // text of the instantiated component ("unknown" without one) and "\n".
  std::string Describe() const override;
  // A new CInstantiatorContext.
  CContext *CreateContext() override;

  // Finds the component to instantiate and connects the listeners that tell
  // the instantiator when to look again.
  virtual CComponent *FindInstantiatedComponent() = 0;
  // Called by the components the instantiator listens to; does nothing
  // here.
  virtual void UpdateInstantiatedComponent(CComponent *sender,
                                           std::uint16_t mask);

  // The component instantiated now; null while none is found.
  CComponent *GetInstantiatedComponent() const {
    return m_pInstantiatedComponent;
  }
  // The listener lists the instantiator is entered in.
  CComponentListenerRegistrations &GetListenerRegistrations() {
    return m_vListenerRegistrations;
  }

protected:
  // No registrations, no instantiated component.
  explicit CInstantiator(const std::string &name);

  // Stores the instantiated component; re-targeting does the rest.
  void SetInstantiatedComponent(CComponent *component) {
    m_pInstantiatedComponent = component;
  }

private:
  GV_DECLARE_SERIALIZE();

  CComponentListenerRegistrations m_vListenerRegistrations;
  CComponent *m_pInstantiatedComponent = nullptr;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CInstantiator)

#endif
