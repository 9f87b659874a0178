// VertexBufferCollection.h: the numbered vertex buffers of a draw and the
// collection's context, which checks that they share one device.
#ifndef GV_RENDER_VERTEXBUFFERCOLLECTION_H
#define GV_RENDER_VERTEXBUFFERCOLLECTION_H

#include "render/DeviceContext.h"

#include "framework/Collection.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

class CVertexBufferContext;

extern template class CTypedBinding<CVertexBufferContext, CComponent>;

// "VertexBuffer%u" of the index: the name of element binding i.
std::string FormatVertexBufferName(std::uint32_t index);

// After its compile: the device context that every bound vertex buffer
// uses and the smallest vertex count among them.
class CVertexBufferCollectionContext : public CContext {
public:
  ~CVertexBufferCollectionContext() override;

  // Walks the element bindings in index order: every buffer must use the
  // device context of buffer 0, else CCausalException naming buffer i and
  // both device contexts. False without element bindings.
  bool DoCompile() override;
  // Clears the device context and the count.
  void DoDecompile() override;

  // Null while not compiled.
  CDeviceContext *GetDeviceContext() const { return m_pDevice; }
  std::uint32_t GetVertexCount() const { return m_nVertexCount; }

private:
  CDeviceContext *m_pDevice = nullptr;
  std::uint32_t m_nVertexCount = 0;
};

// Element i is the binding "VertexBuffer<i>" to a vertex buffer context,
// required and compiled first. Archives hold the
// CCollection<CParentComponent> part as "BaseType"; loading constructs it
// named "VertexBufferCollection" with one element.
class CVertexBufferCollection : public CCollection<CParentComponent> {
public:
  CVertexBufferCollection(const std::string &name, std::uint32_t count);
  explicit CVertexBufferCollection(const std::string &name)
      : CVertexBufferCollection(name, 1) {}
  ~CVertexBufferCollection() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;
  // A new CVertexBufferCollectionContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CVertexBufferCollection)

#endif
