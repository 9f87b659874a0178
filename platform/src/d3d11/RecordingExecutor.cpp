// RecordingExecutor.cpp: resources in memory, the record of every call, and
// a validated snapshot of the bound state at each draw and dispatch.
#include "platform/src/d3d11/RecordingExecutor.h"

#include "platform/src/d3d11/D3D11Testing.h"
#include "platform/src/d3d11/ResourceMemory.h"
#include "platform/src/d3d11/TraceLog.h"
#include "platform/src/dxgi/FormatTable.h"
#include "platform/src/dxgi/X11Presenter.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace platform::d3d11 {
namespace {

// Implements an executor that draws nothing: it keeps resource contents in memory, logs the calls
// it receives, and stores a snapshot of the bound state with a list of problems at each draw or
// dispatch. Generated wrappers log a call first and then run its Do method, which lets RecordDraw
// refer to the newest log entry. Device objects travel as handles holding the address of their
// SNamed base, and the context keeps plain pointers to them in SBound. Present ends a log frame.
// The functions at the end turn the logged frames into text and testing structures.
struct SRecResource : SNamed {
  std::unique_ptr<CResourceMemory> memory;
  // Number of Map calls not yet matched by Unmap. While it is above zero, a draw that uses this as
  // a constant, vertex or index buffer reports a problem.
  UINT mapped = 0;
  // Views whose mips were asked for and are not made yet: a chain is
  // filtered before the resource is next read or written, so that it holds
  // what filtering at once would have made, and a chain nobody reads costs
  // nothing.
  std::vector<SViewDesc> staleMips;
  // The smallest and largest index of the last range asked for.
  struct SIndexRange {
    // Starts with all bits set, a version that a memory object does not reach in practice, so the
    // first lookup misses and scans the indices.
    std::uint64_t version = ~std::uint64_t(0);
    UINT offset = 0, start = 0, count = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT low = 0, high = 0;
  } indexRange;
};

struct SRecView : SNamed {
  SViewDesc desc;
  // Not owned. The view reads the resource's memory through it, so the resource has to outlive its
  // views.
  SRecResource *resource = nullptr;
  UINT width = 0, height = 0, samples = 1; // of the viewed level
};

struct SSlotUse {
  UINT slot;
  UINT value; // constant buffers: bytes; shader resources: dimension
};

struct SRecShader : SNamed {
  ORV_SHADER_STAGE stage = SS_VERTEX;
  std::vector<SSlotUse> resources, samplers, constants, uavs;
  // Compared with the bound layout's key at a draw. Equal keys are taken as equal signatures, so a
  // layout made for one shader also fits another with the same inputs.
  std::uint64_t signature = 0;
  // Set when some input is not a system value. A vertex shader fed by the vertex index alone can
  // be drawn without a layout.
  bool needsLayout = false;
};

struct SRecLayout : SNamed {
  std::uint64_t signature = 0;
  struct SSlot {
    bool used = false;
    bool perInstance = false;
    UINT extent = 0; // bytes of a vertex the elements reach
  };
  std::array<SSlot, kVertexSlots> slots{};
};

struct SRecState : SNamed {};

// A key for an input signature; equal signatures give equal keys.
std::uint64_t SignatureKey(const hlsl::ShaderBytecode &code) {
  // Start value of a running key. The values are folded in one after another by xor and
  // multiplication, so the order of the elements matters as well as their content.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (const hlsl::SignatureElement &e : code.inputs) {
    // Lower-case ASCII letters are raised first, since HLSL semantics ignore case: 'p' is 112,
    // minus 32 gives 80, which is 'P'. "Position" and "POSITION" therefore give the same key.
    for (char c : e.semanticName)
      mix(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    mix(e.semanticIndex);
    mix(e.registerIndex);
    mix(static_cast<std::uint64_t>(e.systemValue));
    mix(static_cast<std::uint64_t>(e.componentType));
    mix(e.mask);
  }
  return h;
}

// The snapshot of one draw or dispatch, kept in the frame's arena.
struct SVertexRecord {
  SObjectName buffer;
  UINT stride;
  UINT offset;
};

// Copied into the arena as raw bytes, so it must stay trivially copyable. It holds names, values
// and arena offsets but no pointers: it stays readable after the named objects are destroyed and
// when the arena moves as it grows.
struct SDrawRecord {
  // Index of the draw's own call within the frame's entries, used later to print that call next to
  // its state.
  std::uint32_t entry;
  SObjectName shaders[SS_COUNT];
  SObjectName layout;
  D3D11_PRIMITIVE_TOPOLOGY topology;
  TArenaSpan<SVertexRecord> vertexBuffers;
  SObjectName indexBuffer;
  DXGI_FORMAT indexFormat;
  UINT indexOffset;
  TArenaSpan<SObjectName> targets;
  SObjectName depthStencil;
  TArenaSpan<D3D11_VIEWPORT> viewports;
  TArenaSpan<SObjectName> resources[SS_COUNT];
  TArenaSpan<SObjectName> samplers[SS_COUNT];
  TArenaSpan<SObjectName> constants[SS_COUNT];
  // Two levels: the outer span has one element per constant buffer slot, and each element is the
  // span of that buffer's bytes as they were at the draw.
  TArenaSpan<TArenaSpan<BYTE>> constantBytes[SS_COUNT];
  TArenaSpan<SObjectName> uavs;
  SObjectName rasterizer, blend, depthStencilState;
  SColor blendFactor;
  UINT sampleMask;
  UINT stencilRef;
  bool integerPixelCentres;
  TArenaSpan<char> problems; // one per line
};

// The bindings as the executor was told them.
struct SBound {
  // These pointers hold no references. The public context keeps bound objects alive, so an object
  // must be unbound there before its handle is destroyed.
  SRecLayout *layout = nullptr;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  struct SVertex {
    SRecResource *buffer = nullptr;
    UINT stride = 0, offset = 0;
  };
  std::array<SVertex, kVertexSlots> vertex{};
  // Upper bound on the slots in use, like the other top values. Setters raise it, and RecordDraw
  // lowers it past empty slots at the end.
  UINT vertexTop = 0;
  SRecResource *index = nullptr;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  struct SStage {
    SRecShader *shader = nullptr;
    std::array<SRecResource *, kConstantSlots> constants{};
    std::array<SRecView *, kResourceSlots> resources{};
    std::array<SNamed *, kSamplerSlots> samplers{};
    UINT constantTop = 0, resourceTop = 0, samplerTop = 0;
  };
  std::array<SStage, SS_COUNT> stages{};
  std::array<SRecView *, kUavSlots> uavs{};
  UINT uavTop = 0;
  std::array<SRecView *, kTargetSlots> targets{};
  UINT targetCount = 0;
  SRecView *depthStencil = nullptr;
  std::array<D3D11_VIEWPORT, kViewportSlots> viewports{};
  UINT viewportCount = 0;
  // Kept as the SNamed base because the snapshot needs nothing but the name of a state object.
  SNamed *rasterizer = nullptr, *blend = nullptr, *depthStencilState = nullptr;
  // The blend factor of four ones and the full sample mask are Direct3D 11's defaults.
  // DoClearState relies on these initializers to restore them.
  SColor blendFactor{{1.0f, 1.0f, 1.0f, 1.0f}};
  UINT sampleMask = 0xFFFFFFFFu;
  UINT stencilRef = 0;
};

// Lowers `top` past trailing empty slots.
template <class A> UINT Trim(const A &slots, UINT top) {
  // With top 5 and slots 3 and 4 empty while slot 2 is bound, the result is 3. Gaps below a bound
  // slot stay, and an array with nothing bound gives 0.
  while (top > 0 && !slots[top - 1])
    --top;
  return top;
}

// Declared ahead because the device owns a context through unique_ptr. Members that need the
// complete type, such as the destructor and Context(), are defined after the class.
class CRecordingContext;

class CRecordingDevice final : public IDeviceExecutor {
public:
  explicit CRecordingDevice(const SExecutorOptions &options);
  ~CRecordingDevice() override;

