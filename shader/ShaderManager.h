// ShaderManager.h: shader managers, the components through which shader
// outputs become GPU shaders of the device's back end, and the context
// interface that makes a shader setup for a shader output.
#ifndef GV_SHADER_SHADERMANAGER_H
#define GV_SHADER_SHADERMANAGER_H

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <boost/serialization/assume_abstract.hpp>

#include <memory>
#include <string>

class CDeviceContext;
class CDirectoryBaseContext;
class CShaderOutputContext;
class CShaderSetup;
template <int N> class CStreamContext;

extern template class CTypedBinding<CDeviceContext, CComponent>;
extern template class CTypedBinding<CStreamContext<2>, CComponent>;
extern template class CTypedBinding<CDirectoryBaseContext, CComponent>;

// The context of a shader manager.
class CShaderManagerContext : public CContext {
public:
  ~CShaderManagerContext() override;

  // A new shader setup for the shader output context, owned by the caller.
  // Failures throw CCausalException.
  virtual std::unique_ptr<CShaderSetup>
  CreateShader(CShaderOutputContext *outputContext) = 0;
};

// Names the shading language whose declarators and function implementations
// its shaders use, and binds the device whose shader factory compiles them
// ("Device", compiled) and an optional output stream ("ShaderLog",
// compiled). Archives hold the CParentComponent part as "BaseType", then
// "ShadingLanguage".
class CShaderManager : public CParentComponent {
public:
  class CShaderManagerTable : public CBindingTable {
  public:
    CShaderManagerTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
    CTypedBinding<CStreamContext<2>, CComponent> ShaderLog;
  };

  ~CShaderManager() override = 0;

  static CShaderManagerTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

  const std::string &GetShadingLanguage() const { return m_ShadingLanguage; }

protected:
  CShaderManager(const std::string &name, const std::string &shadingLanguage);

private:
  GV_DECLARE_SERIALIZE();

  std::string m_ShadingLanguage;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CShaderManager)

// The shader manager that generates program code: it adds the directories
// in which includes of the generated code are opened, angle-bracket
// includes in "SystemIncludeDirectory" and the others in
// "LocalIncludeDirectory" (both optional, resolved). Archives hold the
// CShaderManager part as "BaseType".
class CShaderCodeManager : public CShaderManager {
public:
  class CShaderCodeManagerTable : public CBindingTable {
  public:
    CShaderCodeManagerTable();
    CTypedBinding<CDirectoryBaseContext, CComponent> LocalIncludeDirectory;
    CTypedBinding<CDirectoryBaseContext, CComponent> SystemIncludeDirectory;
  };

  // Named "ShaderCodeManager", without a shading language or children: the
  // start of a load.
  CShaderCodeManager();
  CShaderCodeManager(const std::string &name,
                     const std::string &shadingLanguage);
  ~CShaderCodeManager() override;

  static CShaderCodeManagerTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderCodeManager)

#endif
