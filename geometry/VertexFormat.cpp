// VertexFormat.cpp: declarations of vertex formats with their bindings and
// vertex data, the format context's device check and shared data, and the
// archive layouts.
#include "geometry/VertexFormat.h"

#include "geometry/VertexBuffer.h"
#include "render/SharedDataReference.h"

#include "render/FactoryContext.h"
#include "render/VertexFormatContextData.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "persistence/Vector.h"

#include <memory>

template class CTypedBinding<CVertexFormatContext, CComponent>;
template class CTypedBinding<CVertexDataContext, CComponent>;

template <class Archive>
void CVertexDataDeclaration::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("iVertexBuffer", iVertexBuffer);
  SerializeStringField(archive, "MemberName", MemberName);
  // The raw field is stored, so an empty name stays empty and still falls back to MemberName after
  // loading.
  SerializeStringField(archive, "VertexDataName", VertexDataName);
}

CVertexFormat::CVertexFormat(const std::string &name)
    : CVertexBufferCollection(name, 1) {
  RebuildBindingTable();
}

CVertexFormat::~CVertexFormat() = default;

CContext *CVertexFormat::CreateContext() { return new CVertexFormatContext(); }

void CVertexFormat::AddVertexDataBinding(const std::string &name) {
  m_formatTable.AddBinding(new CTypedBinding<CVertexDataContext, CComponent>(
      name, false, ORVCS_RESOLVED, false));
}

void CVertexFormat::MarkBindingsChanged() {
  MarkUnresolved();
  MarkChanged();
}

CVertexData *
CVertexFormat::AddDeclaration(const CVertexDataDeclaration &declaration) {
  const std::string name = declaration.GetVertexDataName();
  if (!IsValidComponentName(name) ||
      declaration.iVertexBuffer >= MaxVertexBufferCount)
    return nullptr;
  CUpdateScope scope;
  m_vDeclarations.push_back(declaration);
  auto data = std::make_unique<CVertexData>(name);
  // Taken before the move, which leaves the smart pointer empty.
  CVertexData *added = data.get();
  AddChild(std::move(data));
  // Signed 64-bit operands let a negative index compare below the count. Index 2 with one buffer
  // gives SetCount(3); a smaller index leaves the count as it is.
  if (static_cast<std::int64_t>(declaration.iVertexBuffer) >=
      static_cast<std::int64_t>(GetElementCount()))
    SetCount(static_cast<std::uint32_t>(declaration.iVertexBuffer) + 1);
  AddVertexDataBinding(name);
  MarkBindingsChanged();
  return added;
}

void CVertexFormat::DeclareStructure(const CVertexStructure &structure,
                                     const std::string &suffix) {
  CUpdateScope scope;
  for (const CVertexStructure::SMember &member : structure.GetMembers())
    AddDeclaration(CVertexDataDeclaration(
        0, member.Name, suffix.empty() ? std::string() : member.Name + suffix));
  // Covers a structure that added no declaration while the count was 0.
  if (GetElementCount() == 0)
    SetCount(1);
  MarkChanged();
}

void CVertexFormat::ClearDeclarations() {
  CUpdateScope scope;
  m_vDeclarations.clear();
  // Binding 0, the device, stays: with three declarations the indices removed are 3, 2 and 1.
  while (m_formatTable.GetOwnBindings().size() > 1)
    m_formatTable.RemoveBinding(
        static_cast<std::uint32_t>(m_formatTable.GetOwnBindings().size() - 1),
        true);
  RemoveVertexDataChildren();
  MarkBindingsChanged();
}

void CVertexFormat::RemoveBufferDeclarations() {
  CUpdateScope scope;
  // Runs backwards so that erasing an entry does not shift those still to be visited. For buffers
  // 0, 1, 1 it removes declaration 2 with binding 3, then declaration 1 with binding 2, and keeps
  // declaration 0.
  for (std::size_t k = m_vDeclarations.size(); k-- > 0;) {
    if (m_vDeclarations[k].iVertexBuffer != 1)
      continue;
    // The name comes from the entry, so the child goes before the entry is erased.
    DeleteVertexDataChild(m_vDeclarations[k].GetVertexDataName());
    m_vDeclarations.erase(m_vDeclarations.begin() +
                          static_cast<std::ptrdiff_t>(k));
    m_formatTable.RemoveBinding(static_cast<std::uint32_t>(k + 1), true);
  }
  MarkBindingsChanged();
}

