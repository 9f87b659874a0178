// RenderTarget.cpp: render targets, their checks, the smart render target's
// compile and the archive layouts.
#include "image/RenderTarget.h"

#include "render/RenderTargetManager.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <algorithm>

// Describes 2D render targets as components and connects a smart render target to a texture that a
// manager provides. The components carry size, texel type, sample count and usage flags, and
// archive them layer by layer through their base classes. When a smart target's context compiles,
// it validates its component, confirms that the bound workload lists it, confirms that the manager
// shares its device, and only then adopts the manager's texture. Read write access relies on a
// CReadWriteTextureData child that binds back to the target. Setup errors surface as
// CCausalException with the context's path, not as a false return.
template class CTypedBinding<C2DTextureBaseContext, C2DRenderTargetBase>;

C2DOutputTexture::C2DOutputTexture(const std::string &name)
    : C2DTextureBase(name) {}

C2DOutputTexture::~C2DOutputTexture() = default;

template <class Archive>
void C2DOutputTexture::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DTextureBase>(*this));
  // Boost archives are read in the order they were written, so reordering these fields breaks
  // existing archives. The version is ignored, so a field added here would also be expected in
  // older archives.
  archive &boost::serialization::make_nvp("Resolution", Resolution);
  archive &boost::serialization::make_nvp("nSample", nSample);
  archive &boost::serialization::make_nvp("Multisampled", Multisampled);
}

GV_INSTANTIATE_ARCHIVES(C2DOutputTexture);

// Chains to the table of CTextureBase, so its "Device" binding applies to render targets too. The
// read write data is asked for at ORVCS_RESOLVED only: the child binds its "Parent" at
// ORVCS_COMPILED, and asking for the same here would make the two depend on each other in a
// circle.
C2DRenderTargetBase::C2DRenderTargetBaseTable::C2DRenderTargetBaseTable()
    : CBindingTable(&CTextureBase::GetStaticBindingTable()),
      ReadWriteTextureData("ReadWriteTextureData", true, ORVCS_RESOLVED,
                           false) {
  AddBinding(&ReadWriteTextureData);
}

C2DRenderTargetBase::C2DRenderTargetBase(
    const std::string &name, SSize resolution, SVectorType vectorType,
    std::uint32_t sampleCount, bool supportRendering, bool supportReadWrite)
    : C2DOutputTexture(name), SupportRendering(supportRendering),
      SupportReadWrite(supportReadWrite) {
  // These fields belong to base classes, so they are assigned in the body and not in the
  // initializer list. Multisampled starts false whatever sample count is passed.
  TexelType = CTexelType::Color(vectorType);
  Resolution = resolution;
  nSample = sampleCount;
  Multisampled = false;
  // Only this constructor adds the child. If SupportReadWrite is switched on later, the data has
  // to be bound separately, or ValidateRenderTarget throws.
  if (supportReadWrite)
    AddChild(std::make_unique<CReadWriteTextureData>());
}

C2DRenderTargetBase::~C2DRenderTargetBase() = default;

C2DRenderTargetBase::C2DRenderTargetBaseTable &
C2DRenderTargetBase::GetStaticBindingTable() {
  static C2DRenderTargetBaseTable table;
  return table;
}

const CBindingTable &C2DRenderTargetBase::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void C2DRenderTargetBase::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DOutputTexture>(*this));
  archive &boost::serialization::make_nvp("SupportRendering", SupportRendering);
  archive &boost::serialization::make_nvp("SupportReadWrite", SupportReadWrite);
}

GV_INSTANTIATE_ARCHIVES(C2DRenderTargetBase);

CSmart2DRenderTarget::CSmart2DRenderTargetTable::CSmart2DRenderTargetTable()
    : CBindingTable(&C2DRenderTargetBase::GetStaticBindingTable()),
      Workload("Workload", false, ORVCS_COMPILED, false),
      RenderTargetManager("RenderTargetManager", false, ORVCS_COMPILED, false) {
  AddBinding(&Workload);
  AddBinding(&RenderTargetManager);
}

