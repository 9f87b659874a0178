// GeometryFactoryContextD3D9.h: the contexts of the Direct3D 9 device's
// "GeometryFactory" and "VertexFormatFactory", which make the back end's
// vertex and index buffers and vertex declarations.
#ifndef GV_D3D9_GEOMETRYFACTORYCONTEXTD3D9_H
#define GV_D3D9_GEOMETRYFACTORYCONTEXTD3D9_H

#include "d3d9/FactoryContextD3D9.h"

#include "render/FactoryContext.h"
#include "render/FactoryTemplate.h"

// Each creation operation builds data on the parent device context's
// device, or returns null (deleting the data) when it is not valid.
class CGeometryFactoryContextD3D9
    : public CFactoryContextD3D9<CGeometryFactoryContext> {
public:
  CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &vertices) override;
  CIndexBufferContextData *
  CreateIndexBufferData(const CIndexArray &indices) override;
};

class CVertexFormatFactoryContextD3D9
    : public CFactoryContextD3D9<CVertexFormatFactoryContext> {
public:
  // Null for a missing context, a declaration naming a vertex buffer or
  // member that does not exist, a vertex data name used twice, or a failed
  // device call.
  CVertexFormatContextData *
  CreateVertexFormatData(CContext *vertexFormatContext) override;
};

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CGeometryFactoryContextD3D9>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CVertexFormatFactoryContextD3D9>);

#endif
