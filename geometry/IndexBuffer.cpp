// IndexBuffer.cpp: index buffer data made once for equivalent contexts, and
// the index buffer's table and archive layout.
#include "geometry/IndexBuffer.h"

#include "application/ContextLockGuard.h"
#include "render/SharedDataReference.h"

#include "render/FactoryContext.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Makes device index data out of the array of a bound index source and shares it among equivalent
// contexts. A compile asks the shared cache first and runs the creation step only when the cache
// has nothing that fits; undoing the compile returns the reference to that same cache. The
// creation step reaches source and device through the bindings of the static table, so it needs
// both contexts bound.
template class CTypedBinding<CIndexBufferContext, CComponent>;

// The source is asked for only at ORVCS_RESOLVED, so its array need not stay loaded after the
// device copy exists; the creation step locks the source for as long as it reads.
CIndexBuffer::CIndexBufferTable::CIndexBufferTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      IndexSource("IndexSource", false, ORVCS_RESOLVED, true),
      Device("Device", false, ORVCS_COMPILED, false) {
  AddBinding(&IndexSource);
  AddBinding(&Device);
}

CIndexBuffer::CIndexBuffer(const std::string &name) : CParentComponent(name) {}

CIndexBuffer::~CIndexBuffer() = default;

CIndexBuffer::CIndexBufferTable &CIndexBuffer::GetStaticBindingTable() {
  static CIndexBufferTable table;
  return table;
}

const CBindingTable &CIndexBuffer::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CIndexBuffer::CreateContext() { return new CIndexBufferContext(); }

template <class Archive>
void CIndexBuffer::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("IndexBuffer", CIndexBuffer);

CIndexBufferContext::~CIndexBufferContext() = default;

CIndexSourceContext *CIndexBufferContext::GetIndexSourceContext() const {
  return GetBoundContextAs<CIndexSourceContext>(
      this, CIndexBuffer::GetStaticBindingTable().IndexSource);
}

CDeviceContext *CIndexBufferContext::GetDeviceContext() const {
  return GetBoundContextAs<CDeviceContext>(
      this, CIndexBuffer::GetStaticBindingTable().Device);
}

bool CIndexBufferContext::DoCompile() {
  // Unlike the sources, the bound contexts are not resolved all the way
  // down first: the compile has raised them as far as the table asks.
  m_pData = GetSharedIndexBufferCache().FindOrCreate(
      this, [this] { return CreateIndexBufferData(); });
  return m_pData != nullptr;
}

void CIndexBufferContext::DoDecompile() {
  ReleaseSharedData(GetSharedIndexBufferCache(), this, m_pData);
}

CIndexBufferContextData *CIndexBufferContext::CreateIndexBufferData() {
  CIndexSourceContext *source = GetIndexSourceContext();
  // The cast gives null for a context of another type as well as for none, so either case ends in
  // the null return below and a failed compile, not in an exception.
  auto *factory = dynamic_cast<CGeometryFactoryContext *>(
      GetBoundContextByName(GetDeviceContext(), "GeometryFactory"));
  if (!source || !factory)
    return nullptr;
  // Locking comes after the null check, because it dereferences the source, and before
  // GetIndexArray, because a source bound as resolved need not hold an array until it is locked.
  // The guard lives until the return, so the array stays valid throughout the factory call.
  CContextLockGuard lock(*source);
  const CIndexArray *array = source->GetIndexArray();
  return array ? KeepIfValid(factory->CreateIndexBufferData(*array)) : nullptr;
}

CSharedContextDataCache<CIndexBufferContextData> &GetSharedIndexBufferCache() {
  static CSharedContextDataCache<CIndexBufferContextData> cache;
  return cache;
}
