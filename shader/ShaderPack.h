// ShaderPack.h: CShaderPack, which groups what a set of shaders shares: its
// shader outputs, the shader manager that makes their shaders and the
// pipeline they run on.
#ifndef GV_SHADER_SHADERPACK_H
#define GV_SHADER_SHADERPACK_H

#include "render/ForwardTypedBindings.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <string>

class CShaderManagerContext;
class CShaderPack;

extern template class CTypedBinding<CContext, CShaderOutputCollection>;
extern template class CTypedBinding<CShaderManagerContext, CComponent>;

// Carries the pack's bound contexts; it adds nothing of its own.
class CShaderPackContext : public CContext {
public:
  ~CShaderPackContext() override;
};

// Binds its "ShaderOutputCollection" (compiled) and its "ShaderManager"
// (only defined: the pack itself does not compile the manager). The child
// "Pipeline" is no binding: shader outputs reach it as "ShaderPack/Pipeline".
// Archives hold the CParentComponent part as "BaseType".
class CShaderPack : public CParentComponent {
public:
  class CShaderPackTable : public CBindingTable {
  public:
    CShaderPackTable();
    CTypedBinding<CContext, CShaderOutputCollection> ShaderOutputCollection;
    CTypedBinding<CShaderManagerContext, CComponent> ShaderManager;
  };

  // Named "ShaderPack", without children: the start of a load.
  CShaderPack();
  // Adds the references "ShaderManager" to "/Engine/ShaderManager" and
  // "Pipeline" to "ShaderManager/Device/DefaultShaderPipeline", the default
  // pipeline of the manager's device. A pack for another pipeline replaces
  // "Pipeline" with a reference of its own.
  explicit CShaderPack(const std::string &name);
  ~CShaderPack() override;

  static CShaderPackTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CShaderPackContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderPack)

#endif
