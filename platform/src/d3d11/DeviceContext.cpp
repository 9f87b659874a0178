// DeviceContext.cpp: validation, bindings and hazards of the immediate
// context.
#include "platform/src/d3d11/DeviceContext.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d11/Device.h"
#include "platform/src/d3d11/Resources.h"
#include "platform/src/d3d11/Shaders.h"
#include "platform/src/d3d11/States.h"
#include "platform/src/d3d11/Views.h"
#include "platform/src/dxgi/FormatTable.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace platform::d3d11 {
namespace {

// The handles a setter passes on for the first `count` of its slots. A plain
// array of handles would be cleared whole on every call, since a handle
// starts as null (128 shader-resource slots: a kilobyte per call); only the
// entries a call sets are read.
template <class H, std::size_t N> class THandleSlots {
public:
  // Leaves the bytes uninitialised, even for an object created with {}. A defaulted constructor
  // would let {} clear the whole array first, which is the cost this class exists to avoid.
  THandleSlots() {}
  // Builds the handle in place at index i. There is no bounds check, so i must be below N. No
  // destructor is run for a stored handle, neither when an index is set twice nor at the end, so H
  // has to be a type that needs no clean-up.
  void Set(std::size_t i, H handle) {
    std::construct_at(reinterpret_cast<H *>(m_bytes) + i, handle);
  }
  // Entries 0 to count - 1 must all have been Set before, since the rest of the storage is
  // uninitialised. The span points into this object and must not outlive it; the setters use it
  // within the same call.
  std::span<const H> First(std::size_t count) const {
    // The storage is declared as bytes, so std::launder is needed to get a pointer through which
    // the H objects built there may be read.
    return {std::launder(reinterpret_cast<const H *>(m_bytes)), count};
  }

private:
  // An unsigned char array alone only guarantees an alignment of 1, so alignas(H) is what makes it
  // valid to construct handles in it.
  alignas(H) unsigned char m_bytes[N * sizeof(H)];
};

// Takes a reference for a binding slot; null stands for an empty slot and is skipped. Each Hold is
// paired with a later Drop, when the slot is overwritten or ClearState runs.
template <class T> void Hold(T *object) {
  if (object)
    object->AddRef();
}

template <class T> void Drop(T *object) {
  if (object)
    object->Release();
}

// Puts `incoming` into `slots` from `start` on: holds the incoming objects,
// lets `send` pass the bindings to the executor, then releases the objects
// they replace. A slot that gets the object it holds keeps its reference
// untouched, so that binding the same object again each draw costs no
// reference counting.
template <class T, std::size_t N, class Send>
void Rebind(std::array<T *, N> &slots, UINT start, std::span<T *const> incoming,
            Send &&send) {
  // This test must match the one in the release loop, or references would leak or be dropped
  // twice. With slots {A, B} and incoming {A, C}, A is left alone, C gains a reference, and B
  // loses one after the send. `send` must therefore not change the slots itself.
  for (std::size_t i = 0; i < incoming.size(); ++i)
    if (slots[start + i] != incoming[i])
      Hold(incoming[i]);
  // During this call both the old and the new objects are referenced, so the executor never
  // switches from or to an object that the slots have already let go.
  send();
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    // The slot is overwritten before the old object is released, so it never points at an object
    // that the release may have destroyed.
    T *replaced = std::exchange(slots[start + i], incoming[i]);
    if (replaced != incoming[i])
      Drop(replaced);
  }
}

// Every ID3D11Buffer of the process is one of the layer's buffers.
CBuffer *BufferOf(ID3D11Buffer *buffer) {
  return static_cast<CBuffer *>(buffer);
}

// The cast is unchecked, so the shader must be a TShader<T> of this layer. T has to be the exact
// interface, which is why the handle is worked out in the typed setters and not in SetShader,
// which sees only an IUnknown. Null gives the null handle, which unbinds the stage.
template <class T> HShader ShaderHandle(T *shader) {
  return shader ? static_cast<TShader<T> *>(shader)->Handle() : HShader{};
}

// Compares without adding, because start + count could wrap around. With 14 slots, start 12 and
// count 3 fail since 3 > 2; start 1 and count 0xFFFFFFFF fail too, although their sum wraps to 0.
// Start equal to the slot count passes only with count 0.
bool InSlots(UINT start, UINT count, UINT slots) {
  return start <= slots && count <= slots - start;
}

constexpr UINT kMaxDispatch = 65535;

// A box within a level of `r`, block-aligned; false when it does not fit.
bool BoxFits(const CResource &r, UINT mip, const D3D11_BOX &box) {
  // A buffer is one row of bytes, so the box must be exactly one high and one deep. Only its right
  // edge is compared with the size; a left edge beyond the right one is left for EmptyBox to
  // catch.
  if (r.Desc().dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    return box.right <= r.Desc().width && box.top == 0 && box.bottom == 1 &&
           box.front == 0 && box.back == 1;
  const UINT width = r.LevelWidth(mip), height = r.LevelHeight(mip),
             depth = r.LevelDepth(mip);
  // Only the far edges are compared. A box whose near edge lies past its far edge can pass here,
  // so callers test EmptyBox before they use the box's extent.
  if (box.right > width || box.bottom > height || box.back > depth)
    return false;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(r.Desc().format);
  // An edge may also lie at the end of the level, because small levels need not be a multiple of
  // the block. With blocks 4 wide and a level 10 wide, 8 and 10 are accepted as a right edge,
  // while 6 is not.
  auto aligned = [](UINT v, UINT block, UINT end) {
    return v % block == 0 || v == end;
  };
  return aligned(box.left, info.blockWidth, width) &&
         aligned(box.right, info.blockWidth, width) &&
         aligned(box.top, info.blockHeight, height) &&
         aligned(box.bottom, info.blockHeight, height);
}

// True for a box without volume and also for a reversed one, such as left 8 and right 4. After
// this test the differences right - left, bottom - top and back - front are at least 1 and cannot
// wrap.
bool EmptyBox(const D3D11_BOX &box) {
  return box.left >= box.right || box.top >= box.bottom ||
         box.front >= box.back;
}

// Compares the family entries of the two formats in the format table, so copies are allowed
// between different formats of one family and not only between equal ones.
bool SameFamily(DXGI_FORMAT a, DXGI_FORMAT b) {
  return dxgi::FormatInfo(a).family == dxgi::FormatInfo(b).family;
}

} // namespace

