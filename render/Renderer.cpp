// Renderer.cpp: the renderer context's compile and frame, and the camera
// context.
#include "render/Renderer.h"

#include "image/DepthStencilTexture.h"
#include "render/FactoryContext.h"
#include "render/RenderTargetManager.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/Constant.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include <cassert>
#include <limits>

// Compiles a renderer into a set of binding indices plus a backend data object, and uses both to
// draw a frame. Compiling looks each binding up by name once, checks the background, batch set and
// render targets, and only then asks the device's factory for the backend object. Execute relies
// on those stored indices: it binds the outputs, clears them, gathers batches, has the camera
// write its matrices into the constant manager, and hands the batches to the backend. The helpers
// answer null for a missing or unsuitable context, so callers test one pointer instead of each
// step.
template class CTypedBinding<CRendererContext, CComponent>;
template class CTypedBinding<C2DDepthStencilTextureBaseContext, CComponent>;
template class CTypedBinding<CCameraContext, CComponent>;
template class CTypedBinding<CDataSourceContext, CComponent>;

namespace {

// The largest 32-bit value can't be below the size of a bound-context list, so Bound turns it into
// null without a special case.
const std::uint32_t kNoBinding = std::numeric_limits<std::uint32_t>::max();

typedef CVectorValue<4, 4> CColorValue;
typedef CArrayValue<CVectorValue<4, 4>> CColorArrayValue;
typedef CMatrixValue<4, 4, 4> CMatrix4Value;
typedef CVectorValue<2, 4> CFloat2Value;

// Names of more than 15 bytes are built once, so that a frame allocates
// nothing.
const std::string &Name(const char *text) {
  // Every call on a thread overwrites the same string, so a returned reference holds its text only
  // until the next call; use it at once and don't keep two.
  static thread_local std::string name;
  name = text;
  return name;
}

const std::string kViewToWorldSpace = "ViewToWorldSpace";
const std::string kViewToProjectionSpace = "ViewToProjectionSpace";
const std::string kViewportSize = "ViewportSize";
const std::string kViewportLeftTop = "ViewportLeftTop";

std::uint32_t IndexOf(const CContext *context, const char *name) {
  // A context still in the created state is not asked for its component; it yields kNoBinding,
  // just like an unknown name.
  const CComponent *component =
      context->GetState() == ORVCS_CREATED ? nullptr : context->GetComponent();
  const CContextBinding *binding =
      component ? FindBindingByName(component->GetBindingTable(), Name(name))
                : nullptr;
  return binding ? binding->GetIndex() : kNoBinding;
}

// The value of a data-source context, or null.
const CValue *ValueOf(const CContext *context) {
  // The cast of a null context gives null, so callers may pass the result of a failed lookup
  // straight in.
  const auto *source = dynamic_cast<const CDataSourceContext *>(context);
  return source ? source->GetValue() : nullptr;
}

// Sets the value into the constant component bound at the name.
template <class V>
void SetConstant(const CContext *owner, const std::string &name,
                 const V &value) {
  CContext *bound = GetBoundContextByName(owner, name);
  // The constant must hold exactly type V. With another type, or with nothing bound at the name,
  // the value is dropped silently.
  auto *constant = bound && bound->GetState() != ORVCS_CREATED
                       ? dynamic_cast<CConstant<V> *>(bound->GetComponent())
                       : nullptr;
  if (constant)
    constant->SetValue(value);
}

// The texture data of a 2D texture context, or null.
C2DTextureContextData *TextureOf(const CContext *context) {
  const auto *texture = dynamic_cast<const C2DTextureBaseContext *>(context);
  return texture ? texture->GetContextData() : nullptr;
}

} // namespace

CRendererContext::~CRendererContext() = default;

// Gives null both for an index that was never resolved and for a slot with nothing bound, so
// callers can't tell the two apart.
CContext *CRendererContext::Bound(std::uint32_t index) const {
  const std::vector<CContext *> &bound = GetBoundContexts();
  return index < bound.size() ? bound[index] : nullptr;
}

std::uint32_t
CRendererContext::CollectionSize(const CContext *collection) const {
  // A null collection, one still in the created state, or a component of another type counts as 0
  // elements.
  const auto *component =
      collection && collection->GetState() > ORVCS_CREATED
          ? dynamic_cast<const CCollection<CParentComponent> *>(
                collection->GetComponent())
          : nullptr;
  return component ? component->GetElementCount() : 0;
}

