// GlExecutor.cpp: the device and context of the OpenGL executor.
#include "platform/src/gl/GlExecutor.h"

#include "platform/src/gl/GlApi.h"
#include "platform/src/gl/GlContext.h"
#include "platform/src/gl/GlFormats.h"
#include "platform/src/gl/GlResource.h"
#include "platform/src/gl/GlStates.h"
#include "platform/src/gl/ShaderTranslator.h"

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/d3d11/ResourceMemory.h"
#include "platform/src/d3d11/TraceLog.h"
#include "platform/src/dxgi/FormatTable.h"
#include "platform/src/dxgi/X11Presenter.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace platform::gl {
namespace {

using namespace d3d11;

// ---- Objects behind the handles ----

struct SGlView {
  SViewDesc desc;
  SGlResource *resource = nullptr;
  GLuint texture = 0; // what draws bind or attach
  bool ownsTexture = false;
  GLenum target = 0;    // of `texture`
  GLint level = 0;      // of `texture` to attach (0 for views)
  bool layered = false; // attach all slices
  GLint layer = 0;      // else this slice of `texture`
  GLenum internal = 0;  // the view's format in GL
  bool depth = false;   // views a depth texture
  bool stencil = false;
  // What GL's red, green, blue and alpha of `texture` give for Direct3D's
  // channels of the view's format (A8 reads red as alpha, X8 alpha as 1).
  std::array<GLint, 4> formatSwizzle{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// A translated shader and its programs, shared by shaders of the same
// SPIR-V.
struct SProgramSet {
  STranslation translation;
  GLuint program = 0; // the translation as it is
  std::map<SVariantKey, GLuint> variants;
  std::set<std::string> reported; // diagnostics given once
};

struct SGlShader {
  ORV_SHADER_STAGE stage = SS_VERTEX;
  std::shared_ptr<SProgramSet> set;
};

struct SGlLayout {
  GLuint vao = 0;
  std::array<bool, kVertexSlots> slots{};
};

enum ORV_STATE_KIND : std::uint8_t {
  SK_SAMPLER,
  SK_RASTERIZER,
  SK_DEPTH,
  SK_BLEND
};

struct SGlState {
  ORV_STATE_KIND kind = SK_SAMPLER;
  GLuint sampler = 0;
  bool comparison = false;
  float maxLod = 0.0f; // of a sampler: the last level it reaches
  // Whether it moves a read of the first level further (a least level of
  // detail or a bias above 0).
  bool raisesLevel = false;
  D3D11_RASTERIZER_DESC rasterizer{};
  D3D11_DEPTH_STENCIL_DESC depth{};
  D3D11_BLEND_DESC blend{};
};

std::string Upper(const char *text) {
  std::string upper = text ? text : "";
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

GLenum StageBit(ORV_SHADER_STAGE stage) {
  switch (stage) {
  case SS_VERTEX:
    return GL_VERTEX_SHADER_BIT;
  case SS_GEOMETRY:
    return GL_GEOMETRY_SHADER_BIT;
  case SS_PIXEL:
    return GL_FRAGMENT_SHADER_BIT;
  case SS_COMPUTE:
    return GL_COMPUTE_SHADER_BIT;
  case SS_COUNT:
    break;
  }
  return 0;
}

GLenum ShaderType(ORV_SHADER_STAGE stage) {
  switch (stage) {
  case SS_VERTEX:
    return GL_VERTEX_SHADER;
  case SS_GEOMETRY:
    return GL_GEOMETRY_SHADER;
  case SS_PIXEL:
    return GL_FRAGMENT_SHADER;
  case SS_COMPUTE:
    return GL_COMPUTE_SHADER;
  case SS_COUNT:
    break;
  }
  return 0;
}

// GL's primitive mode; none for a topology it does not draw (GL_POINTS is
// 0, as GL_NONE is, so no mode value can stand for "none").
std::optional<GLenum> Mode(D3D11_PRIMITIVE_TOPOLOGY topology) {
  switch (topology) {
  case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
    return GL_POINTS;
  case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
    return GL_LINES;
  case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
    return GL_LINE_STRIP;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
    return GL_TRIANGLES;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
    return GL_TRIANGLE_STRIP;
  case D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
    return GL_LINES_ADJACENCY;
  case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
    return GL_LINE_STRIP_ADJACENCY;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
    return GL_TRIANGLES_ADJACENCY;
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
    return GL_TRIANGLE_STRIP_ADJACENCY;
  default:
    return std::nullopt;
  }
}

// How a vertex element's format feeds an attribute.
struct SAttribFormat {
  GLint size = 0; // 0: not a vertex format GL has
  GLenum type = 0;
  bool normalized = false;
  bool integer = false;
};

SAttribFormat AttribFormat(DXGI_FORMAT format) {
  switch (format) {
  case DXGI_FORMAT_R10G10B10A2_UNORM:
    return {4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false};
  case DXGI_FORMAT_R11G11B10_FLOAT:
    return {3, GL_UNSIGNED_INT_10F_11F_11F_REV, false, false};
  case DXGI_FORMAT_B8G8R8A8_UNORM:
    return {GL_BGRA, GL_UNSIGNED_BYTE, true, false};
  default:
    break;
  }
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(format);
  if (info.layout.count == 0)
    return {};
  const unsigned bits = info.layout.channels[0].bits;
  SAttribFormat a;
  a.size = info.layout.count;
  switch (info.kind) {
  case dxgi::FK_FLOAT:
    a.type = bits == 16 ? GL_HALF_FLOAT : GL_FLOAT;
    break;
  case dxgi::FK_UNORM:
  case dxgi::FK_UINT:
    a.type = bits == 8    ? GL_UNSIGNED_BYTE
             : bits == 16 ? GL_UNSIGNED_SHORT
                          : GL_UNSIGNED_INT;
    a.normalized = info.kind == dxgi::FK_UNORM;
    a.integer = info.kind == dxgi::FK_UINT;
    break;
  case dxgi::FK_SNORM:
  case dxgi::FK_SINT:
    a.type = bits == 8 ? GL_BYTE : bits == 16 ? GL_SHORT : GL_INT;
    a.normalized = info.kind == dxgi::FK_SNORM;
    a.integer = info.kind == dxgi::FK_SINT;
    break;
  default:
    return {};
  }
  return a;
}

// ---- Constant-buffer ring ----

// One persistently mapped buffer, filled front to back; each quarter is
// fenced when the writes leave it and waited for before they come back,
// since llvmpipe may read a draw's constants long after the call.
class CUniformRing {
public:
  static constexpr GLsizeiptr kSize = GLsizeiptr(8) << 20;
  static constexpr GLsizeiptr kQuarter = kSize / 4;
  static constexpr GLsizeiptr kAlignment = 256;

  // `waits` counts the waits for a fence GL had not passed.
  explicit CUniformRing(unsigned &waits) : m_waits(waits) {
    glCreateBuffers(1, &m_buffer);
    const GLbitfield flags =
        GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(m_buffer, kSize, nullptr, flags);
    m_mapped = static_cast<std::uint8_t *>(
        glMapNamedBufferRange(m_buffer, 0, kSize, flags));
  }
  ~CUniformRing() {
    for (GLsync &fence : m_fences)
      if (fence)
        glDeleteSync(fence);
    glUnmapNamedBuffer(m_buffer);
    glDeleteBuffers(1, &m_buffer);
  }

  GLuint Buffer() const { return m_buffer; }

  // Room for `size` bytes; returns their offset.
  GLintptr Allocate(GLsizeiptr size, std::uint8_t **out) {
    GLintptr at = (m_head + kAlignment - 1) / kAlignment * kAlignment;
    if (at / kQuarter != (at + size - 1) / kQuarter || at + size > kSize) {
      const GLintptr next = (at / kQuarter + 1) * kQuarter;
      at = next >= kSize ? 0 : next;
    }
    const int quarter = static_cast<int>(at / kQuarter);
    if (quarter != m_quarter) {
      // Leaving a quarter: fence it; entering one: wait for its fence.
      m_fences[m_quarter] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      if (GLsync &fence = m_fences[quarter]) {
        if (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                             GLuint64(10) * 1000000000) != GL_ALREADY_SIGNALED)
          ++m_waits;
        glDeleteSync(fence);
        fence = nullptr;
      }
      m_quarter = quarter;
    }
    m_head = at + size;
    *out = m_mapped + at;
    return at;
  }

private:
  unsigned &m_waits;
  GLuint m_buffer = 0;
  std::uint8_t *m_mapped = nullptr;
  GLintptr m_head = 0;
  int m_quarter = 0;
  GLsync m_fences[4] = {};
};

// ---- The device ----

struct SDeviceShared {
  std::vector<std::string> diagnostics;
  testing::SD3DExecutorCounters counters;
  CSemanticLocations locations;
};

class CGlContextExecutor;

class CGlDevice final : public IDeviceExecutor {
public:
  CGlDevice(std::unique_ptr<SDeviceShared> shared,
            std::unique_ptr<CGlContext> gl, const SExecutorOptions &options);
  ~CGlDevice() override;

  const SExecutorCaps &Caps() const override { return m_caps; }
  UINT FormatSupport(DXGI_FORMAT format) const override {
    const UINT support = dxgi::FormatInfo(format).support;
    const dxgi::SFormatInfo &info = dxgi::FormatInfo(format);
    return GlFormat(format).internal != 0 || info.typeless ? support : 0;
  }
  IContextExecutor &Context() override;

#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  result name parameters override {                                            \
    m_gl->MakeCurrent();                                                       \
    return Do##name arguments;                                                 \
  }
#define GV_CONTEXT_CALL(result, name, parameters, arguments)
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

  SDeviceShared &Shared() { return *m_shared; }
  const SExecutorOptions &Options() const { return m_options; }
  const std::string &Renderer() const { return m_gl->Renderer(); }
  CGlContextExecutor &GlContext() { return *m_context; }
  void Diagnose(const std::string &message) {
    m_shared->diagnostics.push_back(message);
  }

private:
  HResource DoCreateResource(const SResourceDesc &desc,
                             std::span<const SSubresourceData> initial);
  void DoDestroyResource(HResource resource);
  HView DoCreateView(const SViewDesc &desc);
  void DoDestroyView(HView view);
  void DoSetViewSwizzle(HView view, SSwizzle swizzle);
  HShader DoCreateShader(const SShaderDesc &desc);
  void DoDestroyShader(HShader shader);
  HLayout DoCreateInputLayout(const SInputLayoutDesc &desc);
  void DoDestroyInputLayout(HLayout layout);
  HState DoCreateSamplerState(SObjectName, const D3D11_SAMPLER_DESC &desc);
  HState DoCreateRasterizerState(SObjectName,
                                 const D3D11_RASTERIZER_DESC &desc);
  HState DoCreateDepthStencilState(SObjectName,
                                   const D3D11_DEPTH_STENCIL_DESC &desc);
  HState DoCreateBlendState(SObjectName, const D3D11_BLEND_DESC &desc);
  void DoDestroyState(HState state);

  GLuint MakeProgram(ORV_SHADER_STAGE stage, const std::string &source,
                     const std::string &name);

  // Declared first: the context's debug sink writes into it to the end.
  std::unique_ptr<SDeviceShared> m_shared;
  std::unique_ptr<CGlContext> m_gl;
  const SExecutorOptions m_options;
  SExecutorCaps m_caps;
  std::unique_ptr<CGlContextExecutor> m_context;
  // Deletes what it keeps after the destructor's body (which makes the
  // context current), before the GL context goes.
  CGlTexturePool m_texturePool;

  struct SSpirvHash {
    std::size_t operator()(const std::vector<std::uint32_t> &words) const {
      std::size_t h = 1469598103934665603ull;
      for (std::uint32_t w : words)
        h = (h ^ w) * 1099511628211ull;
      return h;
    }
  };
  std::unordered_map<std::vector<std::uint32_t>, std::weak_ptr<SProgramSet>,
                     SSpirvHash>
      m_programCache;

  friend class CGlContextExecutor;
};

// ---- The context ----

class CGlContextExecutor final : public IContextExecutor {
public:
  explicit CGlContextExecutor(CGlDevice &device);
  ~CGlContextExecutor() override;

#define GV_DEVICE_CALL(result, name, parameters, arguments)
// Every call makes this device's GL context current first: another device,
// or GL of the program's own, may have made its context current since, and
// the names this context holds mean other objects there or none.
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  result name parameters override {                                            \
    m_device.m_gl->MakeCurrent();                                              \
    return Do##name arguments;                                                 \
  }
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

