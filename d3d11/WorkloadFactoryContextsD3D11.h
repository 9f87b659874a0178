// WorkloadFactoryContextsD3D11.h: the contexts of the Direct3D 11 device's
// "RendererFactory" and "ComputeTaskFactory", which make the data of
// renderers and compute tasks.
#ifndef GV_D3D11_WORKLOADFACTORYCONTEXTSD3D11_H
#define GV_D3D11_WORKLOADFACTORYCONTEXTSD3D11_H

#include "render/FactoryTemplate.h"

#include "render/FactoryContext.h"

// Compiles under any parent. Renderer data come from the renderer's own
// "Device" context, not from the parent.
class CRendererFactoryContextD3D11 : public CRendererFactoryContext {
public:
  bool DoCompile() override { return true; }

  // New renderer data for the renderer context, owned by the caller, with
  // the shader output bound at its "ShaderOutputBinding" and that
  // binding's element index. Null while the renderer context is resolved
  // or less, and when its "Device" context is not a Direct3D 11 device
  // context.
  CRendererContextData *CreateRendererData(CContext *rendererContext) override;
};

// Compiles under any parent; the data it makes need a Direct3D 11 device
// context there.
class CComputeTaskFactoryContextD3D11 : public CComputeTaskFactoryContext {
public:
  bool DoCompile() override { return true; }

  // New compute-task data for the compute shader output's context, owned
  // by the caller. Throws CCausalException: the data's construction
  // failures, and a parent that is no Direct3D 11 device context.
  CComputeTaskContextData *
  CreateComputeTaskData(CContext *shaderOutputContext) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CRendererFactoryContextD3D11>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CComputeTaskFactoryContextD3D11>);

#endif
