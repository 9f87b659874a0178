// ShaderSetup.h: CShaderSetup, the back-end neutral part of a shader setup:
// the GPU shader and the values and CPU function contexts that feed it.
#ifndef GV_RENDER_SHADERSETUP_H
#define GV_RENDER_SHADERSETUP_H

#include <vector>

class CFunctionContext;
class CGPUShader;
class CValue;

// Created by a shader factory context for one shader output; the output's
// context owns it. Nothing it points at is owned: the shader cache keeps
// the GPU shader, the data source contexts keep the values.
class CShaderSetup {
public:
  // Copies the value list (one entry per setup data index, possibly null)
  // and the function contexts to evaluate before each draw.
  CShaderSetup(CGPUShader *shader, const std::vector<const CValue *> &values,
               const std::vector<CFunctionContext *> &functionContexts);
  // Frees both copies.
  virtual ~CShaderSetup();
  CShaderSetup(const CShaderSetup &) = delete;
  CShaderSetup &operator=(const CShaderSetup &) = delete;

  CGPUShader *GetGPUShader() const { return m_pShader; }
  const std::vector<const CValue *> &GetValues() const { return m_vpValue; }
  const std::vector<CFunctionContext *> &GetFunctionContexts() const {
    return m_vpFunctionContext;
  }

private:
  CGPUShader *m_pShader;
  std::vector<const CValue *> m_vpValue;
  std::vector<CFunctionContext *> m_vpFunctionContext;
};

#endif