  const SPresent &LastPresent() const { return m_present; }

  // The device tells the context before it frees an object.
  void Forget(SGlResource *resource);
  void Forget(SGlView *view);
  void Forget(SGlShader *shader);
  void Forget(SGlLayout *layout);
  void Forget(SGlState *state);
  GLuint ProgramFor(SGlShader &shader, const SVariantKey &key);

private:
  // ClearState, bindings.
  void DoClearState();
  void DoIASetInputLayout(HLayout layout) {
    m_layout = Of<SGlLayout>(layout);
    m_vertexDirty = true;
  }
  void DoIASetVertexBuffers(UINT start, std::span<const HResource> buffers,
                            std::span<const UINT> strides,
                            std::span<const UINT> offsets) {
    assert(start + buffers.size() <= kVertexSlots &&
           "the front checks the vertex slot range");
    assert(strides.size() == buffers.size() &&
           offsets.size() == buffers.size() &&
           "one stride and one offset per vertex buffer");
    for (std::size_t i = 0; i < buffers.size(); ++i)
      m_vertex[start + i] = {Of<SGlResource>(buffers[i]), strides[i],
                             offsets[i]};
    m_vertexDirty = true;
  }
  void DoIASetIndexBuffer(HResource buffer, DXGI_FORMAT format, UINT offset) {
    m_index = Of<SGlResource>(buffer);
    m_indexFormat = format;
    m_indexOffset = offset;
    m_vertexDirty = true;
  }
  void DoIASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    m_topology = topology;
  }
  void DoSetShader(ORV_SHADER_STAGE stage, HShader shader) {
    assert(stage < SS_COUNT && "a stage beyond the four");
    m_stages[stage].shader = Of<SGlShader>(shader);
  }
  void DoSetConstantBuffers(ORV_SHADER_STAGE stage, UINT start,
                            std::span<const HResource> buffers) {
    assert(stage < SS_COUNT && start + buffers.size() <= kConstantSlots &&
           "the front checks the constant buffer slot range");
    for (std::size_t i = 0; i < buffers.size(); ++i)
      m_stages[stage].constants[start + i] = Of<SGlResource>(buffers[i]);
  }
  void DoSetShaderResources(ORV_SHADER_STAGE stage, UINT start,
                            std::span<const HView> views) {
    assert(stage < SS_COUNT && start + views.size() <= kResourceSlots &&
           "the front checks the shader resource slot range");
    for (std::size_t i = 0; i < views.size(); ++i)
      m_stages[stage].resources[start + i] = Of<SGlView>(views[i]);
  }
  void DoSetSamplers(ORV_SHADER_STAGE stage, UINT start,
                     std::span<const HState> samplers) {
    assert(stage < SS_COUNT && start + samplers.size() <= kSamplerSlots &&
           "the front checks the sampler slot range");
    for (std::size_t i = 0; i < samplers.size(); ++i)
      m_stages[stage].samplers[start + i] = Of<SGlState>(samplers[i]);
  }
  void DoCSSetUnorderedAccessViews(UINT start, std::span<const HView> views,
                                   std::span<const UINT>) {
    assert(start + views.size() <= kUavSlots &&
           "the front checks the unordered-access slot range");
    for (std::size_t i = 0; i < views.size(); ++i)
      m_uavs[start + i] = Of<SGlView>(views[i]);
  }
  void DoRSSetState(HState state) { m_rasterizer = Of<SGlState>(state); }
  // Values the same as bound send nothing.
  void DoRSSetViewports(std::span<const D3D11_VIEWPORT> viewports) {
    assert(viewports.size() <= kViewportSlots &&
           "the front checks the viewport count");
    const auto count = static_cast<UINT>(viewports.size());
    if (count == m_viewportCount &&
        std::memcmp(viewports.data(), m_viewports.data(),
                    viewports.size_bytes()) == 0)
      return;
    std::copy(viewports.begin(), viewports.end(), m_viewports.begin());
    if (count != m_viewportCount)
      m_scissorsDirty = true;
    m_viewportCount = count;
    m_viewportsDirty = true;
  }
  void DoRSSetScissorRects(std::span<const D3D11_RECT> rects) {
    assert(rects.size() <= kViewportSlots &&
           "the front checks the scissor rectangle count");
    const auto count = static_cast<UINT>(rects.size());
    if (count == m_scissorCount &&
        std::memcmp(rects.data(), m_scissors.data(), rects.size_bytes()) == 0)
      return;
    std::copy(rects.begin(), rects.end(), m_scissors.begin());
    m_scissorCount = count;
    m_scissorsDirty = true;
  }
  void DoOMSetRenderTargets(std::span<const HView> targets, HView depth) {
    assert(targets.size() <= kTargetSlots &&
           "the front checks the render target count");
    std::array<SGlView *, kTargetSlots> views{};
    for (std::size_t i = 0; i < targets.size(); ++i)
      views[i] = Of<SGlView>(targets[i]);
    const auto count = static_cast<UINT>(targets.size());
    if (views == m_targets && count == m_targetCount &&
        Of<SGlView>(depth) == m_depthView)
      return;
    m_targets = views;
    m_targetCount = count;
    m_depthView = Of<SGlView>(depth);
    m_framebufferDirty = true;
  }
  void DoOMSetBlendState(HState state, SColor factor, UINT mask) {
    if (std::memcmp(&factor, &m_blendFactor, sizeof factor) != 0 ||
        mask != m_sampleMask)
      m_blendDirty = true;
    m_blend = Of<SGlState>(state);
    m_blendFactor = factor;
    m_sampleMask = mask;
  }
  void DoOMSetDepthStencilState(HState state, UINT ref) {
    if (ref != m_stencilRef)
      m_depthDirty = true;
    m_depthState = Of<SGlState>(state);
    m_stencilRef = ref;
  }

  // Work.
  void DoDraw(UINT count, UINT start);
  void DoDrawIndexed(UINT count, UINT start, INT base);
  void DoDispatch(UINT x, UINT y, UINT z);
  void DoClearRenderTargetView(HView view, SColor color);
  void DoClearDepthStencilView(HView view, UINT flags, FLOAT depth,
                               UINT8 stencil);
  void DoMap(HResource resource, UINT subresource, D3D11_MAP type,
             SMapped *mapped);
  void DoUnmap(HResource resource, UINT subresource);
  void DoUpdateSubresource(HResource resource, UINT subresource,
                           const D3D11_BOX *box, const void *data,
                           UINT rowPitch, UINT depthPitch);
  void DoCopyResource(HResource destination, HResource source);
  void DoCopySubresourceRegion(HResource destination, UINT destinationSub,
                               UINT x, UINT y, UINT z, HResource source,
                               UINT sourceSub, const D3D11_BOX *box);
  void DoResolveSubresource(HResource destination, UINT destinationSub,
                            HResource source, UINT sourceSub,
                            DXGI_FORMAT format);
  void DoGenerateMips(HView view);
  void DoPresent(HResource backBuffer, HWND window, UINT syncInterval);
  void DoRuntimeHazard(ORV_HAZARD, ORV_SHADER_STAGE, UINT, HView) {}
  void DoIgnoredCall(const char *, const char *) {}

  // Draw set-up.
  bool PrepareDraw();
  void BindFramebuffer();
  bool BindPrograms();
  SVariantKey VariantKey(const SGlShader &shader);
  void BindStageResources(ORV_SHADER_STAGE stage);
  void BindConstants(ORV_SHADER_STAGE stage);
  void BindVertices();
  void ApplyStates();
  void BindImages();
  void Report(SProgramSet &set, const std::string &message);

  // Framebuffers of view combinations.
  GLuint FramebufferFor(const std::array<SGlView *, kTargetSlots> &targets,
                        UINT count, SGlView *depth);
  void Attach(GLuint framebuffer, GLenum attachment, const SGlView &view);
  // Writes `region` of subresource `sub` (box null: all) from/to whichever
  // side holds the resource.
  void CopyRegion(SGlResource &dst, UINT dstSub, UINT x, UINT y, UINT z,
                  SGlResource &src, UINT srcSub, const D3D11_BOX &box);
  // A single-sample copy of a multisample subresource, in a texture of the
  // format `format`; 0 when it cannot be made. The caller deletes it.
  GLuint Resolved(SGlResource &source, UINT subresource, DXGI_FORMAT format);
  void Blit(GLuint fromTexture, GLint fromLevel, GLint fromLayer,
            bool fromLayered, GLuint toTexture, GLint toLevel, GLint toLayer,
            bool toLayered, GLsizei width, GLsizei height, bool depth);
  GLuint TemporaryView(const SGlResource &r, DXGI_FORMAT format, GLenum target,
                       GLuint firstMip, GLuint mips, GLuint firstLayer,
                       GLuint layers);
  void InvalidateOutputState() {
    m_rasterApplied = m_depthApplied = m_blendApplied = false;
    m_scissorsDirty = m_viewportsDirty = true;
  }

  // Mips. GenerateMips of a format GL renders and filters leaves the
  // levels pending; they are filtered on the device by MakeMips before
  // the resource is written or a bound view can reach a pending level.
  bool FiltersOnDevice(const SGlResource &r, DXGI_FORMAT format);
  // Carries out what is pending on a resource about to be used otherwise:
  // its depth clear and its mips.
  void Settle(SGlResource &r) {
    ClearDepthNow(r);
    if (r.mipsPending)
      MakeMips(r);
  }
  // Before a draw or clear writes `target`: what is pending on its
  // resource, but for pending mips whose top level the write changes and
  // no level of which it writes, which keep a copy of that level instead
  // and stay pending.
  void SettleForWrite(SGlResource &r, const SViewDesc &target);
  void KeepMipSource(SGlResource &r);
  void ClearDepthNow(SGlResource &r);
  void ClearDepth(GLuint framebuffer, SGlResource::SDepthClear &clear);
  // Before a draw or dispatch: the resources it writes, but for the clear
  // of the bound depth-stencil view, which the draw does in its own
  // framebuffer when it tests or writes depth or stencil; the resources of
  // bound views with a pending clear, or pending levels the view and its
  // sampler reach.
  void SettleStage(ORV_SHADER_STAGE stage);
  void SettleTargets();
  void ClearBoundDepth();
  void MakeMips(SGlResource &r);
  void FilterMipsInGl(SGlResource &r, const SGlResource::SDerived &mips);
  void FilterMipsInMemory(SGlResource &r, const SViewDesc &view);
  // Records mips just made: `version` becomes the resource's after them.
  void NoteMips(SGlResource &r, SGlResource::SDerived mips);
  // A read of GL object contents into main memory.
  void ReadBack(const SGlResource &r, UINT subresource, const D3D11_BOX *box,
                void *out, UINT rowPitch, UINT depthPitch) {
    ++m_shared.counters.readBacks;
    DownloadFromGl(r, subresource, box, out, rowPitch, depthPitch);
  }

