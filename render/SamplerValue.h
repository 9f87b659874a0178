// SamplerValue.h: the value through which shaders bind a sampler, and the
// context of the sampler's data source that holds it.
#ifndef GV_RENDER_SAMPLERVALUE_H
#define GV_RENDER_SAMPLERVALUE_H

#include "framework/Component.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/Value.h"

class CSamplerContext;

// Points at a sampler context, not owned.
class CSamplerValue : public CValue {
public:
  explicit CSamplerValue(CSamplerContext *context = nullptr)
      : m_pContext(context) {}

  // A 2D or 3D sampler type of the texel format that the sampler shows
  // shaders: its forced texel type when that has channels, else the format
  // of the texture data of the context bound at "Texture". None without a
  // sampler, texture, data or a usable format.
  std::unique_ptr<CType> GetType() const override;
  // Empty: there is no literal.
  std::string ToString() const override;
  ORV_SHADER_SCALAR_TYPE GetElementType() const override;
  std::uint32_t GetRegisterCount() const override;
  // Only from exactly this class.
  bool CopyFrom(const CValue &other) override;
  std::unique_ptr<CValue> Clone() const override;

  CSamplerContext *GetContext() const { return m_pContext; }
  void SetContext(CSamplerContext *context) { m_pContext = context; }

private:
  CSamplerContext *m_pContext;
};

// The context of CSamplerData: compiling checks that the parent sampler
// binds this very context as its "SamplerData" and points the value at it.
class CSamplerDataContext : public CDataSourceContext {
public:
  ~CSamplerDataContext() override;

  bool DoCompile() override;
  // Drops the sampler context.
  void DoDecompile() override;
  bool DoRegister() override;

  std::unique_ptr<CType> CreateValueType() const override;
  // The value from ORVCS_COMPILED on; null below.
  const CValue *GetValue() const override;
  void AddDependent(SFunctionEvaluation *dependent) override;
  void RemoveDependent(SFunctionEvaluation *dependent) override;

private:
  CSamplerValue m_value;
};

extern template class CTypedBinding<CSamplerDataContext, CComponent>;

#endif