// The executor context is fetched from the device here, so the device must have it ready before it
// constructs this object.
CD3D11DeviceContext::CD3D11DeviceContext(CD3D11Device *device)
    : m_device(device), m_executor(device->ExecutorContext()) {}

// The binding slots are raw pointers, which a defaulted destructor does not release. ClearState is
// the call that gives back all the references they hold.
CD3D11DeviceContext::~CD3D11DeviceContext() = default;

HRESULT CD3D11DeviceContext::QueryInterface(REFIID riid, void **ppvObject) {
  if (!ppvObject)
    return E_POINTER;
  *ppvObject = nullptr;
  // All three accepted interfaces yield the same pointer, which keeps COM's rule that IUnknown
  // identifies the object. For other ids the caller finds null in *ppvObject, cleared above.
  if (!IsEqualGUID(riid, IID_IUnknown) &&
      !IsEqualGUID(riid, IID_ID3D11DeviceChild) &&
      !IsEqualGUID(riid, IID_ID3D11DeviceContext))
    return E_NOINTERFACE;
  // The returned pointer carries its own reference, which the caller has to release.
  AddRef();
  *ppvObject = static_cast<ID3D11DeviceContext *>(this);
  return S_OK;
}

ULONG CD3D11DeviceContext::AddRef() { return ++m_count; }

ULONG CD3D11DeviceContext::Release() {
  // The new count is kept in a local because this object may be gone after ContextReleased; the
  // return must not read m_count again.
  const ULONG count = --m_count;
  if (count == 0)
    m_device->ContextReleased(); // may delete the device and this context
  return count;
}

void CD3D11DeviceContext::GetDevice(ID3D11Device **ppDevice) {
  if (!ppDevice)
    return;
  // The caller receives a reference of its own and has to release it.
  m_device->AddRef();
  *ppDevice = m_device;
}

// Most context calls return void, so a rejected call has no result to report with. The setters and
// copy methods report it here and return, leaving bindings and resources as they were.
void CD3D11DeviceContext::Ignore(const char *call, const char *reason) {
  m_executor.IgnoredCall(call, reason);
}

// ---- Hazards.

bool CD3D11DeviceContext::IsBoundAsOutput(const CView &view) const {
  // outputBindings counts the target, depth-stencil and UAV slots whose views belong to this
  // resource. Zero rules out an overlap, so the usual shader-resource binding skips the slot
  // scans. Every place that fills or empties an output slot must keep the count exact, or a
  // conflict would be missed.
  if (view.Resource().outputBindings == 0)
    return false;
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i] && m_targets[i]->Overlaps(view))
      return true;
  if (m_depthStencil && m_depthStencil->Overlaps(view))
    return true;
  for (CUnorderedAccessView *uav : m_uavs)
    if (uav && uav->Overlaps(view))
      return true;
  return false;
}

void CD3D11DeviceContext::UnbindInputsOverlapping(const CView &output) {
  // inputBindings counts the shader-resource slots, over all stages, that hold a view of this
  // resource. With none there is nothing to unbind, and the walk over every stage is skipped.
  if (output.Resource().inputBindings == 0)
    return;
  for (unsigned s = 0; s < SS_COUNT; ++s) {
    SStage &stage = m_stages[s];
    // Slots from resourceTop on have not been set since the last ClearState, so the scan stops
    // there instead of visiting all slots of the stage.
    for (UINT slot = 0; slot < stage.resourceTop; ++slot) {
      CShaderResourceView *view = stage.resources[slot];
      // Sharing a resource is not enough: a view stays bound when Overlaps finds nothing in common
      // with the output, so inputs and outputs can use separate parts of one resource.
      if (!view || !view->Overlaps(output))
        continue;
      const HView none{};
      const auto st = static_cast<ORV_SHADER_STAGE>(s);
      m_executor.SetShaderResources(st, slot, {&none, 1});
      // The hazard is reported while the slot still holds its reference, since the view's handle
      // is read here and the view may be destroyed by the Release below.
      m_executor.RuntimeHazard(HZ_OUTPUT_UNBINDS_INPUT, st, slot,
                               view->Handle());
      stage.resources[slot] = nullptr;
      // The count is reached through the view, so it has to be lowered before the view is
      // released.
      --view->Resource().inputBindings;
      view->Release();
    }
  }
}

// Called for each new render target or depth-stencil view before it is bound. It follows the
// pattern of UnbindInputsOverlapping: clear the slot in the executor, report the hazard, then
// update the slot and the count and release the view.
void CD3D11DeviceContext::UnbindUavsOverlapping(const CView &target) {
  for (UINT slot = 0; slot < m_uavs.size(); ++slot) {
    CUnorderedAccessView *uav = m_uavs[slot];
    if (!uav || !uav->Overlaps(target))
      continue;
    const HView none{};
    m_executor.CSSetUnorderedAccessViews(slot, {&none, 1}, {});
    m_executor.RuntimeHazard(HZ_TARGET_UNBINDS_UAV, SS_COMPUTE, slot,
                             uav->Handle());
    m_uavs[slot] = nullptr;
    --uav->Resource().outputBindings;
    uav->Release();
  }
}

// Called for each UAV about to be bound. Targets are sent to the executor as one set, so the
// conflicting slots are emptied first and SendTargets runs at most once, however many were hit.
void CD3D11DeviceContext::UnbindTargetsOverlapping(const CView &uav) {
  bool changed = false;
  for (UINT slot = 0; slot < m_targetCount; ++slot) {
    CRenderTargetView *target = m_targets[slot];
    if (!target || !target->Overlaps(uav))
      continue;
    m_executor.RuntimeHazard(HZ_UAV_UNBINDS_TARGET, SS_PIXEL, slot,
                             target->Handle());
    // Only the slot is emptied and m_targetCount stays, so the targets in higher slots keep their
    // positions.
    m_targets[slot] = nullptr;
    --target->Resource().outputBindings;
    target->Release();
    changed = true;
  }
  if (m_depthStencil && m_depthStencil->Overlaps(uav)) {
    // The depth-stencil view has no slot number of its own, so it is reported as slot 8, one past
    // the last colour target (0 to 7).
    m_executor.RuntimeHazard(HZ_UAV_UNBINDS_TARGET, SS_PIXEL,
                             D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT,
                             m_depthStencil->Handle());
    --m_depthStencil->Resource().outputBindings;
    m_depthStencil->Release();
    m_depthStencil = nullptr;
    changed = true;
  }
  if (changed)
    SendTargets();
}

