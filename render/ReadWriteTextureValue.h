// ReadWriteTextureValue.h: the value through which shaders bind a render
// target's texture for read-write access, and the context of the
// render target's read-write data source that holds it.
#ifndef GV_RENDER_READWRITETEXTUREVALUE_H
#define GV_RENDER_READWRITETEXTUREVALUE_H

#include "framework/Component.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/Value.h"

class C2DTextureBaseContext;

// Points at a render-target context, not owned.
class CReadWriteTextureValue : public CValue {
public:
  explicit CReadWriteTextureValue(C2DTextureBaseContext *context = nullptr)
      : m_pContext(context) {}

  // A read-write texture type of the equivalent vector type of the texel
  // type of the context's texture data; none without a context or data.
  std::unique_ptr<CType> GetType() const override;
  // Empty: there is no literal.
  std::string ToString() const override;
  ORV_SHADER_SCALAR_TYPE GetElementType() const override;
  std::uint32_t GetRegisterCount() const override;
  // Only from exactly this class.
  bool CopyFrom(const CValue &other) override;
  std::unique_ptr<CValue> Clone() const override;

  C2DTextureBaseContext *GetContext() const { return m_pContext; }
  void SetContext(C2DTextureBaseContext *context) { m_pContext = context; }

private:
  C2DTextureBaseContext *m_pContext;
};

// The context of CReadWriteTextureData: compiling checks the mutual binding
// with the parent render target and points the value at it.
class CReadWriteTextureDataContext : public CDataSourceContext {
public:
  ~CReadWriteTextureDataContext() override;

  bool DoCompile() override;
  // Drops the render-target context.
  void DoDecompile() override;
  bool DoRegister() override;

  std::unique_ptr<CType> CreateValueType() const override;
  // The value from ORVCS_COMPILED on; null below.
  const CValue *GetValue() const override;
  void AddDependent(SFunctionEvaluation *dependent) override;
  void RemoveDependent(SFunctionEvaluation *dependent) override;

private:
  CReadWriteTextureValue m_value;
};

extern template class CTypedBinding<CReadWriteTextureDataContext, CComponent>;

#endif