  const SExecutorCaps &Caps() const override { return m_caps; }
  // Hands on the table's bits unfiltered: with nothing drawn here, there is no hardware limit to
  // subtract.
  UINT FormatSupport(DXGI_FORMAT format) const override {
    return dxgi::FormatInfo(format).support;
  }
  IContextExecutor &Context() override;

// Logging comes first, so the entry exists by the time the Do method runs. The arguments parameter
// brings its own parentheses. A device call added to ExecutorCalls.inc needs a matching Do method
// here, or the class does not compile.
#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  result name parameters override {                                            \
    m_log.Record<ECall::name> arguments;                                       \
    return Do##name arguments;                                                 \
  }
// The list holds both kinds of call, so the context's calls must expand to nothing inside the
// device class.
#define GV_CONTEXT_CALL(result, name, parameters, arguments)
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

  CTraceLog &Log() { return m_log; }
  CRecordingContext &RecordingContext() { return *m_context; }

private:
  HResource DoCreateResource(const SResourceDesc &desc,
                             std::span<const SSubresourceData> initial);
  void DoDestroyResource(HResource resource);
  HView DoCreateView(const SViewDesc &desc);
  void DoDestroyView(HView view);
  // Nothing samples here: the call in the record is all there is to keep.
  void DoSetViewSwizzle(HView, SSwizzle) {}
  HShader DoCreateShader(const SShaderDesc &desc);
  void DoDestroyShader(HShader shader);
  HLayout DoCreateInputLayout(const SInputLayoutDesc &desc);
  void DoDestroyInputLayout(HLayout layout);
  // Shared by the four state kinds. Their descriptions have been handed to the log by the wrapper
  // and are not stored in the object.
  HState NewState(SObjectName name);
  HState DoCreateSamplerState(SObjectName name, const D3D11_SAMPLER_DESC &) {
    return NewState(name);
  }
  HState DoCreateRasterizerState(SObjectName name,
                                 const D3D11_RASTERIZER_DESC &) {
    return NewState(name);
  }
  HState DoCreateDepthStencilState(SObjectName name,
                                   const D3D11_DEPTH_STENCIL_DESC &) {
    return NewState(name);
  }
  HState DoCreateBlendState(SObjectName name, const D3D11_BLEND_DESC &) {
    return NewState(name);
  }
  void DoDestroyState(HState state);

  SExecutorCaps m_caps;
  // Declared before m_context, which holds a reference to it. Members are destroyed in reverse
  // order, so the log outlives the context; swapping the two lines would break that.
  CTraceLog m_log;
  std::unique_ptr<CRecordingContext> m_context;
};

class CRecordingContext final : public IContextExecutor {
public:
  CRecordingContext(CTraceLog &log, const SExecutorOptions &options)
      : m_log(log), m_options(options) {
    // The string is cleared, not freed, between draws, so this space is reused and short problem
    // lists cause no allocation.
    m_problems.reserve(256);
  }

#define GV_DEVICE_CALL(result, name, parameters, arguments)
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  result name parameters override {                                            \
    m_log.Record<ECall::name> arguments;                                       \
    return Do##name arguments;                                                 \
  }
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