void CD3D11DeviceContext::SendTargets() {
  // Handles start as null, so an empty slot within the count is passed on as a gap. With three
  // targets of which slot 1 was unbound, the executor gets {first, null, third}. The depth-stencil
  // view always goes along, because the executor call sets both together.
  HView handles[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i])
      handles[i] = m_targets[i]->Handle();
  m_executor.OMSetRenderTargets({handles, m_targetCount},
                                m_depthStencil ? m_depthStencil->Handle()
                                               : HView{});
}

// ---- Shader stages.

void CD3D11DeviceContext::SetShader(ORV_SHADER_STAGE stage, IUnknown *shader,
                                    HShader handle, UINT classInstances,
                                    const char *call) {
  if (classInstances > 0) {
    Ignore(call, "class instances are not provided");
    return;
  }
  // Holding the new shader before dropping the old one matters when both are the same object: the
  // other order could release its last reference and then bind a destroyed shader.
  Hold(shader);
  m_executor.SetShader(stage, handle);
  Drop(m_stages[stage].shader);
  m_stages[stage].shader = shader;
}

void CD3D11DeviceContext::SetConstantBuffers(ORV_SHADER_STAGE stage, UINT start,
                                             UINT count,
                                             ID3D11Buffer *const *buffers,
                                             const char *call) {
  constexpr UINT kSlots = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
  if (!InSlots(start, count, kSlots)) {
    Ignore(call, "slots beyond the stage's constant-buffer slots");
    return;
  }
  // Only the first `count` entries are filled and read: the setters run for
  // every draw, where clearing whole slot arrays is measurable.
  CBuffer *incoming[kSlots];
  // Index i of these arrays stands for slot start + i. The lambda below captures the handles by
  // reference, which is fine because Rebind calls it before returning.
  THandleSlots<HResource, kSlots> handles;
  for (UINT i = 0; i < count; ++i) {
    auto *buffer = BufferOf(buffers ? buffers[i] : nullptr);
    if (buffer && !(buffer->Desc().bindFlags & D3D11_BIND_CONSTANT_BUFFER)) {
      // One unsuitable buffer rejects the whole call. Nothing has been held, sent or stored at
      // this point, so the earlier bindings stay complete.
      Ignore(call, "a buffer lacks D3D11_BIND_CONSTANT_BUFFER");
      return;
    }
    incoming[i] = buffer;
    handles.Set(i, buffer ? buffer->Handle() : HResource{});
  }
  Rebind(m_stages[stage].constants, start, {incoming, count}, [&] {
    m_executor.SetConstantBuffers(stage, start, handles.First(count));
  });
}

void CD3D11DeviceContext::SetShaderResources(
    ORV_SHADER_STAGE stage, UINT start, UINT count,
    ID3D11ShaderResourceView *const *views, const char *call) {
  constexpr UINT kSlots = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
  if (!InSlots(start, count, kSlots)) {
    Ignore(call, "slots beyond the stage's shader-resource slots");
    return;
  }
  CShaderResourceView *incoming[kSlots];
  THandleSlots<HView, kSlots> handles;
  // The refused views are packed from index 0, with their slots beside them. If start is 4 and
  // entries 0 and 2 are refused, hazards begins {4, 6} and hazardCount is 2.
  UINT hazards[kSlots];
  CShaderResourceView *refused[kSlots];
  UINT hazardCount = 0;
  for (UINT i = 0; i < count; ++i) {
    CShaderResourceView *view = ViewOf(views ? views[i] : nullptr);
    // Here the output binding wins: a view that overlaps a bound target, depth-stencil view or UAV
    // is replaced by null. Binding an output works the other way round and removes the inputs. The
    // two rules together keep a resource part from being read and written at once.
    if (view && IsBoundAsOutput(*view)) {
      refused[hazardCount] = view;
      hazards[hazardCount++] = start + i;
      view = nullptr;
    }
    incoming[i] = view;
    handles.Set(i, view ? view->Handle() : HView{});
  }
  // Rebind is not used because the per-resource counts have to move along with the references. New
  // views are added before old ones are removed, so rebinding the same view goes up by one and
  // down by one and never touches zero in between.
  for (UINT i = 0; i < count; ++i)
    if (incoming[i]) {
      incoming[i]->AddRef();
      ++incoming[i]->Resource().inputBindings;
    }
  // Refused views are sent as null, so they also clear whatever was in their slots. The hazards
  // are reported after the binding call.
  m_executor.SetShaderResources(stage, start, handles.First(count));
  for (UINT k = 0; k < hazardCount; ++k)
    m_executor.RuntimeHazard(HZ_INPUT_BOUND_AS_OUTPUT, stage, hazards[k],
                             refused[k]->Handle());
  SStage &s = m_stages[stage];
  for (UINT i = 0; i < count; ++i) {
    CShaderResourceView *old = s.resources[start + i];
    s.resources[start + i] = incoming[i];
    if (old) {
      // Lowered before the Release, which may destroy the view that leads to the resource.
      --old->Resource().inputBindings;
      old->Release();
    }
  }
  // The mark only grows here and returns to its start value in ClearState. Setting 2 slots from 4
  // raises it to at least 6, and later null bindings do not lower it. It may therefore be too
  // high, which costs scan time, but never too low, which would hide inputs from
  // UnbindInputsOverlapping.
  s.resourceTop = std::max(s.resourceTop, start + count);
}