  CGlDevice &m_device;
  SDeviceShared &m_shared;
  CUniformRing m_ring;
  GLuint m_pipeline = 0;
  GLuint m_computePipeline = 0;
  GLuint m_dummySampler = 0;   // Load: nearest over the view's mips
  GLuint m_defaultSampler = 0; // an unbound sampler slot: Direct3D's default
  GLuint m_emptyVao = 0;
  GLuint m_readFramebuffer = 0;
  GLuint m_drawFramebuffer = 0;
  // The mip filter's programs (made at its first use) and target.
  GLuint m_mipPipeline = 0;
  GLuint m_mipVertex = 0;
  GLuint m_mipFragment[2] = {}; // 2D and arrays, volumes
  GLuint m_mipFramebuffer = 0;
  std::map<GLenum, bool> m_mipRenderable; // by internal format
  const D3D11_DEPTH_STENCIL_DESC m_defaultDepthState = DefaultDepthStencil();

  // Bound state.
  SGlLayout *m_layout = nullptr;
  struct SVertex {
    SGlResource *buffer = nullptr;
    UINT stride = 0, offset = 0;
  };
  std::array<SVertex, kVertexSlots> m_vertex{};
  SGlResource *m_index = nullptr;
  DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT m_indexOffset = 0;
  D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  struct SStage {
    SGlShader *shader = nullptr;
    std::array<SGlResource *, kConstantSlots> constants{};
    std::array<SGlView *, kResourceSlots> resources{};
    std::array<SGlState *, kSamplerSlots> samplers{};
  };
  std::array<SStage, SS_COUNT> m_stages{};
  std::array<SGlView *, kUavSlots> m_uavs{};
  std::array<SGlView *, kTargetSlots> m_targets{};
  UINT m_targetCount = 0;
  SGlView *m_depthView = nullptr;
  std::array<D3D11_VIEWPORT, kViewportSlots> m_viewports{};
  UINT m_viewportCount = 0;
  std::array<D3D11_RECT, kViewportSlots> m_scissors{};
  UINT m_scissorCount = 0;
  SGlState *m_rasterizer = nullptr, *m_blend = nullptr, *m_depthState = nullptr;
  SColor m_blendFactor{{1.0f, 1.0f, 1.0f, 1.0f}};
  UINT m_sampleMask = 0xFFFFFFFFu;
  UINT m_stencilRef = 0;

  // What GL has, to send only changes.
  bool m_framebufferDirty = true;
  GLuint m_framebuffer = 0;
  bool m_vertexDirty = true;
  SGlLayout *m_appliedLayout = nullptr;
  std::array<SVertex, kVertexSlots> m_appliedVertex{};
  std::array<std::uint64_t, kVertexSlots> m_appliedVertexVersion{};
  bool m_viewportsDirty = true, m_scissorsDirty = true;
  bool m_blendDirty = true, m_depthDirty = true;
  bool m_rasterApplied = false, m_depthApplied = false, m_blendApplied = false;
  SGlState *m_appliedRasterizer = nullptr, *m_appliedDepth = nullptr,
           *m_appliedBlend = nullptr;
  UINT m_appliedTargets = 0;
  std::array<GLuint, SS_COUNT> m_appliedPrograms{};
  bool m_computeBound = false;
  std::array<GLuint, 128> m_unitTexture{};
  std::array<GLuint, 128> m_unitSampler{};
  struct SConstantBinding {
    const SGlResource *buffer = nullptr;
    std::uint64_t version = ~std::uint64_t(0);
    const SStd140Block *block = nullptr;
  };
  std::array<SConstantBinding, 60> m_appliedConstants{};

