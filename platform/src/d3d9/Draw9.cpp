// Draw9.cpp: a draw of the Direct3D 9 device: validation, the snapshot,
// and the translation into executor calls.
//
// Layer choices: alpha testing is carried out only with D3DCMP_ALWAYS
// (which the engine sets); any other function is recorded as a problem
// and the draw goes on without the test. Draws with any other problem are
// recorded and not carried out.
#include "platform/src/d3d9/Device9.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <type_traits>

namespace platform::d3d9 {
namespace {

// Many Direct3D 9 states carry a float's bit pattern in a DWORD. Copying the bytes keeps the
// pattern, where a cast would convert the number: 0x3F800000 gives 1.0f here, not 1065353216.0f.
float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Turns a primitive count into the number of vertices, or of indices in an indexed draw, that the
// executor takes. Four triangles need 12 in a list but 6 in a strip, where each triangle after the
// first adds one. Draw has already refused types outside the enumeration, so the final zero is a
// fallback.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
  case D3DPT_POINTLIST:
    return primitives;
  case D3DPT_LINELIST:
    return primitives * 2;
  case D3DPT_LINESTRIP:
    return primitives + 1;
  case D3DPT_TRIANGLELIST:
    return primitives * 3;
  case D3DPT_TRIANGLESTRIP:
  case D3DPT_TRIANGLEFAN:
    return primitives + 2;
  }
  return 0;
}

// A triangle fan falls into the default here, but Draw marks fans as fatal before Translate runs,
// so only real triangle lists reach the executor through that branch.
D3D11_PRIMITIVE_TOPOLOGY Topology(D3DPRIMITIVETYPE type) {
  switch (type) {
  case D3DPT_POINTLIST:
    return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
  case D3DPT_LINELIST:
    return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
  case D3DPT_LINESTRIP:
    return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
  case D3DPT_TRIANGLESTRIP:
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
  default:
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  }
}

SName9 NameOf(const CChild9 *child) { return child ? child->Name() : SName9{}; }

// Both bounds are inclusive. The translators below use it before casting a raw state to a Direct3D
// 11 enumeration, because an application may store any DWORD in a state: with bounds 1 and 8, a
// value of 0 or 9 becomes the fallback.
DWORD Valid(DWORD value, DWORD low, DWORD high, DWORD fallback) {
  return value >= low && value <= high ? value : fallback;
}

// The cast works because both APIs number the factors alike from 1 to 11 and at 14 and 15. The
// values 12 and 13 are the Direct3D 9 "both" factors, which have no counterpart; BlendState
// replaces them when they are the source factor.
D3D11_BLEND ColourBlend(DWORD blend) {
  return static_cast<D3D11_BLEND>(Valid(blend, 1, 15, D3DBLEND_ONE));
}

// Blend factors of the alpha channel may not name colours.
D3D11_BLEND AlphaBlend(D3D11_BLEND blend) {
  switch (blend) {
  case D3D11_BLEND_SRC_COLOR:
    return D3D11_BLEND_SRC_ALPHA;
  case D3D11_BLEND_INV_SRC_COLOR:
    return D3D11_BLEND_INV_SRC_ALPHA;
  case D3D11_BLEND_DEST_COLOR:
    return D3D11_BLEND_DEST_ALPHA;
  case D3D11_BLEND_INV_DEST_COLOR:
    return D3D11_BLEND_INV_DEST_ALPHA;
  default:
    return blend;
  }
}

// D3DCOLOR keeps alpha in the top byte and blue in the lowest, while the output runs red, green,
// blue, alpha. For example 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void ColourOfArgb(DWORD c, FLOAT out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Float to integer as a shader's conversion does: toward zero, saturated.
std::int32_t IntOf(float f) {
  // NaN fails both range comparisons below, so it must be caught first: casting it to an integer
  // is undefined behaviour.
  if (std::isnan(f))
    return 0;
  // As a float this limit rounds up to 2147483648, so the largest value that passes on to the cast
  // is 2147483520, which fits. Casting a float outside the integer's range would be undefined.
  if (f >= 2147483647.0f)
    return 2147483647;
  if (f <= -2147483648.0f)
    return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

} // namespace

// Appends one line to the problems of the current draw. Text beyond 255 characters is cut off by
// vsnprintf, and the newline is added afterwards, so even a cut message ends its own line.
void SDrawBuilder9::Problem(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  problems += text;
  problems += '\n';
}

void CDevice9::ForgetSent() {
  // A handle the executor may hand out again must not look already sent.
  m_sent = SSent{};
  // A real count is at most 4, so this value matches none and SendTargets must send again. With
  // the default of 0, a draw without targets or depth would compare equal to the emptied record
  // and leave the old targets bound.
  m_sent.targetCount = ~0u;
}

void CDevice9::UnbindShaderViews() {
  // Emptying the record first keeps it in step with the context: after the call below all sixteen
  // slots of both stages are empty, as m_sent.views then says, and the next draw sends each view
  // that it reads.
  ForgetSent();
  if (!m_executor)
    return;
  const HView none[16] = {};
  for (const d3d11::ORV_SHADER_STAGE stage :
       {d3d11::SS_VERTEX, d3d11::SS_PIXEL})
    Context().SetShaderResources(stage, 0, std::span<const HView>(none, 16));
}

// Returns one state object per distinct description, creating it on first use. Equal descriptions
// therefore give the same handle, and Translate can compare handles to decide whether a state must
// be sent.
template <class Desc>
HState CDevice9::CachedState(StateCache &cache, const Desc &desc,
                             testing::ORV_D3D11_OBJECT kind) {
  // The description is hashed and compared as raw bytes, so the callers start from a
  // value-initialised one and fill it in.
  const auto *bytes = reinterpret_cast<const unsigned char *>(&desc);
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < sizeof desc; ++i)
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  std::vector<SStateEntry> &bucket = cache[hash];
  // The hash only picks the bucket; the byte comparison decides, so two descriptions that collide
  // still get their own objects. Each cache must hold a single description type, since the
  // comparison reads sizeof desc bytes from every entry. That is why m_stateCache has four
  // elements, one for each kind of state.
  for (const SStateEntry &entry : bucket)
    if (std::memcmp(entry.desc.data(), &desc, sizeof desc) == 0)
      return entry.state;
  HState state;
  const d3d11::SObjectName name = NextExecutorName(kind);
  if constexpr (std::is_same_v<Desc, D3D11_RASTERIZER_DESC>)
    state = m_executor->CreateRasterizerState(name, desc);
  else if constexpr (std::is_same_v<Desc, D3D11_DEPTH_STENCIL_DESC>)
    state = m_executor->CreateDepthStencilState(name, desc);
  else if constexpr (std::is_same_v<Desc, D3D11_BLEND_DESC>)
    state = m_executor->CreateBlendState(name, desc);
  else
    state = m_executor->CreateSamplerState(name, desc);
  bucket.push_back(
      {std::string(reinterpret_cast<const char *>(bytes), sizeof desc), state});
  return state;
}

