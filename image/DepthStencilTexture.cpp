// DepthStencilTexture.cpp: depth-stencil textures, their checks, the smart
// one's compile and the archive layouts.
#include "image/DepthStencilTexture.h"

#include "render/RenderTargetManager.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"

// Builds depth-stencil texture components and compiles the smart one's context against a renderer
// and a render target manager. Constructors fix a depth-stencil texel type and may add reference
// paths, which the compile step later looks up as bound contexts by name. Compilation first checks
// the renderer binding and texel category, then the manager's device, and last takes the texture
// data from the manager instead of creating them. Binding tables chain to their base class's
// table, and archives nest the base part in the same way.
C2DDepthStencilTextureBase::C2DDepthStencilTextureBaseTable::
    C2DDepthStencilTextureBaseTable()
    : CBindingTable(&CTextureBase::GetStaticBindingTable()),
      Renderer("Renderer", false, ORVCS_COMPILED, false) {
  // The table keeps the address of its own member, so it has to stay in place; the function-local
  // static below gives it that.
  AddBinding(&Renderer);
}

C2DDepthStencilTextureBase::C2DDepthStencilTextureBase(const std::string &name)
    : C2DOutputTexture(name) {}

C2DDepthStencilTextureBase::~C2DDepthStencilTextureBase() = default;

C2DDepthStencilTextureBase::C2DDepthStencilTextureBaseTable &
C2DDepthStencilTextureBase::GetStaticBindingTable() {
  // Built on the first call, which also builds the CTextureBase table, since this constructor asks
  // for it.
  static C2DDepthStencilTextureBaseTable table;
  return table;
}

const CBindingTable &C2DDepthStencilTextureBase::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void C2DDepthStencilTextureBase::serialize(Archive &archive,
                                           const unsigned int /*version*/) {
  // Only the base part is written, under the name "BaseType". Renaming that string would break the
  // reading of existing XML archives.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<C2DOutputTexture>(*this));
}

GV_INSTANTIATE_ARCHIVES(C2DDepthStencilTextureBase);

CSmart2DDepthStencilTexture::CSmart2DDepthStencilTextureTable::
    CSmart2DDepthStencilTextureTable()
    : CBindingTable(&C2DDepthStencilTextureBase::GetStaticBindingTable()),
      RenderTargetManager("RenderTargetManager", false, ORVCS_COMPILED, false) {
  AddBinding(&RenderTargetManager);
}