  const SPresent &LastPresent() const { return m_present; }
  // Counts chains that were really filtered in Settled, not requests: a repeated or unread
  // GenerateMips does not raise it.
  unsigned MemoryMipChains() const { return m_memoryMipChains; }

private:
  // Resets the bindings alone. Hazards still waiting for the next draw, the last presented image
  // and the mip count carry over.
  void DoClearState() { m_bound = SBound{}; }
  void DoIASetInputLayout(HLayout layout) {
    // The handle holds the SNamed address, so the cast goes through that base before reaching the
    // derived type. A null handle stays null, which is how an empty handle unbinds; the other
    // setters rely on the same.
    m_bound.layout = Of<SRecLayout, SNamed>(layout);
  }
  void DoIASetVertexBuffers(UINT start, std::span<const HResource> buffers,
                            std::span<const UINT> strides,
                            std::span<const UINT> offsets) {
    // A debug check of what the public context has established. With NDEBUG defined it is gone,
    // and the array index below rests on the caller's validation.
    assert(start + buffers.size() <= kVertexSlots &&
           strides.size() == buffers.size() &&
           offsets.size() == buffers.size() &&
           "the front checks the vertex slots, strides and offsets");
    for (std::size_t i = 0; i < buffers.size(); ++i)
      m_bound.vertex[start + i] = {Of<SRecResource, SNamed>(buffers[i]),
                                   strides[i], offsets[i]};
    // Raises the bound even when the buffers are null. After slots 0 to 3 are bound and 2 to 3 are
    // emptied it is still 4; the next RecordDraw brings it to 2.
    m_bound.vertexTop = std::max<UINT>(
        m_bound.vertexTop, start + static_cast<UINT>(buffers.size()));
  }
  void DoIASetIndexBuffer(HResource buffer, DXGI_FORMAT format, UINT offset) {
    m_bound.index = Of<SRecResource, SNamed>(buffer);
    m_bound.indexFormat = format;
    m_bound.indexOffset = offset;
  }
  void DoIASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    m_bound.topology = topology;
  }
  void DoSetShader(ORV_SHADER_STAGE stage, HShader shader) {
    assert(stage < SS_COUNT && "a stage beyond the four");
    m_bound.stages[stage].shader = Of<SRecShader, SNamed>(shader);
  }
  void DoSetConstantBuffers(ORV_SHADER_STAGE stage, UINT start,
                            std::span<const HResource> buffers) {
    assert(stage < SS_COUNT && start + buffers.size() <= kConstantSlots &&
           "the front checks the constant buffer slot range");
    SBound::SStage &s = m_bound.stages[stage];
    for (std::size_t i = 0; i < buffers.size(); ++i)
      s.constants[start + i] = Of<SRecResource, SNamed>(buffers[i]);
    s.constantTop = std::max<UINT>(s.constantTop,
                                   start + static_cast<UINT>(buffers.size()));
  }
  void DoSetShaderResources(ORV_SHADER_STAGE stage, UINT start,
                            std::span<const HView> views) {
    assert(stage < SS_COUNT && start + views.size() <= kResourceSlots &&
           "the front checks the shader resource slot range");
    SBound::SStage &s = m_bound.stages[stage];
    for (std::size_t i = 0; i < views.size(); ++i)
      s.resources[start + i] = Of<SRecView, SNamed>(views[i]);
    s.resourceTop =
        std::max<UINT>(s.resourceTop, start + static_cast<UINT>(views.size()));
  }
  void DoSetSamplers(ORV_SHADER_STAGE stage, UINT start,
                     std::span<const HState> samplers) {
    assert(stage < SS_COUNT && start + samplers.size() <= kSamplerSlots &&
           "the front checks the sampler slot range");
    SBound::SStage &s = m_bound.stages[stage];
    for (std::size_t i = 0; i < samplers.size(); ++i)
      s.samplers[start + i] = Of<SRecState, SNamed>(samplers[i]);
    s.samplerTop = std::max<UINT>(s.samplerTop,
                                  start + static_cast<UINT>(samplers.size()));
  }
  // The initial counts stay unnamed because no hidden counter is kept here; the log wrapper has
  // received them.
  void DoCSSetUnorderedAccessViews(UINT start, std::span<const HView> views,
                                   std::span<const UINT>) {
    assert(start + views.size() <= kUavSlots &&
           "the front checks the unordered-access slot range");
    for (std::size_t i = 0; i < views.size(); ++i)
      m_bound.uavs[start + i] = Of<SRecView, SNamed>(views[i]);
    m_bound.uavTop =
        std::max<UINT>(m_bound.uavTop, start + static_cast<UINT>(views.size()));
  }
  void DoRSSetState(HState state) {
    m_bound.rasterizer = Of<SRecState, SNamed>(state);
  }
  void DoRSSetViewports(std::span<const D3D11_VIEWPORT> viewports) {
    assert(viewports.size() <= kViewportSlots &&
           "the front checks the viewport count");
    // Overwrites the front of the array. Older viewports can remain behind it, which is harmless
    // because readers stop at viewportCount.
    std::copy(viewports.begin(), viewports.end(), m_bound.viewports.begin());
    m_bound.viewportCount = static_cast<UINT>(viewports.size());
  }
  // Scissor rectangles are not part of a draw snapshot; they appear in the log as a call and
  // nowhere else.
  void DoRSSetScissorRects(std::span<const D3D11_RECT>) {}
  void DoOMSetRenderTargets(std::span<const HView> targets, HView depth) {
    assert(targets.size() <= kTargetSlots &&
           "the front checks the render target count");
    // The call replaces the whole set, so slots past the new count must not keep their old
    // targets.
    m_bound.targets.fill(nullptr);
    for (std::size_t i = 0; i < targets.size(); ++i)
      m_bound.targets[i] = Of<SRecView, SNamed>(targets[i]);
    m_bound.targetCount = static_cast<UINT>(targets.size());
    m_bound.depthStencil = Of<SRecView, SNamed>(depth);
  }
  void DoOMSetBlendState(HState state, SColor factor, UINT mask) {
    m_bound.blend = Of<SRecState, SNamed>(state);
    m_bound.blendFactor = factor;
    m_bound.sampleMask = mask;
  }
  void DoOMSetDepthStencilState(HState state, UINT ref) {
    m_bound.depthStencilState = Of<SRecState, SNamed>(state);
    m_bound.stencilRef = ref;
  }

  void DoDraw(UINT count, UINT start) {
    Snapshot(false, count, [&] {
      // Widened to 64 bits before adding, since start plus count can pass the 32-bit range.
      // Draw(3, 10) checks vertices 10 to 12. Snapshot skips this lambda for a count of 0, where
      // the last vertex would come before the first.
      CheckVertices(static_cast<std::int64_t>(start),
                    static_cast<std::int64_t>(start) + count - 1);
    });
  }
  void DoDrawIndexed(UINT count, UINT start, INT base) {
    Snapshot(false, count, [&] { CheckIndexed(count, start, base); });
  }
  void DoDispatch(UINT, UINT, UINT) {
    // The group counts are not examined. On the dispatch path neither the count of 1 nor the empty
    // lambda is used; both just satisfy Snapshot's parameters.
    Snapshot(true, 1, [] {});
  }

  // Filters the chains a resource still owes, before its memory is read
  // or written.
  SRecResource *Settled(SRecResource *r) {
    // Works through the requests in the order they were made, because a later chain may read
    // levels that an earlier one wrote.
    for (const SViewDesc &view : r->staleMips) {
      r->memory->GenerateMips(view);
      ++m_memoryMipChains;
    }
    // Emptied so that a chain is filtered once per request. Without this, the next access would
    // filter again and overwrite whatever was written to the lower levels since.
    r->staleMips.clear();
    return r;
  }
  SRecResource *Settled(HResource resource) {
    return Settled(Of<SRecResource, SNamed>(resource));
  }

  void DoClearRenderTargetView(HView view, SColor color) {
    SRecView *v = Of<SRecView, SNamed>(view);
    // A clear must settle too. After GenerateMips and then a clear of level 0 to red, level 1 has
    // to show the picture from before the clear; filtering later would make it red.
    Settled(v->resource)->memory->ClearColor(v->desc, color);
  }
  void DoClearDepthStencilView(HView view, UINT flags, FLOAT depth,
                               UINT8 stencil) {
    SRecView *v = Of<SRecView, SNamed>(view);
    Settled(v->resource)
        ->memory->ClearDepthStencil(v->desc, flags, depth, stencil);
  }
  void DoMap(HResource resource, UINT subresource, D3D11_MAP type,
             SMapped *mapped) {
    assert(mapped && "Map writes where the mapping goes");
    SRecResource *r = Settled(resource);
    // Runs before Data is called below, so the address handed out belongs to the memory as Discard
    // leaves it.
    if (type == D3D11_MAP_WRITE_DISCARD)
      r->memory->Discard(subresource);
    const SSubresourceLayout &l = r->memory->Layout(subresource);
    *mapped = {r->memory->Data(subresource), l.rowPitch, l.depthPitch};
    ++r->mapped;
  }
  void DoUnmap(HResource resource, UINT) {
    SRecResource *r = Of<SRecResource, SNamed>(resource);
    // The caller wrote through a bare pointer, which the memory object cannot notice by itself.
    // Touch announces the change here, and the index range cache depends on the memory's version
    // to see that its result is out of date.
    r->memory->Touch();
    // An Unmap without a matching Map leaves the count at 0 instead of wrapping it to a huge
    // value, which would mark the buffer as mapped from then on.
    if (r->mapped)
      --r->mapped;
  }
  void DoUpdateSubresource(HResource resource, UINT subresource,
                           const D3D11_BOX *box, const void *data,
                           UINT rowPitch, UINT depthPitch) {
    Settled(resource)->memory->Update(subresource, box, data, rowPitch,
                                      depthPitch);
  }
  void DoCopyResource(HResource destination, HResource source) {
    // Both sides are settled: the source so that its lower levels are current when read, the
    // destination so that an owed chain does not later overwrite the copied levels.
    Settled(destination)->memory->CopyFrom(*Settled(source)->memory);
  }
  void DoCopySubresourceRegion(HResource destination, UINT destinationSub,
                               UINT x, UINT y, UINT z, HResource source,
                               UINT sourceSub, const D3D11_BOX *box) {
    Settled(destination)
        ->memory->CopyRegion(destinationSub, x, y, z, *Settled(source)->memory,
                             sourceSub, box);
  }
  void DoResolveSubresource(HResource destination, UINT destinationSub,
                            HResource source, UINT sourceSub,
                            DXGI_FORMAT format) {
    Settled(destination)
        ->memory->ResolveFrom(destinationSub, *Settled(source)->memory,
                              sourceSub, format);
  }
  // Draws and dispatches leave memory alone here: what is asked for again
  // before anything reads or writes the resource is owed once.
  void DoGenerateMips(HView view) {
    SRecView *v = Of<SRecView, SNamed>(view);
    // Descriptions are stored by value, so the view may be destroyed before the chain is filtered.
    // The list belongs to the resource, which the view shares with others.
    std::vector<SViewDesc> &stale = v->resource->staleMips;
    const SViewDesc &d = v->desc;
    // Compares the range and format but not the name, so two views of the same levels and slices
    // count as one request.
    const auto same = [&d](const SViewDesc &o) {
      return o.format == d.format && o.dimension == d.dimension &&
             o.firstMip == d.firstMip && o.mipCount == d.mipCount &&
             o.firstSlice == d.firstSlice && o.sliceCount == d.sliceCount;
    };
    // Looks at the newest request alone. A followed by A is owed once, while A, B, A stays three
    // entries, because B may have changed the levels that the second A reads.
    if (stale.empty() || !same(stale.back()))
      stale.push_back(d);
  }
  void DoPresent(HResource backBuffer, HWND window, UINT syncInterval) {
    SRecResource *r = Settled(backBuffer);
    const SSubresourceLayout &l = r->memory->Layout(0);
    // Says whether the image could be converted. When it could not, valid is false and LastPresent
    // reports no image, although the size fields are still filled in.
    m_present.valid = r->memory->ReadRgba8(&m_present.rgba);
    m_present.width = l.width;
    m_present.height = l.height;
    m_present.syncInterval = syncInterval;
    // The test of valid comes first, so a failed conversion is not passed on to the window.
    m_present.shown =
        m_present.valid &&
        dxgi::PresentToWindow(window, m_present.rgba.data(), l.width, l.height);
    // Last step, so that the Present entry, logged by the wrapper before this method ran, still
    // belongs to the frame it closes.
    m_log.EndFrame(TestingConfig().keepWholeRecord);
  }
  void DoRuntimeHazard(ORV_HAZARD hazard, ORV_SHADER_STAGE stage, UINT slot,
                       HView view) {
    // Indexed by ORV_HAZARD, so the texts must stay in the order of that enum.
    static const char *const kTexts[] = {
        "was bound as input while bound as output",
        "was unbound as input when bound as output",
        "was unbound as unordered-access view when bound as target",
        "was unbound as target when bound as unordered-access view"};
    char text[192];
    std::snprintf(text, sizeof text, "%s slot %u: %s %s (runtime hazard)",
                  StageName(stage), slot, ObjectNameText(NameOf(view)).c_str(),
                  kTexts[hazard]);
    // Hazards arise in binding calls, between draws. They wait here and are attached to the next
    // draw or dispatch; m_bound is not changed by this call.
    m_hazards.emplace_back(text);
  }
  // Nothing to do beyond the log entry that the wrapper has already made.
  void DoIgnoredCall(const char *, const char *) {}

  // Records the snapshot of a draw (or dispatch) with its problems.
  template <class F> void Snapshot(bool dispatch, UINT count, F &&checkRanges);
  void CheckVertices(std::int64_t first, std::int64_t last);
  void CheckIndexed(UINT count, UINT start, INT base);
  void CheckStage(ORV_SHADER_STAGE stage);
  void CheckTargets();
  // The attribute lets the compiler check arguments against the format. The positions are 2 and 3,
  // not 1 and 2, because the implicit this pointer counts as the first argument.
  void Problem(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void RecordDraw();

  CTraceLog &m_log;
  const SExecutorOptions m_options;
  SBound m_bound;
  std::string m_problems;
  std::vector<std::string> m_hazards;
  SPresent m_present;
  unsigned m_memoryMipChains = 0;
};

