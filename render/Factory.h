// Factory.h: CFactory, the component of one kind of back-end factory; it
// lives directly under its device.
#ifndef GV_RENDER_FACTORY_H
#define GV_RENDER_FACTORY_H

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <string>

class CDeviceContext;

extern template class CTypedBinding<CDeviceContext, CComponent>;

// Its context is the back end's factory context of the kind. The one
// binding "Parent" needs the parent's context to be a device context,
// resolved, so a factory anywhere but directly under a device does not
// compile. Factory contexts never need registration. Archives hold the
// CParentComponent part as "BaseType".
class CFactory : public CParentComponent {
public:
  class CFactoryTable : public CBindingTable {
  public:
    CFactoryTable();
    CTypedBinding<CDeviceContext, CComponent> Parent;
  };

  ~CFactory() override;

  static CFactoryTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  bool RequiresRegistration() const override;
  CContext *CreateContext() override = 0;

protected:
  explicit CFactory(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CFactory)

#endif