  std::map<std::vector<const SGlView *>, GLuint> m_framebuffers;
  SPresent m_present;
};

// ---- Device ----

CGlDevice::CGlDevice(std::unique_ptr<SDeviceShared> shared,
                     std::unique_ptr<CGlContext> gl,
                     const SExecutorOptions &options)
    : m_shared(std::move(shared)), m_gl(std::move(gl)), m_options(options) {
  m_context = std::make_unique<CGlContextExecutor>(*this);
}

CGlDevice::~CGlDevice() {
  m_gl->MakeCurrent();
  m_context.reset();
}

IContextExecutor &CGlDevice::Context() { return *m_context; }

HResource
CGlDevice::DoCreateResource(const SResourceDesc &desc,
                            std::span<const SSubresourceData> initial) {
  auto *r = new SGlResource;
  std::string error;
  if (!CreateGlResource(desc, initial, r, &error, &m_texturePool)) {
    Diagnose(ObjectNameText(desc.name) + ": " + error);
    DestroyGlResource(*r);
    delete r;
    return {};
  }
  return HandleOf<SResourceTag>(r);
}

void CGlDevice::DoDestroyResource(HResource resource) {
  SGlResource *r = Of<SGlResource>(resource);
  m_context->Forget(r);
  DestroyGlResource(*r, &m_texturePool);
  delete r;
}

HView CGlDevice::DoCreateView(const SViewDesc &desc) {
  auto *v = new SGlView;
  v->desc = desc;
  v->resource = Of<SGlResource>(desc.resource);
  SGlResource &r = *v->resource;
  if (!r.InGl()) {
    // Buffer views and views of staging resources are not drawn with.
    return HandleOf<SViewTag>(v);
  }
  const SGlFormat &viewFormat = GlFormat(desc.format);
  v->depth = (r.storage->flags & GF_DEPTH) != 0;
  v->stencil = (r.storage->flags & GF_STENCIL) != 0;
  // A depth texture is viewed as itself; GL has no depth-to-colour views.
  v->internal =
      (v->depth || v->stencil) ? r.storage->internal : viewFormat.internal;
  const bool volume = r.target == GL_TEXTURE_3D;
  const bool multisample = r.samples > 0;
  const bool arrayed =
      r.target != GL_TEXTURE_2D && r.target != GL_TEXTURE_2D_MULTISAMPLE;
  switch (desc.name.kind) {
  case testing::DXO_SHADER_RESOURCE_VIEW: {
    GLenum target = GL_TEXTURE_2D;
    switch (desc.dimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
      target = GL_TEXTURE_2D_ARRAY;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
      target = GL_TEXTURE_2D_MULTISAMPLE;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
      target = GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
      target = GL_TEXTURE_3D;
      break;
    default:
      break;
    }
    // A one-sample texture in a multisample view stays a 2D texture.
    if (!multisample && target == GL_TEXTURE_2D_MULTISAMPLE)
      target = GL_TEXTURE_2D;
    if (!multisample && target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
      target = GL_TEXTURE_2D_ARRAY;
    glGenTextures(1, &v->texture);
    glTextureView(v->texture, target, r.object, v->internal,
                  multisample ? 0 : desc.firstMip,
                  multisample ? 1 : desc.mipCount, volume ? 0 : desc.firstSlice,
                  volume ? 1 : desc.sliceCount);
    v->ownsTexture = true;
    v->target = target;
    if (v->depth || v->stencil) {
      const bool stencilOnly =
          (viewFormat.flags & GF_STENCIL) && !(viewFormat.flags & GF_DEPTH);
      glTextureParameteri(v->texture, GL_DEPTH_STENCIL_TEXTURE_MODE,
                          stencilOnly ? GL_STENCIL_INDEX : GL_DEPTH_COMPONENT);
    }
    if (viewFormat.flags & GF_ALPHA_ONLY)
      v->formatSwizzle = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    if (viewFormat.flags & GF_NO_ALPHA)
      v->formatSwizzle[3] = GL_ONE;
    if ((viewFormat.flags & (GF_ALPHA_ONLY | GF_NO_ALPHA)) != 0)
      glTextureParameteriv(v->texture, GL_TEXTURE_SWIZZLE_RGBA,
                           v->formatSwizzle.data());
    break;
  }
  case testing::DXO_RENDER_TARGET_VIEW:
  case testing::DXO_DEPTH_STENCIL_VIEW: {
    v->layered = volume ? desc.sliceCount > 1 : desc.sliceCount > 1;
    if (v->internal == r.storage->internal) {
      v->texture = r.object;
      v->target = r.target;
      v->level = static_cast<GLint>(desc.firstMip);
      v->layer = static_cast<GLint>(desc.firstSlice);
      if (v->layered && desc.firstSlice != 0) {
        // A range of slices needs a view of its own.
        glGenTextures(1, &v->texture);
        v->target =
            multisample ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
        glTextureView(v->texture, v->target, r.object, v->internal,
                      desc.firstMip, 1, desc.firstSlice, desc.sliceCount);
        v->ownsTexture = true;
        v->level = v->layer = 0;
      }
      break;
    }
    glGenTextures(1, &v->texture);
    GLenum target = multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    if (arrayed || volume)
      target = volume ? GL_TEXTURE_3D
                      : (multisample ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                                     : GL_TEXTURE_2D_ARRAY);
    glTextureView(v->texture, target, r.object, v->internal, desc.firstMip, 1,
                  volume ? 0 : desc.firstSlice, volume ? 1 : desc.sliceCount);
    v->ownsTexture = true;
    v->target = target;
    v->layer = volume ? static_cast<GLint>(desc.firstSlice) : 0;
    break;
  }
  case testing::DXO_UNORDERED_ACCESS_VIEW:
    v->texture = r.object;
    v->target = r.target;
    v->level = static_cast<GLint>(desc.firstMip);
    v->layered = volume || arrayed;
    v->layer = static_cast<GLint>(desc.firstSlice);
    break;
  default:
    break;
  }
  return HandleOf<SViewTag>(v);
}

void CGlDevice::DoSetViewSwizzle(HView view, SSwizzle swizzle) {
  SGlView *v = Of<SGlView>(view);
  if (!v->texture || v->desc.name.kind != testing::DXO_SHADER_RESOURCE_VIEW)
    return;
  // GL swizzles the texture's own channels: pick through the format's.
  GLint channels[4];
  for (int i = 0; i < 4; ++i) {
    switch (swizzle.rgba[i]) {
    case SW_ZERO:
      channels[i] = GL_ZERO;
      break;
    case SW_ONE:
      channels[i] = GL_ONE;
      break;
    default:
      channels[i] = v->formatSwizzle[std::min<int>(swizzle.rgba[i], SW_A)];
      break;
    }
  }
  glTextureParameteriv(v->texture, GL_TEXTURE_SWIZZLE_RGBA, channels);
}

void CGlDevice::DoDestroyView(HView view) {
  SGlView *v = Of<SGlView>(view);
  m_context->Forget(v);
  if (v->ownsTexture)
    glDeleteTextures(1, &v->texture);
  delete v;
}

GLuint CGlDevice::MakeProgram(ORV_SHADER_STAGE stage, const std::string &source,
                              const std::string &name) {
  const char *text = source.c_str();
  const GLuint program = glCreateShaderProgramv(ShaderType(stage), 1, &text);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ++m_shared->counters.programs;
  if (linked)
    return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  Diagnose(name + ": the translated shader does not link: " + log);
  glDeleteProgram(program);
  return 0;
}

HShader CGlDevice::DoCreateShader(const SShaderDesc &desc) {
  const ORV_SHADER_STAGE stage = StageOfKind(desc.name.kind);
  const std::string name = ObjectNameText(desc.name);
  std::shared_ptr<SProgramSet> set;
  auto cached = m_programCache.find(desc.code->spirv);
  if (cached != m_programCache.end())
    set = cached->second.lock();
  if (!set) {
    set = std::make_shared<SProgramSet>();
    ++m_shared->counters.translations;
    set->translation = TranslateShader(*desc.code, stage, m_shared->locations);
    if (!set->translation.ok) {
      Diagnose(name + ": cannot be translated: " + set->translation.error);
      return {};
    }
    set->program = MakeProgram(stage, set->translation.glsl, name);
    if (!set->program)
      return {};
    m_programCache[desc.code->spirv] = set;
  }
  auto *s = new SGlShader;
  s->stage = stage;
  s->set = std::move(set);
  return HandleOf<SShaderTag>(s);
}

void CGlDevice::DoDestroyShader(HShader shader) {
  SGlShader *s = Of<SGlShader>(shader);
  m_context->Forget(s);
  if (s->set.use_count() == 1) {
    glDeleteProgram(s->set->program);
    for (const auto &[key, program] : s->set->variants)
      glDeleteProgram(program);
    for (auto it = m_programCache.begin(); it != m_programCache.end();)
      it = it->second.lock() == s->set ? m_programCache.erase(it)
                                       : std::next(it);
  }
  delete s;
}

HLayout CGlDevice::DoCreateInputLayout(const SInputLayoutDesc &desc) {
  auto *l = new SGlLayout;
  glCreateVertexArrays(1, &l->vao);
  for (const D3D11_INPUT_ELEMENT_DESC &e : desc.elements) {
    const int location = m_shared->locations.VertexInput(Upper(e.SemanticName),
                                                         e.SemanticIndex, 1);
    const SAttribFormat f = AttribFormat(e.Format);
    if (location < 0 || f.size == 0) {
      Diagnose(ObjectNameText(desc.name) + ": element " +
               Upper(e.SemanticName) + std::to_string(e.SemanticIndex) +
               " cannot be fed");
      continue;
    }
    const auto loc = static_cast<GLuint>(location);
    glEnableVertexArrayAttrib(l->vao, loc);
    if (f.integer)
      glVertexArrayAttribIFormat(l->vao, loc, f.size, f.type,
                                 e.AlignedByteOffset);
    else
      glVertexArrayAttribFormat(l->vao, loc, f.size, f.type, f.normalized,
                                e.AlignedByteOffset);
    glVertexArrayAttribBinding(l->vao, loc, e.InputSlot);
    glVertexArrayBindingDivisor(l->vao, e.InputSlot,
                                e.InputSlotClass ==
                                        D3D11_INPUT_PER_INSTANCE_DATA
                                    ? e.InstanceDataStepRate
                                    : 0);
    l->slots[e.InputSlot] = true;
  }
  return HandleOf<SLayoutTag>(l);
}

void CGlDevice::DoDestroyInputLayout(HLayout layout) {
  SGlLayout *l = Of<SGlLayout>(layout);
  m_context->Forget(l);
  glDeleteVertexArrays(1, &l->vao);
  delete l;
}

HState CGlDevice::DoCreateSamplerState(SObjectName,
                                       const D3D11_SAMPLER_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_SAMPLER;
  s->sampler = CreateGlSampler(desc);
  s->comparison = IsComparisonFilter(desc.Filter);
  s->maxLod = desc.MaxLOD;
  s->raisesLevel = desc.MinLOD > 0.0f || desc.MipLODBias > 0.0f;
  return HandleOf<SStateTag>(s);
}

HState CGlDevice::DoCreateRasterizerState(SObjectName,
                                          const D3D11_RASTERIZER_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_RASTERIZER;
  s->rasterizer = desc;
  return HandleOf<SStateTag>(s);
}

HState
CGlDevice::DoCreateDepthStencilState(SObjectName,
                                     const D3D11_DEPTH_STENCIL_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_DEPTH;
  s->depth = desc;
  return HandleOf<SStateTag>(s);
}

HState CGlDevice::DoCreateBlendState(SObjectName,
                                     const D3D11_BLEND_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_BLEND;
  s->blend = desc;
  return HandleOf<SStateTag>(s);
}

void CGlDevice::DoDestroyState(HState state) {
  SGlState *s = Of<SGlState>(state);
  m_context->Forget(s);
  if (s->sampler)
    glDeleteSamplers(1, &s->sampler);
  delete s;
}

// ---- Context ----

CGlContextExecutor::CGlContextExecutor(CGlDevice &device)
    : m_device(device), m_shared(device.Shared()),
      m_ring(device.Shared().counters.waits) {
  // Translated shaders negate clip-space y, so that Direct3D's top row
  // lands on GL's window row 0, the first row of the target's memory, as
  // it would under the upper-left origin. llvmpipe's tie rule for
  // horizontal edges follows clip space, not the origin: a centre exactly
  // on the edge towards y = -1 is inside. With y negated that edge is
  // Direct3D's top edge, as its top-left rule has it; the upper-left
  // origin would leave it out and take bottom edges instead. GL judges
  // facing against its y-up window, so the rasteriser state swaps it.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glEnable(GL_MULTISAMPLE);
  glCreateProgramPipelines(1, &m_pipeline);
  glCreateProgramPipelines(1, &m_computePipeline);
  glCreateSamplers(1, &m_dummySampler);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_MIN_FILTER,
                      GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  D3D11_SAMPLER_DESC fallback{};
  fallback.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  fallback.AddressU = fallback.AddressV = fallback.AddressW =
      D3D11_TEXTURE_ADDRESS_CLAMP;
  fallback.MaxAnisotropy = 1;
  fallback.ComparisonFunc = D3D11_COMPARISON_NEVER;
  fallback.MaxLOD = D3D11_FLOAT32_MAX;
  m_defaultSampler = CreateGlSampler(fallback);
  glCreateVertexArrays(1, &m_emptyVao);
  glCreateFramebuffers(1, &m_readFramebuffer);
  glCreateFramebuffers(1, &m_drawFramebuffer);
  glBindProgramPipeline(m_pipeline);
}

CGlContextExecutor::~CGlContextExecutor() {
  for (const auto &[key, framebuffer] : m_framebuffers)
    glDeleteFramebuffers(1, &framebuffer);
  glDeleteFramebuffers(1, &m_readFramebuffer);
  glDeleteFramebuffers(1, &m_drawFramebuffer);
  if (m_mipPipeline) {
    glDeleteProgramPipelines(1, &m_mipPipeline);
    glDeleteProgram(m_mipVertex);
    for (GLuint program : m_mipFragment)
      glDeleteProgram(program);
    glDeleteFramebuffers(1, &m_mipFramebuffer);
  }
  glDeleteVertexArrays(1, &m_emptyVao);
  glDeleteSamplers(1, &m_dummySampler);
  glDeleteSamplers(1, &m_defaultSampler);
  glDeleteProgramPipelines(1, &m_pipeline);
  glDeleteProgramPipelines(1, &m_computePipeline);
}

void CGlContextExecutor::Forget(SGlResource *resource) {
  for (SVertex &v : m_vertex)
    if (v.buffer == resource)
      v = {};
  for (SVertex &v : m_appliedVertex)
    if (v.buffer == resource)
      v = {};
  if (m_index == resource)
    m_index = nullptr;
  for (SStage &s : m_stages)
    for (SGlResource *&c : s.constants)
      if (c == resource)
        c = nullptr;
  for (SConstantBinding &b : m_appliedConstants)
    if (b.buffer == resource)
      b = {};
  m_vertexDirty = true;
}

void CGlContextExecutor::Forget(SGlView *view) {
  if (view->resource && view->resource->depthClear.view == view)
    ClearDepthNow(*view->resource);
  for (SStage &s : m_stages)
    for (SGlView *&v : s.resources)
      if (v == view)
        v = nullptr;
  for (SGlView *&v : m_uavs)
    if (v == view)
      v = nullptr;
  for (SGlView *&v : m_targets)
    if (v == view)
      v = nullptr;
  if (m_depthView == view)
    m_depthView = nullptr;
  for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
    if (std::find(it->first.begin(), it->first.end(), view) ==
        it->first.end()) {
      ++it;
      continue;
    }
    if (m_framebuffer == it->second) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      m_framebuffer = 0;
    }
    glDeleteFramebuffers(1, &it->second);
    it = m_framebuffers.erase(it);
  }
  m_framebufferDirty = true;
  if (view->ownsTexture)
    for (GLuint &unit : m_unitTexture)
      if (unit == view->texture) {
        glBindTextureUnit(static_cast<GLuint>(&unit - m_unitTexture.data()), 0);
        unit = 0;
      }
}

void CGlContextExecutor::Forget(SGlShader *shader) {
  for (SStage &s : m_stages)
    if (s.shader == shader)
      s.shader = nullptr;
  if (shader->set.use_count() == 1) {
    // Its programs go: nothing may stay staged with them.
    m_appliedPrograms.fill(0);
    glUseProgramStages(m_pipeline, GL_ALL_SHADER_BITS, 0);
    glUseProgramStages(m_computePipeline, GL_ALL_SHADER_BITS, 0);
    for (SConstantBinding &b : m_appliedConstants)
      b = {};
  }
}

void CGlContextExecutor::Forget(SGlLayout *layout) {
  if (m_layout == layout)
    m_layout = nullptr;
  if (m_appliedLayout == layout) {
    m_appliedLayout = nullptr;
    glBindVertexArray(0);
  }
  m_vertexDirty = true;
}

void CGlContextExecutor::Forget(SGlState *state) {
  for (SStage &s : m_stages)
    for (SGlState *&sampler : s.samplers)
      if (sampler == state)
        sampler = nullptr;
  if (state->sampler)
    for (GLuint &unit : m_unitSampler)
      if (unit == state->sampler) {
        glBindSampler(static_cast<GLuint>(&unit - m_unitSampler.data()), 0);
        unit = 0;
      }
  auto drop = [&](SGlState *&bound, SGlState *&applied, bool &flag) {
    if (bound == state)
      bound = nullptr;
    if (applied == state) {
      applied = nullptr;
      flag = false;
    }
  };
  drop(m_rasterizer, m_appliedRasterizer, m_rasterApplied);
  drop(m_depthState, m_appliedDepth, m_depthApplied);
  drop(m_blend, m_appliedBlend, m_blendApplied);
}

void CGlContextExecutor::DoClearState() {
  m_layout = nullptr;
  m_vertex.fill({});
  m_index = nullptr;
  m_indexFormat = DXGI_FORMAT_UNKNOWN;
  m_indexOffset = 0;
  m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  m_stages.fill({});
  m_uavs.fill(nullptr);
  m_targets.fill(nullptr);
  m_targetCount = 0;
  m_depthView = nullptr;
  m_viewportCount = 0;
  m_scissorCount = 0;
  m_rasterizer = m_blend = m_depthState = nullptr;
  m_blendFactor = SColor{{1.0f, 1.0f, 1.0f, 1.0f}};
  m_sampleMask = 0xFFFFFFFFu;
  m_stencilRef = 0;
  m_framebufferDirty = m_vertexDirty = m_viewportsDirty = m_scissorsDirty =
      true;
  m_blendDirty = m_depthDirty = true;
}

// ---- Framebuffers ----

void CGlContextExecutor::Attach(GLuint framebuffer, GLenum attachment,
                                const SGlView &v) {
  if (v.layered || v.target == GL_TEXTURE_2D ||
      v.target == GL_TEXTURE_2D_MULTISAMPLE)
    glNamedFramebufferTexture(framebuffer, attachment, v.texture, v.level);
  else
    glNamedFramebufferTextureLayer(framebuffer, attachment, v.texture, v.level,
                                   v.layer);
}