void CRecordingContext::Problem(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Cuts a message at 255 characters. The newline is added afterwards, outside the buffer, so even
  // a shortened message ends its line and does not run into the next.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_problems += text;
  m_problems += '\n';
}

// Checks the bound state for one draw or dispatch, adds the waiting hazards and stores the record.
// Problems do not stop anything: a faulty draw is recorded with its list. checkRanges is the part
// that differs between Draw and DrawIndexed, and it runs before Snapshot returns, so its captures
// by reference stay valid.
template <class F>
void CRecordingContext::Snapshot(bool dispatch, UINT count, F &&checkRanges) {
  m_problems.clear();
  if (dispatch) {
    if (!m_bound.stages[SS_COMPUTE].shader)
      Problem("no compute shader");
    else
      CheckStage(SS_COMPUTE);
  } else {
    const SRecShader *vs = m_bound.stages[SS_VERTEX].shader;
    if (!vs)
      Problem("no vertex shader");
    if (m_bound.topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
      Problem("no primitive topology");
    if (m_bound.viewportCount == 0)
      Problem("no viewport");
    // A layout is demanded by the vertex shader's inputs, not by the draw. A shader that reads no
    // vertex data passes with or without one.
    if (vs && vs->needsLayout) {
      if (!m_bound.layout)
        Problem("no input layout for %s", ObjectNameText(vs->name).c_str());
      else if (m_bound.layout->signature != vs->signature)
        Problem("%s was made for another input signature than %s",
                ObjectNameText(m_bound.layout->name).c_str(),
                ObjectNameText(vs->name).c_str());
    }
    // An empty draw reads no vertices, and its last vertex would be computed as one before the
    // first. The other checks still apply to it.
    if (count > 0)
      checkRanges();
    // Stages without a shader are skipped. A draw without a pixel or geometry shader is legal, and
    // a missing vertex shader has been reported above.
    for (ORV_SHADER_STAGE s : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL})
      if (m_bound.stages[s].shader)
        CheckStage(s);
    CheckTargets();
  }
  for (const std::string &hazard : m_hazards) {
    m_problems += hazard;
    m_problems += '\n';
  }
  // Each hazard is reported with one draw, the first after it occurred.
  m_hazards.clear();
  RecordDraw();
}