bool CRendererContext::DoCompile() {
  // The old backend object goes first, so a compile that throws further down leaves m_pData null
  // and not a stale renderer.
  m_pData.reset();
  // Each compile allows one new report of a refused bind.
  m_bBindFailureReported = false;
  // The indices must be stored before the checks below, because Bound reads through them.
  m_nDevice = IndexOf(this, "Device");
  m_nCollection = IndexOf(this, "RenderTargetCollection");
  m_nManager = IndexOf(this, "RenderTargetManager");
  m_nBatchSet = IndexOf(this, "BatchSet");
  m_nDepth = IndexOf(this, "DepthStencilTexture");
  m_nCamera = IndexOf(this, "Camera");
  m_nBackground = IndexOf(this, "BackgroundColor");
  m_nConstants = IndexOf(this, "ConstantManager");
  assert(m_nDevice != kNoBinding && m_nCollection != kNoBinding &&
         m_nManager != kNoBinding && m_nBatchSet != kNoBinding &&
         m_nDepth != kNoBinding && m_nCamera != kNoBinding &&
         m_nBackground != kNoBinding && m_nConstants != kNoBinding &&
         "the renderer's own table declares every binding read");
  const std::string text =
      "Failed to compile the renderer context at " + GetPathString() + ".";

  if (CContext *background = Bound(m_nBackground)) {
    const CValue *value = ValueOf(background);
    // No background at all is accepted, but a bound source without a value fails both casts and is
    // rejected like one of the wrong type.
    if (!dynamic_cast<const CColorValue *>(value) &&
        !dynamic_cast<const CColorArrayValue *>(value))
      throw CCausalException(
          text, "A data source for the background color is bound, but it "
                "does not provide a value of type CVectorValue<4> or "
                "CArrayValue<CVectorValue<4>>.");
  }

  CContext *device = Bound(m_nDevice);
  CContext *batchSet = Bound(m_nBatchSet);
  // The devices are compared as context pointers, so two separate contexts that describe the same
  // device still count as different.
  if (!batchSet || GetBoundContextByName(batchSet, "Device") != device)
    throw CCausalException(text, "The bound batch set must have the same "
                                 "device bound as the renderer, but it "
                                 "differs.");

  CContext *collection = Bound(m_nCollection);
  if (collection && collection->GetState() > ORVCS_CREATED) {
    const auto *elements = dynamic_cast<const CCollection<CParentComponent> *>(
        collection->GetComponent());
    const std::vector<CContext *> &bound = collection->GetBoundContexts();
    for (std::uint32_t i = 0; elements && i < elements->GetElementCount();
         ++i) {
      assert(elements->GetEntryBinding(i) &&
             "a collection has a binding for each element below its count");
      // The element number is not the slot in the bound contexts: the entry's binding supplies
      // that, since a collection's table may hold other bindings too.
      const std::uint32_t index = elements->GetEntryBinding(i)->GetIndex();
      CContext *target = index < bound.size() ? bound[index] : nullptr;
      const auto *component = target && target->GetState() > ORVCS_CREATED
                                  ? dynamic_cast<const C2DRenderTargetBase *>(
                                        target->GetComponent())
                                  : nullptr;
      // An empty slot, a target still in the created state and a component that is no render
      // target all end here as well. An empty collection passes, as the loop never runs.
      if (!component || !component->SupportRendering)
        throw CCausalException(text, "One of the bound render targets does "
                                     "not actually admit rendering to it.");
    }
  }

  auto *factory = dynamic_cast<CRendererFactoryContext *>(
      GetBoundContextByName(device, "RendererFactory"));
  // Takes ownership at once, so an object that turns out invalid is deleted when the exception
  // leaves.
  std::unique_ptr<CRendererContextData> data(
      factory ? factory->CreateRendererData(this) : nullptr);
  if (!data || !data->IsValid())
    throw CCausalException(text, "The factory of the bound device failed to "
                                 "provide a backend-specific renderer.");
  // Stored only after IsValid has agreed, so a non-null m_pData has passed that check.
  m_pData = std::move(data);
  return true;
}

void CRendererContext::DoDecompile() { m_pData.reset(); }

bool CRendererContext::DoRegister() { return true; }

void CRendererContext::DoUnregister() {}

// The order matters: outputs are bound before they are cleared, and the camera constants are
// written before the batches are drawn. If binding fails, nothing is cleared or drawn and the
// batch list stays empty.
bool CRendererContext::Execute() {
  m_vBatches.clear();
  if (!BindOutputs())
    return false;
  ClearTargets();
  if (auto *batchSet = dynamic_cast<CBatchSetContext *>(Bound(m_nBatchSet)))
    batchSet->CollectBatches(m_vBatches);
  if (auto *camera = dynamic_cast<CCameraContext *>(Bound(m_nCamera)))
    camera->WriteCameraConstants();
  if (m_pData)
    m_pData->RenderBatches(m_vBatches);
  return true;
}