GLuint CGlContextExecutor::FramebufferFor(
    const std::array<SGlView *, kTargetSlots> &targets, UINT count,
    SGlView *depth) {
  std::vector<const SGlView *> key(targets.begin(), targets.begin() + count);
  key.push_back(depth);
  const auto known = m_framebuffers.find(key);
  if (known != m_framebuffers.end())
    return known->second;
  GLuint framebuffer = 0;
  glCreateFramebuffers(1, &framebuffer);
  GLenum buffers[kTargetSlots] = {};
  for (UINT i = 0; i < count; ++i) {
    buffers[i] = targets[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (targets[i] && targets[i]->texture)
      Attach(framebuffer, GL_COLOR_ATTACHMENT0 + i, *targets[i]);
  }
  if (depth && depth->texture)
    Attach(framebuffer,
           depth->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
           *depth);
  if (count > 0)
    glNamedFramebufferDrawBuffers(framebuffer, static_cast<GLsizei>(count),
                                  buffers);
  else
    glNamedFramebufferDrawBuffer(framebuffer, GL_NONE);
  glNamedFramebufferReadBuffer(framebuffer, GL_NONE);
  if (count == 0 && !depth) {
    glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_WIDTH,
                                 16384);
    glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_HEIGHT,
                                 16384);
  }
  m_framebuffers[key] = framebuffer;
  return framebuffer;
}

void CGlContextExecutor::BindFramebuffer() {
  if (!m_framebufferDirty)
    return;
  m_framebufferDirty = false;
  const GLuint framebuffer =
      FramebufferFor(m_targets, m_targetCount, m_depthView);
  if (framebuffer != m_framebuffer) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    m_framebuffer = framebuffer;
  }
  if (m_appliedTargets != m_targetCount)
    m_blendDirty = true;
}

// ---- Programs ----

void CGlContextExecutor::Report(SProgramSet &set, const std::string &message) {
  if (set.reported.insert(message).second)
    m_device.Diagnose(message);
}

SVariantKey CGlContextExecutor::VariantKey(const SGlShader &shader) {
  SVariantKey key;
  SProgramSet &set = *shader.set;
  const SStage &stage = m_stages[shader.stage];
  for (const STexturePair &pair : set.translation.textures) {
    const SGlView *view = stage.resources[pair.textureSlot];
    if (!view)
      continue;
    const UINT samples = view->resource->desc.sampleCount;
    if (pair.multisample && samples <= 1)
      key.singleSampleUnits.push_back(pair.unit);
    if (pair.multisample && samples > 4)
      key.wrapSamples = true;
    if (pair.comparison && !view->depth)
      Report(set,
             "comparison sampling of a colour format (" +
                 std::string(dxgi::FormatInfo(view->desc.format).name) +
                 ") is not defined by GL; it compares the red channel here");
  }
  if (shader.stage == SS_VERTEX)
    key.feedsGeometry = m_stages[SS_GEOMETRY].shader != nullptr;
  if (shader.stage == SS_COMPUTE)
    for (const SImageSlot &image : set.translation.images) {
      const SGlView *view = m_uavs[image.slot];
      if (!view)
        continue;
      const char *qualifier = GlImageQualifier(view->desc.format);
      if (qualifier && image.qualifier != qualifier)
        key.imageQualifiers.emplace_back(image.slot, qualifier);
      if (image.loaded && image.multiChannel)
        Report(set,
               "typed load of the multi-channel unordered-access view u" +
                   std::to_string(image.slot) +
                   ", which feature level 11_0 does not allow; it works here");
    }
  return key;
}

GLuint CGlContextExecutor::ProgramFor(SGlShader &shader,
                                      const SVariantKey &key) {
  SProgramSet &set = *shader.set;
  if (key.Empty())
    return set.program;
  const auto known = set.variants.find(key);
  if (known != set.variants.end())
    return known->second;
  const GLuint program = m_device.MakeProgram(
      shader.stage, VariantSource(set.translation, key), "a shader variant");
  ++m_shared.counters.variants;
  set.variants[key] = program;
  return program;
}

bool CGlContextExecutor::BindPrograms() {
  if (m_computeBound) {
    glBindProgramPipeline(m_pipeline);
    m_computeBound = false;
  }
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL}) {
    SGlShader *shader = m_stages[stage].shader;
    const GLuint program =
        shader ? ProgramFor(*shader, VariantKey(*shader)) : 0;
    if (shader && !program)
      return false;
    if (program == m_appliedPrograms[stage])
      continue;
    glUseProgramStages(m_pipeline, StageBit(stage), program);
    m_appliedPrograms[stage] = program;
  }
  return m_stages[SS_VERTEX].shader != nullptr;
}

// ---- Resources of a stage ----

void CGlContextExecutor::BindStageResources(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  assert(s.shader && "resources are bound only for a stage with a shader");
  for (const STexturePair &pair : s.shader->set->translation.textures) {
    assert(pair.textureSlot < kResourceSlots &&
           pair.samplerSlot < static_cast<int>(kSamplerSlots) &&
           pair.unit < m_unitTexture.size() &&
           "the translation pairs slots and units within their ranges");
    SGlView *view = s.resources[pair.textureSlot];
    GLuint texture = 0;
    if (view && view->resource->InGl()) {
      MirrorToGl(*view->resource);
      texture = view->texture;
    }
    GLuint sampler = m_dummySampler;
    if (pair.samplerSlot >= 0) {
      const SGlState *state =
          s.samplers[static_cast<std::size_t>(pair.samplerSlot)];
      sampler = state ? state->sampler : m_defaultSampler;
    }
    if (m_unitTexture[pair.unit] != texture) {
      glBindTextureUnit(pair.unit, texture);
      m_unitTexture[pair.unit] = texture;
    }
    if (m_unitSampler[pair.unit] != sampler) {
      glBindSampler(pair.unit, sampler);
      m_unitSampler[pair.unit] = sampler;
    }
  }
}

void CGlContextExecutor::BindConstants(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  assert(s.shader && "constants are bound only for a stage with a shader");
  for (const SConstantSlot &slot : s.shader->set->translation.constants) {
    assert(slot.slot < kConstantSlots &&
           slot.binding < m_appliedConstants.size() &&
           "the translation keeps constant slots and bindings in range");
    const SGlResource *buffer = s.constants[slot.slot];
    SConstantBinding &applied = m_appliedConstants[slot.binding];
    const std::uint64_t version =
        buffer && buffer->memory ? buffer->memory->Version() : 0;
    if (applied.buffer == buffer && applied.version == version &&
        applied.block == &slot.block)
      continue;
    applied = {buffer, version, &slot.block};
    std::uint8_t *out = nullptr;
    const GLintptr at = m_ring.Allocate(slot.block.size + kRepackSlack, &out);
    if (buffer && buffer->memory)
      Repack(slot.block, buffer->memory->Bytes(), buffer->memory->Size(), out);
    else
      std::memset(out, 0, slot.block.size);
    glBindBufferRange(GL_UNIFORM_BUFFER, slot.binding, m_ring.Buffer(), at,
                      slot.block.size);
    ++m_shared.counters.constantUploads;
  }
}

void CGlContextExecutor::BindVertices() {
  SGlLayout *layout = m_layout;
  const GLuint vao = layout ? layout->vao : m_emptyVao;
  if (m_appliedLayout != layout || m_appliedLayout == nullptr) {
    glBindVertexArray(vao);
    m_appliedLayout = layout;
    m_appliedVertex.fill({});
    m_appliedVertexVersion.fill(~std::uint64_t(0));
  }
  if (!layout)
    return;
  for (UINT slot = 0; slot < kVertexSlots; ++slot) {
    if (!layout->slots[slot])
      continue;
    SVertex &bound = m_vertex[slot];
    if (bound.buffer)
      MirrorToGl(*bound.buffer);
    const std::uint64_t version = bound.buffer ? bound.buffer->version : 0;
    SVertex &applied = m_appliedVertex[slot];
    if (applied.buffer == bound.buffer && applied.stride == bound.stride &&
        applied.offset == bound.offset &&
        m_appliedVertexVersion[slot] == version)
      continue;
    glVertexArrayVertexBuffer(vao, slot,
                              bound.buffer ? bound.buffer->object : 0,
                              bound.offset, static_cast<GLsizei>(bound.stride));
    applied = bound;
    m_appliedVertexVersion[slot] = version;
  }
  if (m_index) {
    MirrorToGl(*m_index);
    glVertexArrayElementBuffer(vao, m_index->object);
  }
}

void CGlContextExecutor::ApplyStates() {
  if (!m_rasterApplied || m_appliedRasterizer != m_rasterizer) {
    ApplyRasterizer(m_rasterizer ? m_rasterizer->rasterizer
                                 : DefaultRasterizer());
    m_appliedRasterizer = m_rasterizer;
    m_rasterApplied = true;
    ++m_shared.counters.stateChanges;
  }
  if (!m_depthApplied || m_appliedDepth != m_depthState || m_depthDirty) {
    ApplyDepthStencil(m_depthState ? m_depthState->depth
                                   : DefaultDepthStencil(),
                      m_stencilRef);
    m_appliedDepth = m_depthState;
    m_depthApplied = true;
    m_depthDirty = false;
    ++m_shared.counters.stateChanges;
  }
  if (!m_blendApplied || m_appliedBlend != m_blend || m_blendDirty) {
    ApplyBlend(m_blend ? m_blend->blend : DefaultBlend(), m_blendFactor.rgba,
               m_sampleMask, std::max(m_targetCount, 1u));
    m_appliedBlend = m_blend;
    m_appliedTargets = m_targetCount;
    m_blendApplied = true;
    m_blendDirty = false;
    ++m_shared.counters.stateChanges;
  }
  if (m_viewportsDirty) {
    m_viewportsDirty = false;
    // Direct3D 9's pixel centres lie half a pixel up and left of
    // Direct3D 11's: moving the viewport right and down by half a pixel
    // puts its integer coordinates on GL's centres, and edges through them
    // meet the same tie rule.
    const float shift = m_device.Options().integerPixelCentres ? 0.5f : 0.0f;
    for (UINT i = 0; i < m_viewportCount; ++i) {
      const D3D11_VIEWPORT &v = m_viewports[i];
      glViewportIndexedf(i, v.TopLeftX + shift, v.TopLeftY + shift, v.Width,
                         v.Height);
      glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
    ++m_shared.counters.stateChanges;
  }
  if (m_scissorsDirty) {
    m_scissorsDirty = false;
    // Rectangles not set are empty, as Direct3D's are.
    for (UINT i = 0; i < std::max(m_viewportCount, 1u); ++i) {
      const D3D11_RECT r = i < m_scissorCount ? m_scissors[i] : D3D11_RECT{};
      glScissorIndexed(i, r.left, r.top, std::max(0L, long(r.right - r.left)),
                       std::max(0L, long(r.bottom - r.top)));
    }
    ++m_shared.counters.stateChanges;
  }
}

bool CGlContextExecutor::PrepareDraw() {
  if (m_viewportCount == 0 || !Mode(m_topology))
    return false;
  SettleTargets();
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL})
    SettleStage(stage);
  BindFramebuffer();
  ClearBoundDepth();
  if (!BindPrograms())
    return false;
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL}) {
    if (!m_stages[stage].shader)
      continue;
    BindStageResources(stage);
    BindConstants(stage);
  }
  BindVertices();
  ApplyStates();
  ++m_shared.counters.draws;
  // The draw writes its targets.
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i])
      ++m_targets[i]->resource->version;
  if (m_depthView)
    ++m_depthView->resource->version;
  return true;
}