namespace {
// Only the depth-stencil type varies between callers; the category set here is the one
// ValidateRendererBinding insists on.
CTexelType DepthTexelType(std::uint8_t depthStencilType) {
  return CTexelType(ORVTC_DEPTH_STENCIL, depthStencilType,
                    SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
}
} // namespace

CSmart2DDepthStencilTexture::CSmart2DDepthStencilTexture(
    const std::string &name)
    : C2DDepthStencilTextureBase(name) {
  // No references are added here, so the renderer, manager and device must be supplied before a
  // context can compile.
  TexelType = DepthTexelType(ORVDST_D24_UNORM_S8_DEPTH);
}

CSmart2DDepthStencilTexture::CSmart2DDepthStencilTexture(
    const std::string &name, SSize resolution, std::uint32_t sampleCount,
    const std::string &rendererPath, const std::string &managerPath,
    const std::string &devicePath)
    : C2DDepthStencilTextureBase(name) {
  TexelType = DepthTexelType(ORVDST_D32_FLOAT);
  Resolution = resolution;
  nSample = sampleCount;
  // Set whatever sampleCount is: a count of 1 still yields a texture marked multisampled. The next
  // constructor leaves that choice to its caller.
  Multisampled = true;
  AddReferenceString("RenderTargetManager", managerPath);
  AddReferenceString("Renderer", rendererPath);
  AddReferenceString("Device", devicePath);
}

CSmart2DDepthStencilTexture::CSmart2DDepthStencilTexture(
    const std::string &name, SSize resolution, std::uint32_t sampleCount,
    bool multisampled)
    : C2DDepthStencilTextureBase(name) {
  TexelType = DepthTexelType(ORVDST_D16_UNORM);
  Resolution = resolution;
  nSample = sampleCount;
  Multisampled = multisampled;
  // The device and manager paths are fixed, but no "Renderer" reference is added; compiling throws
  // unless one is bound by other means.
  AddReferenceString("Device", "/Engine/Device");
  AddReferenceString("RenderTargetManager", "Renderer/RenderTargetManager");
}

CSmart2DDepthStencilTexture::~CSmart2DDepthStencilTexture() = default;

CSmart2DDepthStencilTexture::CSmart2DDepthStencilTextureTable &
CSmart2DDepthStencilTexture::GetStaticBindingTable() {
  static CSmart2DDepthStencilTextureTable table;
  return table;
}

const CBindingTable &CSmart2DDepthStencilTexture::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSmart2DDepthStencilTexture::CreateContext() {
  return new CSmart2DDepthStencilTextureContext();
}

template <class Archive>
void CSmart2DDepthStencilTexture::serialize(Archive &archive,
                                            const unsigned int /*version*/) {
  // Texel type, resolution and sample settings are not written at this level; they persist only as
  // far as the base classes store them.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<C2DDepthStencilTextureBase>(*this));
}

GV_REGISTER_COMPONENT("Smart2DDepthStencilTexture",
                      CSmart2DDepthStencilTexture);

C2DDepthStencilTextureBaseContext::~C2DDepthStencilTextureBaseContext() =
    default;

// Throws unless the binding holds in both directions: if this texture names renderer R but R's
// "DepthStencilTexture" is another context, compilation fails. A missing renderer gives the same
// message.
void C2DDepthStencilTextureBaseContext::ValidateRendererBinding() const {
  const std::string text =
      "Failed to compile the depth stencil texture context at path " +
      GetPathString() + ".";
  CContext *renderer = GetBoundContextByName(this, "Renderer");
  if (!renderer ||
      GetBoundContextByName(renderer, "DepthStencilTexture") != this)
    throw CCausalException(text, "The bound renderer is not in a mutual "
                                 "binding with this depth stencil texture.");
  // The category is tested on the component, not the context, so a texel type changed after
  // construction is caught here. A component that is no CTextureBase fails too.
  const auto *texture = dynamic_cast<const CTextureBase *>(GetComponent());
  if (!texture || texture->TexelType.Category != ORVTC_DEPTH_STENCIL)
    throw CCausalException(text, "The component does not provide an "
                                 "acceptable depth stencil texel type.");
}

CSmart2DDepthStencilTextureContext::~CSmart2DDepthStencilTextureContext() =
    default;

// Every check throws before SetContextData runs, so a failed check leaves no new data in the
// context. Its result becomes the result of the compile.
bool CSmart2DDepthStencilTextureContext::DoCompile() {
  ValidateRendererBinding();
  const std::string text = "Failed to compile the smart 2D depth stencil "
                           "texture context at " +
                           GetPathString() + ".";
  auto *manager = dynamic_cast<CRenderTargetManagerContext *>(
      GetBoundContextByName(this, "RenderTargetManager"));
  // Devices are compared by context identity: two separate device contexts do not match, even if
  // they are set up alike.
  if (!manager || GetBoundContextByName(manager, "Device") !=
                      GetBoundContextByName(this, "Device"))
    throw CCausalException(text, "The bound render target manager does not "
                                 "use the same device context as the depth "
                                 "stencil texture.");
  // The manager looks the entry up by this context, so it must already know a pipeline that uses
  // the texture; null means it does not.
  C2DTextureContextData *texture = manager->FindDepthStencilEntry(this);
  if (!texture)
    throw CCausalException(text, "The bound render target manager does not "
                                 "reference a pipeline making use of this "
                                 "depth stencil texture.");
  return SetContextData(texture);
}

// Nothing is handed back to the manager here; the context just drops what DoCompile set.
void CSmart2DDepthStencilTextureContext::DoDecompile() { ForgetContextData(); }

bool CSmart2DDepthStencilTextureContext::DoRegister() { return true; }

void CSmart2DDepthStencilTextureContext::DoUnregister() {}

// Only mode 1 has a suffix; 0, 2 and any other value give an empty string instead of an error.
std::string MomentQuantizationSuffix(std::uint32_t mode) {
  return mode == 1 ? "Optimized" : "";
}
