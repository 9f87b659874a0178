// GlStates.cpp: one table per Direct3D enumeration, and the GL calls of
// each state description.
#include "platform/src/gl/GlStates.h"

#include <EGL/egl.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::gl {
namespace {

// Turns Direct3D 11 sampler and output state into OpenGL calls. Enumeration values go through
// tables that start at Direct3D's value 1, so From1 reads row value - 1; filters are read as bits
// instead. The Create functions build new sampler objects, two of them by editing a copy of the
// description and handing it to CreateGlSampler. The Apply functions write global state of the
// current context and keep no record of it, so a context must be current and the caller decides
// when they run again.
constexpr GLenum kComparisons[] = {
    GL_NEVER,    // D3D11_COMPARISON_NEVER
    GL_LESS,     // D3D11_COMPARISON_LESS
    GL_EQUAL,    // D3D11_COMPARISON_EQUAL
    GL_LEQUAL,   // D3D11_COMPARISON_LESS_EQUAL
    GL_GREATER,  // D3D11_COMPARISON_GREATER
    GL_NOTEQUAL, // D3D11_COMPARISON_NOT_EQUAL
    GL_GEQUAL,   // D3D11_COMPARISON_GREATER_EQUAL
    GL_ALWAYS,   // D3D11_COMPARISON_ALWAYS
};
// Checks the length alone. Two swapped rows would still compile, so the row order has to follow
// the enumeration by hand.
static_assert(std::size(kComparisons) == D3D11_COMPARISON_ALWAYS,
              "one row per comparison, from NEVER = 1");

constexpr GLenum kAddressModes[] = {
    GL_REPEAT,               // D3D11_TEXTURE_ADDRESS_WRAP
    GL_MIRRORED_REPEAT,      // D3D11_TEXTURE_ADDRESS_MIRROR
    GL_CLAMP_TO_EDGE,        // D3D11_TEXTURE_ADDRESS_CLAMP
    GL_CLAMP_TO_BORDER,      // D3D11_TEXTURE_ADDRESS_BORDER
    GL_MIRROR_CLAMP_TO_EDGE, // D3D11_TEXTURE_ADDRESS_MIRROR_ONCE
};
static_assert(std::size(kAddressModes) == D3D11_TEXTURE_ADDRESS_MIRROR_ONCE,
              "one row per address mode, from WRAP = 1");

// The names cross over between the two interfaces: GL_INCR and GL_DECR stop at the ends of the
// range, so they stand for the _SAT operations, while Direct3D's plain INCR and DECR wrap round.
constexpr GLenum kStencilOps[] = {
    GL_KEEP,      // D3D11_STENCIL_OP_KEEP
    GL_ZERO,      // D3D11_STENCIL_OP_ZERO
    GL_REPLACE,   // D3D11_STENCIL_OP_REPLACE
    GL_INCR,      // D3D11_STENCIL_OP_INCR_SAT
    GL_DECR,      // D3D11_STENCIL_OP_DECR_SAT
    GL_INVERT,    // D3D11_STENCIL_OP_INVERT
    GL_INCR_WRAP, // D3D11_STENCIL_OP_INCR
    GL_DECR_WRAP, // D3D11_STENCIL_OP_DECR
};
static_assert(std::size(kStencilOps) == D3D11_STENCIL_OP_DECR,
              "one row per stencil operation, from KEEP = 1");

// The two filler rows keep the later factors in place: D3D11_BLEND_BLEND_FACTOR is 14 and has to
// be found at index 13.
constexpr GLenum kBlends[] = {
    GL_ZERO,                     // D3D11_BLEND_ZERO
    GL_ONE,                      // D3D11_BLEND_ONE
    GL_SRC_COLOR,                // D3D11_BLEND_SRC_COLOR
    GL_ONE_MINUS_SRC_COLOR,      // D3D11_BLEND_INV_SRC_COLOR
    GL_SRC_ALPHA,                // D3D11_BLEND_SRC_ALPHA
    GL_ONE_MINUS_SRC_ALPHA,      // D3D11_BLEND_INV_SRC_ALPHA
    GL_DST_ALPHA,                // D3D11_BLEND_DEST_ALPHA
    GL_ONE_MINUS_DST_ALPHA,      // D3D11_BLEND_INV_DEST_ALPHA
    GL_DST_COLOR,                // D3D11_BLEND_DEST_COLOR
    GL_ONE_MINUS_DST_COLOR,      // D3D11_BLEND_INV_DEST_COLOR
    GL_SRC_ALPHA_SATURATE,       // D3D11_BLEND_SRC_ALPHA_SAT
    GL_ZERO,                     // 12: no such factor
    GL_ZERO,                     // 13: no such factor
    GL_CONSTANT_COLOR,           // D3D11_BLEND_BLEND_FACTOR
    GL_ONE_MINUS_CONSTANT_COLOR, // D3D11_BLEND_INV_BLEND_FACTOR
    GL_SRC1_COLOR,               // D3D11_BLEND_SRC1_COLOR
    GL_ONE_MINUS_SRC1_COLOR,     // D3D11_BLEND_INV_SRC1_COLOR
    GL_SRC1_ALPHA,               // D3D11_BLEND_SRC1_ALPHA
    GL_ONE_MINUS_SRC1_ALPHA,     // D3D11_BLEND_INV_SRC1_ALPHA
};
static_assert(std::size(kBlends) == D3D11_BLEND_INV_SRC1_ALPHA,
              "one row per blend factor, from ZERO = 1");

constexpr GLenum kBlendOps[] = {
    GL_FUNC_ADD,              // D3D11_BLEND_OP_ADD
    GL_FUNC_SUBTRACT,         // D3D11_BLEND_OP_SUBTRACT
    GL_FUNC_REVERSE_SUBTRACT, // D3D11_BLEND_OP_REV_SUBTRACT
    GL_MIN,                   // D3D11_BLEND_OP_MIN
    GL_MAX,                   // D3D11_BLEND_OP_MAX
};
static_assert(std::size(kBlendOps) == D3D11_BLEND_OP_MAX,
              "one row per blend operation, from ADD = 1");

// The public side validated the descriptions; these look-ups only guard
// against values outside the tables.
template <class Table> GLenum From1(const Table &table, unsigned value) {
  // The lower bound is tested first because value is unsigned and value - 1 would wrap for 0. For
  // comparisons, LESS_EQUAL = 4 reads index 3, GL_LEQUAL, while 0 or 9 falls back to the first
  // row, GL_NEVER.
  return value >= 1 && value <= std::size(table) ? table[value - 1] : table[0];
}

GLenum StencilOp(D3D11_STENCIL_OP op) { return From1(kStencilOps, op); }
GLenum Blend(D3D11_BLEND blend) { return From1(kBlends, blend); }
GLenum BlendOp(D3D11_BLEND_OP op) { return From1(kBlendOps, op); }
GLenum Address(D3D11_TEXTURE_ADDRESS_MODE mode) {
  return From1(kAddressModes, mode);
}

// D3D11_FILTER bits: mip filter in bit 0, magnification in bit 2,
// minification in bit 4, anisotropy in bit 6, comparison in bit 7.
bool MipLinear(D3D11_FILTER f) { return f & 0x01; }
bool MagLinear(D3D11_FILTER f) { return f & 0x04; }
bool MinLinear(D3D11_FILTER f) { return f & 0x10; }
bool Anisotropic(D3D11_FILTER f) { return f & 0x40; }

// Depth bias with a clamp: GL 4.6 and EXT_polygon_offset_clamp, which
// glvnd does not export; without it the bias goes unclamped.
void PolygonOffset(GLfloat slope, GLfloat units, GLfloat clamp) {
  using Clamped = void(APIENTRY *)(GLfloat, GLfloat, GLfloat);
  // Looked up once, on the first call, and kept for the life of the process; that first call
  // therefore needs EGL to be usable.
  static const auto clamped =
      reinterpret_cast<Clamped>(eglGetProcAddress("glPolygonOffsetClampEXT"));
  if (clamped)
    clamped(slope, units, clamp);
  else
    glPolygonOffset(slope, units);
}

void SetEnabled(GLenum capability, bool on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

} // namespace

bool IsComparisonFilter(D3D11_FILTER filter) {
  // Bits 7 and 8 form one field, so both are tested. COMPARISON_MIN_MAG_MIP_LINEAR, 0x95, leaves
  // 0x80 and passes; the minimum filters leave 0x100 and the maximum filters 0x180, which bit 7
  // alone would mistake for a comparison.
  return (filter & 0x180) == 0x80;
}

GLenum GlComparison(D3D11_COMPARISON_FUNC func) {
  return From1(kComparisons, func);
}

SFilterLinearity FilterLinearity(D3D11_FILTER filter) {
  // The anisotropy bit overrides the three linearity bits, by the same rule as in CreateGlSampler;
  // the two must stay in step.
  const bool anisotropic = Anisotropic(filter);
  return {anisotropic || MinLinear(filter), anisotropic || MagLinear(filter),
          anisotropic || MipLinear(filter)};
}

// Sets everything by sampler name, so no texture unit's binding changes. The new object belongs to
// the caller.
GLuint CreateGlSampler(const D3D11_SAMPLER_DESC &d) {
  GLuint sampler = 0;
  glCreateSamplers(1, &sampler);
  const bool anisotropic = Anisotropic(d.Filter);
  const bool minLinear = anisotropic || MinLinear(d.Filter);
  const bool mipLinear = anisotropic || MipLinear(d.Filter);
  const bool magLinear = anisotropic || MagLinear(d.Filter);
  // A sampler that reaches level 0 alone and filters it one way whether
  // it magnifies or minifies samples as a filter without mip-maps does,
  // which spares the rasteriser its level selection.
  const bool levelZeroOnly =
      !anisotropic && d.MaxLOD <= 0.0f && minLinear == magLinear;
  // GL folds minification and mip filtering into one value. Filter 0x14 (linear min and mag, point
  // mip) gives GL_LINEAR_MIPMAP_NEAREST; filter 0x15 with MaxLOD 0 takes the short way to
  // GL_LINEAR. Where min and mag differ, the mip-mapped form stays even at level 0.
  const GLenum minFilter =
      levelZeroOnly ? (minLinear ? GL_LINEAR : GL_NEAREST)
      : minLinear
          ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
          : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                      static_cast<GLint>(minFilter));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                      magLinear ? GL_LINEAR : GL_NEAREST);
  // Without the anisotropy bit MaxAnisotropy is ignored and GL's default of 1 remains, whatever
  // number the description holds.
  if (anisotropic)
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        static_cast<GLfloat>(d.MaxAnisotropy));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                      static_cast<GLint>(Address(d.AddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                      static_cast<GLint>(Address(d.AddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R,
                      static_cast<GLint>(Address(d.AddressW)));
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, d.MipLODBias);
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, d.MinLOD);
  glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, d.MaxLOD);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, d.BorderColor);
  // A new sampler starts with comparison off, so the other filters need no call here and their
  // ComparisonFunc is never read.
  if (IsComparisonFilter(d.Filter)) {
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE,
                        GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC,
                        static_cast<GLint>(GlComparison(d.ComparisonFunc)));
  }
  return sampler;
}