void CGlContextExecutor::DoDraw(UINT count, UINT start) {
  if (count == 0 || !PrepareDraw())
    return;
  glDrawArrays(*Mode(m_topology), static_cast<GLint>(start),
               static_cast<GLsizei>(count));
}

void CGlContextExecutor::DoDrawIndexed(UINT count, UINT start, INT base) {
  if (count == 0 || !m_index || !PrepareDraw())
    return;
  const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
  const std::uintptr_t offset =
      m_indexOffset + std::uintptr_t(start) * (wide ? 4 : 2);
  glDrawElementsBaseVertex(*Mode(m_topology), static_cast<GLsizei>(count),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void *>(offset), base);
}

void CGlContextExecutor::BindImages() {
  for (const SImageSlot &image :
       m_stages[SS_COMPUTE].shader->set->translation.images) {
    const SGlView *view = m_uavs[image.slot];
    if (!view || !view->texture) {
      glBindImageTexture(image.slot, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
      continue;
    }
    ++view->resource->version;
    glBindImageTexture(image.slot, view->texture, view->level,
                       view->layered ? GL_TRUE : GL_FALSE, view->layer,
                       GL_READ_WRITE, GlFormat(view->desc.format).internal);
  }
}

void CGlContextExecutor::DoDispatch(UINT x, UINT y, UINT z) {
  SGlShader *shader = m_stages[SS_COMPUTE].shader;
  if (!shader || x == 0 || y == 0 || z == 0)
    return;
  for (const SImageSlot &image : shader->set->translation.images)
    if (SGlView *view = m_uavs[image.slot])
      Settle(*view->resource);
  SettleStage(SS_COMPUTE);
  const GLuint program = ProgramFor(*shader, VariantKey(*shader));
  if (!program)
    return;
  if (!m_computeBound) {
    glBindProgramPipeline(m_computePipeline);
    m_computeBound = true;
  }
  if (m_appliedPrograms[SS_COMPUTE] != program) {
    glUseProgramStages(m_computePipeline, GL_COMPUTE_SHADER_BIT, program);
    m_appliedPrograms[SS_COMPUTE] = program;
  }
  BindStageResources(SS_COMPUTE);
  BindConstants(SS_COMPUTE);
  BindImages();
  ++m_shared.counters.draws;
  glDispatchCompute(x, y, z);
  // Direct3D orders a dispatch's writes before everything after it.
  glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// ---- Clears ----

void CGlContextExecutor::DoClearRenderTargetView(HView view, SColor color) {
  SGlView *v = Of<SGlView>(view);
  SGlResource &r = *v->resource;
  if (!r.InGl())
    return;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(v->desc.format);
  if (info.layout.count == 0)
    return;
  SettleForWrite(r, v->desc);
  // The layer's codec gives the bytes the runtime would store; GL writes
  // them unchanged through the storage's raw transfer format.
  BYTE texel[16] = {};
  const detail::SFloat4 value{color.rgba[0], color.rgba[1], color.rgba[2],
                              color.rgba[3]};
  detail::EncodeChannelRow(info.layout, &value, 1, texel);
  ++r.version;
  const UINT mip = v->desc.firstMip;
  const auto width = static_cast<GLsizei>(std::max(1u, r.desc.width >> mip));
  const auto height = static_cast<GLsizei>(std::max(1u, r.desc.height >> mip));
  const bool volume = r.target == GL_TEXTURE_3D;
  const bool layered =
      r.target != GL_TEXTURE_2D && r.target != GL_TEXTURE_2D_MULTISAMPLE;
  glClearTexSubImage(
      r.object, static_cast<GLint>(mip), 0, 0,
      layered ? static_cast<GLint>(v->desc.firstSlice) : 0, width, height,
      layered || volume ? static_cast<GLsizei>(v->desc.sliceCount) : 1,
      r.storage->format, r.storage->type, texel);
}

void CGlContextExecutor::DoClearDepthStencilView(HView view, UINT flags,
                                                 FLOAT depth, UINT8 stencil) {
  SGlView *v = Of<SGlView>(view);
  if (!v->texture)
    return;
  SGlResource &r = *v->resource;
  if (r.mipsPending)
    MakeMips(r);
  if (r.depthClear.view != v)
    ClearDepthNow(r);
  ++r.version;
  // Kept until the next draw into the view, which clears in its own
  // framebuffer, or until anything else uses the resource; a clear of what
  // is still to be cleared changes the values only.
  SGlResource::SDepthClear &c = r.depthClear;
  c.view = v;
  if (flags & D3D11_CLEAR_DEPTH)
    c.depth = true, c.depthValue = depth;
  if ((flags & D3D11_CLEAR_STENCIL) && v->stencil)
    c.stencil = true, c.stencilValue = stencil;
  if (!c.depth && !c.stencil)
    c.view = nullptr;
}

void CGlContextExecutor::ClearDepth(GLuint framebuffer,
                                    SGlResource::SDepthClear &c) {
  // Clears obey the write masks and the scissor: open them, and send the
  // bound state again at the next draw.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  InvalidateOutputState();
  if (c.depth || c.stencil)
    ++m_shared.counters.depthClears;
  if (c.depth && c.stencil)
    glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, c.depthValue,
                              c.stencilValue);
  else if (c.depth)
    glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &c.depthValue);
  else if (c.stencil) {
    const GLint value = c.stencilValue;
    glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &value);
  }
  c = {};
}

void CGlContextExecutor::ClearDepthNow(SGlResource &r) {
  auto *v = static_cast<SGlView *>(const_cast<void *>(r.depthClear.view));
  if (!v)
    return;
  const std::array<SGlView *, kTargetSlots> none{};
  ClearDepth(FramebufferFor(none, 0, v), r.depthClear);
}

// ---- Memory ----

void CGlContextExecutor::DoMap(HResource resource, UINT subresource,
                               D3D11_MAP type, SMapped *mapped) {
  assert(mapped && "Map writes where the mapping goes");
  SGlResource &r = *Of<SGlResource>(resource);
  if (!r.memory) {
    *mapped = {};
    return;
  }
  if (type == D3D11_MAP_WRITE_DISCARD)
    r.memory->Discard(subresource);
  const SSubresourceLayout &l = r.memory->Layout(subresource);
  *mapped = {r.memory->Data(subresource), l.rowPitch, l.depthPitch};
}

void CGlContextExecutor::DoUnmap(HResource resource, UINT) {
  SGlResource &r = *Of<SGlResource>(resource);
  if (r.memory)
    r.memory->Touch();
}

void CGlContextExecutor::DoUpdateSubresource(HResource resource,
                                             UINT subresource,
                                             const D3D11_BOX *box,
                                             const void *data, UINT rowPitch,
                                             UINT depthPitch) {
  SGlResource &r = *Of<SGlResource>(resource);
  if (r.memory) {
    r.memory->Update(subresource, box, data, rowPitch, depthPitch);
    return;
  }
  Settle(r);
  UploadToGl(r, subresource, box, data, rowPitch, depthPitch);
}

// Offset of texel (x, y, z) in a subresource of main memory.
std::size_t MemoryOffset(const CResourceMemory &memory, UINT subresource,
                         UINT x, UINT y, UINT z) {
  const SSubresourceLayout &l = memory.Layout(subresource);
  if (memory.Desc().dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    return x;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(memory.Desc().format);
  const UINT blockBytes =
      std::max(1u, info.bitsPerBlock / 8) * memory.Desc().sampleCount;
  return std::size_t(z) * l.depthPitch +
         std::size_t(y / info.blockHeight) * l.rowPitch +
         std::size_t(x / info.blockWidth) * blockBytes;
}

void CGlContextExecutor::CopyRegion(SGlResource &dst, UINT dstSub, UINT x,
                                    UINT y, UINT z, SGlResource &src,
                                    UINT srcSub, const D3D11_BOX &box) {
  if (dst.memory && src.memory) {
    dst.memory->CopyRegion(dstSub, x, y, z, *src.memory, srcSub, &box);
    return;
  }
  Settle(dst);
  Settle(src);
  if (dst.memory) {
    const SSubresourceLayout &l = dst.memory->Layout(dstSub);
    ReadBack(src, srcSub, &box,
             dst.memory->Data(dstSub) +
                 MemoryOffset(*dst.memory, dstSub, x, y, z),
             l.rowPitch, l.depthPitch);
    dst.memory->Touch();
    return;
  }
  if (src.memory) {
    const SSubresourceLayout &l = src.memory->Layout(srcSub);
    const D3D11_BOX at{x,
                       y,
                       z,
                       x + (box.right - box.left),
                       y + (box.bottom - box.top),
                       z + (box.back - box.front)};
    UploadToGl(dst, dstSub, &at,
               src.memory->Data(srcSub) + MemoryOffset(*src.memory, srcSub,
                                                       box.left, box.top,
                                                       box.front),
               l.rowPitch, l.depthPitch);
    return;
  }
  CopyGlRegion(dst, dstSub, x, y, z, src, srcSub, box);
}

void CGlContextExecutor::DoCopyResource(HResource destination,
                                        HResource source) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  if (dst.memory && src.memory) {
    dst.memory->CopyFrom(*src.memory);
    return;
  }
  const UINT count =
      dst.IsBuffer() ? 1 : dst.desc.mipLevels * dst.desc.arraySize;
  for (UINT s = 0; s < count; ++s)
    CopyRegion(dst, s, 0, 0, 0, src, s, WholeBox(src, s));
}

void CGlContextExecutor::DoCopySubresourceRegion(
    HResource destination, UINT destinationSub, UINT x, UINT y, UINT z,
    HResource source, UINT sourceSub, const D3D11_BOX *box) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  CopyRegion(dst, destinationSub, x, y, z, src, sourceSub,
             box ? *box : WholeBox(src, sourceSub));
}

GLuint CGlContextExecutor::TemporaryView(const SGlResource &r,
                                         DXGI_FORMAT format, GLenum target,
                                         GLuint firstMip, GLuint mips,
                                         GLuint firstLayer, GLuint layers) {
  GLuint view = 0;
  glGenTextures(1, &view);
  const GLenum internal = (r.storage->flags & (GF_DEPTH | GF_STENCIL))
                              ? r.storage->internal
                              : GlFormat(format).internal;
  glTextureView(view, target, r.object, internal, firstMip, mips, firstLayer,
                layers);
  return view;
}

