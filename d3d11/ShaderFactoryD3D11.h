// ShaderFactoryD3D11.h: CShaderFactoryD3D11, the Direct3D 11 device's
// shader factory component, and CShaderFactoryContextD3D11, its context,
// which compiles shader descriptions into GPU shaders and makes the shader
// setups of shader outputs.
#ifndef GV_D3D11_SHADERFACTORYD3D11_H
#define GV_D3D11_SHADERFACTORYD3D11_H

#include "d3d11/FactoryContextD3D11.h"
#include "d3d11/ShaderCompilerD3D11.h"

#include "shader/ShaderFactory.h"

#include "render/FactoryContext.h"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class CParentComponent;

// The child "ShaderFactory" of a Direct3D 11 device. Archives hold the
// shader factory layout: "BaseType" (the CFactory part), then
// "ShaderDirectory".
class CShaderFactoryD3D11 : public CShaderFactory {
public:
  // Named "ShaderFactoryD3D11", without children: the start of a load.
  CShaderFactoryD3D11();
  // With the child "HLSL".
  explicit CShaderFactoryD3D11(const std::string &name);
  ~CShaderFactoryD3D11() override;

  // A new CShaderFactoryContextD3D11.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderFactoryD3D11)

// The child "ShaderFactory" of the parent as a CShaderFactoryD3D11; null
// when there is no such child or it is of another class.
CShaderFactoryD3D11 *FindShaderFactoryD3D11(const CParentComponent &parent);

class CShaderFactoryContextD3D11
    : public CFactoryContextD3D11<CShaderFactoryContext> {
public:
  // False when the component is not a CShaderFactoryD3D11; else throws
  // RequireParentDeviceContext's exception unless the "Parent" context is
  // a CDeviceContextD3D11.
  bool DoCompile() override;

  // Generates the vertex, geometry, pixel and compute stages of the
  // description, compiles them for the device's feature level (dumping
  // them into the component's shader directory when it is set), creates
  // the native shaders and reflects each stage into its setup data table.
  // The manager context must be a CShaderCodeManagerContext. Returns a new
  // CGPUShaderD3D11 owned by the caller; throws CCausalException, leaving
  // nothing behind, on every failure.
  CGPUShader *CreateGPUShader(const SShaderDescription &description,
                              CContext *shaderManagerContext) override;
  // A new CShaderSetupD3D11 owned by the caller; null for a GPU shader of
  // another back end. Throws CCausalException when the values do not fit
  // the shader.
  CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                  const SSetupValueTable &values) override;
  // Generates the stages as CreateGPUShader does and starts compiling
  // each apart, with its include files read ahead through the manager (a
  // stage whose includes cannot all be read is left to CreateGPUShader).
  // CreateGPUShader takes the result of a stage with the same profile and
  // text instead of compiling it, when its include files still read the
  // same. Failures are left for CreateGPUShader.
  void PrepareGPUShader(const SShaderDescription &description,
                        CContext *shaderManagerContext) override;

private:
  // A compile PrepareGPUShader started, with the include files it was
  // given.
  struct SPreparedCompile {
    std::future<SStageCompileD3D11> Result;
    std::shared_ptr<const IncludeTextsD3D11> Includes;
  };
  // The compiles PrepareGPUShader started, by profile and text.
  std::unordered_multimap<std::string, SPreparedCompile> m_mPreparedCompile;
  // The include files PrepareGPUShader read, by manager: read once for all
  // the shaders that include them, checked again by each shader made, and
  // forgotten when one reads otherwise.
  std::map<const CContext *, IncludeTextsD3D11> m_mIncludeText;
};

#endif
