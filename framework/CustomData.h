// CustomData.h: a data source whose value is computed by each of its
// contexts when the context compiles.
#ifndef GV_FRAMEWORK_CUSTOMDATA_H
#define GV_FRAMEWORK_CUSTOMDATA_H

#include "framework/CustomDataContext.h"
#include "framework/DataSource.h"

#include "foundation/VectorValue.h"

// V is the value class. The component holds no value; its contexts do, so
// nothing of it but its name travels in archives.
template <class V> class CCustomData : public CDataSource {
public:
  ~CCustomData() override = default;

  // A new CCustomDataContext<V>.
  CContext *CreateContext() override { return new CCustomDataContext<V>(); }
  // The type of a default V.
  std::unique_ptr<CType> CreateValueType() const override {
    return V().GetType();
  }

  // Fills the value for the context; false when it cannot.
  virtual bool ComputeValue(V &value, CContext *context) = 0;

protected:
  explicit CCustomData(const std::string &name) : CDataSource(name) {}

private:
  // Archives hold the CDataSource part as "BaseType" (CustomDataArchive.h).
  GV_DECLARE_SERIALIZE();
};

template <class V> bool CCustomDataContext<V>::DoCompile() {
  auto *source = dynamic_cast<CCustomData<V> *>(GetComponent());
  return source && source->ComputeValue(m_value, this);
}

#define GV_CUSTOM_DATA_INSTANCES(X)                                            \
  X(CVectorValue<2, 4>)                                                        \
  X(CVectorValue<3, 4>)                                                        \
  X(CVectorValue<4, 4>)

// The instances are made once, in CustomData.cpp.
#define GV_EXTERN_CUSTOM_DATA(...)                                             \
  extern template class CCustomDataContext<__VA_ARGS__>;                       \
  extern template class CCustomData<__VA_ARGS__>;
GV_CUSTOM_DATA_INSTANCES(GV_EXTERN_CUSTOM_DATA)
#undef GV_EXTERN_CUSTOM_DATA

#endif