void CVertexFormat::RebuildBindingTable() {
  CUpdateScope scope;
  m_formatTable.Clear();
  // The device must come first: GetBoundDevice reads index 0, and the removals count on the
  // declarations starting at index 1.
  m_formatTable.AddBinding(new CTypedBinding<CDeviceContext, CComponent>(
      "Device", false, ORVCS_COMPILED, false));
  for (const CVertexDataDeclaration &declaration : m_vDeclarations)
    AddVertexDataBinding(declaration.GetVertexDataName());
  GetInstanceBindingTable().SetBaseTable(&m_formatTable);
  MarkUnresolved();
}

void CVertexFormat::DeleteVertexDataChild(const std::string &name) {
  // The cast leaves a child of the same name but another type alone.
  if (auto *data = dynamic_cast<CVertexData *>(FindChild(this, name))) {
    data->Detach();
    delete data;
  }
}

void CVertexFormat::RemoveVertexDataChildren() {
  // Names are copied first because deleting a child changes the list this loop walks.
  std::vector<std::string> names;
  for (const SChildEntry &child : GetChildren())
    if (dynamic_cast<CVertexData *>(child.Child))
      names.push_back(child.Name);
  for (const std::string &name : names)
    DeleteVertexDataChild(name);
}

template <class Archive>
void CVertexFormat::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CVertexBufferCollection>(*this));
  archive &boost::serialization::make_nvp("DeclarationList", m_vDeclarations);
  // The table is not archived, so it can be rebuilt only once the list has been read.
  if constexpr (Archive::is_loading::value)
    RebuildBindingTable();
}

GV_REGISTER_COMPONENT("VertexFormat", CVertexFormat);

CVertexFormatContext::~CVertexFormatContext() = default;

CDeviceContext *CVertexFormatContext::GetBoundDevice() const {
  const auto *format = dynamic_cast<const CVertexFormat *>(GetComponent());
  const CContextBinding *binding =
      format ? format->GetFormatBindingTable().GetBinding(0) : nullptr;
  return binding ? GetBoundContextAs<CDeviceContext>(this, *binding) : nullptr;
}

bool CVertexFormatContext::DoCompile() {
  // Must run first: it records the device that CompileFormat compares against.
  if (!CVertexBufferCollectionContext::DoCompile())
    return false;
  try {
    if (CompileFormat())
      return true;
  } catch (...) {
    CVertexBufferCollectionContext::DoDecompile();
    throw;
  }
  CVertexBufferCollectionContext::DoDecompile();
  return false;
}

bool CVertexFormatContext::CompileFormat() {
  CDeviceContext *device = GetBoundDevice();
  // A null device is reported with an empty path.
  if (device != GetDeviceContext())
    throw CCausalException(
        "Failed to compile the vertex format context at " + GetPathString() +
            ".",
        "It uses the device context at " +
            (device ? device->GetPathString() : std::string()) +
            ", but the bound vertex buffers use the device context at " +
            GetDeviceContext()->GetPathString() + ".");
  m_pData = AcquireSharedData(GetSharedVertexFormatCache(), this, [&] {
    auto *factory = dynamic_cast<CVertexFormatFactoryContext *>(
        GetBoundContextByName(device, "VertexFormatFactory"));
    return factory ? KeepIfValid(factory->CreateVertexFormatData(this))
                   : nullptr;
  });
  return m_pData != nullptr;
}

void CVertexFormatContext::DoDecompile() {
  // The format's reference goes back before the collection clears its state, the reverse of
  // compiling.
  ReleaseSharedData(GetSharedVertexFormatCache(), this, m_pData);
  CVertexBufferCollectionContext::DoDecompile();
}

CSharedContextDataCache<CVertexFormatContextData> &
GetSharedVertexFormatCache() {
  static CSharedContextDataCache<CVertexFormatContextData> cache;
  return cache;
}
