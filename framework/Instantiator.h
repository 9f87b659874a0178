// Instantiator.h: the abstract parent component that stands for one use of
// a definition: its contexts make contexts for the component it
// instantiates and for that component's children.
#ifndef GV_FRAMEWORK_INSTANTIATOR_H
#define GV_FRAMEWORK_INSTANTIATOR_H

#include "framework/ContextEvent.h"
#include "framework/ParentComponent.h"

// Its own children are found before those of the instantiated component.
// As a component listener it is entered in the listener lists of the
// components it watches; it leaves all of them when it re-targets and when
// it is destroyed. Archives hold its CParentComponent part as "BaseType";
// the instantiated component is found again, not stored.
class CInstantiator : public CParentComponent {
public:
  // Leaves every listener list and detaches while still an instantiator.
  ~CInstantiator() override = 0;

  // The component description, then "Instantiated component: ", the path
  // text of the instantiated component ("unknown" without one) and "\n".
  std::string Describe() const override;
  // A new CInstantiatorContext.
  CContext *CreateContext() override;
  // The component refresh, then that of the instantiated component.
  void Refresh() override;
  // An attach or a move re-targets the instantiator first; then the change
  // goes on as for every component.
  void NotifyChange(std::uint16_t mask) override;

  // Finds the component to instantiate and connects the listeners that tell
  // the instantiator when to look again. Called only by the re-targeting.
  virtual CComponent *FindInstantiatedComponent() = 0;
  // Called by the components the instantiator listens to; does nothing
  // here. Concrete instantiators re-target.
  virtual void UpdateInstantiatedComponent(CComponent *sender,
                                           std::uint16_t mask);
  // The re-targeting: looks for the component to instantiate again and, when
  // it differs, releases the contexts made for the old one and refreshes.
  // A component that encloses the instantiator is refused with a warning.
  // Subclasses call it after changing what FindInstantiatedComponent finds.
  void UpdateInstantiatedComponent();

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
  // Enters the instantiator in the component's listener list.
  void ListenTo(CComponent *component, std::uint16_t mask);

private:
  GV_DECLARE_SERIALIZE();

  CComponentListenerRegistrations m_vListenerRegistrations;
  CComponent *m_pInstantiatedComponent = nullptr;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CInstantiator)

// The instantiator's part of a name change set, when the child of that name
// of the parent appears or disappears. Child contexts of the parent's
// children are held in the contexts of the parent when it is an
// instantiator, and in those of every instantiator that instantiates it;
// there, each child context held under the name whose component will not be
// the one the name leads to is released, and taken out of the set with its
// descendants.
void ReleaseChildContextsOfName(CParentComponent *parent,
                                const std::string &name,
                                CNameChangeSet &changes);

#endif