// Takes an inclusive range in signed 64 bits, because a negative base vertex can move the range
// below zero. DoDraw passes its own range, CheckIndexed the smallest and largest index after
// adding the base.
void CRecordingContext::CheckVertices(std::int64_t first, std::int64_t last) {
  if (first < 0)
    Problem("vertex %lld lies before the start of the vertex buffers",
            static_cast<long long>(first));
  const SRecLayout *layout = m_bound.layout;
  // Without a layout nothing tells which slots are read. If the shader needed one, Snapshot has
  // already said so.
  if (!layout)
    return;
  for (UINT slot = 0; slot < kVertexSlots; ++slot) {
    const SRecLayout::SSlot &use = layout->slots[slot];
    if (!use.used)
      continue;
    const SBound::SVertex &vb = m_bound.vertex[slot];
    if (!vb.buffer) {
      Problem("vertex buffer slot %u, which %s reads, is unbound", slot,
              ObjectNameText(layout->name).c_str());
      continue;
    }
    // The draws offered here are not instanced, so a per-instance slot is read for instance 0
    // alone. The lower limit of 0 keeps a negative range, reported above, from producing a
    // negative size.
    const std::int64_t lastRead =
        use.perInstance ? 0 : std::max<std::int64_t>(last, 0);
    // The last vertex counts with the bytes its elements reach, not a full stride. Offset 16,
    // stride 32, last vertex 9 and extent 24 need 16 + 288 + 24 = 328 bytes. A buffer of 320 is
    // reported as needing 312 bytes from the offset and holding 304.
    const std::int64_t needed =
        std::int64_t(vb.offset) + lastRead * vb.stride + use.extent;
    const std::int64_t size = vb.buffer->memory->Desc().width;
    if (needed > size)
      Problem("vertices %lld to %lld need %lld bytes of %s from offset %u, "
              "it holds %lld",
              static_cast<long long>(first), static_cast<long long>(last),
              static_cast<long long>(needed - vb.offset),
              ObjectNameText(vb.buffer->name).c_str(), vb.offset,
              static_cast<long long>(size - vb.offset));
  }
}

void CRecordingContext::CheckIndexed(UINT count, UINT start, INT base) {
  SRecResource *ib = m_bound.index;
  if (!ib) {
    Problem("no index buffer");
    return;
  }
  // Stays 0 for a format that is not an index format, which ends the check below before anything
  // is read.
  UINT size = 0;
  if (m_bound.indexFormat == DXGI_FORMAT_R16_UINT)
    size = 2;
  else if (m_bound.indexFormat == DXGI_FORMAT_R32_UINT)
    size = 4;
  if (size == 0) {
    Problem("index format %u is neither R16_UINT nor R32_UINT",
            unsigned(m_bound.indexFormat));
    return;
  }
  // Computed in 64 bits so that large arguments cannot wrap into range. Offset 4, start 6 and
  // count 3 with 16-bit indices end at 4 + 9 * 2 = 22 bytes.
  const std::uint64_t end = std::uint64_t(m_bound.indexOffset) +
                            (std::uint64_t(start) + count) * size;
  const CResourceMemory &memory = *ib->memory;
  if (end > memory.Desc().width) {
    Problem("indices %u to %u lie beyond the %u bytes of %s from offset %u",
            start, start + count - 1, memory.Desc().width,
            ObjectNameText(ib->name).c_str(), m_bound.indexOffset);
    // Has to leave here: the scan below reads the indices without bounds checks of its own.
    return;
  }
  // Remembers one range per index buffer, so drawing the same range again skips the scan. The base
  // vertex is not part of the key, because low and high are stored before it is added.
  SRecResource::SIndexRange &cache = ib->indexRange;
  if (cache.version != memory.Version() ||
      cache.offset != m_bound.indexOffset || cache.start != start ||
      cache.count != count || cache.format != m_bound.indexFormat) {
    const BYTE *p =
        memory.Bytes() + m_bound.indexOffset + std::size_t(start) * size;
    // Starting values that the first index replaces. The count is above 0 here, since Snapshot
    // does not call the check for an empty draw, so low ends up no greater than high.
    UINT low = std::numeric_limits<UINT>::max(), high = 0;
    for (UINT i = 0; i < count; ++i, p += size) {
      UINT v;
      if (size == 2) {
        std::uint16_t s;
        // Copied byte by byte because the index offset need not leave p aligned for a 16-bit read.
        std::memcpy(&s, p, 2);
        v = s;
      } else {
        std::memcpy(&v, p, 4);
      }
      low = std::min(low, v);
      high = std::max(high, v);
    }
    cache = {memory.Version(),
             m_bound.indexOffset,
             start,
             count,
             m_bound.indexFormat,
             low,
             high};
  }
  // Indices 3 to 10 with base 100 check vertices 103 to 110. Index 0 with base -5 gives vertex -5,
  // which is reported as lying before the buffers.
  CheckVertices(std::int64_t(cache.low) + base,
                std::int64_t(cache.high) + base);
}

