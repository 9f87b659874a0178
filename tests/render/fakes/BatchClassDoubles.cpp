// BatchClassDoubles.cpp: the shader manager context that makes no shaders.
#include "tests/render/fakes/BatchClassDoubles.h"

#include "render/ShaderSetup.h"

std::unique_ptr<CShaderSetup>
CTestShaderManagerContext::CreateShader(CShaderOutputContext *) {
  return nullptr;
}
