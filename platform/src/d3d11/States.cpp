// States.cpp: state objects, their checks and their cache keys.
#include "platform/src/d3d11/States.h"

#include "platform/src/d3d11/DeviceChildImpl.h"

#include <cmath>
#include <cstring>

namespace platform::d3d11 {
namespace {

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The filter values have gaps, 2 for one, so a range test won't do; unlisted values are refused.
bool ValidFilter(D3D11_FILTER f) {
  switch (f) {
  case D3D11_FILTER_MIN_MAG_MIP_POINT:
  case D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR:
  case D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT:
  case D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR:
  case D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT:
  case D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR:
  case D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT:
  case D3D11_FILTER_MIN_MAG_MIP_LINEAR:
  case D3D11_FILTER_ANISOTROPIC:
  case D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT:
  case D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR:
  case D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT:
  case D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR:
  case D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT:
  case D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR:
  case D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT:
  case D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR:
  case D3D11_FILTER_COMPARISON_ANISOTROPIC:
    return true;
  }
  return false;
}

bool ValidComparison(D3D11_COMPARISON_FUNC f) { return InRange(f, 1, 8); }

bool ValidStencilFace(const D3D11_DEPTH_STENCILOP_DESC &f) {
  return InRange(f.StencilFailOp, 1, 8) &&
         InRange(f.StencilDepthFailOp, 1, 8) &&
         InRange(f.StencilPassOp, 1, 8) && ValidComparison(f.StencilFunc);
}

// Values 12 and 13 are gaps in D3D11_BLEND. The alpha slots also refuse the colour factors, as an
// alpha blend has a single channel.
bool ValidBlend(D3D11_BLEND b, bool alpha) {
  if (!InRange(b, 1, 19) || b == 12 || b == 13)
    return false;
  if (!alpha)
    return true;
  switch (b) {
  case D3D11_BLEND_SRC_COLOR:
  case D3D11_BLEND_INV_SRC_COLOR:
  case D3D11_BLEND_DEST_COLOR:
  case D3D11_BLEND_INV_DEST_COLOR:
  case D3D11_BLEND_SRC1_COLOR:
  case D3D11_BLEND_INV_SRC1_COLOR:
    return false;
  default:
    return true;
  }
}

// The write mask counts even with blending off, so it is checked first. The factors and operations
// are skipped then, which lets a zeroed target pass.
bool ValidTarget(const D3D11_RENDER_TARGET_BLEND_DESC &t) {
  if (t.RenderTargetWriteMask > D3D11_COLOR_WRITE_ENABLE_ALL)
    return false;
  if (!t.BlendEnable)
    return true;
  return ValidBlend(t.SrcBlend, false) && ValidBlend(t.DestBlend, false) &&
         ValidBlend(t.SrcBlendAlpha, true) &&
         ValidBlend(t.DestBlendAlpha, true) && InRange(t.BlendOp, 1, 5) &&
         InRange(t.BlendOpAlpha, 1, 5);
}

// Copies padding along with the fields, so a type that has any must be cleared before it is
// filled, as two of the StateKey overloads do.
template <class T> std::string Bytes(const T &value) {
  return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

template <class Interface, class Desc, testing::ORV_D3D11_OBJECT Kind>
TState<Interface, Desc, Kind>::~TState() {
  // The cache entry goes first, before the handle it stands for is destroyed; m_key is still
  // intact in this body.
  this->Device().ForgetState(Kind, m_key);
  this->Device().Executor().DestroyState(m_handle);
}

template class TState<ID3D11SamplerState, D3D11_SAMPLER_DESC,
                      testing::DXO_SAMPLER_STATE>;
template class TState<ID3D11RasterizerState, D3D11_RASTERIZER_DESC,
                      testing::DXO_RASTERIZER_STATE>;
template class TState<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC,
                      testing::DXO_DEPTH_STENCIL_STATE>;
template class TState<ID3D11BlendState, D3D11_BLEND_DESC,
                      testing::DXO_BLEND_STATE>;

bool IsValidDesc(const D3D11_SAMPLER_DESC &d) {
  if (!ValidFilter(d.Filter) || !InRange(d.AddressU, 1, 5) ||
      !InRange(d.AddressV, 1, 5) || !InRange(d.AddressW, 1, 5) ||
      d.MaxAnisotropy > D3D11_MAX_MAXANISOTROPY)
    return false;
  const bool anisotropic = d.Filter == D3D11_FILTER_ANISOTROPIC ||
                           d.Filter == D3D11_FILTER_COMPARISON_ANISOTROPIC;
  if (anisotropic && d.MaxAnisotropy < 1)
    return false;
  // The 0x80 bit sets the comparison filters apart: COMPARISON_ANISOTROPIC is 0xD5, ANISOTROPIC
  // 0x55. Without it ComparisonFunc is ignored.
  if ((d.Filter & 0x80) && !ValidComparison(d.ComparisonFunc))
    return false;
  // NaN needs its own test, as every ordered comparison with it is false and it would slip through
  // the range checks here and below.
  if (std::isnan(d.MipLODBias) || std::isnan(d.MinLOD) ||
      std::isnan(d.MaxLOD) || d.MinLOD > d.MaxLOD)
    return false;
  return !(d.MipLODBias < -16.0f || d.MipLODBias > 15.99f);
}

bool IsValidDesc(const D3D11_RASTERIZER_DESC &d) {
  return InRange(d.FillMode, 2, 3) && InRange(d.CullMode, 1, 3) &&
         !std::isnan(d.DepthBiasClamp) && !std::isnan(d.SlopeScaledDepthBias);
}

// Both stencil faces must hold valid values even when StencilEnable is off, so a zeroed face is
// refused.
bool IsValidDesc(const D3D11_DEPTH_STENCIL_DESC &d) {
  return InRange(d.DepthWriteMask, 0, 1) && ValidComparison(d.DepthFunc) &&
         ValidStencilFace(d.FrontFace) && ValidStencilFace(d.BackFace);
}

bool IsValidDesc(const D3D11_BLEND_DESC &d) {
  // Without independent blending only target 0 is looked at; whatever is in the other seven can't
  // cause a refusal.
  const int targets = d.IndependentBlendEnable ? 8 : 1;
  for (int i = 0; i < targets; ++i)
    if (!ValidTarget(d.RenderTarget[i]))
      return false;
  return true;
}

// Each member takes four bytes, so there is no padding. Keys compare bits: 0.0 and -0.0 in a field
// give different keys.
std::string StateKey(const D3D11_SAMPLER_DESC &d) { return Bytes(d); }

std::string StateKey(const D3D11_RASTERIZER_DESC &d) { return Bytes(d); }

std::string StateKey(const D3D11_DEPTH_STENCIL_DESC &d) {
  D3D11_DEPTH_STENCIL_DESC n;
  // The two one-byte masks leave two bytes of padding before FrontFace. Clearing n and copying
  // field by field keeps the caller's stray bytes there out of the key.
  std::memset(&n, 0, sizeof n);
  n.DepthEnable = d.DepthEnable;
  n.DepthWriteMask = d.DepthWriteMask;
  n.DepthFunc = d.DepthFunc;
  n.StencilEnable = d.StencilEnable;
  n.StencilReadMask = d.StencilReadMask;
  n.StencilWriteMask = d.StencilWriteMask;
  n.FrontFace = d.FrontFace;
  n.BackFace = d.BackFace;
  return Bytes(n);
}

std::string StateKey(const D3D11_BLEND_DESC &d) {
  D3D11_BLEND_DESC n;
  std::memset(&n, 0, sizeof n);
  n.AlphaToCoverageEnable = d.AlphaToCoverageEnable;
  n.IndependentBlendEnable = d.IndependentBlendEnable;
  // Each target ends in a one-byte mask and three bytes of padding, hence the field copies. All
  // eight go into the key, even when independent blending is off and IsValidDesc looks only at
  // target 0.
  for (int i = 0; i < 8; ++i) {
    const D3D11_RENDER_TARGET_BLEND_DESC &s = d.RenderTarget[i];
    D3D11_RENDER_TARGET_BLEND_DESC &t = n.RenderTarget[i];
    t.BlendEnable = s.BlendEnable;
    t.SrcBlend = s.SrcBlend;
    t.DestBlend = s.DestBlend;
    t.BlendOp = s.BlendOp;
    t.SrcBlendAlpha = s.SrcBlendAlpha;
    t.DestBlendAlpha = s.DestBlendAlpha;
    t.BlendOpAlpha = s.BlendOpAlpha;
    t.RenderTargetWriteMask = s.RenderTargetWriteMask;
  }
  return Bytes(n);
}

} // namespace platform::d3d11