void CD3D11DeviceContext::SetSamplers(ORV_SHADER_STAGE stage, UINT start,
                                      UINT count,
                                      ID3D11SamplerState *const *samplers,
                                      const char *call) {
  constexpr UINT kSlots = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
  if (!InSlots(start, count, kSlots)) {
    Ignore(call, "slots beyond the stage's sampler slots");
    return;
  }
  CSamplerState *incoming[kSlots];
  THandleSlots<HState, kSlots> handles;
  for (UINT i = 0; i < count; ++i) {
    // A null array unbinds all `count` slots, the same as an array full of nulls.
    incoming[i] =
        static_cast<CSamplerState *>(samplers ? samplers[i] : nullptr);
    handles.Set(i, incoming[i] ? incoming[i]->Handle() : HState{});
  }
  Rebind(m_stages[stage].samplers, start, {incoming, count},
         [&] { m_executor.SetSamplers(stage, start, handles.First(count)); });
}

// Defines the four setters of one stage, which forward to the shared methods above. #P joins with
// the literal after it, so P = CS yields the name "CSSetShader" for reports of ignored calls. Only
// the number of class instances is passed on, since any number above zero is rejected.
#define GV_STAGE_SETTERS(P, Shader, stage)                                     \
  void CD3D11DeviceContext::P##SetShader(                                      \
      Shader *pShader, ID3D11ClassInstance *const *, UINT NumClassInstances) { \
    SetShader(stage, pShader, ShaderHandle(pShader), NumClassInstances,        \
              #P "SetShader");                                                 \
  }                                                                            \
  void CD3D11DeviceContext::P##SetConstantBuffers(UINT s, UINT n,              \
                                                  ID3D11Buffer *const *b) {    \
    SetConstantBuffers(stage, s, n, b, #P "SetConstantBuffers");               \
  }                                                                            \
  void CD3D11DeviceContext::P##SetShaderResources(                             \
      UINT s, UINT n, ID3D11ShaderResourceView *const *v) {                    \
    SetShaderResources(stage, s, n, v, #P "SetShaderResources");               \
  }                                                                            \
  void CD3D11DeviceContext::P##SetSamplers(UINT s, UINT n,                     \
                                           ID3D11SamplerState *const *p) {     \
    SetSamplers(stage, s, n, p, #P "SetSamplers");                             \
  }
GV_SHADER_STAGES(GV_STAGE_SETTERS)
#undef GV_STAGE_SETTERS

void CD3D11DeviceContext::CSSetUnorderedAccessViews(
    UINT StartSlot, UINT NumUAVs,
    ID3D11UnorderedAccessView *const *ppUnorderedAccessViews,
    const UINT *pUAVInitialCounts) {
  constexpr UINT kSlots = D3D11_PS_CS_UAV_REGISTER_COUNT;
  if (!InSlots(StartSlot, NumUAVs, kSlots)) {
    Ignore("CSSetUnorderedAccessViews", "slots beyond the compute UAV slots");
    return;
  }
  CUnorderedAccessView *incoming[kSlots];
  THandleSlots<HView, kSlots> handles;
  for (UINT i = 0; i < NumUAVs; ++i) {
    incoming[i] =
        ViewOf(ppUnorderedAccessViews ? ppUnorderedAccessViews[i] : nullptr);
    handles.Set(i, incoming[i] ? incoming[i]->Handle() : HView{});
  }
  // Conflicting inputs and targets are removed before the new UAVs reach the executor, so it does
  // not see the same resource part bound both ways in between. This comes after the slot check, so
  // a rejected call unbinds nothing.
  for (UINT i = 0; i < NumUAVs; ++i) {
    if (!incoming[i])
      continue;
    UnbindInputsOverlapping(*incoming[i]);
    UnbindTargetsOverlapping(*incoming[i]);
  }
  // As with shader resources, new references and counts are added before old ones are removed, so
  // a UAV that stays in its slot keeps its count above zero throughout.
  for (UINT i = 0; i < NumUAVs; ++i)
    if (incoming[i]) {
      incoming[i]->AddRef();
      ++incoming[i]->Resource().outputBindings;
    }
  // Without initial counts an empty span is passed, not one of NumUAVs entries. If the pointer is
  // given, it must have NumUAVs readable values, including those for null views.
  m_executor.CSSetUnorderedAccessViews(
      StartSlot, handles.First(NumUAVs),
      pUAVInitialCounts ? std::span<const UINT>(pUAVInitialCounts, NumUAVs)
                        : std::span<const UINT>());
  for (UINT i = 0; i < NumUAVs; ++i) {
    CUnorderedAccessView *old = m_uavs[StartSlot + i];
    m_uavs[StartSlot + i] = incoming[i];
    if (old) {
      --old->Resource().outputBindings;
      old->Release();
    }
  }
}

// ---- Input assembler, rasterizer, output merger.

void CD3D11DeviceContext::IASetInputLayout(ID3D11InputLayout *pInputLayout) {
  auto *layout = static_cast<CInputLayout *>(pInputLayout);
  // Held before the old layout is dropped, so that setting the current layout again cannot destroy
  // it. The other single-object setters below keep the same order: hold, send, drop, store.
  Hold(layout);
  m_executor.IASetInputLayout(layout ? layout->Handle() : HLayout{});
  Drop(m_layout);
  m_layout = layout;
}

void CD3D11DeviceContext::IASetVertexBuffers(
    UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppVertexBuffers,
    const UINT *pStrides, const UINT *pOffsets) {
  constexpr UINT kSlots = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
  if (!InSlots(StartSlot, NumBuffers, kSlots)) {
    Ignore("IASetVertexBuffers", "slots beyond the vertex-buffer slots");
    return;
  }
  CBuffer *incoming[kSlots];
  THandleSlots<HResource, kSlots> handles;
  UINT strides[kSlots];
  UINT offsets[kSlots];
  for (UINT i = 0; i < NumBuffers; ++i) {
    CBuffer *buffer = BufferOf(ppVertexBuffers ? ppVertexBuffers[i] : nullptr);
    // Strides and offsets are required only when a buffer is really bound. Unbinding with null
    // pointers is accepted and records 0 for both.
    if (buffer && (!pStrides || !pOffsets)) {
      Ignore("IASetVertexBuffers", "a buffer without stride or offset");
      return;
    }
    if (buffer && !(buffer->Desc().bindFlags & D3D11_BIND_VERTEX_BUFFER)) {
      Ignore("IASetVertexBuffers", "a buffer lacks D3D11_BIND_VERTEX_BUFFER");
      return;
    }
    incoming[i] = buffer;
    handles.Set(i, buffer ? buffer->Handle() : HResource{});
    strides[i] = pStrides ? pStrides[i] : 0;
    offsets[i] = pOffsets ? pOffsets[i] : 0;
  }
  // Reached only when all entries have passed, so a rejected call changes neither the buffers nor
  // the strides and offsets.
  Rebind(m_vertex, StartSlot, {incoming, NumBuffers}, [&] {
    m_executor.IASetVertexBuffers(StartSlot, handles.First(NumBuffers),
                                  {strides, NumBuffers}, {offsets, NumBuffers});
  });
  // Strides and offsets are stored even where the buffer is unchanged: Rebind skips the reference
  // counting for such a slot, but its layout values may differ.
  std::copy_n(strides, NumBuffers, m_strides.begin() + StartSlot);
  std::copy_n(offsets, NumBuffers, m_offsets.begin() + StartSlot);
}

void CD3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer *pIndexBuffer,
                                           DXGI_FORMAT Format, UINT Offset) {
  CBuffer *buffer = BufferOf(pIndexBuffer);
  // The checks apply to a real buffer only. Unbinding with null works with any format, including
  // DXGI_FORMAT_UNKNOWN.
  if (buffer) {
    if (!(buffer->Desc().bindFlags & D3D11_BIND_INDEX_BUFFER)) {
      Ignore("IASetIndexBuffer", "the buffer lacks D3D11_BIND_INDEX_BUFFER");
      return;
    }
    if (Format != DXGI_FORMAT_R16_UINT && Format != DXGI_FORMAT_R32_UINT) {
      Ignore("IASetIndexBuffer", "the format is neither R16_UINT nor R32_UINT");
      return;
    }
  }
  Hold(buffer);
  m_executor.IASetIndexBuffer(buffer ? buffer->Handle() : HResource{}, Format,
                              Offset);
  Drop(m_index);
  m_index = buffer;
  m_indexFormat = Format;
  m_indexOffset = Offset;
}