HState CDevice9::RasterizerState() {
  const DWORD *rs = m_state.renderStates;
  D3D11_RASTERIZER_DESC d{};
  d.FillMode = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? D3D11_FILL_WIREFRAME
                                                       : D3D11_FILL_SOLID;
  // Direct3D 9 culls counter-clockwise faces with D3DCULL_CCW: with
  // clockwise front faces, those are the back faces.
  switch (rs[D3DRS_CULLMODE]) {
  // The cull mode names the winding to drop, while Direct3D 11 names a face. Clockwise faces are
  // front faces here, so D3DCULL_CW drops the front.
  case D3DCULL_NONE:
    d.CullMode = D3D11_CULL_NONE;
    break;
  case D3DCULL_CW:
    d.CullMode = D3D11_CULL_FRONT;
    break;
  default:
    d.CullMode = D3D11_CULL_BACK;
  }
  d.FrontCounterClockwise = FALSE;
  // Direct3D 9 gives the bias as a fraction of the depth range, Direct3D 11 as a whole number of
  // depth steps. The factor is 2^24 - 1, so a bias of 0.0001 becomes 1677 after truncation toward
  // zero.
  d.DepthBias = static_cast<INT>(FloatOf(rs[D3DRS_DEPTHBIAS]) * 16777215.0f);
  d.SlopeScaledDepthBias = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  // Without clipping, what lies before the near or beyond the far plane is
  // drawn with its depth clamped to the depth range.
  d.DepthClipEnable = rs[D3DRS_CLIPPING] ? TRUE : FALSE;
  d.ScissorEnable = rs[D3DRS_SCISSORTESTENABLE] ? TRUE : FALSE;
  d.MultisampleEnable = rs[D3DRS_MULTISAMPLEANTIALIAS] ? TRUE : FALSE;
  d.AntialiasedLineEnable = rs[D3DRS_ANTIALIASEDLINEENABLE] ? TRUE : FALSE;
  return CachedState(m_stateCache[0], d, testing::DXO_RASTERIZER_STATE);
}

HState CDevice9::DepthStencilState() {
  const DWORD *rs = m_state.renderStates;
  D3D11_DEPTH_STENCIL_DESC d{};
  // Comparing with D3DZB_FALSE lets D3DZB_USEW enable the depth test just as D3DZB_TRUE does.
  d.DepthEnable = rs[D3DRS_ZENABLE] != D3DZB_FALSE ? TRUE : FALSE;
  d.DepthWriteMask = rs[D3DRS_ZWRITEENABLE] ? D3D11_DEPTH_WRITE_MASK_ALL
                                            : D3D11_DEPTH_WRITE_MASK_ZERO;
  // Comparison functions, and the stencil operations below, have the same numbers 1 to 8 in both
  // APIs, so a value in range can be cast directly.
  d.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(
      Valid(rs[D3DRS_ZFUNC], 1, 8, D3DCMP_LESSEQUAL));
  d.StencilEnable = rs[D3DRS_STENCILENABLE] ? TRUE : FALSE;
  d.StencilReadMask = static_cast<UINT8>(rs[D3DRS_STENCILMASK] & 0xFF);
  d.StencilWriteMask = static_cast<UINT8>(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
  // Builds one face from the four render states whose indices are passed in. Operations out of
  // range fall back to 1, keep, and a function out of range to 8, always, so a bad value neither
  // changes the stencil nor rejects a pixel.
  auto face = [&](DWORD fail, DWORD zfail, DWORD pass, DWORD func) {
    D3D11_DEPTH_STENCILOP_DESC f{};
    f.StencilFailOp = static_cast<D3D11_STENCIL_OP>(Valid(rs[fail], 1, 8, 1));
    f.StencilDepthFailOp =
        static_cast<D3D11_STENCIL_OP>(Valid(rs[zfail], 1, 8, 1));
    f.StencilPassOp = static_cast<D3D11_STENCIL_OP>(Valid(rs[pass], 1, 8, 1));
    f.StencilFunc =
        static_cast<D3D11_COMPARISON_FUNC>(Valid(rs[func], 1, 8, 8));
    return f;
  };
  d.FrontFace = face(D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
                     D3DRS_STENCILFUNC);
  // The CCW states describe counter-clockwise faces, which are the back faces because
  // RasterizerState makes clockwise faces the front. Without two-sided mode both windings must
  // share the ordinary states, hence the copy.
  d.BackFace = rs[D3DRS_TWOSIDEDSTENCILMODE]
                   ? face(D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
                          D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC)
                   : d.FrontFace;
  return CachedState(m_stateCache[1], d, testing::DXO_DEPTH_STENCIL_STATE);
}

HState CDevice9::BlendState() {
  const DWORD *rs = m_state.renderStates;
  D3D11_BLEND_DESC d{};
  // Each target has its own colour write mask. Without independent blending Direct3D 11 would
  // apply the entry of target 0 to all of them.
  d.IndependentBlendEnable = TRUE;
  D3D11_BLEND source = ColourBlend(rs[D3DRS_SRCBLEND]);
  D3D11_BLEND destination = ColourBlend(rs[D3DRS_DESTBLEND]);
  // These two source values set both factors at once and override D3DRS_DESTBLEND. They must be
  // resolved before the alpha factors are derived from source and destination below.
  if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
    source = D3D11_BLEND_SRC_ALPHA;
    destination = D3D11_BLEND_INV_SRC_ALPHA;
  } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
    source = D3D11_BLEND_INV_SRC_ALPHA;
    destination = D3D11_BLEND_SRC_ALPHA;
  }
  const auto op =
      static_cast<D3D11_BLEND_OP>(Valid(rs[D3DRS_BLENDOP], 1, 5, 1));
  D3D11_BLEND sourceAlpha = AlphaBlend(source);
  D3D11_BLEND destinationAlpha = AlphaBlend(destination);
  D3D11_BLEND_OP opAlpha = op;
  // Without separate alpha blending the alpha channel follows the colour factors, with colour
  // names turned into alpha names: D3DBLEND_SRCCOLOR blends alpha by the source alpha.
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
    sourceAlpha = AlphaBlend(ColourBlend(rs[D3DRS_SRCBLENDALPHA]));
    destinationAlpha = AlphaBlend(ColourBlend(rs[D3DRS_DESTBLENDALPHA]));
    opAlpha =
        static_cast<D3D11_BLEND_OP>(Valid(rs[D3DRS_BLENDOPALPHA], 1, 5, 1));
  }
  const bool enable = rs[D3DRS_ALPHABLENDENABLE] != 0;
  static constexpr DWORD kMasks[4] = {
      D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
      D3DRS_COLORWRITEENABLE3};
  // With blending off the factors are replaced by fixed ones, so that leftover factor states do
  // not produce different descriptions, and with them extra state objects, for the same result.
  // The write mask applies either way.
  for (int i = 0; i < 4; ++i) {
    D3D11_RENDER_TARGET_BLEND_DESC &t = d.RenderTarget[i];
    t.BlendEnable = enable ? TRUE : FALSE;
    t.SrcBlend = enable ? source : D3D11_BLEND_ONE;
    t.DestBlend = enable ? destination : D3D11_BLEND_ZERO;
    t.BlendOp = enable ? op : D3D11_BLEND_OP_ADD;
    t.SrcBlendAlpha = enable ? sourceAlpha : D3D11_BLEND_ONE;
    t.DestBlendAlpha = enable ? destinationAlpha : D3D11_BLEND_ZERO;
    t.BlendOpAlpha = enable ? opAlpha : D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = static_cast<UINT8>(rs[kMasks[i]] & 0xF);
  }
  // Direct3D 9 state covers four targets, but the Direct3D 11 description has eight entries. The
  // rest get constant valid values, so they never make two descriptions differ.
  for (int i = 4; i < 8; ++i)
    d.RenderTarget[i] = {FALSE,
                         D3D11_BLEND_ONE,
                         D3D11_BLEND_ZERO,
                         D3D11_BLEND_OP_ADD,
                         D3D11_BLEND_ONE,
                         D3D11_BLEND_ZERO,
                         D3D11_BLEND_OP_ADD,
                         0xF};
  return CachedState(m_stateCache[2], d, testing::DXO_BLEND_STATE);
}