GLuint CreateIsotropicGlSampler(const D3D11_SAMPLER_DESC &desc) {
  // With MaxAnisotropy at 0 or 1 there is no anisotropy to take away, so no second object is made.
  // Callers must take 0 as "no twin", not as a failure.
  if (!Anisotropic(desc.Filter) || desc.MaxAnisotropy <= 1)
    return 0;
  D3D11_SAMPLER_DESC twin = desc;
  // The comparison bit has to survive the change of filter, or the twin would return texels where
  // a shadow look-up expects a comparison result.
  twin.Filter = IsComparisonFilter(desc.Filter)
                    ? D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR
                    : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  twin.MaxAnisotropy = 1;
  return CreateGlSampler(twin);
}

GLuint CreatePlainGlSampler(const D3D11_SAMPLER_DESC &desc) {
  if (!IsComparisonFilter(desc.Filter))
    return 0;
  // The copy keeps the address modes and the border colour. ComparisonFunc is copied too but has
  // no effect, as the point filter is not a comparison filter.
  D3D11_SAMPLER_DESC plain = desc;
  plain.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  plain.MaxAnisotropy = 1;
  plain.MipLODBias = 0.0f;
  plain.MinLOD = -D3D11_FLOAT32_MAX;
  // The open upper limit also keeps CreateGlSampler off its level 0 shortcut, so the filter
  // becomes GL_NEAREST_MIPMAP_NEAREST and the level the program asks for is honoured.
  plain.MaxLOD = D3D11_FLOAT32_MAX;
  return CreateGlSampler(plain);
}

