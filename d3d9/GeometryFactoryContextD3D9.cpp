// GeometryFactoryContextD3D9.cpp: the geometry and vertex-format factory
// contexts and the registration of their factory templates.
#include "d3d9/GeometryFactoryContextD3D9.h"

#include "d3d9/BufferContextDataD3D9.h"

#include "render/FactoryTemplateArchive.h"
#include "render/SharedDataReference.h"

#include <memory>
#include <new>

// Creates the device-side counterparts of vertex arrays, index arrays and vertex format contexts.
// Each operation allocates without throwing and hands the pointer straight to KeepIfValid, whose
// result is the caller's answer.
CVertexBufferContextData *CGeometryFactoryContextD3D9::CreateVertexBufferData(
    const CVertexArray &vertices) {
  return KeepIfValid(new (std::nothrow) CVertexBufferContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), vertices));
}

CIndexBufferContextData *
CGeometryFactoryContextD3D9::CreateIndexBufferData(const CIndexArray &indices) {
  return KeepIfValid(new (std::nothrow) CIndexBufferContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), indices));
}

CVertexFormatContextData *
CVertexFormatFactoryContextD3D9::CreateVertexFormatData(
    CContext *vertexFormatContext) {
  // Tested first because the constructor call below dereferences the pointer.
  if (!vertexFormatContext)
    return nullptr;
  return KeepIfValid(new (std::nothrow) CVertexFormatContextDataD3D9(
      GetDeviceContextD3D9().GetDevice(), *vertexFormatContext));
}

// Both factory templates register under "Factory"; the template argument tells them apart, so a
// new factory context needs its own line here.
GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<CGeometryFactoryContextD3D9>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CVertexFormatFactoryContextD3D9>);