// Starts as a 0 by 0, four-channel, single-sample target for rendering only. Unlike the longer
// constructor it adds no references, so the device and the manager have to be bound by other
// means.
CSmart2DRenderTarget::CSmart2DRenderTarget(const std::string &name)
    : C2DRenderTargetBase(name, SSize{0, 0},
                          SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4), 1,
                          true, false) {}

CSmart2DRenderTarget::CSmart2DRenderTarget(
    const std::string &name, SSize resolution, SVectorType vectorType,
    std::uint32_t sampleCount, bool supportRendering, bool supportReadWrite)
    : C2DRenderTargetBase(name, resolution, vectorType, sampleCount,
                          supportRendering, supportReadWrite) {
  AddReferenceString("Device", "/Engine/Device");
  // The manager is reached through the workload, but no "Workload" reference is added here: the
  // creator has to supply it, or this path leads nowhere.
  AddReferenceString("RenderTargetManager", "Workload/RenderTargetManager");
}

CSmart2DRenderTarget::~CSmart2DRenderTarget() = default;

CSmart2DRenderTarget::CSmart2DRenderTargetTable &
CSmart2DRenderTarget::GetStaticBindingTable() {
  static CSmart2DRenderTargetTable table;
  return table;
}

const CBindingTable &CSmart2DRenderTarget::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSmart2DRenderTarget::CreateContext() {
  return new CSmart2DRenderTargetContext();
}

template <class Archive>
void CSmart2DRenderTarget::serialize(Archive &archive,
                                     const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<C2DRenderTargetBase>(*this));
}

GV_REGISTER_COMPONENT("Smart2DRenderTarget", CSmart2DRenderTarget);

C2DRenderTargetBaseContext::~C2DRenderTargetBaseContext() = default;

// Checks what the component's settings must satisfy before a texture is sought. It returns
// normally when they hold and throws at the first one that does not, so callers need no result to
// test.
void C2DRenderTargetBaseContext::ValidateRenderTarget() const {
  const auto *target =
      dynamic_cast<const C2DRenderTargetBase *>(GetComponent());
  // A context without a component, or with one of another type, has no settings to check and
  // passes.
  if (!target)
    return;
  const std::string text =
      "Failed to compile the 2D render target context at " + GetPathString() +
      ".";
  if (!target->TexelType.IsSpecified())
    throw CCausalException(text, "The render target does not have a specific "
                                 "texel type set. This is mandatory for "
                                 "render targets.");
  if (!target->SupportRendering && !target->SupportReadWrite)
    throw CCausalException(
        text, "Neither rendering nor read write access are enabled for this "
              "render target. Therefore it can never be filled with data. "
              "This is not allowed.");
  // The remaining checks concern the child, which a target for rendering only does not need.
  if (!target->SupportReadWrite)
    return;
  CContext *data = GetBoundContextByName(this, "ReadWriteTextureData");
  if (!data)
    throw CCausalException(text, "It supports read write access but does not "
                                 "have read write texture data bound.");
  // Compares context pointers, so the data must name this very context as its parent. Data that is
  // the child of target A but bound at target B fails here when B compiles, because its "Parent"
  // is A.
  if (GetBoundContextByName(data, "Parent") != this)
    throw CCausalException(
        text, "The bound read write texture data is not in a mutual binding "
              "with this context (i.e. it is not its child).");
}

CSmart2DRenderTargetContext::~CSmart2DRenderTargetContext() = default;

