// VertexFormatFactoryContextD3D11.h: the context of the Direct3D 11
// device's "VertexFormatFactory", which makes the back end's vertex format
// data.
#ifndef GV_D3D11_VERTEXFORMATFACTORYCONTEXTD3D11_H
#define GV_D3D11_VERTEXFORMATFACTORYCONTEXTD3D11_H

#include "d3d11/FactoryContextD3D11.h"

#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

// Builds CVertexFormatContextDataD3D11 on the parent device context's
// device; the constructor's CCausalException passes through.
class CVertexFormatFactoryContextD3D11
    : public CFactoryContextD3D11<CVertexFormatFactoryContext> {
public:
  CVertexFormatContextData *
  CreateVertexFormatData(CContext *vertexFormatContext) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CVertexFormatFactoryContextD3D11>);

#endif