void CD3D11DeviceContext::IASetPrimitiveTopology(
    D3D11_PRIMITIVE_TOPOLOGY Topology) {
  // The valid values of the enumeration have gaps: 0 to 5 are undefined and the plain lists and
  // strips, 10 to 13 those with adjacency, 33 to 64 the patch lists with 1 to 32 control points. A
  // patch list of 3 control points is 35 and passes; 6 or 20 is ignored.
  const int t = Topology;
  if (!((t >= 0 && t <= 5) || (t >= 10 && t <= 13) || (t >= 33 && t <= 64))) {
    Ignore("IASetPrimitiveTopology", "an unknown topology");
    return;
  }
  m_topology = Topology;
  m_executor.IASetPrimitiveTopology(Topology);
}

void CD3D11DeviceContext::RSSetState(ID3D11RasterizerState *pRasterizerState) {
  auto *state = static_cast<CRasterizerState *>(pRasterizerState);
  Hold(state);
  m_executor.RSSetState(state ? state->Handle() : HState{});
  Drop(m_rasterizer);
  m_rasterizer = state;
}

void CD3D11DeviceContext::RSSetViewports(UINT NumViewports,
                                         const D3D11_VIEWPORT *pViewports) {
  // A count of 0 is valid even with a null pointer and gives the executor an empty set. The count
  // is stored only after this check.
  if (NumViewports > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE ||
      (NumViewports > 0 && !pViewports)) {
    Ignore("RSSetViewports", "too many viewports, or none given");
    return;
  }
  m_viewportCount = NumViewports;
  m_executor.RSSetViewports({pViewports, NumViewports});
}

void CD3D11DeviceContext::RSSetScissorRects(UINT NumRects,
                                            const D3D11_RECT *pRects) {
  if (NumRects > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE ||
      (NumRects > 0 && !pRects)) {
    Ignore("RSSetScissorRects", "too many rectangles, or none given");
    return;
  }
  m_executor.RSSetScissorRects({pRects, NumRects});
}

void CD3D11DeviceContext::OMSetRenderTargets(
    UINT NumViews, ID3D11RenderTargetView *const *ppRenderTargetViews,
    ID3D11DepthStencilView *pDepthStencilView) {
  constexpr UINT kSlots = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;
  // Unlike the shader-stage setters, a null array is accepted here only with a count of 0. That
  // form leaves just the depth-stencil view, if one is given.
  if (NumViews > kSlots || (NumViews > 0 && !ppRenderTargetViews)) {
    Ignore("OMSetRenderTargets", "more than 8 targets, or none given");
    return;
  }
  CRenderTargetView *targets[kSlots] = {};
  for (UINT i = 0; i < NumViews; ++i)
    targets[i] = ViewOf(ppRenderTargetViews[i]);
  CDepthStencilView *depth = ViewOf(pDepthStencilView);
  // Shader inputs and compute UAVs that overlap a new output give way before it is bound. These
  // loops run before any count is raised or slot changed.
  for (UINT i = 0; i < NumViews; ++i)
    if (targets[i]) {
      UnbindInputsOverlapping(*targets[i]);
      UnbindUavsOverlapping(*targets[i]);
    }
  if (depth) {
    UnbindInputsOverlapping(*depth);
    UnbindUavsOverlapping(*depth);
  }
  for (UINT i = 0; i < NumViews; ++i)
    if (targets[i]) {
      targets[i]->AddRef();
      ++targets[i]->Resource().outputBindings;
    }
  if (depth) {
    depth->AddRef();
    ++depth->Resource().outputBindings;
  }
  // The old views are copied aside because the slots are overwritten before SendTargets, which
  // reads them. Their references and counts are given up only after the executor has the new set;
  // a view in both sets keeps at least one reference all the time.
  std::array<CRenderTargetView *, kSlots> oldTargets = m_targets;
  CDepthStencilView *oldDepth = m_depthStencil;
  // The call replaces the whole set and not just the first NumViews slots: binding 1 target after
  // 4 leaves slots 1 to 3 empty.
  m_targets.fill(nullptr);
  std::copy(targets, targets + NumViews, m_targets.begin());
  m_targetCount = NumViews;
  m_depthStencil = depth;
  SendTargets();
  for (CRenderTargetView *old : oldTargets)
    if (old) {
      --old->Resource().outputBindings;
      old->Release();
    }
  if (oldDepth) {
    --oldDepth->Resource().outputBindings;
    oldDepth->Release();
  }
}

