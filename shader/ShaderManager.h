// ShaderManager.h: shader managers, the components through which shader
// outputs become GPU shaders of the device's back end, and the context
// interface that makes a shader setup for a shader output.
#ifndef GV_SHADER_SHADERMANAGER_H
#define GV_SHADER_SHADERMANAGER_H

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <boost/filesystem/path.hpp>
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

// The context of a shader code manager: it makes shaders through the shader
// cache and the shader factory of the bound device, and opens the include
// files of the generated code.
class CShaderCodeManagerContext : public CShaderManagerContext {
public:
  ~CShaderCodeManagerContext() override;

  // Nothing to make: succeeds.
  bool DoCompile() override;
  // Purges the shader cache with retirement: unused shaders go at once
  // (when the cache is held), the ones in use at their last release.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  // Describes the output's shader, takes its GPU shader from the shader
  // cache (generated and compiled by the device's shader factory on a
  // miss) and has the factory make a shader setup of it. The setup holds
  // one use of the cache entry until ReleaseShaderCacheEntry. Needs this
  // context compiled and the output resolved. Failures throw
  // CCausalException; the cache then holds no use for the output.
  std::unique_ptr<CShaderSetup>
  CreateShader(CShaderOutputContext *outputContext) override;

  // Reads an include file of generated code into text (replacing it): a
  // system include (angle brackets) from the directory bound as
  // "SystemIncludeDirectory", any other from "LocalIncludeDirectory".
  // False when that directory is not bound or opens no stream, and when
  // opening throws CCausalException, which is logged as a plain message.
  bool OpenShaderInclude(std::string &text, const boost::filesystem::path &path,
                         bool system);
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
  // A new CShaderCodeManagerContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderCodeManager)

#endif
