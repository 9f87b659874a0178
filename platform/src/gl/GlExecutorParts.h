// GlExecutorParts.h: the objects behind the OpenGL executor's handles, its
// device and its context, shared by the files that carry out the calls by
// concern: GlDevice.cpp (resources, views, shaders, layouts and states),
// GlContextState.cpp (bindings, framebuffers, programs and the state sent
// at a draw), GlDraws.cpp (draws, dispatches, clears and what a draw
// settles first), GlMips.cpp (mip chains), GlTransfers.cpp (maps, copies,
// resolves, read-back and present). GlExecutor.cpp makes the executor.
#ifndef GV_PLATFORM_SRC_GL_GLEXECUTORPARTS_H
#define GV_PLATFORM_SRC_GL_GLEXECUTORPARTS_H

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

namespace platform::gl::glexec {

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
  // Of an anisotropic sampler: the same without anisotropy, for reads
  // without derivatives (at an explicit level of detail), which the
  // shading language filters alike in every direction and llvmpipe would
  // stretch along the pixel quad's own differences.
  GLuint isotropic = 0;
  bool comparison = false;
  // Of a comparison sampler: what a program that compares a colour texture
  // itself reads it through, and the filtering, comparison and level of
  // detail that the program applies.
  GLuint plain = 0;
  SFilterLinearity linearity;
  D3D11_COMPARISON_FUNC comparisonFunc = D3D11_COMPARISON_NEVER;
  float minLod = 0.0f;
  float lodBias = 0.0f;
  float maxLod = 0.0f; // of a sampler: the last level it reaches
  // Whether it moves a read of the first level further (a least level of
  // detail or a bias above 0).
  bool raisesLevel = false;
  D3D11_RASTERIZER_DESC rasterizer{};
  D3D11_DEPTH_STENCIL_DESC depth{};
  D3D11_BLEND_DESC blend{};
};

inline std::string Upper(const char *text) {
  std::string upper = text ? text : "";
  for (char &c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

inline GLenum StageBit(ORV_SHADER_STAGE stage) {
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

inline GLenum ShaderType(ORV_SHADER_STAGE stage) {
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
inline std::optional<GLenum> Mode(D3D11_PRIMITIVE_TOPOLOGY topology) {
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

inline SAttribFormat AttribFormat(DXGI_FORMAT format) {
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

CGlDevice *GlDeviceOf(d3d11::IDeviceExecutor &executor);

} // namespace platform::gl::glexec

#endif