HState CDevice9::SamplerState(UINT slot) {
  const DWORD *s = m_state.samplerStates[slot];
  // m_samplersDiffering counts the states of this slot that differ from the last translated copy.
  // A state changed and set back before the next draw returns the count to zero, and the earlier
  // object is used again without hashing.
  if (m_samplers[slot] && m_samplersDiffering[slot] == 0)
    return m_samplers[slot];
  // The copy and the counter must be renewed together: DoSetSamplerState adjusts the counter by
  // comparing against this copy, and a mismatch would make later changes go unnoticed.
  std::memcpy(m_translatedSamplers[slot], s, sizeof m_translatedSamplers[slot]);
  m_samplersDiffering[slot] = 0;
  D3D11_SAMPLER_DESC d{};
  const DWORD min = s[D3DSAMP_MINFILTER], mag = s[D3DSAMP_MAGFILTER];
  const DWORD mip = s[D3DSAMP_MIPFILTER];
  // Otherwise the filter is composed from one bit each for linear minification, magnification and
  // mip filtering. Linear min and mag with a point mip filter give 0x14, and all three linear give
  // 0x15. Anisotropic filtering on either side selects the single anisotropic filter for the whole
  // sampler.
  if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
    d.Filter = D3D11_FILTER_ANISOTROPIC;
  else
    d.Filter = static_cast<D3D11_FILTER>((min == D3DTEXF_LINEAR ? 0x10 : 0) |
                                         (mag == D3DTEXF_LINEAR ? 0x4 : 0) |
                                         (mip == D3DTEXF_LINEAR ? 0x1 : 0));
  d.AddressU = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(
      Valid(s[D3DSAMP_ADDRESSU], 1, 5, 1));
  d.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(
      Valid(s[D3DSAMP_ADDRESSV], 1, 5, 1));
  d.AddressW = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(
      Valid(s[D3DSAMP_ADDRESSW], 1, 5, 1));
  d.MipLODBias = FloatOf(s[D3DSAMP_MIPMAPLODBIAS]);
  d.MaxAnisotropy = std::clamp<UINT>(s[D3DSAMP_MAXANISOTROPY], 1, 16);
  d.ComparisonFunc = D3D11_COMPARISON_NEVER;
  ColourOfArgb(s[D3DSAMP_BORDERCOLOR], d.BorderColor);
  // Without a mip filter only the most detailed level allowed is read.
  d.MinLOD = static_cast<FLOAT>(s[D3DSAMP_MAXMIPLEVEL]);
  d.MaxLOD = mip == D3DTEXF_NONE ? d.MinLOD : FLT_MAX;
  m_samplers[slot] =
      CachedState(m_stateCache[3], d, testing::DXO_SAMPLER_STATE);
  return m_samplers[slot];
}

namespace {

// One register component as the variable's scalar type wants it.
template <class T> std::uint32_t Converted(T value, hlsl::ScalarType scalar) {
  // The result is the bit pattern to store in the constant buffer, not a number to compute with. A
  // register value of 2.7 gives the bits of 2.7f for a float, 2 for an int and 1 for a bool; an
  // unknown scalar type gives 0.
  std::uint32_t word = 0;
  switch (scalar) {
  case hlsl::ScalarType::Float: {
    const float f = static_cast<float>(value);
    std::memcpy(&word, &f, 4);
    break;
  }
  case hlsl::ScalarType::Int:
  case hlsl::ScalarType::UInt:
    // Floats go through IntOf because a plain cast is undefined out of range. Integers only change
    // signedness, so -1 becomes 0xFFFFFFFF.
    if constexpr (std::is_same_v<T, float>)
      word = static_cast<std::uint32_t>(IntOf(value));
    else
      word = static_cast<std::uint32_t>(value);
    break;
  case hlsl::ScalarType::Bool:
    word = value != 0 ? 1u : 0u;
    break;
  default:
    break;
  }
  return word;
}

} // namespace

