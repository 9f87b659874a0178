// VertexBuffer.cpp: vertex buffer data made once for equivalent contexts,
// and the vertex buffer's table and archive layout.
#include "geometry/VertexBuffer.h"

#include "application/ContextLockGuard.h"
#include "render/SharedDataReference.h"

#include "render/FactoryContext.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CVertexSourceContext, CComponent>;

CVertexBuffer::CVertexBufferTable::CVertexBufferTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      VertexSource("VertexSource", false, ORVCS_RESOLVED, true),
      Device("Device", false, ORVCS_COMPILED, false) {
  AddBinding(&VertexSource);
  AddBinding(&Device);
}

CVertexBuffer::CVertexBuffer(const std::string &name)
    : CParentComponent(name) {}

CVertexBuffer::~CVertexBuffer() = default;

CVertexBuffer::CVertexBufferTable &CVertexBuffer::GetStaticBindingTable() {
  // Built on the first call and shared by all vertex buffers; contexts pass its members as the
  // keys of their binding lookups.
  static CVertexBufferTable table;
  return table;
}

const CBindingTable &CVertexBuffer::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CVertexBuffer::CreateContext() { return new CVertexBufferContext(); }

template <class Archive>
void CVertexBuffer::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("VertexBuffer", CVertexBuffer);

CVertexBufferContext::~CVertexBufferContext() = default;

CDeviceContext *CVertexBufferContext::GetDeviceContext() const {
  return GetBoundContextAs<CDeviceContext>(
      this, CVertexBuffer::GetStaticBindingTable().Device);
}

bool CVertexBufferContext::DoCompile() {
  m_pData = AcquireSharedData(GetSharedVertexBufferCache(), this,
                              [this] { return CreateVertexBufferData(); });
  return m_pData != nullptr;
}

void CVertexBufferContext::DoDecompile() {
  ReleaseSharedData(GetSharedVertexBufferCache(), this, m_pData);
}

CVertexBufferContextData *CVertexBufferContext::CreateVertexBufferData() {
  auto *source = GetBoundContextAs<CVertexSourceContext>(
      this, CVertexBuffer::GetStaticBindingTable().VertexSource);
  // The factory is looked up on the device context, not on this one. A context of another type
  // under that name casts to null and is refused below.
  auto *factory = dynamic_cast<CGeometryFactoryContext *>(
      GetBoundContextByName(GetDeviceContext(), "GeometryFactory"));
  if (!source || !factory)
    return nullptr;
  // Held until the return expression is done, so the lock covers both fetching the array and the
  // factory's reading of it.
  CContextLockGuard lock(*source);
  const CVertexArray *array = source->GetVertexArray();
  return array ? KeepIfValid(factory->CreateVertexBufferData(*array)) : nullptr;
}

CSharedContextDataCache<CVertexBufferContextData> &
GetSharedVertexBufferCache() {
  static CSharedContextDataCache<CVertexBufferContextData> cache;
  return cache;
}