D3D11_RASTERIZER_DESC DefaultRasterizer() {
  // Zeroing first leaves bias, scissor test and FrontCounterClockwise off, so only the fields with
  // another default are set.
  D3D11_RASTERIZER_DESC d{};
  d.FillMode = D3D11_FILL_SOLID;
  d.CullMode = D3D11_CULL_BACK;
  d.DepthClipEnable = TRUE;
  return d;
}

D3D11_DEPTH_STENCIL_DESC DefaultDepthStencil() {
  // StencilEnable stays FALSE from the zeroing; the masks and face operations below are still
  // valid values, since ApplyDepthStencil sends them whether or not the test is on.
  D3D11_DEPTH_STENCIL_DESC d{};
  d.DepthEnable = TRUE;
  d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  d.DepthFunc = D3D11_COMPARISON_LESS;
  d.StencilReadMask = D3D11_DEFAULT_STENCIL_READ_MASK;
  d.StencilWriteMask = D3D11_DEFAULT_STENCIL_WRITE_MASK;
  const D3D11_DEPTH_STENCILOP_DESC face{
      D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
      D3D11_COMPARISON_ALWAYS};
  d.FrontFace = face;
  d.BackFace = face;
  return d;
}

D3D11_BLEND_DESC DefaultBlend() {
  D3D11_BLEND_DESC d{};
  // All targets are filled although IndependentBlendEnable is FALSE and only entry 0 is then read.
  // ONE, ZERO and ADD write the source unchanged; BlendEnable stays FALSE.
  for (D3D11_RENDER_TARGET_BLEND_DESC &t : d.RenderTarget) {
    t.SrcBlend = t.SrcBlendAlpha = D3D11_BLEND_ONE;
    t.DestBlend = t.DestBlendAlpha = D3D11_BLEND_ZERO;
    t.BlendOp = t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  }
  return d;
}

