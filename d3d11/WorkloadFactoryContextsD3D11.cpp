// WorkloadFactoryContextsD3D11.cpp: the renderer and compute-task factory
// contexts and the registration of their factory templates.
#include "d3d11/WorkloadFactoryContextsD3D11.h"

#include "d3d11/ComputeTaskContextDataD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/RendererContextDataD3D11.h"

#include "framework/BindingLookup.h"
#include "render/FactoryTemplateArchive.h"

#include "framework/NamedBindingContext.h"

// Makes the data objects of renderers and compute tasks for the Direct3D 11 device and registers
// both factories as components. The renderer path finds its inputs among the contexts bound to the
// renderer by name, whereas the compute path takes the device from the factory's own parent.
class CShaderOutputCollection;

CRendererContextData *
CRendererFactoryContextD3D11::CreateRendererData(CContext *rendererContext) {
  // Renderer data exist from the renderer's compile on.
  if (!rendererContext || rendererContext->GetState() <= ORVCS_RESOLVED)
    return nullptr;
  const auto *outputBinding =
      dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
          GetBoundContextByName(rendererContext, "ShaderOutputBinding"));
  auto *device = dynamic_cast<CDeviceContextD3D11 *>(
      GetBoundContextByName(rendererContext, "Device"));
  if (!device)
    return nullptr;
  // The shader output is optional: with nothing bound, or something of another type, a null
  // binding and element index 0 are passed on. Only the device is required.
  return new CRendererContextDataD3D11(
      outputBinding, *device,
      outputBinding ? outputBinding->GetElementIndex() : 0);
}

CComputeTaskContextData *CComputeTaskFactoryContextD3D11::CreateComputeTaskData(
    CContext *shaderOutputContext) {
  return new CComputeTaskContextDataD3D11(shaderOutputContext,
                                          RequireParentDeviceContext(*this));
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CRendererFactoryContextD3D11>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CComputeTaskFactoryContextD3D11>);