// Builds the bytes of a shader's constant buffer from the stage's register files. Each row of the
// register map names a run of registers, and each source says where in the buffer that register's
// components go and of which scalar type they are. Translate uses it for the upload, Draw for the
// record when nothing was uploaded.
void CDevice9::AssembleConstants(CShaderCore9 &shader, bool vertex,
                                 std::vector<BYTE> &bytes) {
  const UINT size = shader.ConstantSize();
  // Bytes that no register supplies stay zero, so the result depends only on the registers and the
  // map. Translate relies on that when it compares a new assembly with the bytes sent before.
  bytes.assign(size, 0);
  if (size == 0)
    return;
  const float *floats = vertex ? m_state.vertexFloats : m_state.pixelFloats;
  const UINT floatCount = vertex ? kVertexFloats9 : kPixelFloats9;
  const int *ints = vertex ? m_state.vertexInts : m_state.pixelInts;
  const BOOL *bools = vertex ? m_state.vertexBools : m_state.pixelBools;
  BYTE *out = bytes.data();
  for (const d3dx9::ShaderRegisters &row : shader.Blob().registers) {
    // The row may claim more registers than it has sources; the smaller number keeps the index
    // into sources in range.
    const std::uint32_t count = std::min<std::uint32_t>(
        row.count, static_cast<std::uint32_t>(row.sources.size()));
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t reg = row.index + k;
      const d3dx9::RegisterSource &source = row.sources[k];
      // A destination that does not fit the buffer is skipped. The sum is made in 64 bits so that
      // a large offset cannot wrap around and pass: three components at offset 52 end at 64 and
      // fit a buffer of 64 bytes, while at 56 they do not.
      if (source.components > 4 ||
          std::uint64_t(source.offset) + 4 * source.components > size)
        continue;
      BYTE *to = out + source.offset;
      switch (row.set) {
      case d3dx9::RegisterSet::Float4:
        // The break leaves only the switch, so a register beyond the file keeps its zero bytes and
        // the loop goes on with the next one.
        if (reg >= floatCount)
          break;
        if (source.scalar == hlsl::ScalarType::Float) {
          // Float variables need no conversion, so the components are copied as they lie. Register
          // 5 starts at element 20, and a three-component source takes 12 bytes.
          std::memcpy(to, floats + reg * 4, 4 * source.components);
          break;
        }
        for (std::uint32_t c = 0; c < source.components; ++c) {
          const std::uint32_t w = Converted(floats[reg * 4 + c], source.scalar);
          std::memcpy(to + 4 * c, &w, 4);
        }
        break;
      case d3dx9::RegisterSet::Int4:
        if (reg >= kIntRegisters9)
          break;
        for (std::uint32_t c = 0; c < source.components; ++c) {
          const std::uint32_t w = Converted(ints[reg * 4 + c], source.scalar);
          std::memcpy(to + 4 * c, &w, 4);
        }
        break;
      case d3dx9::RegisterSet::Bool:
        if (reg >= kBoolRegisters9)
          break;
        // A bool register holds a single value, not four, so every component of the source
        // receives the same one. Any nonzero BOOL counts as 1.
        for (std::uint32_t c = 0; c < source.components; ++c) {
          const std::uint32_t w = Converted(bools[reg] ? 1 : 0, source.scalar);
          std::memcpy(to + 4 * c, &w, 4);
        }
        break;
      default:
        break;
      }
    }
  }
}

