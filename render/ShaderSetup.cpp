// ShaderSetup.cpp: construction of the neutral shader setup.
#include "render/ShaderSetup.h"

CShaderSetup::CShaderSetup(
    CGPUShader *shader, const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts)
    : m_pShader(shader), m_vpValue(values),
      m_vpFunctionContext(functionContexts) {}

CShaderSetup::~CShaderSetup() = default;
