// ShaderOutput.cpp: the shader output context, the standard connections,
// the binding of the parameters and the registration with the archives.
#include "render/ShaderOutput.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CContext, CShaderOutputParameter>;

CShaderOutputContext::CShaderOutputContext() = default;

CShaderOutputContext::~CShaderOutputContext() = default;

bool CShaderOutputContext::DoRegister() { return true; }

void CShaderOutputContext::DoUnregister() {}

void GetStandardShaderOutput(std::uint32_t kind, CComponentPath &pipelineOutput,
                             std::int32_t &index) {
  switch (kind) {
  case 0:
    pipelineOutput = CComponentPath("ProjectionSpacePosition");
    index = 0;
    break;
  case 1:
    pipelineOutput = CComponentPath("Fragment/DiscardPixel");
    index = 0;
    break;
  default:
    pipelineOutput = CComponentPath("Fragment/Color");
    index = static_cast<std::int32_t>(kind - 2);
    break;
  }
}

GV_REGISTER_COMPONENT("ShaderOutput", CShaderOutput);