// Goes by what the shader declares, not by what is bound, so surplus bindings are no problem.
// Callers make sure that the stage has a shader, which is used here without a test.
void CRecordingContext::CheckStage(ORV_SHADER_STAGE stage) {
  const SBound::SStage &s = m_bound.stages[stage];
  const char *name = StageName(stage);
  for (const SSlotUse &use : s.shader->resources) {
    // Needs no bounds check: DoCreateShader leaves out slots beyond the arrays.
    const SRecView *view = s.resources[use.slot];
    if (!view) {
      Problem("%s shader resource slot %u, which %s reads, is unbound", name,
              use.slot, ObjectNameText(s.shader->name).c_str());
      continue;
    }
    // A declared dimension of 0 matches any view.
    if (use.value != 0 && use.value != view->desc.dimension)
      Problem("%s shader resource slot %u holds %s of dimension %u, %s reads "
              "dimension %u",
              name, use.slot, ObjectNameText(view->name).c_str(),
              view->desc.dimension, ObjectNameText(s.shader->name).c_str(),
              use.value);
  }
  for (const SSlotUse &use : s.shader->samplers)
    if (!s.samplers[use.slot])
      Problem("%s sampler slot %u, which %s uses, is unbound", name, use.slot,
              ObjectNameText(s.shader->name).c_str());
  for (const SSlotUse &use : s.shader->constants) {
    const SRecResource *buffer = s.constants[use.slot];
    if (!buffer) {
      Problem("%s constant buffer slot %u, which %s reads, is unbound", name,
              use.slot, ObjectNameText(s.shader->name).c_str());
      continue;
    }
    // A buffer may be larger than the shader's declaration, but not smaller: 64 bytes bound where
    // 80 are declared is a problem, 256 bytes are not.
    if (buffer->memory->Desc().width < use.value)
      Problem("%s constant buffer slot %u holds the %u bytes of %s, %s reads "
              "%u",
              name, use.slot, buffer->memory->Desc().width,
              ObjectNameText(buffer->name).c_str(),
              ObjectNameText(s.shader->name).c_str(), use.value);
    if (buffer->mapped)
      Problem("%s is mapped while it is used",
              ObjectNameText(buffer->name).c_str());
  }
  // Unordered-access views are bound for the compute stage alone, so what another stage declares
  // is not compared with them.
  if (stage == SS_COMPUTE)
    for (const SSlotUse &use : s.shader->uavs)
      if (!m_bound.uavs[use.slot])
        Problem("CS unordered-access slot %u, which %s writes, is unbound",
                use.slot, ObjectNameText(s.shader->name).c_str());
}

// Compares the bound outputs with each other and, in addition, reports vertex and index buffers
// that are still mapped.
void CRecordingContext::CheckTargets() {
  const SRecView *first = nullptr;
  auto check = [&](const SRecView *view) {
    if (!view)
      return;
    // The first view found sets the size for the rest. With no colour target the depth-stencil
    // view becomes the first and has nothing to match; with no output at all nothing is reported.
    if (!first) {
      first = view;
      return;
    }
    // Under Direct3D 9's rules the depth-stencil view may be the larger:
    // draws cover the targets' size.
    const bool largerDepth =
        m_options.depthLargerThanTargets && view == m_bound.depthStencil &&
        view->width >= first->width && view->height >= first->height;
    // With the option set, targets of 800x600 accept a 1024x768 depth view, while 1024x512 is
    // reported because 512 is below 600. The sample count is still compared for an accepted larger
    // view. A view of the wrong size gets that one message and no second one about samples.
    if (!largerDepth &&
        (view->width != first->width || view->height != first->height))
      Problem("targets of unequal size: %s is %ux%u, %s is %ux%u",
              ObjectNameText(first->name).c_str(), first->width, first->height,
              ObjectNameText(view->name).c_str(), view->width, view->height);
    else if (view->samples != first->samples)
      Problem("targets of unequal sample counts: %s has %u, %s has %u",
              ObjectNameText(first->name).c_str(), first->samples,
              ObjectNameText(view->name).c_str(), view->samples);
  };
  for (UINT i = 0; i < m_bound.targetCount; ++i)
    check(m_bound.targets[i]);
  // Must come after the colour targets: the rule for a larger depth view measures it against the
  // first of them.
  check(m_bound.depthStencil);
  for (UINT slot = 0; slot < m_bound.vertexTop; ++slot)
    if (m_bound.vertex[slot].buffer && m_bound.vertex[slot].buffer->mapped)
      Problem("%s is mapped while it is used",
              ObjectNameText(m_bound.vertex[slot].buffer->name).c_str());
  if (m_bound.index && m_bound.index->mapped)
    Problem("%s is mapped while it is used",
            ObjectNameText(m_bound.index->name).c_str());
}

void CRecordingContext::RecordDraw() {
  SFrame &f = m_log.Current();
  SDrawRecord r; // every field is set below
  // The wrapper logged this draw just before the Do method ran, so the list is not empty and its
  // last entry is this call.
  r.entry = static_cast<std::uint32_t>(f.entries.size() - 1);
  for (unsigned s = 0; s < SS_COUNT; ++s)
    r.shaders[s] = m_bound.stages[s].shader ? m_bound.stages[s].shader->name
                                            : SObjectName{};
  r.layout = m_bound.layout ? m_bound.layout->name : SObjectName{};
  r.topology = m_bound.topology;

  // Done by hand because Trim tests a slot with the not operator, and a vertex slot is a struct
  // whose buffer has to be looked at.
  UINT vertexTop = m_bound.vertexTop;
  while (vertexTop > 0 && !m_bound.vertex[vertexTop - 1].buffer)
    --vertexTop;
  m_bound.vertexTop = vertexTop;
  {
    // Space is named by offset. The address is taken from the arena at each copy, since a
    // reservation may move the storage.
    const std::uint32_t offset =
        f.Reserve(sizeof(SVertexRecord) * vertexTop, alignof(SVertexRecord));
    for (UINT i = 0; i < vertexTop; ++i) {
      const SBound::SVertex &v = m_bound.vertex[i];
      const SVertexRecord record{v.buffer ? v.buffer->name : SObjectName{},
                                 v.stride, v.offset};
      std::memcpy(f.arena.data() + offset + i * sizeof(SVertexRecord), &record,
                  sizeof record);
    }
    r.vertexBuffers = {offset, vertexTop};
  }
  r.indexBuffer = m_bound.index ? m_bound.index->name : SObjectName{};
  r.indexFormat = m_bound.indexFormat;
  r.indexOffset = m_bound.indexOffset;

  // Writes the names of slots 0 to top - 1 into the arena. An empty slot gets an empty name
  // instead of being left out, so the position in the span is still the slot number.
  auto names = [&](auto &slots, UINT top) {
    if (top == 0)
      return TArenaSpan<SObjectName>{};
    const std::uint32_t offset =
        f.Reserve(sizeof(SObjectName) * top, alignof(SObjectName));
    for (UINT i = 0; i < top; ++i) {
      const SObjectName n = slots[i] ? slots[i]->name : SObjectName{};
      std::memcpy(f.arena.data() + offset + i * sizeof(SObjectName), &n,
                  sizeof n);
    }
    return TArenaSpan<SObjectName>{offset, top};
  };
  r.targets = names(m_bound.targets, m_bound.targetCount);
  r.depthStencil =
      m_bound.depthStencil ? m_bound.depthStencil->name : SObjectName{};
  r.viewports = f.PutSpan<D3D11_VIEWPORT>(std::span<const D3D11_VIEWPORT>(
      m_bound.viewports.data(), m_bound.viewportCount));
  for (unsigned s = 0; s < SS_COUNT; ++s) {
    SBound::SStage &stage = m_bound.stages[s];
    // The trimmed bounds are stored back, so later draws do not walk slots that were emptied
    // earlier.
    stage.resourceTop = Trim(stage.resources, stage.resourceTop);
    stage.samplerTop = Trim(stage.samplers, stage.samplerTop);
    stage.constantTop = Trim(stage.constants, stage.constantTop);
    r.resources[s] = names(stage.resources, stage.resourceTop);
    r.samplers[s] = names(stage.samplers, stage.samplerTop);
    r.constants[s] = names(stage.constants, stage.constantTop);
    std::array<TArenaSpan<BYTE>, kConstantSlots> bytes;
    // Copies whole buffers, since the program may update them before the record is read. These
    // copies must precede the outer span below, which stores their offsets.
    for (UINT i = 0; i < stage.constantTop; ++i) {
      const SRecResource *buffer = stage.constants[i];
      bytes[i] = buffer ? f.PutSpan<BYTE>(std::span<const BYTE>(
                              buffer->memory->Bytes(), buffer->memory->Size()))
                        : TArenaSpan<BYTE>{};
    }
    r.constantBytes[s] = f.PutSpan<TArenaSpan<BYTE>>(
        std::span<const TArenaSpan<BYTE>>(bytes.data(), stage.constantTop));
  }
  m_bound.uavTop = Trim(m_bound.uavs, m_bound.uavTop);
  r.uavs = names(m_bound.uavs, m_bound.uavTop);
  r.rasterizer = m_bound.rasterizer ? m_bound.rasterizer->name : SObjectName{};
  r.blend = m_bound.blend ? m_bound.blend->name : SObjectName{};
  r.depthStencilState = m_bound.depthStencilState
                            ? m_bound.depthStencilState->name
                            : SObjectName{};
  r.blendFactor = m_bound.blendFactor;
  r.sampleMask = m_bound.sampleMask;
  r.stencilRef = m_bound.stencilRef;
  r.integerPixelCentres = m_options.integerPixelCentres;
  // Takes the text as it stands, one newline after each message; AppendDraws splits it again when
  // the record is read.
  r.problems = f.PutSpan<char>(
      std::span<const char>(m_problems.data(), m_problems.size()));
  // The record goes in after everything it points to, because its spans need finished offsets. The
  // list of draws keeps the record's own offset.
  f.draws.push_back(f.Put(r));
}

