// VertexFormatFactoryContextD3D11.cpp: the vertex-format factory context
// and the registration of its factory template.
#include "d3d11/VertexFormatFactoryContextD3D11.h"

#include "d3d11/VertexFormatContextDataD3D11.h"

#include "render/FactoryTemplateArchive.h"

#include "foundation/CausalException.h"

// Builds vertex format data on the parent device context's device and hands the new object to the
// caller, who must delete it. A null context throws here, and exceptions from the data's
// constructor pass through, so null is never returned.
CVertexFormatContextData *
CVertexFormatFactoryContextD3D11::CreateVertexFormatData(
    CContext *vertexFormatContext) {
  if (!vertexFormatContext)
    throw CCausalException("Failed to create an input layout.",
                           "No vertex format context has been given.");
  return new CVertexFormatContextDataD3D11(GetDeviceContextD3D11().GetDevice(),
                                           *vertexFormatContext);
}

GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CVertexFormatFactoryContextD3D11>);