// Returns false when an element has no texture or the device is absent or refuses; only the
// refusal is logged.
bool CRendererContext::BindOutputs() {
  CContext *collection = Bound(m_nCollection);
  m_vTargets.clear();
  if (collection) {
    const auto *elements =
        collection->GetState() > ORVCS_CREATED
            ? dynamic_cast<const CCollection<CParentComponent> *>(
                  collection->GetComponent())
            : nullptr;
    const std::vector<CContext *> &bound = collection->GetBoundContexts();
    for (std::uint32_t i = 0; elements && i < elements->GetElementCount();
         ++i) {
      const std::uint32_t index = elements->GetEntryBinding(i)->GetIndex();
      C2DTextureContextData *texture =
          TextureOf(index < bound.size() ? bound[index] : nullptr);
      // One missing texture gives up the whole bind, as skipping it would move later targets to
      // lower positions.
      if (!texture)
        return false;
      m_vTargets.push_back(texture);
    }
  }

  C2DTextureContextData *depth = nullptr;
  // A bound depth texture takes precedence even if it has no texture data; the manager's pooled
  // depth buffer is looked up only when nothing is bound.
  if (CContext *depthTexture = Bound(m_nDepth))
    depth = TextureOf(depthTexture);
  else if (auto *manager =
               dynamic_cast<CRenderTargetManagerContext *>(Bound(m_nManager)))
    depth = manager->FindRendererDepthEntry(this);

  auto *device = dynamic_cast<CDeviceContext *>(Bound(m_nDevice));
  // Null means no collection is bound, which differs from a pointer to an empty list for a
  // collection without elements.
  if (!device ||
      !device->SetRenderTargets(collection ? &m_vTargets : nullptr, depth)) {
    // Execute tries the bind again on each call, so the flag keeps a lasting refusal from filling
    // the log.
    if (device && !m_bBindFailureReported) {
      m_bBindFailureReported = true;
      GetLogger().LogError(FormatString(
          true,
          "The renderer at %s cannot bind its %u colour targets on the "
          "device at %s: the device refuses them (too many at once, or of "
          "different sizes or texel types). It draws nothing until it "
          "compiles again.",
          GetPathString().c_str(),
          static_cast<unsigned>(collection ? m_vTargets.size() : 1),
          device->GetPathString().c_str()));
    }
    return false;
  }

  if (CContext *constants = Bound(m_nConstants)) {
    // Asked for only once the device has accepted the targets, so a failed bind leaves the
    // viewport constants as they were.
    const SRenderTargetRect rect = device->GetRenderTargetRect();
    CFloat2Value size;
    size[0] = static_cast<float>(rect.Width);
    size[1] = static_cast<float>(rect.Height);
    CFloat2Value leftTop;
    leftTop[0] = static_cast<float>(rect.Left);
    leftTop[1] = static_cast<float>(rect.Top);
    SetConstant(constants, kViewportSize, size);
    SetConstant(constants, kViewportLeftTop, leftTop);
  }
  return true;
}

void CRendererContext::ClearTargets() {
  CContext *collection = Bound(m_nCollection);
  // Without a usable collection one colour is still prepared. With one, n is its element count,
  // which may be 0.
  const std::uint32_t n = collection && collection->GetState() > ORVCS_CREATED
                              ? CollectionSize(collection)
                              : 1;
  // Opaque black is the fallback for every target; the background below replaces it where it can.
  m_vColors.assign(n, CClearColor{0.0f, 0.0f, 0.0f, 1.0f});
  CContext *background = Bound(m_nBackground);
  if (background) {
    const CValue *value = ValueOf(background);
    if (const auto *color = dynamic_cast<const CColorValue *>(value)) {
      for (CClearColor &each : m_vColors)
        each = {(*color)[0], (*color)[1], (*color)[2], (*color)[3]};
    } else if (const auto *colors =
                   dynamic_cast<const CColorArrayValue *>(value)) {
      // The array is used only if it has one colour per target. With 3 targets and 2 colours none
      // is taken, and all 3 stay opaque black.
      if (colors->GetElementCount() == n)
        for (std::uint32_t i = 0; i < n; ++i) {
          const CColorValue &each = colors->GetElement(i);
          m_vColors[i] = {each[0], each[1], each[2], each[3]};
        }
    }
  }
  // The second argument reports whether a background is bound, not whether its colours were used:
  // after a count mismatch it is still true, and the colours passed are black.
  if (m_pData)
    m_pData->Clear(m_vColors, background != nullptr, true, 0, true);
}

CCameraContext::~CCameraContext() = default;

// Both matrices must be present with the right type. A missing one makes the compile return false,
// where the renderer's compile would throw.
bool CCameraContext::DoCompile() {
  return dynamic_cast<const CMatrix4Value *>(
             ValueOf(GetBoundContextByName(this, kViewToWorldSpace))) &&
         dynamic_cast<const CMatrix4Value *>(
             ValueOf(GetBoundContextByName(this, kViewToProjectionSpace)));
}

void CCameraContext::DoDecompile() {}

bool CCameraContext::DoRegister() { return true; }

void CCameraContext::DoUnregister() {}

// Reads the sources anew on each call, so changed matrices reach the constants without another
// compile. Each name serves twice: for the camera's source and for the constant that receives it.
void CCameraContext::WriteCameraConstants() {
  CContext *constants = GetBoundContextByName(this, Name("ConstantManager"));
  for (const std::string *name :
       {&kViewToWorldSpace, &kViewToProjectionSpace}) {
    const auto *matrix = dynamic_cast<const CMatrix4Value *>(
        ValueOf(GetBoundContextByName(this, *name)));
    // A missing matrix skips only its own constant, which keeps its previous value; the other one
    // is still written.
    if (!matrix || !constants)
      continue;
    SetConstant(constants, *name, *matrix);
  }
}
