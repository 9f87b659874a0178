// ShaderManager.h: shader managers, the components through which shader
// outputs become GPU shaders of the device's back end, the context
// interface that makes a shader setup for a shader output, and the steps
// of that shader creation.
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
class CGPUShader;
class CShaderFactoryContext;
class CShaderOutputContext;
class CShaderSetup;
struct SSetupValueTable;
struct SShaderCache;
struct SShaderDescription;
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
  // Starts work that CreateShader for the output will use; throws nothing.
  // Nothing here.
  virtual void PrepareShader(CShaderOutputContext &outputContext);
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
  // When this context is compiled and the cache holds no shader for the
  // output's description, lets the device's shader factory start making
  // it. Failures are left for CreateShader to report.
  void PrepareShader(CShaderOutputContext &outputContext) override;

  // Reads an include file of generated code into text (replacing it): a
  // system include (angle brackets) from the directory bound as
  // "SystemIncludeDirectory", any other from "LocalIncludeDirectory".
  // False when that directory is not bound or opens no stream, and when
  // opening throws CCausalException, which is logged as a plain message
  // (not when `quiet`: a look ahead that the compile repeats).
  bool OpenShaderInclude(std::string &text, const boost::filesystem::path &path,
                         bool system, bool quiet = false);

private:
  // The shader factory context of the device bound at "Device"; null when
  // nothing is bound there or the device has no shader factory.
  CShaderFactoryContext *FindShaderFactory();
  // The shading language of the component; empty without one.
  std::string GetShadingLanguage() const;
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

// The steps of CShaderCodeManagerContext::CreateShader, in the order it
// takes them: describe the output's shader, look the description up in the
// cache, create the GPU shader on a miss.

// "The shader manager at path " + manager path + " failed to create a
// shader for the shader output at path " + output path + ".": the text of
// the causes that shader creation adds.
std::string ShaderCreationFailureText(const CContext &manager,
                                      const CContext &output);

// The description of the output's shader, or CCausalException (a missing
// description gets the cause ShaderCreationFailureText). Fills the values.
std::unique_ptr<SShaderDescription>
BuildShaderDescription(CShaderCodeManagerContext &manager,
                       CShaderOutputContext &output, SSetupValueTable &values,
                       const std::string &language);

// The factory's new GPU shader for the description, or null when it made
// none. A CCausalException of the factory gets the cause
// ShaderCreationFailureText / "A GPU shader could not be created.".
std::unique_ptr<CGPUShader> CreateGPUShaderForOutput(
    CShaderCodeManagerContext &manager, CShaderOutputContext &output,
    const SShaderDescription &description, CShaderFactoryContext &factory);

// The cached GPU shader of the output, with one use more: an entry of an
// equal description (retired or not), or a new entry of a shader that the
// factory makes. Null, with the cache unchanged, when the factory makes no
// shader or its shader cannot be inserted (the new description is deleted,
// and the shader unless an entry owns it). Errors propagate; the cache then
// stays unchanged too.
CGPUShader *GetOrCreateCachedShader(SShaderCache &cache,
                                    CShaderCodeManagerContext &manager,
                                    CShaderOutputContext &output,
                                    SSetupValueTable &values,
                                    const std::string &language,
                                    CShaderFactoryContext &factory);

#endif