// Handing over m_log here is sound because it is declared first and therefore already built.
CRecordingDevice::CRecordingDevice(const SExecutorOptions &options)
    : m_context(std::make_unique<CRecordingContext>(m_log, options)) {}

// Placed where CRecordingContext is complete, which unique_ptr needs to delete it.
CRecordingDevice::~CRecordingDevice() = default;

IContextExecutor &CRecordingDevice::Context() { return *m_context; }

HResource
CRecordingDevice::DoCreateResource(const SResourceDesc &desc,
                                   std::span<const SSubresourceData> initial) {
  // A failed allocation gives an empty handle instead of an exception. The same answer follows
  // when the memory cannot be created, and unique_ptr then frees the half-made object.
  std::unique_ptr<SRecResource> r(new (std::nothrow) SRecResource);
  if (!r)
    return {};
  r->name = desc.name;
  r->memory = CResourceMemory::Create(desc);
  if (!r->memory)
    return {};
  r->memory->Initialize(initial);
  // Ownership passes to the handle and ends in DoDestroyResource. The conversion to SNamed must
  // match the base named in the Of calls.
  return HandleOf<SResourceTag, SNamed>(r.release());
}

void CRecordingDevice::DoDestroyResource(HResource resource) {
  // Cast back to the real type so that its memory and lists are freed too. Bindings and views are
  // not searched for the pointer.
  delete Of<SRecResource, SNamed>(resource);
}

HView CRecordingDevice::DoCreateView(const SViewDesc &desc) {
  auto *v = new SRecView;
  v->name = desc.name;
  v->desc = desc;
  v->resource = Of<SRecResource, SNamed>(desc.resource);
  const SResourceDesc &r = v->resource->memory->Desc();
  // Each level halves the size, with a minimum of 1: width 300 at level 3 is 37, and width 4 at
  // level 3 shifts to 0 and becomes 1. CheckTargets compares these sizes.
  v->width = std::max(1u, r.width >> desc.firstMip);
  v->height = std::max(1u, r.height >> desc.firstMip);
  v->samples = r.sampleCount;
  return HandleOf<SViewTag, SNamed>(v);
}

void CRecordingDevice::DoDestroyView(HView view) {
  delete Of<SRecView, SNamed>(view);
}

HShader CRecordingDevice::DoCreateShader(const SShaderDesc &desc) {
  auto *s = new SRecShader;
  s->name = desc.name;
  s->stage = StageOfKind(desc.name.kind);
  const hlsl::ShaderBytecode &code = *desc.code;
  for (const hlsl::BoundResource &r : code.resources) {
    // An array takes consecutive registers: bind point 3 with count 4 gives slots 3, 4, 5 and 6. A
    // count of 0 is treated as one slot.
    for (UINT k = 0; k < std::max(1u, r.bindCount); ++k) {
      const UINT slot = r.bindPoint + k;
      switch (hlsl::RegisterClassOf(r.kind)) {
      case 't':
        // Slots beyond the binding array are left out, here and for the other classes, so that
        // CheckStage can index without testing.
        if (slot < kResourceSlots)
          s->resources.push_back({slot, static_cast<UINT>(r.dimension)});
        break;
      case 's':
        if (slot < kSamplerSlots)
          s->samplers.push_back({slot, 0});
        break;
      case 'u':
        if (slot < kUavSlots)
          s->uavs.push_back({slot, 0});
        break;
      case 'b': {
        // The size is found by matching names. If none matches it stays 0, and then the size check
        // in CheckStage accepts any bound buffer.
        UINT size = 0;
        for (const hlsl::ConstantBufferInfo &b : code.constantBuffers)
          if (b.name == r.name)
            size = b.size;
        if (slot < kConstantSlots)
          s->constants.push_back({slot, size});
        break;
      }
      default:
        break;
      }
    }
  }
  s->signature = SignatureKey(code);
  // One input that is not a system value is enough to require a layout.
  for (const hlsl::SignatureElement &e : code.inputs)
    if (e.systemValue == hlsl::SystemValue::None)
      s->needsLayout = true;
  return HandleOf<SShaderTag, SNamed>(s);
}

void CRecordingDevice::DoDestroyShader(HShader shader) {
  delete Of<SRecShader, SNamed>(shader);
}

HLayout CRecordingDevice::DoCreateInputLayout(const SInputLayoutDesc &desc) {
  auto *l = new SRecLayout;
  l->name = desc.name;
  l->signature = SignatureKey(*desc.code);
  for (const D3D11_INPUT_ELEMENT_DESC &e : desc.elements) {
    // InputSlot has to be below kVertexSlots, a condition the caller must have met.
    SRecLayout::SSlot &slot = l->slots[e.InputSlot];
    slot.used = true;
    slot.perInstance = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
    // The farthest byte any element of the slot reaches, whatever order they come in. A
    // three-float element at offset 12 reaches 24, and a four-byte colour at offset 24 raises that
    // to 28.
    slot.extent =
        std::max(slot.extent, e.AlignedByteOffset +
                                  dxgi::BlockBytes(dxgi::FormatInfo(e.Format)));
  }
  return HandleOf<SLayoutTag, SNamed>(l);
}