void CD3D11DeviceContext::OMSetBlendState(ID3D11BlendState *pBlendState,
                                          const FLOAT BlendFactor[4],
                                          UINT SampleMask) {
  auto *state = static_cast<CBlendState *>(pBlendState);
  // A null blend factor stands for 1 in all four channels.
  SColor factor{{1.0f, 1.0f, 1.0f, 1.0f}};
  if (BlendFactor)
    std::copy(BlendFactor, BlendFactor + 4, factor.rgba);
  Hold(state);
  m_executor.OMSetBlendState(state ? state->Handle() : HState{}, factor,
                             SampleMask);
  Drop(m_blend);
  m_blend = state;
}

void CD3D11DeviceContext::OMSetDepthStencilState(
    ID3D11DepthStencilState *pDepthStencilState, UINT StencilRef) {
  auto *state = static_cast<CDepthStencilState *>(pDepthStencilState);
  Hold(state);
  m_executor.OMSetDepthStencilState(state ? state->Handle() : HState{},
                                    StencilRef);
  Drop(m_depthStencilState);
  m_depthStencilState = state;
}

// ---- Work.

void CD3D11DeviceContext::Draw(UINT VertexCount, UINT StartVertexLocation) {
  // Draws are passed on without checks against the bound state; hazards were already settled when
  // the bindings were made.
  m_executor.Draw(VertexCount, StartVertexLocation);
}

void CD3D11DeviceContext::DrawIndexed(UINT IndexCount, UINT StartIndexLocation,
                                      INT BaseVertexLocation) {
  m_executor.DrawIndexed(IndexCount, StartIndexLocation, BaseVertexLocation);
}

void CD3D11DeviceContext::Dispatch(UINT x, UINT y, UINT z) {
  // The limit holds for each dimension on its own: 65535 groups pass and 65536 are ignored. A zero
  // is not rejected here and reaches the executor.
  if (x > kMaxDispatch || y > kMaxDispatch || z > kMaxDispatch) {
    Ignore("Dispatch", "more than 65535 groups in a dimension");
    return;
  }
  m_executor.Dispatch(x, y, z);
}

void CD3D11DeviceContext::ClearRenderTargetView(
    ID3D11RenderTargetView *pRenderTargetView, const FLOAT ColorRGBA[4]) {
  CRenderTargetView *view = ViewOf(pRenderTargetView);
  // Null is checked first because the colour is read and the view's handle taken below.
  if (!view || !ColorRGBA) {
    Ignore("ClearRenderTargetView", "no view or no colour");
    return;
  }
  SColor color;
  std::copy(ColorRGBA, ColorRGBA + 4, color.rgba);
  m_executor.ClearRenderTargetView(view->Handle(), color);
}

void CD3D11DeviceContext::ClearDepthStencilView(
    ID3D11DepthStencilView *pDepthStencilView, UINT ClearFlags, FLOAT Depth,
    UINT8 Stencil) {
  CDepthStencilView *view = ViewOf(pDepthStencilView);
  // Flags other than depth and stencil reject the call as a whole, so a mixed value does not clear
  // the known part.
  if (!view || (ClearFlags & ~UINT(D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL))) {
    Ignore("ClearDepthStencilView", "no view, or unknown flags");
    return;
  }
  m_executor.ClearDepthStencilView(view->Handle(), ClearFlags, Depth, Stencil);
}

HRESULT CD3D11DeviceContext::Map(ID3D11Resource *pResource, UINT Subresource,
                                 D3D11_MAP MapType, UINT MapFlags,
                                 D3D11_MAPPED_SUBRESOURCE *pMappedResource) {
  // Cleared before the first check, so each failing return leaves the caller with a null data
  // pointer instead of an old one.
  if (pMappedResource)
    *pMappedResource = {};
  HRESULT hr = S_OK;
  // Injected failures and device removal are answered before the arguments are looked at, so their
  // codes win over E_INVALIDARG.
  if (detail::ConsumeInjectedFailure("ID3D11DeviceContext::Map", &hr))
    return hr;
  if (FAILED(m_device->RemovedReason()))
    return m_device->RemovedReason();
  CResource *r = ResourceOf(pResource);
  // The order matters: the resource must be non-null before it is asked for its subresource count,
  // and the index must be in range before IsMapped uses it. Mapping a subresource twice without an
  // Unmap between is refused.
  if (!r || !pMappedResource || Subresource >= r->SubresourceCount() ||
      r->IsMapped(Subresource) ||
      (MapFlags & ~UINT(D3D11_MAP_FLAG_DO_NOT_WAIT)))
    return E_INVALIDARG;
  const SResourceDesc &d = r->Desc();
  const bool read = d.cpuAccessFlags & D3D11_CPU_ACCESS_READ;
  const bool write = d.cpuAccessFlags & D3D11_CPU_ACCESS_WRITE;
  const bool dynamic = d.usage == D3D11_USAGE_DYNAMIC;
  const bool staging = d.usage == D3D11_USAGE_STAGING;
  // Stays false for a map type that the switch does not list, so unknown values end in
  // E_INVALIDARG.
  bool allowed = false;
  switch (MapType) {
  case D3D11_MAP_READ:
    allowed = staging && read;
    break;
  case D3D11_MAP_WRITE:
    allowed = staging && write;
    break;
  case D3D11_MAP_READ_WRITE:
    allowed = staging && read && write;
    break;
  case D3D11_MAP_WRITE_DISCARD:
    allowed = dynamic;
    break;
  case D3D11_MAP_WRITE_NO_OVERWRITE:
    // Writing without overwriting is limited to dynamic buffers; dynamic textures can be mapped
    // only with WRITE_DISCARD.
    allowed = dynamic && d.dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
    break;
  }
  if (!allowed)
    return E_INVALIDARG;
  SMapped mapped;
  m_executor.Map(r->Handle(), Subresource, MapType, &mapped);
  // The flag lasts until Unmap. While it is set, a second Map, updates of this subresource and
  // copies that involve it are refused.
  r->SetMapped(Subresource, true);
  *pMappedResource = {mapped.data, mapped.rowPitch, mapped.depthPitch};
  return S_OK;
}

