// CustomDataContext.h: the context of a custom data source, which computes
// and holds the value.
#ifndef GV_FRAMEWORK_CUSTOMDATACONTEXT_H
#define GV_FRAMEWORK_CUSTOMDATACONTEXT_H

#include "framework/DataSourceContext.h"

// V is the value class. The value is computed again each time the context
// compiles, by the component's ComputeValue (CustomData.h).
template <class V> class CCustomDataContext : public CDataSourceContext {
public:
  // Fails without a CCustomData<V> component.
  bool DoCompile() override;
  // The computed value from ORVCS_COMPILED on; null before.
  const CValue *GetValue() const override {
    return GetState() >= ORVCS_COMPILED ? &m_value : nullptr;
  }

  // The held value whatever the state: zero until first computed.
  virtual const V &GetComputedValue() const { return m_value; }

private:
  V m_value;
};

#endif
