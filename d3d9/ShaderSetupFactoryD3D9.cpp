// ShaderSetupFactoryD3D9.cpp: the shader setups the Direct3D 9 shader
// factory context makes for shader outputs.
#include "d3d9/ShaderFactoryD3D9.h"

#include "d3d9/GPUShaderD3D9.h"

#include "shader/SetupValueTable.h"

#include "render/ShaderSetup.h"

#include <vector>

// A plain setup of the values: nothing is recorded for the draw yet.
CShaderSetup *
CShaderFactoryContextD3D9::CreateShaderSetup(CGPUShader *shader,
                                             const SSetupValueTable &values) {
  if (!dynamic_cast<CGPUShaderD3D9 *>(shader))
    return nullptr;
  return new CShaderSetup(
      shader, values.vpValue,
      std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                      values.FunctionSet.end()));
}
