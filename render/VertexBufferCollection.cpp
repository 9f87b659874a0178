// VertexBufferCollection.cpp: the collection's elements, its context's
// device check and its archive layout.
#include "render/VertexBufferCollection.h"

#include "geometry/VertexBuffer.h"

#include "framework/BoundContext.h"
#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>

// Gathers the vertex buffers of a draw under one component and reduces them to one device context
// and one vertex count. The collection makes a named binding for each element; its context walks
// those bindings once the buffers are compiled, compares their devices and keeps the smallest
// count. The walk works on local variables and stores them at its end, so leaving early does not
// touch the fields.
template class CTypedBinding<CVertexBufferCollectionContext, CComponent>;
template class CTypedBinding<CVertexBufferContext, CComponent>;

std::string FormatVertexBufferName(std::uint32_t index) {
  return FormatString(true, "VertexBuffer%u", index);
}

CVertexBufferCollectionContext::~CVertexBufferCollectionContext() = default;

bool CVertexBufferCollectionContext::DoCompile() {
  const auto *collection =
      dynamic_cast<const CVertexBufferCollection *>(GetComponent());
  if (!collection)
    return false;
  CDeviceContext *device = nullptr;
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < collection->GetElementCount(); ++i) {
    const auto *buffer = GetBoundContextAs<CVertexBufferContext>(
        this, *collection->GetEntryBinding(i));
    const CVertexBufferContextData *data =
        buffer ? buffer->GetVertexBufferData() : nullptr;
    if (!data)
      return false;
    CDeviceContext *bufferDevice = buffer->GetDeviceContext();
    // Buffer 0 supplies the starting count as well as the device: a minimum started from the
    // initial 0 would stay 0.
    if (i == 0) {
      device = bufferDevice;
      count = data->VertexCount;
    } else if (bufferDevice != device) {
      // One of the two device contexts can be null here, because null and a set pointer also
      // differ; its path is then left empty in the message.
      throw CCausalException(
          "Failed to compile the vertex buffer collection context at " +
              GetPathString() + ".",
          FormatString(true, "Vertex buffer %u has the device context at ", i) +
              (bufferDevice ? bufferDevice->GetPathString() : "") +
              " bound, but vertex buffer 0 has the device context at " +
              (device ? device->GetPathString() : "") + " bound.");
    } else {
      // Counts of 24, 36 and 20 end as 20, a number of vertices that each of the buffers can
      // supply.
      count = std::min(count, data->VertexCount);
    }
  }
  m_pDevice = device;
  m_nVertexCount = count;
  // Still null when the loop did not run or when the buffers agreed on having no device context;
  // both fail the compile.
  return device != nullptr;
}

void CVertexBufferCollectionContext::DoDecompile() {
  m_pDevice = nullptr;
  m_nVertexCount = 0;
}

CVertexBufferCollection::CVertexBufferCollection(const std::string &name,
                                                 std::uint32_t count)
    : CCollection<CParentComponent>(name) {
  // Called in the constructor body, where virtual calls already reach this class's
  // CreateElementBinding; from the base constructor they would not.
  SetCount(count);
}

CVertexBufferCollection::~CVertexBufferCollection() = default;

CContextBinding *
CVertexBufferCollection::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CVertexBufferContext, CComponent>(
      FormatVertexBufferName(index), false, ORVCS_COMPILED, false);
}

CContext *CVertexBufferCollection::CreateContext() {
  return new CVertexBufferCollectionContext();
}

template <class Archive>
void CVertexBufferCollection::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("VertexBufferCollection", CVertexBufferCollection);