void CGlContextExecutor::Blit(GLuint fromTexture, GLint fromLevel,
                              GLint fromLayer, bool fromLayered,
                              GLuint toTexture, GLint toLevel, GLint toLayer,
                              bool toLayered, GLsizei width, GLsizei height,
                              bool depth) {
  const GLenum attachment = depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
  if (fromLayered)
    glNamedFramebufferTextureLayer(m_readFramebuffer, attachment, fromTexture,
                                   fromLevel, fromLayer);
  else
    glNamedFramebufferTexture(m_readFramebuffer, attachment, fromTexture,
                              fromLevel);
  if (toLayered)
    glNamedFramebufferTextureLayer(m_drawFramebuffer, attachment, toTexture,
                                   toLevel, toLayer);
  else
    glNamedFramebufferTexture(m_drawFramebuffer, attachment, toTexture,
                              toLevel);
  if (!depth) {
    glNamedFramebufferReadBuffer(m_readFramebuffer, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferDrawBuffer(m_drawFramebuffer, GL_COLOR_ATTACHMENT0);
  }
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  InvalidateOutputState();
  glBlitNamedFramebuffer(
      m_readFramebuffer, m_drawFramebuffer, 0, 0, width, height, 0, 0, width,
      height, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glNamedFramebufferTexture(m_readFramebuffer, attachment, 0, 0);
  glNamedFramebufferTexture(m_drawFramebuffer, attachment, 0, 0);
}

GLuint CGlContextExecutor::Resolved(SGlResource &source, UINT subresource,
                                    DXGI_FORMAT format) {
  const auto width = static_cast<GLsizei>(source.desc.width);
  const auto height = static_cast<GLsizei>(source.desc.height);
  const GLenum internal = GlFormat(format).internal;
  if (internal == 0 || !source.InGl())
    return 0;
  GLuint single = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &single);
  glTextureStorage2D(single, 1, internal, width, height);
  const UINT slice = source.Slice(subresource);
  const bool layered = source.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
  const GLuint view = TemporaryView(source, format,
                                    layered ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                                            : GL_TEXTURE_2D_MULTISAMPLE,
                                    0, 1, 0, source.desc.arraySize);
  Blit(view, 0, static_cast<GLint>(slice), layered, single, 0, 0, false, width,
       height, false);
  glDeleteTextures(1, &view);
  return single;
}

void CGlContextExecutor::DoResolveSubresource(HResource destination,
                                              UINT destinationSub,
                                              HResource source, UINT sourceSub,
                                              DXGI_FORMAT format) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  if (!src.InGl() || !dst.InGl()) {
    if (dst.memory && src.memory)
      dst.memory->ResolveFrom(destinationSub, *src.memory, sourceSub, format);
    return;
  }
  Settle(dst);
  Settle(src);
  // The same resolve again, with neither side written since, changes
  // nothing.
  SGlResource::SDerived resolve;
  resolve.version = dst.version;
  resolve.source = src.serial;
  resolve.sourceVersion = src.version;
  resolve.first = destinationSub;
  resolve.firstSlice = sourceSub;
  resolve.format = format;
  if (dst.resolve == resolve)
    return;
  const GLuint single = Resolved(src, sourceSub, format);
  if (!single)
    return;
  const bool layered = dst.target != GL_TEXTURE_2D;
  const GLuint view = TemporaryView(
      dst, format, layered ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D,
      dst.Mip(destinationSub), 1, layered ? dst.Slice(destinationSub) : 0, 1);
  Blit(single, 0, 0, false, view, 0, 0, false,
       static_cast<GLsizei>(src.desc.width),
       static_cast<GLsizei>(src.desc.height), false);
  glDeleteTextures(1, &view);
  glDeleteTextures(1, &single);
  ++dst.version;
  resolve.version = dst.version;
  dst.resolve = resolve;
}

void CGlContextExecutor::DoGenerateMips(HView view) {
  SGlView *v = Of<SGlView>(view);
  SGlResource &r = *v->resource;
  if (!r.InGl() || r.memory) {
    if (r.memory)
      r.memory->GenerateMips(v->desc);
    return;
  }
  SGlResource::SDerived mips;
  mips.first = v->desc.firstMip;
  mips.count = v->desc.mipCount;
  mips.firstSlice = v->desc.firstSlice;
  mips.slices = v->desc.sliceCount;
  mips.format = v->desc.format;
  mips.version = r.version;
  // The same mips again, with nothing written since, change nothing.
  if (r.mips == mips || (r.mipsPending && r.pendingMips == mips))
    return;
  // Mips asked for before whose levels these cover again are dropped,
  // unread; those of other levels are made first.
  if (r.mipsPending) {
    const SGlResource::SDerived &p = r.pendingMips;
    const bool volume = r.target == GL_TEXTURE_3D;
    if (mips.first <= p.first &&
        mips.first + mips.count >= p.first + p.count &&
        (volume || (mips.firstSlice <= p.firstSlice &&
                    mips.firstSlice + mips.slices >= p.firstSlice + p.slices)))
      r.mipsPending = r.mipSourceHeld = false;
  }
  Settle(r);
  mips.version = r.version;
  if (FiltersOnDevice(r, mips.format)) {
    r.pendingMips = mips;
    r.mipsPending = true;
    return;
  }
  FilterMipsInMemory(r, v->desc);
  NoteMips(r, mips);
}

bool CGlContextExecutor::FiltersOnDevice(const SGlResource &r,
                                         DXGI_FORMAT format) {
  const SGlFormat &f = GlFormat(format);
  if (f.internal == 0 || r.samples > 0 ||
      (f.flags & (GF_DEPTH | GF_STENCIL | GF_INTEGER | GF_COMPRESSED)) ||
      (r.storage->flags & (GF_DEPTH | GF_STENCIL)) ||
      dxgi::FormatInfo(format).layout.count == 0)
    return false;
  const auto known = m_mipRenderable.find(f.internal);
  if (known != m_mipRenderable.end())
    return known->second;
  GLint support = GL_NONE;
  glGetInternalformativ(GL_TEXTURE_2D, f.internal, GL_FRAMEBUFFER_RENDERABLE, 1,
                        &support);
  return m_mipRenderable[f.internal] = support == GL_FULL_SUPPORT;
}

void CGlContextExecutor::SettleTargets() {
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i])
      SettleForWrite(*m_targets[i]->resource, m_targets[i]->desc);
  if (!m_depthView)
    return;
  SGlResource &r = *m_depthView->resource;
  if (r.depthClear.view != m_depthView)
    ClearDepthNow(r);
  if (r.mipsPending)
    MakeMips(r);
}

void CGlContextExecutor::ClearBoundDepth() {
  if (!m_depthView || m_depthView->resource->depthClear.view != m_depthView)
    return;
  const D3D11_DEPTH_STENCIL_DESC &d =
      m_depthState ? m_depthState->depth : m_defaultDepthState;
  if (!d.DepthEnable && !d.StencilEnable)
    return;
  // The draw's framebuffer is as large as its smallest attachment: a
  // target smaller than the depth view, or of other slices, leaves the
  // clear to a framebuffer of the view alone.
  auto extent = [](const SGlView &v) {
    const SResourceDesc &r = v.resource->desc;
    return std::array<UINT, 4>{std::max(1u, r.width >> v.desc.firstMip),
                               std::max(1u, r.height >> v.desc.firstMip),
                               v.layered ? v.desc.sliceCount : 1u,
                               v.resource->desc.sampleCount};
  };
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i] && extent(*m_targets[i]) != extent(*m_depthView)) {
      ClearDepthNow(*m_depthView->resource);
      return;
    }
  ClearDepth(m_framebuffer, m_depthView->resource->depthClear);
}

void CGlContextExecutor::SettleStage(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  if (!s.shader)
    return;
  for (const STexturePair &pair : s.shader->set->translation.textures) {
    const SGlView *view = s.resources[pair.textureSlot];
    if (!view)
      continue;
    ClearDepthNow(*view->resource);
    if (!view->resource->mipsPending)
      continue;
    const SViewDesc &d = view->desc;
    const SGlResource::SDerived &p = view->resource->pendingMips;
    // The levels the view offers; a sampler reaches its first and as many
    // more as its largest level of detail lets it (Load reaches all). A
    // program whose reads all stay on the first level reaches no further,
    // unless the sampler moves them.
    UINT first = d.firstMip, last = d.firstMip + d.mipCount - 1;
    const SGlState *state =
        pair.samplerSlot >= 0
            ? s.samplers[static_cast<std::size_t>(pair.samplerSlot)]
            : nullptr;
    if (pair.samplerSlot >= 0) {
      const float maxLod = state ? state->maxLod : D3D11_FLOAT32_MAX;
      if (maxLod < static_cast<float>(last - first))
        last = first + static_cast<UINT>(std::ceil(std::max(maxLod, 0.0f)));
    }
    if (!pair.readsLevels && !(state && state->raisesLevel))
      last = first;
    const bool levels = last > p.first && first < p.first + p.count;
    const bool slices = view->resource->target == GL_TEXTURE_3D ||
                        (d.firstSlice < p.firstSlice + p.slices &&
                         p.firstSlice < d.firstSlice + d.sliceCount);
    if (levels && slices)
      MakeMips(*view->resource);
  }
}

void CGlContextExecutor::MakeMips(SGlResource &r) {
  r.mipsPending = false;
  FilterMipsInGl(r, r.pendingMips);
  r.mipSourceHeld = false;
  NoteMips(r, r.pendingMips);
}

void CGlContextExecutor::SettleForWrite(SGlResource &r,
                                        const SViewDesc &target) {
  ClearDepthNow(r);
  if (!r.mipsPending)
    return;
  const SGlResource::SDerived &p = r.pendingMips;
  const bool single =
      r.target == GL_TEXTURE_2D ||
      (r.target == GL_TEXTURE_2D_ARRAY && r.desc.arraySize == 1);
  if (single && target.firstMip == p.first)
    KeepMipSource(r);
  else
    MakeMips(r);
}

void CGlContextExecutor::KeepMipSource(SGlResource &r) {
  if (r.mipSourceHeld)
    return;
  const UINT top = r.pendingMips.first;
  const UINT width = std::max(1u, r.desc.width >> top);
  const UINT height = std::max(1u, r.desc.height >> top);
  if (r.mipSource &&
      (r.mipSourceWidth != width || r.mipSourceHeight != height)) {
    glDeleteTextures(1, &r.mipSource);
    r.mipSource = 0;
  }
  if (!r.mipSource) {
    glCreateTextures(GL_TEXTURE_2D, 1, &r.mipSource);
    glTextureStorage2D(r.mipSource, 1, r.storage->internal,
                       static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    r.mipSourceWidth = width;
    r.mipSourceHeight = height;
  }
  glCopyImageSubData(r.object, r.target, static_cast<GLint>(top), 0, 0, 0,
                     r.mipSource, GL_TEXTURE_2D, 0, 0, 0, 0,
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                     1);
  r.mipSourceHeld = true;
  ++m_shared.counters.mipSourceCopies;
}

// Each texel of a level averages the 2 x 2 (x 2) texels above it that
// exist, in the order and with the float arithmetic of the filter in main
// memory (CResourceMemory::GenerateMips); GL decodes, and encodes the
// average to the view's format. X8 formats store 0 in their unused byte.
constexpr char kMipVertexShader[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1),
                     float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";
constexpr char kMipFragmentShader[] = R"(
layout(location = 0) uniform int gvLayer;
layout(location = 1) uniform int gvNoAlpha;
layout(location = 0) out vec4 gvColor;
void main() {
  ivec3 d = ivec3(ivec2(gl_FragCoord.xy), gvLayer);
  ivec3 size = textureSize(gvSource, 0);
#if GV_VOLUME
  ivec3 from = 2 * d, to = min(2 * d + 2, size);
#else
  ivec3 from = ivec3(2 * d.xy, d.z), to = ivec3(min(2 * d.xy + 2, size.xy), d.z + 1);
#endif
  vec4 sum = vec4(0.0);
  float n = 0.0;
  for (int z = from.z; z < to.z; ++z)
    for (int y = from.y; y < to.y; ++y)
      for (int x = from.x; x < to.x; ++x) {
        sum += texelFetch(gvSource, ivec3(x, y, z), 0);
        n += 1.0;
      }
  gvColor = sum / n;
  if (gvNoAlpha != 0)
    gvColor.a = 0.0;
}
)";

