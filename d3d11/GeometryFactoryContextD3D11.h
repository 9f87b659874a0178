// GeometryFactoryContextD3D11.h: the context of the Direct3D 11 device's
// "GeometryFactory", which makes the back end's vertex and index buffers.
#ifndef GV_D3D11_GEOMETRYFACTORYCONTEXTD3D11_H
#define GV_D3D11_GEOMETRYFACTORYCONTEXTD3D11_H

#include "d3d11/FactoryContextD3D11.h"

#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

// Each creation operation constructs buffer data on the parent device
// context's device, or returns null (deleting the data) when it is not
// valid: a vertex array of stride 0, an index array without indices, a
// failed Direct3D call.
class CGeometryFactoryContextD3D11
    : public CFactoryContextD3D11<CGeometryFactoryContext> {
public:
  CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &vertices) override;
  CIndexBufferContextData *
  CreateIndexBufferData(const CIndexArray &indices) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CGeometryFactoryContextD3D11>);

#endif