// Checks everything that Translate later dereferences or hands to the executor. It does not stop
// at the first problem but collects all of them, so each section tests its own pointers again. It
// also writes a record for each texture and sampler pair read, so it must run after draw.record is
// set.
void CDevice9::Validate(bool indexed, INT baseVertex, UINT minVertex,
                        UINT vertexCount, UINT start, UINT indexCount,
                        SDrawBuilder9 &draw, bool *fatal) {
  // Problems reported through this lambda keep the draw from being carried out. Calling
  // draw.Problem directly records the text alone.
  auto problem = [&](auto... args) {
    draw.Problem(args...);
    *fatal = true;
  };
  CVertexShader9 *vs = m_state.vertexShader.Get();
  CPixelShader9 *ps = m_state.pixelShader.Get();
  CVertexDeclaration9 *declaration = m_state.declaration.Get();
  CIndexBuffer9 *indices = m_state.indices.Get();
  if (!vs)
    problem("no vertex shader");
  if (!ps)
    problem("no pixel shader");
  if (!declaration)
    problem("no vertex declaration");
  // The semantics of shaders and declaration are checked again only when
  // one of them changed since a draw found them correct.
  const UINT ids[3] = {vs ? vs->Name().id : 0, ps ? ps->Name().id : 0,
                       declaration ? declaration->Name().id : 0};
  // A missing object has id 0 in the array, so the pointers are tested as well: the ids alone
  // would match the zeroed m_linkedIds before any draw has been found correct.
  const bool linked =
      vs && ps && declaration && std::memcmp(ids, m_linkedIds, sizeof ids) == 0;
  // The length of the text serves as a marker: if it is unchanged after the stream and linkage
  // checks, none of them found a problem.
  const std::size_t problemsBefore = draw.problems.size();
  auto foreign = [&](const CChild9 *child) {
    if (child && child->Device() != this)
      problem("%s belongs to another device", NameText(child->Name()).c_str());
  };
  foreign(vs);
  foreign(ps);
  foreign(declaration);
  if (indexed)
    foreign(indices);
  if (declaration) {
    // Streams() is a bit mask, and clearing the lowest set bit visits the used streams in rising
    // order. A mask of 5 gives stream 0, then 4 is left and gives stream 2.
    for (UINT bits = declaration->Streams(); bits != 0; bits &= bits - 1) {
      const UINT s = static_cast<UINT>(std::countr_zero(bits));
      const SStream9 &stream = m_state.streams[s];
      CVertexBuffer9 *buffer = stream.buffer.Get();
      if (!buffer) {
        problem("stream %u, which %s reads, is unset", s,
                NameText(declaration->Name()).c_str());
        continue;
      }
      foreign(buffer);
      // Indexed draws are checked by the vertex range the caller declared, without reading the
      // indices; other draws by start and the vertex count. The 64-bit sums let a negative base
      // vertex show up as first < 0 instead of wrapping.
      const std::int64_t first =
          indexed ? std::int64_t(baseVertex) + minVertex : std::int64_t(start);
      const std::int64_t count = indexed ? vertexCount : indexCount;
      if (count == 0)
        continue;
      const std::int64_t last = first + count - 1;
      // The last vertex needs only the bytes its elements reach, not a whole stride. With offset
      // 0, stride 32, extent 24 and three vertices the end is 2 * 32 + 24 = 88, so a buffer of 88
      // bytes is enough.
      const std::int64_t end = std::int64_t(stream.offset) +
                               last * stream.stride + declaration->Extent(s);
      if (first < 0 || end > buffer->Memory().Size())
        problem("vertices %lld to %lld of stream %u lie beyond the %u bytes "
                "of %s",
                static_cast<long long>(first), static_cast<long long>(last), s,
                buffer->Memory().Size(), NameText(buffer->Name()).c_str());
    }
    if (vs && !linked) {
      for (const hlsl::SignatureElement &input : vs->Core().Code().inputs) {
        // System values are produced by the pipeline, so neither the declaration nor, in the
        // matching loop for the pixel shader below, the vertex shader has to supply them.
        if (input.systemValue != hlsl::SystemValue::None)
          continue;
        bool found = false;
        // A semantic matches when its index is equal and its name is equal without regard to case,
        // as HLSL semantics are case-insensitive.
        for (const D3DVERTEXELEMENT9 &e : declaration->Elements())
          found = found || (e.UsageIndex == input.semanticIndex &&
                            strcasecmp(UsageSemantic(e.Usage),
                                       input.semanticName.c_str()) == 0);
        if (!found)
          problem("vertex input %s%u of %s is missing from %s",
                  input.semanticName.c_str(), input.semanticIndex,
                  NameText(vs->Name()).c_str(),
                  NameText(declaration->Name()).c_str());
      }
    }
  }
  if (vs && ps && !linked) {
    for (const hlsl::SignatureElement &input : ps->Core().Code().inputs) {
      if (input.systemValue != hlsl::SystemValue::None)
        continue;
      bool found = false;
      for (const hlsl::SignatureElement &output : vs->Core().Code().outputs)
        found = found || (output.semanticIndex == input.semanticIndex &&
                          strcasecmp(output.semanticName.c_str(),
                                     input.semanticName.c_str()) == 0);
      if (!found)
        problem("pixel input %s%u of %s is not written by %s",
                input.semanticName.c_str(), input.semanticIndex,
                NameText(ps->Name()).c_str(), NameText(vs->Name()).c_str());
    }
  }
  // The triple is remembered only if all three objects exist and nothing since the marker failed.
  // A faulty combination is therefore checked, and reported, again at each draw.
  if (vs && ps && declaration && !linked &&
      draw.problems.size() == problemsBefore)
    std::memcpy(m_linkedIds, ids, sizeof ids);
  if (indexed) {
    if (!indices) {
      // Without an index buffer there is no size to check. For the range check, starting at index
      // 6 with 3 indices of two bytes needs (6 + 3) * 2 = 18 bytes; the 64-bit sum keeps a huge
      // start from wrapping.
      problem("no index buffer");
    } else if ((std::uint64_t(start) + indexCount) * indices->IndexBytes() >
               indices->Memory().Size()) {
      problem("indices %u to %u lie beyond the %u bytes of %s", start,
              start + indexCount - 1, indices->Memory().Size(),
              NameText(indices->Name()).c_str());
    }
  }
  // Samplers the shaders read.
  auto samplers = [&](CShaderCore9 &core, bool vertex, const CChild9 &shader) {
    for (const d3dx9::ShaderRegisters &row : core.Blob().registers) {
      if (row.set != d3dx9::RegisterSet::Sampler)
        continue;
      for (std::uint32_t k = 0; k < row.count; ++k) {
        // Vertex samplers have their own range of API indices starting at
        // D3DVERTEXTEXTURESAMPLER0. SamplerSlot maps both ranges onto the one array of slots that
        // holds textures and sampler states.
        const DWORD index =
            vertex ? D3DVERTEXTEXTURESAMPLER0 + row.index + k : row.index + k;
        const UINT slot = SamplerSlot(index);
        // Translate skips out-of-range slots by the same test, so the two must stay in step: any
        // slot it binds has been checked here to hold a texture.
        if (slot >= kSamplerSlots9)
          continue;
        CTextureCommon9 *texture = m_state.textures[slot].Get();
        if (!texture) {
          problem("sampler %u, which %s samples, has no texture", index,
                  NameText(shader.Name()).c_str());
          continue;
        }
        // The comparison is by image resource and not by surface, so reading a texture while any
        // of its levels is bound as a target is refused.
        const HResource resource = texture->Image().Resource();
        bool target = false;
        for (const TBound<CSurface9> &t : m_state.targets)
          target = target || (t && t->Image().Resource() == resource);
        if (m_state.depthStencil &&
            m_state.depthStencil->Image().Resource() == resource)
          target = true;
        if (target)
          problem("%s, which sampler %u reads, is also bound as a target",
                  NameText(texture->Child().Name()).c_str(), index);
        const bool volume = texture->Image().Type() == D3DRTYPE_VOLUMETEXTURE;
        if (volume != (row.dimension == hlsl::ResourceDimension::Texture3D))
          problem("sampler %u of %s reads %s of another dimension", index,
                  NameText(shader.Name()).c_str(),
                  NameText(texture->Child().Name()).c_str());
        // The states are copied by value because the application may change them after the draw,
        // and the record must keep what this draw used.
        SSamplerRecord9 record;
        record.index = index;
        record.texture = texture->Child().Name();
        std::memcpy(record.states, m_state.samplerStates[slot],
                    sizeof record.states);
        const UINT at = m_record.Current().Put(&record, sizeof record);
        // Only the position of the first record is kept, together with the count. The records of a
        // draw must therefore be put one after another, with no other Put into the frame between
        // them.
        if (draw.record->samplerCount++ == 0)
          draw.record->samplers = at;
      }
    }
  };
  if (vs)
    samplers(vs->Core(), true, *vs);
  if (ps)
    samplers(ps->Core(), false, *ps);
  // Targets.
  CSurface9 *first = m_state.targets[0].Get();
  // Sizes are compared with target 0, which trivially matches itself; when it is unset the size
  // and sample checks are skipped.
  for (const TBound<CSurface9> &t : m_state.targets)
    if (t && first &&
        (t->Width() != first->Width() || t->Height() != first->Height()))
      problem("targets of unequal size");
  if (CSurface9 *depth = m_state.depthStencil.Get(); depth && first) {
    // A depth surface larger than the target is accepted; only a smaller one in either direction
    // is a problem.
    if (depth->Width() < first->Width() || depth->Height() < first->Height())
      problem("the depth surface (%ux%u) is smaller than the target (%ux%u)",
              depth->Width(), depth->Height(), first->Width(), first->Height());
    if (depth->Image().Samples() != first->Image().Samples())
      problem("the depth surface and the target differ in samples");
  }
  // This goes to draw.Problem and not through the lambda above, which is what leaves the fatal
  // flag alone.
  if (m_state.renderStates[D3DRS_ALPHATESTENABLE] &&
      m_state.renderStates[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
    draw.Problem("alpha test with function %u is not carried out",
                 m_state.renderStates[D3DRS_ALPHAFUNC]);
}

// Views are compared, not surfaces, so switching D3DRS_SRGBWRITEENABLE on the same surface also
// counts as a change when it yields another view.
void CDevice9::SendTargets() {
  const bool srgb = m_state.renderStates[D3DRS_SRGBWRITEENABLE] != 0;
  HView targets[4];
  UINT count = 0;
  for (UINT i = 0; i < 4; ++i)
    if (CSurface9 *s = m_state.targets[i].Get()) {
      targets[i] = s->Image().TargetView(s->Level(), srgb);
      // The count is the highest bound index plus one, not the number of targets. With targets 0
      // and 2 set it is 3, and slot 1 is sent as an empty handle so that target 2 keeps its place.
      count = i + 1;
    }
  HView depth;
  if (CSurface9 *d = m_state.depthStencil.Get())
    depth = d->Image().DepthView(d->Level());
  bool same = count == m_sent.targetCount && depth == m_sent.depth;
  for (UINT i = 0; i < count; ++i)
    same = same && targets[i] == m_sent.targets[i];
  if (same)
    return;
  Context().OMSetRenderTargets(std::span<const HView>(targets, count), depth);
  for (UINT i = 0; i < 4; ++i)
    m_sent.targets[i] = targets[i];
  m_sent.targetCount = count;
  m_sent.depth = depth;
}

// Sends the executor whatever differs from m_sent, then issues the draw. It dereferences shaders,
// declaration, stream buffers, textures and indices without testing them, so it may run only after
// Validate reported nothing fatal. Every send must also update m_sent, or later draws would
// compare against stale values.
void CDevice9::Translate(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex,
                         UINT start, UINT count, SDrawBuilder9 &) {
  d3d11::IContextExecutor &context = Context();
  const DWORD *rs = m_state.renderStates;
  // Draw raises the generation when render states really differ from the last translated ones.
  // Until then the three state objects are kept without rebuilding their descriptions.
  if (m_objectsGeneration != m_stateGeneration) {
    m_rasterizer = RasterizerState();
    m_depthStencilState = DepthStencilState();
    m_blend = BlendState();
    m_objectsGeneration = m_stateGeneration;
  }
  if (m_rasterizer != m_sent.rasterizer) {
    context.RSSetState(m_rasterizer);
    m_sent.rasterizer = m_rasterizer;
  }
  // The stencil reference is an argument of the call and not part of the state object, so it is
  // compared on its own. Only its low eight bits count: 0x101 and 0x01 are the same reference.
  if (m_depthStencilState != m_sent.depthStencil ||
      (rs[D3DRS_STENCILREF] & 0xFF) != m_sent.stencilRef) {
    context.OMSetDepthStencilState(m_depthStencilState,
                                   rs[D3DRS_STENCILREF] & 0xFF);
    m_sent.depthStencil = m_depthStencilState;
    m_sent.stencilRef = rs[D3DRS_STENCILREF] & 0xFF;
  }
  if (m_blend != m_sent.blend || rs[D3DRS_BLENDFACTOR] != m_sent.blendFactor) {
    d3d11::SColor factor;
    ColourOfArgb(rs[D3DRS_BLENDFACTOR], factor.rgba);
    context.OMSetBlendState(m_blend, factor, rs[D3DRS_MULTISAMPLEMASK]);
    m_sent.blend = m_blend;
    m_sent.blendFactor = rs[D3DRS_BLENDFACTOR];
  }
  SendTargets();
  const D3DVIEWPORT9 &v = m_state.viewport;
  const D3D11_VIEWPORT viewport{static_cast<FLOAT>(v.X),
                                static_cast<FLOAT>(v.Y),
                                static_cast<FLOAT>(v.Width),
                                static_cast<FLOAT>(v.Height),
                                v.MinZ,
                                v.MaxZ};
  // The flag is needed because an emptied m_sent holds zeros, which a real value could equal. A
  // scissor of all zeros, for instance, would otherwise never be sent after ForgetSent; the
  // scissor below has its own flag.
  if (!m_sent.viewportSent ||
      std::memcmp(&viewport, &m_sent.viewport, sizeof viewport) != 0) {
    context.RSSetViewports(std::span<const D3D11_VIEWPORT>(&viewport, 1));
    m_sent.viewport = viewport;
    m_sent.viewportSent = true;
  }
  const D3D11_RECT scissor{m_state.scissor.left, m_state.scissor.top,
                           m_state.scissor.right, m_state.scissor.bottom};
  if (!m_sent.scissorSent ||
      std::memcmp(&scissor, &m_sent.scissor, sizeof scissor) != 0) {
    context.RSSetScissorRects(std::span<const D3D11_RECT>(&scissor, 1));
    m_sent.scissor = scissor;
    m_sent.scissorSent = true;
  }
  CVertexShader9 &vs = *m_state.vertexShader.Get();
  CPixelShader9 &ps = *m_state.pixelShader.Get();
  if (m_sent.shaders[d3d11::SS_VERTEX] != vs.Core().Shader()) {
    context.SetShader(d3d11::SS_VERTEX, vs.Core().Shader());
    m_sent.shaders[d3d11::SS_VERTEX] = vs.Core().Shader();
  }
  if (m_sent.shaders[d3d11::SS_PIXEL] != ps.Core().Shader()) {
    context.SetShader(d3d11::SS_PIXEL, ps.Core().Shader());
    m_sent.shaders[d3d11::SS_PIXEL] = ps.Core().Shader();
  }
  CVertexDeclaration9 &declaration = *m_state.declaration.Get();
  const HLayout layout = declaration.Layout(vs);
  if (layout != m_sent.layout) {
    context.IASetInputLayout(layout);
    m_sent.layout = layout;
  }
  HResource buffers[16];
  UINT strides[16] = {}, offsets[16] = {};
  // Only streams that the declaration reads are filled in; the others stay empty. A buffer set on
  // an unused stream thus causes no new call, and one that was used earlier is unbound.
  for (UINT bits = declaration.Streams(); bits != 0; bits &= bits - 1) {
    const UINT s = static_cast<UINT>(std::countr_zero(bits));
    const SStream9 &stream = m_state.streams[s];
    buffers[s] = stream.buffer->Memory().Resource();
    strides[s] = stream.stride;
    offsets[s] = stream.offset;
  }
  // With handles the size of a pointer the array has no room for padding, so the byte comparison
  // below compares the handles themselves.
  static_assert(sizeof(HResource) == sizeof(void *));
  if (std::memcmp(buffers, m_sent.vertexBuffers, sizeof buffers) != 0 ||
      std::memcmp(strides, m_sent.strides, sizeof strides) != 0 ||
      std::memcmp(offsets, m_sent.offsets, sizeof offsets) != 0) {
    context.IASetVertexBuffers(0, std::span<const HResource>(buffers, 16),
                               std::span<const UINT>(strides, 16),
                               std::span<const UINT>(offsets, 16));
    std::copy(buffers, buffers + 16, m_sent.vertexBuffers);
    std::copy(strides, strides + 16, m_sent.strides);
    std::copy(offsets, offsets + 16, m_sent.offsets);
  }
  if (indexed) {
    CIndexBuffer9 &indices = *m_state.indices.Get();
    const DXGI_FORMAT format = indices.Format() == D3DFMT_INDEX32
                                   ? DXGI_FORMAT_R32_UINT
                                   : DXGI_FORMAT_R16_UINT;
    if (indices.Memory().Resource() != m_sent.indexBuffer ||
        format != m_sent.indexFormat) {
      context.IASetIndexBuffer(indices.Memory().Resource(), format, 0);
      m_sent.indexBuffer = indices.Memory().Resource();
      m_sent.indexFormat = format;
    }
  }
  const D3D11_PRIMITIVE_TOPOLOGY topology = Topology(type);
  if (topology != m_sent.topology) {
    context.IASetPrimitiveTopology(topology);
    m_sent.topology = topology;
  }
  // Binds the textures, samplers and constant buffer of one stage. The register map leads from
  // Direct3D 9 sampler numbers to Direct3D 11 bind points: a row with index 2, count 2 and texture
  // bind point 0 puts sampler 2 in slot 0 and sampler 3 in slot 1.
  auto bindStage = [&](CShaderCore9 &core, bool vertex) {
    const d3d11::ORV_SHADER_STAGE stage =
        vertex ? d3d11::SS_VERTEX : d3d11::SS_PIXEL;
    for (const d3dx9::ShaderRegisters &row : core.Blob().registers) {
      if (row.set != d3dx9::RegisterSet::Sampler ||
          row.textureBindPoint == d3dx9::kNoBindPoint)
        continue;
      for (std::uint32_t k = 0; k < row.count; ++k) {
        const UINT slot = SamplerSlot(
            vertex ? D3DVERTEXTEXTURESAMPLER0 + row.index + k : row.index + k);
        const UINT textureSlot = row.textureBindPoint + k;
        // A row without a sampler bind point of its own uses the texture's slot for the sampler
        // too.
        const UINT samplerSlot = row.samplerBindPoint == d3dx9::kNoBindPoint
                                     ? textureSlot
                                     : row.samplerBindPoint + k;
        if (slot >= kSamplerSlots9 || textureSlot >= 16 || samplerSlot >= 16)
          continue;
        // Reading as sRGB is a sampler state in Direct3D 9 but belongs to the view format in
        // Direct3D 11, so it chooses the view here and is absent from the sampler description.
        const bool srgb = m_state.samplerStates[slot][D3DSAMP_SRGBTEXTURE] != 0;
        const HView view = m_state.textures[slot]->Image().ShaderView(srgb);
        if (view != m_sent.views[stage][textureSlot]) {
          context.SetShaderResources(stage, textureSlot,
                                     std::span<const HView>(&view, 1));
          m_sent.views[stage][textureSlot] = view;
        }
        const HState sampler = SamplerState(slot);
        if (sampler != m_sent.samplers[stage][samplerSlot]) {
          context.SetSamplers(stage, samplerSlot,
                              std::span<const HState>(&sampler, 1));
          m_sent.samplers[stage][samplerSlot] = sampler;
        }
      }
    }
    // A shader without a constant buffer leaves the one bound earlier in place and in m_sent, so a
    // later shader that uses that buffer need not bind it again.
    if (!core.Constants())
      return;
    // Registers unchanged since this shader's bytes were assembled give
    // the same bytes.
    const std::uint64_t version = m_constantVersion[vertex ? 0 : 1];
    // There are two levels of saving. An unchanged register version skips the assembly; a changed
    // version with equal bytes, as when only registers this shader does not read were set, skips
    // the upload.
    if (!core.sentValid || core.sentVersion != version) {
      AssembleConstants(core, vertex, m_constantBytes);
      if (!core.sentValid || core.sent != m_constantBytes) {
        context.UpdateSubresource(core.Constants(), 0, nullptr,
                                  m_constantBytes.data(), 0, 0);
        core.sent = m_constantBytes;
        core.sentValid = true;
      }
      // The version is stored even when the upload was skipped, so that the next draw with the
      // same registers does not assemble again.
      core.sentVersion = version;
    }
    if (m_sent.constants[stage] != core.Constants()) {
      const HResource buffer = core.Constants();
      context.SetConstantBuffers(stage, core.ConstantSlot(),
                                 std::span<const HResource>(&buffer, 1));
      m_sent.constants[stage] = buffer;
    }
  };
  bindStage(vs.Core(), true);
  bindStage(ps.Core(), false);
  if (indexed)
    context.DrawIndexed(count, start, baseVertex);
  else
    context.Draw(count, start);
}

// Records every draw of a valid type with at least one primitive, including those refused or made
// while the device is lost, and carries out the ones that pass. The steps are ordered: state
// snapshot, validation, translation, then the constants, which reuse what the translation
// assembled.
HRESULT CDevice9::Draw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex,
                       UINT minVertex, UINT vertexCount, UINT start,
                       UINT primitives) {
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDCALL;
  if (primitives == 0)
    return D3D_OK;
  const UINT count = VertexCount(type, primitives);
  SFrame9 &frame = m_record.Current();
  frame.draws.emplace_back();
  // This reference, and the builder's pointer to the same record, point into frame.draws. Nothing
  // may be added to that container before the function ends.
  SDrawRecord9 &r = frame.draws.back();
  r.type = type;
  r.indexed = indexed;
  r.baseVertex = baseVertex;
  r.minVertex = minVertex;
  r.vertexCount = vertexCount;
  r.start = start;
  r.primitives = primitives;
  r.dropped = m_lost;
  r.vertexShader = NameOf(m_state.vertexShader.Get());
  r.pixelShader = NameOf(m_state.pixelShader.Get());
  r.declaration = NameOf(m_state.declaration.Get());
  r.indices = NameOf(m_state.indices.Get());
  for (UINT s = 0; s < 16; ++s) {
    r.streams[s] = NameOf(m_state.streams[s].buffer.Get());
    r.streamOffsets[s] = m_state.streams[s].offset;
    r.streamStrides[s] = m_state.streams[s].stride;
  }
  // A counter of zero means that the render states equal those of the last draw, even if they were
  // changed and set back in between. Going from 1 to 0 and back to 1 adds one and then takes it
  // away.
  if (m_statesDiffering != 0) {
    std::memcpy(m_translatedStates, m_state.renderStates,
                sizeof m_translatedStates);
    m_statesDiffering = 0;
    ++m_stateGeneration;
  }
  // Draws of a frame with the same generation share one stored copy of the render states. The
  // value ~0u marks a frame that has stored none yet.
  if (frame.lastRenderStates == ~0u ||
      frame.lastGeneration != m_stateGeneration) {
    frame.lastRenderStates =
        frame.Put(m_state.renderStates, sizeof m_state.renderStates);
    frame.lastGeneration = m_stateGeneration;
  }
  r.renderStates = frame.lastRenderStates;
  for (UINT i = 0; i < 4; ++i)
    r.targets[i] = NameOf(m_state.targets[i].Get());
  r.depthStencil = NameOf(m_state.depthStencil.Get());
  r.viewport = m_state.viewport;
  if (CVertexDeclaration9 *d = m_state.declaration.Get()) {
    r.elementCount = static_cast<UINT>(d->Elements().size());
    // A declaration's elements never change: draws share them.
    if (frame.lastDeclaration != d->Name().id) {
      frame.lastElements = frame.Put(
          d->Elements().data(), sizeof(D3DVERTEXELEMENT9) * r.elementCount);
      frame.lastDeclaration = d->Name().id;
    }
    r.elements = frame.lastElements;
  }
  SDrawBuilder9 &builder = m_builder;
  // The builder is a member, so its text keeps its storage from draw to draw; it must be pointed
  // at the new record and cleared before the first problem is reported.
  builder.record = &r;
  builder.problems.clear();
  bool fatal = false;
  if (!m_inScene) {
    builder.Problem("draw outside BeginScene and EndScene");
    fatal = true;
  }
  if (type == D3DPT_TRIANGLEFAN) {
    builder.Problem("triangle fans cannot be drawn");
    fatal = true;
  }
  Validate(indexed, baseVertex, minVertex, vertexCount, start, count, builder,
           &fatal);
  if (!fatal && !m_lost) {
    Translate(type, indexed, baseVertex, start, count, builder);
    r.carriedOut = true;
  }
  // The constants as assembled for the draw; a draw not carried out
  // assembles them for the record alone.
  auto constants = [&](CShaderCore9 &core, bool vertex, UINT *at, UINT *bytes) {
    // After a draw that was carried out, core.sent holds the bytes that Translate uploaded or
    // found unchanged, so the record can take them without another assembly.
    const std::vector<BYTE> *assembled = &core.sent;
    SFrame9::SStoredConstants &last = frame.lastConstants[vertex ? 0 : 1];
    if (!r.carriedOut || !core.Constants()) {
      AssembleConstants(core, vertex, m_constantBytes);
      assembled = &m_constantBytes;
      // Bytes assembled into the scratch buffer are not tied to core.sentVersion, so the
      // remembered entry is cleared and the next draw cannot share them by mistake.
      last = {};
    } else if (last.shader == &core && last.version == core.sentVersion) {
      *at = last.at;
      *bytes = last.bytes;
      return;
    }
    *bytes = static_cast<UINT>(assembled->size());
    *at = frame.Put(assembled->data(), assembled->size());
    // Only bytes taken from core.sent are remembered. The next draw in this frame with the same
    // shader and version then refers to the stored copy instead of putting it again.
    if (assembled == &core.sent)
      last = {&core, core.sentVersion, *at, *bytes};
  };
  if (CVertexShader9 *vs = m_state.vertexShader.Get())
    constants(vs->Core(), true, &r.vertexConstants, &r.vertexConstantBytes);
  if (CPixelShader9 *ps = m_state.pixelShader.Get())
    constants(ps->Core(), false, &r.pixelConstants, &r.pixelConstantBytes);
  // The text is stored last because validation adds to it until then.
  r.problemBytes = static_cast<UINT>(builder.problems.size());
  r.problems = frame.Put(builder.problems.data(), builder.problems.size());
  // Only a draw outside a scene returns an error here. Other problems, and a lost device, still
  // give D3D_OK and can be seen in the record alone.
  return m_inScene ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace platform::d3d9