void CGlContextExecutor::FilterMipsInGl(SGlResource &r,
                                        const SGlResource::SDerived &mips) {
  const bool volume = r.target == GL_TEXTURE_3D;
  if (!m_mipPipeline) {
    glCreateProgramPipelines(1, &m_mipPipeline);
    const char *vertex = kMipVertexShader;
    m_mipVertex = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vertex);
    for (int v = 0; v < 2; ++v) {
      const std::string source =
          std::string("#version 450\n#define GV_VOLUME ") + (v ? "1" : "0") +
          "\nlayout(binding = 0) uniform " +
          (v ? "sampler3D" : "sampler2DArray") + " gvSource;\n" +
          kMipFragmentShader;
      const char *text = source.c_str();
      m_mipFragment[v] = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &text);
    }
    for (GLuint program : {m_mipVertex, m_mipFragment[0], m_mipFragment[1]}) {
      GLint linked = 0;
      glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (!linked)
        m_device.Diagnose("the mip filter does not link");
    }
    glUseProgramStages(m_mipPipeline, GL_VERTEX_SHADER_BIT, m_mipVertex);
    glCreateFramebuffers(1, &m_mipFramebuffer);
    glNamedFramebufferDrawBuffer(m_mipFramebuffer, GL_COLOR_ATTACHMENT0);
  }
  const GLuint fragment = m_mipFragment[volume ? 1 : 0];
  glUseProgramStages(m_mipPipeline, GL_FRAGMENT_SHADER_BIT, fragment);
  glBindProgramPipeline(m_mipPipeline);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_mipFramebuffer);
  glBindVertexArray(m_emptyVao);
  glBindSampler(0, 0);
  D3D11_RASTERIZER_DESC raster = DefaultRasterizer();
  raster.CullMode = D3D11_CULL_NONE;
  ApplyRasterizer(raster);
  D3D11_DEPTH_STENCIL_DESC depth = DefaultDepthStencil();
  depth.DepthEnable = FALSE;
  ApplyDepthStencil(depth, 0);
  const FLOAT factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ApplyBlend(DefaultBlend(), factor, 0xFFFFFFFFu, 1);
  glProgramUniform1i(fragment, 1,
                     (GlFormat(mips.format).flags & GF_NO_ALPHA) ? 1 : 0);
  const GLenum target = volume ? GL_TEXTURE_3D : GL_TEXTURE_2D_ARRAY;
  const GLuint layers = volume ? 1 : r.desc.arraySize;
  for (UINT mip = mips.first + 1; mip < mips.first + mips.count; ++mip) {
    GLuint above = 0;
    if (mip == mips.first + 1 && r.mipSourceHeld) {
      glGenTextures(1, &above);
      glTextureView(above, GL_TEXTURE_2D_ARRAY, r.mipSource,
                    GlFormat(mips.format).internal, 0, 1, 0, 1);
    } else {
      above = TemporaryView(r, mips.format, target, mip - 1, 1, 0, layers);
    }
    const GLuint level =
        TemporaryView(r, mips.format, target, mip, 1, 0, layers);
    glBindTextureUnit(0, above);
    glViewportIndexedf(0, 0.0f, 0.0f,
                       static_cast<float>(std::max(1u, r.desc.width >> mip)),
                       static_cast<float>(std::max(1u, r.desc.height >> mip)));
    const UINT first = volume ? 0 : mips.firstSlice;
    const UINT count = volume ? std::max(1u, r.desc.depth >> mip) : mips.slices;
    for (UINT layer = first; layer < first + count; ++layer) {
      glNamedFramebufferTextureLayer(m_mipFramebuffer, GL_COLOR_ATTACHMENT0,
                                     level, 0, static_cast<GLint>(layer));
      glProgramUniform1i(fragment, 0, static_cast<GLint>(layer));
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++m_shared.counters.mipLevelDraws;
    }
    glNamedFramebufferTexture(m_mipFramebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    glDeleteTextures(1, &above);
    glDeleteTextures(1, &level);
  }
  ++m_shared.counters.deviceMipChains;
  // What the filter bound is bound again at the next draw.
  glBindProgramPipeline(m_computeBound ? m_computePipeline : m_pipeline);
  m_framebuffer = 0;
  m_framebufferDirty = true;
  m_appliedLayout = nullptr;
  m_vertexDirty = true;
  m_unitTexture[0] = ~GLuint(0);
  m_unitSampler[0] = ~GLuint(0);
  InvalidateOutputState();
}

// Formats GL cannot render or filter: the most detailed level is read
// back, filtered in main memory and the others written back.
void CGlContextExecutor::FilterMipsInMemory(SGlResource &r,
                                            const SViewDesc &view) {
  SResourceDesc desc = r.desc;
  desc.usage = D3D11_USAGE_STAGING;
  desc.bindFlags = 0;
  if (!r.mipStaging)
    r.mipStaging = CResourceMemory::Create(desc);
  CResourceMemory *memory = r.mipStaging.get();
  if (!memory)
    return;
  ++m_shared.counters.memoryMipChains;
  const bool volume = r.target == GL_TEXTURE_3D;
  const UINT firstSlice = volume ? 0 : view.firstSlice;
  const UINT slices = volume ? 1 : view.sliceCount;
  for (UINT slice = firstSlice; slice < firstSlice + slices; ++slice) {
    const UINT top = view.firstMip + slice * desc.mipLevels;
    const SSubresourceLayout &l = memory->Layout(top);
    ReadBack(r, top, nullptr, memory->Data(top), l.rowPitch, l.depthPitch);
  }
  memory->GenerateMips(view);
  for (UINT slice = firstSlice; slice < firstSlice + slices; ++slice)
    for (UINT mip = view.firstMip + 1; mip < view.firstMip + view.mipCount;
         ++mip) {
      const UINT sub = mip + slice * desc.mipLevels;
      const SSubresourceLayout &l = memory->Layout(sub);
      UploadToGl(r, sub, nullptr, memory->Data(sub), l.rowPitch, l.depthPitch);
    }
}

void CGlContextExecutor::NoteMips(SGlResource &r, SGlResource::SDerived mips) {
  ++r.version;
  // A resolve into a level these mips leave alone stays as it was.
  const bool volume = r.target == GL_TEXTURE_3D;
  const UINT firstSlice = volume ? 0 : mips.firstSlice;
  const UINT slices = volume ? 1 : mips.slices;
  const UINT resolvedMip = r.Mip(r.resolve.first);
  const UINT resolvedSlice = r.Slice(r.resolve.first);
  const bool resolveKept =
      r.resolve.version == mips.version &&
      !(resolvedSlice >= firstSlice && resolvedSlice < firstSlice + slices &&
        resolvedMip > mips.first && resolvedMip < mips.first + mips.count);
  mips.version = r.version;
  r.mips = mips;
  if (resolveKept)
    r.resolve.version = r.version;
}

// ---- Present ----

void CGlContextExecutor::DoPresent(HResource backBuffer, HWND window,
                                   UINT syncInterval) {
  SGlResource &r = *Of<SGlResource>(backBuffer);
  m_present.width = r.desc.width;
  m_present.height = r.desc.height;
  m_present.syncInterval = syncInterval;
  m_present.valid = false;
  m_present.shown = false;
  if (!r.InGl())
    return;
  Settle(r);
  const DXGI_FORMAT format = r.desc.format;
  SGlResource single;
  const SGlResource *from = &r;
  if (r.samples > 0) {
    single.desc = r.desc;
    single.desc.sampleCount = 1;
    single.desc.mipLevels = single.desc.arraySize = 1;
    single.object = Resolved(r, 0, format);
    single.target = GL_TEXTURE_2D;
    single.storage = &GlFormat(format);
    single.storageFormat = format;
    from = &single;
  }
  const std::size_t pixels = std::size_t(r.desc.width) * r.desc.height;
  if (format == DXGI_FORMAT_R8G8B8A8_UNORM) {
    m_present.rgba.resize(pixels * 4);
    DownloadFromGl(*from, 0, nullptr, m_present.rgba.data(), r.desc.width * 4,
                   r.desc.width * r.desc.height * 4);
    m_present.valid = true;
  } else if (format == DXGI_FORMAT_B8G8R8A8_UNORM ||
             format == DXGI_FORMAT_B8G8R8X8_UNORM) {
    // The Direct3D 9 back buffers: GL stores them as RGBA8 and hands the
    // bytes over in that order at memory speed, where a staging copy in
    // their own order converted pixel by pixel took a third of a frame of
    // the demonstration with hard shadows. The X format's alpha, which
    // draws may have written, shows opaque.
    m_present.rgba.resize(pixels * 4);
    glGetTextureSubImage(
        from->object, 0, 0, 0, 0, static_cast<GLsizei>(r.desc.width),
        static_cast<GLsizei>(r.desc.height), 1, GL_RGBA, GL_UNSIGNED_BYTE,
        static_cast<GLsizei>(m_present.rgba.size()), m_present.rgba.data());
    if (format == DXGI_FORMAT_B8G8R8X8_UNORM)
      for (std::size_t i = 3; i < m_present.rgba.size(); i += 4)
        m_present.rgba[i] = 0xFF;
    m_present.valid = true;
  } else {
    SResourceDesc desc = from->desc;
    desc.sampleCount = 1;
    desc.mipLevels = desc.arraySize = 1;
    desc.usage = D3D11_USAGE_STAGING;
    desc.bindFlags = 0;
    std::unique_ptr<CResourceMemory> memory = CResourceMemory::Create(desc);
    if (memory) {
      const SSubresourceLayout &l = memory->Layout(0);
      DownloadFromGl(*from, 0, nullptr, memory->Data(0), l.rowPitch,
                     l.depthPitch);
      m_present.valid = memory->ReadRgba8(&m_present.rgba);
    }
  }
  if (single.object)
    glDeleteTextures(1, &single.object);
  m_present.shown =
      m_present.valid && dxgi::PresentToWindow(window, m_present.rgba.data(),
                                               r.desc.width, r.desc.height);
}

CGlDevice *GlDeviceOf(IDeviceExecutor &executor) {
  return dynamic_cast<CGlDevice *>(&executor);
}

} // namespace

std::unique_ptr<IDeviceExecutor>
CreateGlExecutor(std::string *error, const SExecutorOptions &options) {
  auto shared = std::make_unique<SDeviceShared>();
  SDeviceShared *sink = shared.get();
  std::string reason;
  std::unique_ptr<CGlContext> gl = CGlContext::Create(
      [sink](const std::string &message) {
        sink->diagnostics.push_back(message);
      },
      &reason);
  if (!gl) {
    if (error)
      *error = reason;
    return nullptr;
  }
  return std::make_unique<CGlDevice>(std::move(shared), std::move(gl), options);
}

bool IsGlExecutor(IDeviceExecutor &executor) {
  return GlDeviceOf(executor) != nullptr;
}

bool GlRenderer(IDeviceExecutor &executor, std::string *renderer) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *renderer = device->Renderer();
  return true;
}

bool GlCounters(IDeviceExecutor &executor,
                testing::SD3DExecutorCounters *counters) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *counters = device->Shared().counters;
  return true;
}

bool GlDiagnostics(IDeviceExecutor &executor,
                   std::vector<std::string> *messages) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *messages = device->Shared().diagnostics;
  return true;
}

bool ClearGlDiagnostics(IDeviceExecutor &executor) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  device->Shared().diagnostics.clear();
  return true;
}

bool GlLastPresent(IDeviceExecutor &executor,
                   testing::SD3D11PresentedImage *image) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  const SPresent &p = device->GlContext().LastPresent();
  if (!p.valid && p.width == 0)
    return false;
  p.CopyTo(*image);
  return true;
}

} // namespace platform::gl