void CRecordingDevice::DoDestroyInputLayout(HLayout layout) {
  delete Of<SRecLayout, SNamed>(layout);
}

HState CRecordingDevice::NewState(SObjectName name) {
  auto *s = new SRecState;
  s->name = name;
  return HandleOf<SStateTag, SNamed>(s);
}

void CRecordingDevice::DoDestroyState(HState state) {
  delete Of<SRecState, SNamed>(state);
}

CRecordingDevice *AsRecording(IDeviceExecutor &executor) {
  // Gives null for another kind of executor, which is how the public functions below come to
  // return false.
  return dynamic_cast<CRecordingDevice *>(&executor);
}

// Keeps one string per slot, with an empty string for an unbound one, so an index in the result is
// a slot number.
std::vector<std::string> Names(const SFrame &f, TArenaSpan<SObjectName> span) {
  std::vector<std::string> out;
  out.reserve(span.count);
  for (std::uint32_t i = 0; i < span.count; ++i) {
    const SObjectName n = f.At(span, i);
    out.push_back(n.kind < testing::DXO_COUNT ? ObjectNameText(n) : "");
  }
  return out;
}

std::string NameText(SObjectName n) {
  return n.kind < testing::DXO_COUNT ? ObjectNameText(n) : "";
}

// Turns the compact records of one frame into testing structures. firstIndex is the number of
// calls listed before this frame, so d.index counts across both frames.
void AppendDraws(const SFrame &f, std::size_t firstIndex,
                 std::vector<testing::SD3D11Draw> *draws) {
  for (std::uint32_t offset : f.draws) {
    // Copied out of the arena, which stores plain bytes and no live objects.
    const SDrawRecord r = f.Get<SDrawRecord>(offset);
    testing::SD3D11Draw d;
    d.call = CTraceLog::PrintCall(f, r.entry);
    d.index = firstIndex + r.entry;
    d.inputLayout = NameText(r.layout);
    d.topology = r.topology;
    for (std::uint32_t i = 0; i < r.vertexBuffers.count; ++i) {
      const SVertexRecord v = f.At(r.vertexBuffers, i);
      d.vertexBuffers.push_back({NameText(v.buffer), v.stride, v.offset});
    }
    d.indexBuffer = NameText(r.indexBuffer);
    d.indexFormat = r.indexFormat;
    d.indexOffset = r.indexOffset;
    d.renderTargets = Names(f, r.targets);
    d.depthStencilView = NameText(r.depthStencil);
    for (std::uint32_t i = 0; i < r.viewports.count; ++i)
      d.viewports.push_back(f.At(r.viewports, i));
    for (unsigned s = 0; s < SS_COUNT; ++s) {
      testing::SD3D11StageBindings &b = d.stages[s];
      b.shader = NameText(r.shaders[s]);
      b.shaderResources = Names(f, r.resources[s]);
      b.samplers = Names(f, r.samplers[s]);
      b.constantBuffers = Names(f, r.constants[s]);
      // Runs over the same slots as the buffer names. An unbound slot adds an empty byte list,
      // which keeps the two lists in step.
      for (std::uint32_t i = 0; i < r.constantBytes[s].count; ++i) {
        const TArenaSpan<BYTE> bytes = f.At(r.constantBytes[s], i);
        const auto *p =
            reinterpret_cast<const BYTE *>(f.arena.data() + bytes.offset);
        b.constantBufferBytes.emplace_back(p, p + bytes.count);
      }
    }
    d.unorderedAccessViews = Names(f, r.uavs);
    d.rasterizerState = NameText(r.rasterizer);
    d.blendState = NameText(r.blend);
    std::copy(std::begin(r.blendFactor.rgba), std::end(r.blendFactor.rgba),
              d.blendFactor);
    d.sampleMask = r.sampleMask;
    d.depthStencilState = NameText(r.depthStencilState);
    d.stencilRef = r.stencilRef;
    d.integerPixelCentres = r.integerPixelCentres;
    const char *text =
        reinterpret_cast<const char *>(f.arena.data() + r.problems.offset);
    std::string all(text, r.problems.count);
    // Each message ends with a newline, so the search finds one on every pass: "a\nb\n" gives "a"
    // and "b", with no empty entry at the end.
    for (std::size_t start = 0; start < all.size();) {
      const std::size_t end = all.find('\n', start);
      d.problems.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    draws->push_back(std::move(d));
  }
}

} // namespace

std::unique_ptr<IDeviceExecutor>
CreateRecordingExecutor(const SExecutorOptions &options) {
  return std::make_unique<CRecordingDevice>(options);
}

bool RecordedCalls(IDeviceExecutor &executor, std::vector<std::string> *lines) {
  CRecordingDevice *device = AsRecording(executor);
  if (!device)
    return false;
  // The older frame goes first, which keeps the calls in the order they were made.
  CTraceLog::PrintCalls(device->Log().Previous(), lines);
  CTraceLog::PrintCalls(device->Log().Latest(), lines);
  return true;
}

bool RecordedDraws(IDeviceExecutor &executor,
                   std::vector<testing::SD3D11Draw> *draws) {
  CRecordingDevice *device = AsRecording(executor);
  if (!device)
    return false;
  const SFrame &previous = device->Log().Previous();
  AppendDraws(previous, 0, draws);
  // With 40 calls in the previous frame, entry 2 of the latest one gets index 42.
  AppendDraws(device->Log().Latest(), previous.entries.size(), draws);
  return true;
}

bool ClearRecord(IDeviceExecutor &executor) {
  CRecordingDevice *device = AsRecording(executor);
  if (!device)
    return false;
  // Empties the log alone. Bindings, resource contents and the last presented image stay, so the
  // next draw is still checked against the current state.
  device->Log().Clear();
  return true;
}

bool RecordingCounters(IDeviceExecutor &executor,
                       testing::SD3DExecutorCounters *counters) {
  CRecordingDevice *device = AsRecording(executor);
  if (!device)
    return false;
  // Sets this one counter and leaves the rest of the structure as the caller passed it.
  counters->memoryMipChains = device->RecordingContext().MemoryMipChains();
  return true;
}

bool LastPresent(IDeviceExecutor &executor,
                 testing::SD3D11PresentedImage *image) {
  CRecordingDevice *device = AsRecording(executor);
  if (!device)
    return false;
  const SPresent &p = device->RecordingContext().LastPresent();
  // False before the first present and also after one whose image could not be read; the caller's
  // image is then left as it was.
  if (!p.valid)
    return false;
  p.CopyTo(*image);
  return true;
}

} // namespace platform::d3d11