void CD3D11DeviceContext::Unmap(ID3D11Resource *pResource, UINT Subresource) {
  CResource *r = ResourceOf(pResource);
  // Only a subresource with its mapped flag set reaches the executor, so Map and Unmap arrive
  // there in pairs.
  if (!r || Subresource >= r->SubresourceCount() || !r->IsMapped(Subresource)) {
    Ignore("Unmap", "the subresource is not mapped");
    return;
  }
  m_executor.Unmap(r->Handle(), Subresource);
  r->SetMapped(Subresource, false);
}

void CD3D11DeviceContext::UpdateSubresource(
    ID3D11Resource *pDstResource, UINT DstSubresource, const D3D11_BOX *pDstBox,
    const void *pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) {
  CResource *r = ResourceOf(pDstResource);
  if (!r || !pSrcData || DstSubresource >= r->SubresourceCount()) {
    Ignore("UpdateSubresource", "no resource, no data or no such subresource");
    return;
  }
  const SResourceDesc &d = r->Desc();
  // Dynamic and immutable resources are rejected by the usage test, and multisampled,
  // depth-stencil or currently mapped ones by the rest.
  if ((d.usage != D3D11_USAGE_DEFAULT && d.usage != D3D11_USAGE_STAGING) ||
      d.sampleCount > 1 || (d.bindFlags & D3D11_BIND_DEPTH_STENCIL) ||
      r->IsMapped(DstSubresource)) {
    Ignore("UpdateSubresource", "the resource cannot be updated");
    return;
  }
  if (pDstBox) {
    // A constant buffer can only be updated whole, so any box is refused for it. For the others
    // the level comes from the index, which is level + slice * mipLevels: with 10 levels,
    // subresource 23 is level 3 of slice 2. mipLevels must not be 0, also for buffers, because of
    // the remainder.
    if ((d.bindFlags & D3D11_BIND_CONSTANT_BUFFER) ||
        !BoxFits(*r, DstSubresource % d.mipLevels, *pDstBox)) {
      Ignore("UpdateSubresource", "the box does not fit");
      return;
    }
    // An empty box is a valid request that does nothing, so it is not reported. The fit test comes
    // first, so an empty box with a far edge outside the level is still reported.
    if (EmptyBox(*pDstBox))
      return;
  }
  m_executor.UpdateSubresource(r->Handle(), DstSubresource, pDstBox, pSrcData,
                               SrcRowPitch, SrcDepthPitch);
}

void CD3D11DeviceContext::CopyResource(ID3D11Resource *pDstResource,
                                       ID3D11Resource *pSrcResource) {
  CResource *dst = ResourceOf(pDstResource);
  CResource *src = ResourceOf(pSrcResource);
  if (!dst || !src || dst == src) {
    Ignore("CopyResource", "no resource, or the same one twice");
    return;
  }
  const SResourceDesc &a = dst->Desc();
  const SResourceDesc &b = src->Desc();
  // A full copy needs the same shape, level and slice counts and sample count, and formats of one
  // family. One mapped subresource on either side is enough to refuse it, since all of them take
  // part.
  if (a.dimension != b.dimension || a.width != b.width ||
      a.height != b.height || a.depth != b.depth ||
      a.mipLevels != b.mipLevels || a.arraySize != b.arraySize ||
      a.sampleCount != b.sampleCount || !SameFamily(a.format, b.format) ||
      a.usage == D3D11_USAGE_IMMUTABLE || dst->AnyMapped() ||
      src->AnyMapped()) {
    Ignore("CopyResource", "the resources do not match");
    return;
  }
  m_executor.CopyResource(dst->Handle(), src->Handle());
}

void CD3D11DeviceContext::CopySubresourceRegion(ID3D11Resource *pDstResource,
                                                UINT DstSubresource, UINT DstX,
                                                UINT DstY, UINT DstZ,
                                                ID3D11Resource *pSrcResource,
                                                UINT SrcSubresource,
                                                const D3D11_BOX *pSrcBox) {
  CResource *dst = ResourceOf(pDstResource);
  CResource *src = ResourceOf(pSrcResource);
  if (!dst || !src || DstSubresource >= dst->SubresourceCount() ||
      SrcSubresource >= src->SubresourceCount() ||
      (dst == src && DstSubresource == SrcSubresource)) {
    Ignore("CopySubresourceRegion", "no such subresources");
    return;
  }
  const SResourceDesc &a = dst->Desc();
  const SResourceDesc &b = src->Desc();
  if (a.dimension != b.dimension || !SameFamily(a.format, b.format) ||
      a.sampleCount != b.sampleCount || a.usage == D3D11_USAGE_IMMUTABLE ||
      dst->IsMapped(DstSubresource) || src->IsMapped(SrcSubresource)) {
    Ignore("CopySubresourceRegion", "the resources do not match");
    return;
  }
  const UINT srcMip = SrcSubresource % b.mipLevels;
  const UINT dstMip = DstSubresource % a.mipLevels;
  const bool buffer = a.dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
  // Starts as the whole source level, so that a call without a box goes through the same fit
  // checks. A buffer counts as one row, 1 high and 1 deep, as BoxFits expects.
  D3D11_BOX box = {0,
                   0,
                   0,
                   buffer ? b.width : src->LevelWidth(srcMip),
                   buffer ? 1 : src->LevelHeight(srcMip),
                   buffer ? 1 : src->LevelDepth(srcMip)};
  if (pSrcBox)
    box = *pSrcBox;
  // Multisampled and depth-stencil resources take no part copies: even a box that covers the whole
  // level is refused, as is any non-zero destination offset.
  const bool whole = a.sampleCount > 1 ||
                     ((a.bindFlags | b.bindFlags) & D3D11_BIND_DEPTH_STENCIL);
  if (whole && (pSrcBox || DstX || DstY || DstZ)) {
    Ignore("CopySubresourceRegion",
           "multisampled and depth-stencil resources copy whole");
    return;
  }
  if (!BoxFits(*src, srcMip, box)) {
    Ignore("CopySubresourceRegion", "the box does not fit the source");
    return;
  }
  // Must come before the target is worked out: a reversed box would make the differences below
  // wrap around to huge sizes.
  if (EmptyBox(box))
    return;
  const D3D11_BOX target = {DstX,
                            DstY,
                            DstZ,
                            DstX + (box.right - box.left),
                            DstY + (box.bottom - box.top),
                            DstZ + (box.back - box.front)};
  // Detects sums that wrapped around. With DstX 0xFFFFFFF0 and a width of 32, right becomes 16,
  // which BoxFits alone could accept as an edge but which is below DstX. For buffers BoxFits also
  // forces DstY and DstZ to 0.
  if (target.right < DstX || target.bottom < DstY || target.back < DstZ ||
      !BoxFits(*dst, dstMip, target)) {
    Ignore("CopySubresourceRegion", "the region does not fit the target");
    return;
  }
  // The executor receives a box only if the caller gave one; null stands for the whole source
  // level.
  m_executor.CopySubresourceRegion(dst->Handle(), DstSubresource, DstX, DstY,
                                   DstZ, src->Handle(), SrcSubresource,
                                   pSrcBox ? &box : nullptr);
}

