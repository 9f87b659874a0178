// CustomParentData.h: a custom data source whose value is computed from the
// context bound at its "Parent" binding and that context's component.
#ifndef GV_FRAMEWORK_CUSTOMPARENTDATA_H
#define GV_FRAMEWORK_CUSTOMPARENTDATA_H

#include "framework/BindingTable.h"
#include "framework/CustomData.h"
#include "framework/TypedBinding.h"

// The binding "Parent" accepts a TContext whose component is a TComponent,
// is not optional, requires the state N (an ORV_CONTEXT_STATE) and passes
// changes on when M is not 0.
template <class V, class TContext, class TComponent, int N, int M>
class CCustomParentData : public CCustomData<V> {
public:
  class CCustomParentDataTable : public CBindingTable {
  public:
    CCustomParentDataTable()
        : Parent("Parent", false, static_cast<ORV_CONTEXT_STATE>(N), M != 0) {
      AddBinding(&Parent);
    }
    CTypedBinding<TContext, TComponent> Parent;
  };

  static CCustomParentDataTable &GetStaticBindingTable() {
    static CCustomParentDataTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }

  // Takes the context bound at "Parent" and its component; false when
  // either is missing or of another class.
  bool ComputeValue(V &value, CContext *context) override {
    if (!context)
      return false;
    const std::uint32_t index = GetStaticBindingTable().Parent.GetIndex();
    const std::vector<CContext *> &bound = context->GetBoundContexts();
    CContext *parent = index < bound.size() ? bound[index] : nullptr;
    TContext *parentContext = dynamic_cast<TContext *>(parent);
    TComponent *parentComponent =
        parentContext && parentContext->GetState() != ORVCS_CREATED
            ? dynamic_cast<TComponent *>(parentContext->GetComponent())
            : nullptr;
    if (!parentContext || !parentComponent)
      return false;
    return ComputeValueFromContexts(value, parentContext, parentComponent);
  }

  virtual bool ComputeValueFromContexts(V &value, TContext *parentContext,
                                        TComponent *parentComponent) = 0;

protected:
  explicit CCustomParentData(const std::string &name) : CCustomData<V>(name) {}

private:
  // Archives hold the CCustomData<V> part as "BaseType"
  // (CustomDataArchive.h).
  GV_DECLARE_SERIALIZE();
};

#endif
