// ContextPointerValue.h: a value through which shaders bind a context (a
// sampler or a texture) by pointer, and the data-source context that holds
// one.
#ifndef GV_RENDER_CONTEXTPOINTERVALUE_H
#define GV_RENDER_CONTEXTPOINTERVALUE_H

#include "framework/DataSourceContext.h"

#include "foundation/Value.h"

#include <memory>
#include <string>
#include <typeinfo>

// Points at a context, not owned. TDerived is the value class itself.
template <class TDerived, class TContext>
class CContextPointerValue : public CValue {
public:
  explicit CContextPointerValue(TContext *context) : m_pContext(context) {}

  // Empty: there is no literal.
  std::string ToString() const override { return std::string(); }
  ORV_SHADER_SCALAR_TYPE GetElementType() const override { return ORVSST_VOID; }
  std::uint32_t GetRegisterCount() const override { return 1; }
  // Only from exactly the value class.
  bool CopyFrom(const CValue &other) override {
    if (typeid(other) != typeid(TDerived))
      return false;
    m_pContext = static_cast<const TDerived &>(other).m_pContext;
    return true;
  }
  std::unique_ptr<CValue> Clone() const override {
    return std::make_unique<TDerived>(m_pContext);
  }

  TContext *GetContext() const { return m_pContext; }
  void SetContext(TContext *context) { m_pContext = context; }

protected:
  TContext *m_pContext;
};

// Holds the value; its compile (the derived class's) points the value at
// the context, and decompiling drops it. Evaluations never depend on it.
template <class TValue>
class CContextPointerDataContext : public CDataSourceContext {
public:
  void DoDecompile() override { m_value.SetContext(nullptr); }
  bool DoRegister() override { return true; }

  std::unique_ptr<CType> CreateValueType() const override {
    return m_value.GetType();
  }
  // The value from ORVCS_COMPILED on; null below.
  const CValue *GetValue() const override {
    return GetState() >= ORVCS_COMPILED ? &m_value : nullptr;
  }
  void AddDependent(SFunctionEvaluation *) override {}
  void RemoveDependent(SFunctionEvaluation *) override {}

protected:
  TValue m_value;
};

#endif
