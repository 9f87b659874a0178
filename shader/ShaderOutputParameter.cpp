// ShaderOutputParameter.cpp: the parameter's index and its registration
// with the archives.
#include "shader/ShaderOutputParameter.h"

#include "framework/ComponentArchive.h"

std::int32_t CShaderOutputParameter::GetParameterIndex() const {
  return m_iParameter;
}

GV_REGISTER_COMPONENT("ShaderOutputParameter", CShaderOutputParameter);
