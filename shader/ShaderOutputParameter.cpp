// ShaderOutputParameter.cpp: the parameter's index.
#include "shader/ShaderOutputParameter.h"

std::int32_t CShaderOutputParameter::GetParameterIndex() const {
  return m_iParameter;
}
