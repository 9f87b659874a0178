// VertexBuffer.h: the vertex buffer, which turns the array of a vertex
// source into device data on one device, and its context.
#ifndef GV_GEOMETRY_VERTEXBUFFER_H
#define GV_GEOMETRY_VERTEXBUFFER_H

#include "geometry/VertexSource.h"

#include "render/DeviceContext.h"
#include "render/SharedContextDataCache.h"
#include "render/VertexBufferContextData.h"

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <string>

extern template class CTypedBinding<CVertexSourceContext, CComponent>;
extern template class CTypedBinding<CDeviceContext, CComponent>;

// Binds "VertexSource" (resolved; a change makes new device data) and
// "Device" (compiled), usually through references of those names. Archives
// hold the CParentComponent part as "BaseType"; loading constructs it named
// "VertexBuffer".
class CVertexBuffer : public CParentComponent {
public:
  class CVertexBufferTable : public CBindingTable {
  public:
    CVertexBufferTable();
    CTypedBinding<CVertexSourceContext, CComponent> VertexSource;
    CTypedBinding<CDeviceContext, CComponent> Device;
  };

  explicit CVertexBuffer(const std::string &name);
  ~CVertexBuffer() override;

  static CVertexBufferTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CVertexBufferContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CVertexBuffer)

// Holds a reference to vertex buffer data of the shared cache while
// compiled; equivalent contexts (same component, equivalent source and
// device contexts) share one data object. The source is locked only while
// the device copy is made.
class CVertexBufferContext : public CContext {
public:
  ~CVertexBufferContext() override;

  // The data of an equivalent context, else new data from the device's
  // "GeometryFactory"; false when the factory gives none (or invalid data).
  // A failing lock of the source and errors of the factory pass through.
  bool DoCompile() override;
  // Gives the reference back; a reference the cache does not know is
  // logged.
  void DoDecompile() override;

  // Non-null while the context is compiled.
  CVertexBufferContextData *GetVertexBufferData() const { return m_pData; }
  // The context bound at "Device"; null before resolution.
  CDeviceContext *GetDeviceContext() const;

private:
  // The creation step: the factory's data made from the locked source's
  // array, or null.
  CVertexBufferContextData *CreateVertexBufferData();

  CVertexBufferContextData *m_pData = nullptr;
};

// The cache of vertex buffer data; it owns the data.
CSharedContextDataCache<CVertexBufferContextData> &GetSharedVertexBufferCache();

#endif