// The order matters: each step relies on the ones before it, and the texture is set last, so a
// throw on the way leaves no new context data behind.
bool CSmart2DRenderTargetContext::DoCompile() {
  ValidateRenderTarget();
  const std::string text = "Failed to compile the smart 2D render target "
                           "context at " +
                           GetPathString() + ".";
  CContext *workload = GetBoundContextByName(this, "Workload");
  // A missing workload ends in the same exception as one without a collection, with an empty path
  // in the message.
  CContext *collection =
      workload ? GetBoundContextByName(workload, "RenderTargetCollection")
               : nullptr;
  const std::string workloadPath =
      workload ? workload->GetPathString() : std::string();
  if (!collection)
    throw CCausalException(text, "The bound workload context at " +
                                     workloadPath +
                                     " does not use any render targets.");
  const auto *elements = dynamic_cast<const CCollection<CParentComponent> *>(
      collection->GetComponent());
  // A collection component of an unexpected type counts as empty, so the search below finds
  // nothing and the message reports 0 render targets.
  const std::uint32_t count = elements ? elements->GetElementCount() : 0;
  bool found = false;
  for (std::uint32_t i = 0; i < count && !found; ++i) {
    // The entry's binding index, not the loop counter, selects the bound context. The list can be
    // shorter than the index requires: index 3 with three bound contexts is skipped, not read.
    const std::size_t index = elements->GetEntryBinding(i)->GetIndex();
    const auto &bound = collection->GetBoundContexts();
    found = index < bound.size() && bound[index] == this;
  }
  if (!found)
    throw CCausalException(
        text, "The bound workload context at " + workloadPath +
                  FormatString(true,
                               " uses %u render targets, but none of them is "
                               "the one being compiled.",
                               count));
  auto *manager = dynamic_cast<CRenderTargetManagerContext *>(
      GetBoundContextByName(this, "RenderTargetManager"));
  // A texture is usable only on the device that created it, so the manager and this target must be
  // bound to the same device context. A bound context that is no CRenderTargetManagerContext fails
  // here too, through the null cast.
  if (!manager || GetBoundContextByName(manager, "Device") !=
                      GetBoundContextByName(this, "Device"))
    throw CCausalException(text, "The bound render target manager does not "
                                 "use the same device context as the render "
                                 "target.");
  // The manager looks the entry up by this context, so being listed in the workload is not enough:
  // a pipeline known to the manager must use the target as well.
  C2DTextureContextData *texture = manager->FindRenderTargetEntry(this);
  if (!texture)
    throw CCausalException(text, "The bound render target manager does not "
                                 "reference a pipeline making use of this "
                                 "render target.");
  return SetContextData(texture);
}

// Counterpart of the SetContextData call that ends DoCompile. This context allocated no texture;
// it came from the manager's lookup.
void CSmart2DRenderTargetContext::DoDecompile() { ForgetContextData(); }

// Registration has nothing to do for a smart target, so it reports success and DoUnregister has
// nothing to undo.
bool CSmart2DRenderTargetContext::DoRegister() { return true; }

void CSmart2DRenderTargetContext::DoUnregister() {}

// ValidateRenderTarget looks this binding up by the string "Parent", so the name must match there.
CReadWriteTextureData::CReadWriteTextureDataTable::CReadWriteTextureDataTable()
    : CBindingTable(nullptr), Parent("Parent", false, ORVCS_COMPILED, false) {
  AddBinding(&Parent);
}

CReadWriteTextureData::CReadWriteTextureData(const std::string &name)
    : CDataSource(name) {}

CReadWriteTextureData::~CReadWriteTextureData() = default;

CReadWriteTextureData::CReadWriteTextureDataTable &
CReadWriteTextureData::GetStaticBindingTable() {
  static CReadWriteTextureDataTable table;
  return table;
}

const CBindingTable &CReadWriteTextureData::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CReadWriteTextureData::CreateContext() {
  return new CReadWriteTextureDataContext();
}

// The data has no value on the CPU side: both the type here and GetValue are null, and code that
// handles data sources in general has to allow for that.
std::unique_ptr<CType> CReadWriteTextureData::CreateValueType() const {
  return nullptr;
}

const CValue *CReadWriteTextureData::GetValue() const { return nullptr; }

bool CReadWriteTextureData::IsDefine() const { return false; }

template <class Archive>
void CReadWriteTextureData::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
}

GV_REGISTER_COMPONENT("ReadWriteTextureData", CReadWriteTextureData);