void ApplyRasterizer(const D3D11_RASTERIZER_DESC &d) {
  glPolygonMode(GL_FRONT_AND_BACK,
                d.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
  SetEnabled(GL_CULL_FACE, d.CullMode != D3D11_CULL_NONE);
  // With CULL_NONE this still sets GL_BACK, which has no effect while culling is disabled.
  glCullFace(d.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
  // Clip-space y is negated (GlExecutor.h): GL sees Direct3D's winding
  // mirrored.
  glFrontFace(d.FrontCounterClockwise ? GL_CW : GL_CCW);
  // Either term alone turns the offset on, for example DepthBias 0 with a slope of 1.5; a clamp
  // alone does not. When both are 0 the old offset stays in GL but is unused, as both switches go
  // off.
  const bool bias = d.DepthBias != 0 || d.SlopeScaledDepthBias != 0.0f;
  SetEnabled(GL_POLYGON_OFFSET_FILL, bias);
  SetEnabled(GL_POLYGON_OFFSET_LINE, bias);
  if (bias)
    PolygonOffset(d.SlopeScaledDepthBias, static_cast<GLfloat>(d.DepthBias),
                  d.DepthBiasClamp);
  // The sense is inverted: GL_DEPTH_CLAMP stops clipping against the near and far planes, which is
  // what DepthClipEnable FALSE asks for.
  SetEnabled(GL_DEPTH_CLAMP, !d.DepthClipEnable);
  SetEnabled(GL_SCISSOR_TEST, d.ScissorEnable);
}

void ApplyDepthStencil(const D3D11_DEPTH_STENCIL_DESC &d, UINT stencilRef) {
  SetEnabled(GL_DEPTH_TEST, d.DepthEnable);
  glDepthMask(d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE
                                                             : GL_FALSE);
  glDepthFunc(GlComparison(d.DepthFunc));
  SetEnabled(GL_STENCIL_TEST, d.StencilEnable);
  // Only the low 8 bits count, so a reference of 0x101 compares and writes as 1.
  const auto ref = static_cast<GLint>(stencilRef & 0xFF);
  // Direct3D has one reference and one pair of masks for both faces, so these repeat while the
  // functions and operations differ.
  for (const auto &[face, op] :
       {std::pair{GL_FRONT, &d.FrontFace}, std::pair{GL_BACK, &d.BackFace}}) {
    glStencilFuncSeparate(face, GlComparison(op->StencilFunc), ref,
                          d.StencilReadMask);
    glStencilOpSeparate(face, StencilOp(op->StencilFailOp),
                        StencilOp(op->StencilDepthFailOp),
                        StencilOp(op->StencilPassOp));
    glStencilMaskSeparate(face, d.StencilWriteMask);
  }
}

void ApplyBlend(const D3D11_BLEND_DESC &d, const FLOAT factor[4],
                UINT sampleMask, UINT targets) {
  SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, d.AlphaToCoverageEnable);
  // At least target 0 is set, even for a pass without colour targets. With independent blending i
  // indexes RenderTarget, so targets must not exceed its 8 entries.
  for (UINT i = 0; i < std::max(targets, 1u); ++i) {
    const D3D11_RENDER_TARGET_BLEND_DESC &t =
        d.RenderTarget[d.IndependentBlendEnable ? i : 0];
    if (t.BlendEnable)
      glEnablei(GL_BLEND, i);
    else
      glDisablei(GL_BLEND, i);
    glBlendFuncSeparatei(i, Blend(t.SrcBlend), Blend(t.DestBlend),
                         Blend(t.SrcBlendAlpha), Blend(t.DestBlendAlpha));
    glBlendEquationSeparatei(i, BlendOp(t.BlendOp), BlendOp(t.BlendOpAlpha));
    // Red, green, blue and alpha are bits 0 to 3: a mask of 0x7 writes colour and leaves alpha
    // alone.
    const UINT8 m = t.RenderTargetWriteMask;
    glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
  }
  glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  // All bits set keeps every sample, so the test can be off. The mask word is written either way
  // and is right when the test comes on.
  SetEnabled(GL_SAMPLE_MASK, sampleMask != 0xFFFFFFFFu);
  glSampleMaski(0, sampleMask);
}

} // namespace platform::gl
