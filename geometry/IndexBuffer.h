// IndexBuffer.h: the index buffer, which turns the array of an index source
// into device data on one device, and its context.
#ifndef GV_GEOMETRY_INDEXBUFFER_H
#define GV_GEOMETRY_INDEXBUFFER_H

#include "geometry/IndexSource.h"

#include "render/DeviceContext.h"
#include "render/IndexBufferContextData.h"
#include "render/SharedContextDataCache.h"

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <string>

class CIndexBufferContext;

extern template class CTypedBinding<CDeviceContext, CComponent>;
extern template class CTypedBinding<CIndexBufferContext, CComponent>;

// Binds "IndexSource" (resolved; a change makes new device data) and
// "Device" (compiled), usually through references of those names. Archives
// hold the CParentComponent part as "BaseType"; loading constructs it named
// "IndexBuffer".
class CIndexBuffer : public CParentComponent {
public:
  class CIndexBufferTable : public CBindingTable {
  public:
    CIndexBufferTable();
    CTypedBinding<CIndexSourceContext, CComponent> IndexSource;
    CTypedBinding<CDeviceContext, CComponent> Device;
  };

  explicit CIndexBuffer(const std::string &name);
  ~CIndexBuffer() override;

  static CIndexBufferTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CIndexBufferContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CIndexBuffer)

// Holds a reference to index buffer data of the shared cache while
// compiled; equivalent contexts (same component, equivalent source and
// device contexts) share one data object. The source is locked only while
// the device copy is made, so a file source lets go of its array at once.
class CIndexBufferContext : public CContext {
public:
  ~CIndexBufferContext() override;

  // The data of an equivalent context, else new data from the device's
  // "GeometryFactory"; false when the factory gives none (or invalid data).
  // A failing lock of the source and errors of the factory pass through.
  bool DoCompile() override;
  // Gives the reference back; a reference the cache does not know is
  // logged.
  void DoDecompile() override;

  // Non-null while the context is compiled.
  CIndexBufferContextData *GetIndexBufferData() const { return m_pData; }
  // The contexts bound at "IndexSource" and "Device"; null before
  // resolution.
  CIndexSourceContext *GetIndexSourceContext() const;
  CDeviceContext *GetDeviceContext() const;

private:
  // The creation step: the factory's data made from the locked source's
  // array, or null.
  CIndexBufferContextData *CreateIndexBufferData();

  CIndexBufferContextData *m_pData = nullptr;
};

// The cache of index buffer data; it owns the data.
CSharedContextDataCache<CIndexBufferContextData> &GetSharedIndexBufferCache();

#endif
