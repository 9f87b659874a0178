// Constant.h: a data source whose value may be changed at any time; the
// change is pushed to the CPU evaluations that read it.
#ifndef GV_FRAMEWORK_CONSTANT_H
#define GV_FRAMEWORK_CONSTANT_H

#include "framework/ConstantContext.h"
#include "framework/ValueDataSource.h"

#include "foundation/ArrayValue.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

// The value lives in the component and is shared by all its contexts:
// readers see a new value at their next read; nothing is recompiled.
template <class V> class CConstant : public CValueDataSource<V> {
public:
  // The value zero.
  explicit CConstant(const std::string &name) : CValueDataSource<V>(name) {}
  CConstant(const std::string &name, const V &value)
      : CValueDataSource<V>(name, value) {}
  ~CConstant() override = default;

  // A new CConstantContext<V>.
  CContext *CreateContext() override { return new CConstantContext<V>(); }

  // Copies the value's elements into the held value, then tells the
  // dependents of every context, in the order of the context list. Queues
  // no update and allocates nothing for values of fixed size.
  void SetValue(const V &value) {
    this->m_value = value;
    for (CContext *context : this->GetContexts())
      if (auto *constant = dynamic_cast<CConstantContext<V> *>(context))
        constant->NotifyValueChanged();
  }

  // "CConstant<key of V>", the export key.
  static std::string GetCConstantTypeName() {
    return "CConstant<" + std::string(boost::serialization::guid<V>()) + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

#define GV_CONSTANT_INSTANCES(X)                                               \
  X(CScalarValue<1>)                                                           \
  X(CScalarValue<2>)                                                           \
  X(CScalarValue<4>)                                                           \
  X(CVectorValue<2, 1>)                                                        \
  X(CVectorValue<2, 4>)                                                        \
  X(CVectorValue<3, 2>)                                                        \
  X(CVectorValue<3, 4>)                                                        \
  X(CVectorValue<4, 4>)                                                        \
  X(CMatrixValue<2, 2, 4>)                                                     \
  X(CMatrixValue<4, 4, 4>)                                                     \
  X(CArrayValue<CVectorValue<4, 4>>)

// The instances are made once, in Constant.cpp.
#define GV_EXTERN_CONSTANT(...)                                                \
  extern template class CValueDataSource<__VA_ARGS__>;                         \
  extern template class CConstantContext<__VA_ARGS__>;                         \
  extern template class CConstant<__VA_ARGS__>;
GV_CONSTANT_INSTANCES(GV_EXTERN_CONSTANT)
#undef GV_EXTERN_CONSTANT

GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CScalarValue<1>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CScalarValue<2>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CScalarValue<4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CVectorValue<2, 1>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CVectorValue<2, 4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CVectorValue<3, 2>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CVectorValue<3, 4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CVectorValue<4, 4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CMatrixValue<2, 2, 4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName, CConstant<CMatrixValue<4, 4, 4>>);
GV_EXPORT_BUILT_KEY(GetCConstantTypeName,
                    CConstant<CArrayValue<CVectorValue<4, 4>>>);

#endif
