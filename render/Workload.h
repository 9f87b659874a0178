// Workload.h: workloads, the steps of a frame's pipeline, their contexts and
// the collections that list them.
#ifndef GV_RENDER_WORKLOAD_H
#define GV_RENDER_WORKLOAD_H

#include "render/DeviceContext.h"
#include "render/ForwardTypedBindings.h"

#include "framework/BindingTable.h"
#include "framework/Collection.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <string>

class CRenderTargetManagerContext;
class CWorkloadCollection;
class CWorkloadContext;

extern template class CTypedBinding<CWorkloadContext, CComponent>;
extern template class CTypedBinding<CContext, CWorkloadCollection>;
extern template class CTypedBinding<CRenderTargetManagerContext, CComponent>;

// A step of the pipeline: it draws or computes on its device, into the
// targets of its render-target collection, after the workloads of its
// dependency collection. Archives hold the CParentComponent part as
// "BaseType".
//
// The table and every virtual operation are inline: the table holds a
// binding of a class that is only declared here, so it is built only where
// a concrete workload is made. Engine code finds its bindings by name
// (framework/BindingLookup.h).
class CWorkload : public CParentComponent {
public:
  class CWorkloadTable : public CBindingTable {
  public:
    CWorkloadTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          Device("Device", false, ORVCS_COMPILED, false),
          RenderTargetCollection("RenderTargetCollection", true, ORVCS_RESOLVED,
                                 false),
          RenderTargetManager("RenderTargetManager", false, ORVCS_RESOLVED,
                              false),
          Dependency("Dependency", true, ORVCS_COMPILED, false) {
      AddBinding(&Device);
      AddBinding(&RenderTargetCollection);
      AddBinding(&RenderTargetManager);
      AddBinding(&Dependency);
    }

    CTypedBinding<CDeviceContext, CComponent> Device;
    CTypedBinding<CContext, CRenderTargetCollection> RenderTargetCollection;
    CTypedBinding<CRenderTargetManagerContext, CComponent> RenderTargetManager;
    CTypedBinding<CContext, CWorkloadCollection> Dependency;
  };

  ~CWorkload() override = default;

  static CWorkloadTable &GetStaticBindingTable() {
    static CWorkloadTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  CContext *CreateContext() override = 0;

protected:
  explicit CWorkload(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CWorkload)

// The context of a workload.
class CWorkloadContext : public CContext {
public:
  // Runs the workload for the current frame; false when it could not.
  virtual bool Execute() = 0;
};

// A list of workloads: element i is the binding "Workload<i>" of a
// CWorkloadContext compiled first. Archives hold the
// CCollection<CParentComponent> part as "BaseType".
class CWorkloadCollection : public CCollection<CParentComponent> {
public:
  explicit CWorkloadCollection(const std::string &name,
                               std::uint32_t count = 0);
  ~CWorkloadCollection() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CWorkloadCollection)

#endif
