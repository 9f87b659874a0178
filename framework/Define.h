// Define.h: a data source whose value is fixed when it is made; shader
// pipelines take it as a define.
#ifndef GV_FRAMEWORK_DEFINE_H
#define GV_FRAMEWORK_DEFINE_H

#include "framework/ValueDataSource.h"

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

// Its contexts are plain CDataSourceContexts; nothing can change its value.
template <class V> class CDefine : public CValueDataSource<V const> {
public:
  CDefine(const std::string &name, const V &value)
      : CValueDataSource<V const>(name, value) {}
  ~CDefine() override = default;

  // True.
  bool IsDefine() const override { return true; }

  // "CDefine<key of V>", the export key.
  static std::string GetCDefineTypeName() {
    return "CDefine<" + std::string(boost::serialization::guid<V>()) + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

#define GV_DEFINE_INSTANCES(X)                                                 \
  X(CScalarValue<0>)                                                           \
  X(CScalarValue<1>)                                                           \
  X(CScalarValue<2>)                                                           \
  X(CScalarValue<4>)                                                           \
  X(CVectorValue<3, 2>)                                                        \
  X(CVectorValue<3, 4>)                                                        \
  X(CVectorValue<4, 4>)

// The instances are made once, in Define.cpp.
#define GV_EXTERN_DEFINE(...)                                                  \
  extern template class CValueDataSource<__VA_ARGS__ const>;                   \
  extern template class CDefine<__VA_ARGS__>;
GV_DEFINE_INSTANCES(GV_EXTERN_DEFINE)
#undef GV_EXTERN_DEFINE

GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CScalarValue<0>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CScalarValue<1>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CScalarValue<2>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CScalarValue<4>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CVectorValue<3, 2>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CVectorValue<3, 4>>);
GV_EXPORT_BUILT_KEY(GetCDefineTypeName, CDefine<CVectorValue<4, 4>>);

#endif
