// ShaderSetupFactoryD3D9.cpp: the shader setups the Direct3D 9 shader
// factory context makes for shader outputs.
#include "d3d9/ShaderFactoryD3D9.h"

#include "d3d9/ShaderSetupD3D9.h"

CShaderSetup *
CShaderFactoryContextD3D9::CreateShaderSetup(CGPUShader *shader,
                                             const SSetupValueTable &values) {
  return CreateShaderSetupD3D9(GetDeviceContextD3D9(), shader, values);
}