void CD3D11DeviceContext::ResolveSubresource(ID3D11Resource *pDstResource,
                                             UINT DstSubresource,
                                             ID3D11Resource *pSrcResource,
                                             UINT SrcSubresource,
                                             DXGI_FORMAT Format) {
  CResource *dst = ResourceOf(pDstResource);
  CResource *src = ResourceOf(pSrcResource);
  if (!dst || !src || DstSubresource >= dst->SubresourceCount() ||
      SrcSubresource >= src->SubresourceCount()) {
    Ignore("ResolveSubresource", "no such subresources");
    return;
  }
  const SResourceDesc &a = dst->Desc();
  const SResourceDesc &b = src->Desc();
  const UINT dstMip = DstSubresource % a.mipLevels;
  const UINT srcMip = SrcSubresource % b.mipLevels;
  // The source must be multisampled, the destination single-sampled, and the two chosen levels
  // equal in width and height. The level numbers may differ: level 1 of a 512-wide texture matches
  // level 0 of a 256-wide one.
  if (a.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D ||
      b.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || a.sampleCount != 1 ||
      b.sampleCount < 2 || dst->LevelWidth(dstMip) != src->LevelWidth(srcMip) ||
      dst->LevelHeight(dstMip) != src->LevelHeight(srcMip) ||
      a.usage == D3D11_USAGE_IMMUTABLE || dst->IsMapped(DstSubresource)) {
    Ignore("ResolveSubresource", "the resources do not match");
    return;
  }
  // The resources may be typeless, but Format must not be, since it tells how the samples are
  // read. It must fit both resources, and the device must report resolve support for it.
  if (dxgi::FormatInfo(Format).typeless || !dxgi::InFamily(a.format, Format) ||
      !dxgi::InFamily(b.format, Format) ||
      !(m_device->Support(Format) & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE)) {
    Ignore("ResolveSubresource", "the format cannot be resolved");
    return;
  }
  m_executor.ResolveSubresource(dst->Handle(), DstSubresource, src->Handle(),
                                SrcSubresource, Format);
}

void CD3D11DeviceContext::GenerateMips(
    ID3D11ShaderResourceView *pShaderResourceView) {
  CShaderResourceView *view = ViewOf(pShaderResourceView);
  if (!view) {
    Ignore("GenerateMips", "no view");
    return;
  }
  // The runtime lets this pass without effect; the engine relies on that
  // for single-level textures.
  if (!(view->Resource().Desc().miscFlags &
        D3D11_RESOURCE_MISC_GENERATE_MIPS)) {
    Ignore("GenerateMips",
           "the resource lacks D3D11_RESOURCE_MISC_GENERATE_MIPS");
    return;
  }
  m_executor.GenerateMips(view->Handle());
}

void CD3D11DeviceContext::ClearState() {
  // The executor lets go of its bindings first. Only then are the references dropped, so no object
  // is released while it is still bound there.
  m_executor.ClearState();
  for (SStage &stage : m_stages) {
    Drop(stage.shader);
    for (CBuffer *&b : stage.constants)
      Drop(std::exchange(b, nullptr));
    for (CShaderResourceView *&v : stage.resources)
      if (v) {
        // The count is lowered while the view is still held, as the Drop may destroy it. The
        // output slots below follow the same order.
        --v->Resource().inputBindings;
        Drop(std::exchange(v, nullptr));
      }
    for (CSamplerState *&s : stage.samplers)
      Drop(std::exchange(s, nullptr));
    // The arrays are already null here. This also clears the shader pointer, which was dropped but
    // not reset above, and puts resourceTop back to its start value.
    stage = SStage{};
  }
  Drop(std::exchange(m_layout, nullptr));
  for (CBuffer *&b : m_vertex)
    Drop(std::exchange(b, nullptr));
  m_strides.fill(0);
  m_offsets.fill(0);
  Drop(std::exchange(m_index, nullptr));
  m_indexFormat = DXGI_FORMAT_UNKNOWN;
  m_indexOffset = 0;
  m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  Drop(std::exchange(m_rasterizer, nullptr));
  m_viewportCount = 0;
  // Walks all slots and not only the first m_targetCount; null slots are skipped, so the order
  // relative to resetting the count does not matter.
  for (CRenderTargetView *&t : m_targets)
    if (t) {
      --t->Resource().outputBindings;
      Drop(std::exchange(t, nullptr));
    }
  m_targetCount = 0;
  if (m_depthStencil) {
    --m_depthStencil->Resource().outputBindings;
    Drop(std::exchange(m_depthStencil, nullptr));
  }
  Drop(std::exchange(m_blend, nullptr));
  Drop(std::exchange(m_depthStencilState, nullptr));
  for (CUnorderedAccessView *&u : m_uavs)
    if (u) {
      --u->Resource().outputBindings;
      Drop(std::exchange(u, nullptr));
    }
}

void CD3D11DeviceContext::Present(CResource &backBuffer, HWND window,
                                  UINT syncInterval) {
  // Only the handle is passed on. The context takes no reference to the back buffer and leaves its
  // own bindings as they are, including a target that views this buffer.
  m_executor.Present(backBuffer.Handle(), window, syncInterval);
}

} // namespace platform::d3d11
