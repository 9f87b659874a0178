// GlStates.h: Direct3D 11 state descriptions as OpenGL state.
//
// Samplers become sampler objects once. Rasterizer, depth-stencil and
// blend descriptions are applied as a whole when the bound object (or a
// value bound with it: stencil reference, blend factor, sample mask)
// differs from the one applied last; null objects apply Direct3D's
// defaults. Facing follows the executor's conventions: with clip-space y
// negated, FrontCounterClockwise FALSE is glFrontFace(GL_CCW).
#ifndef GV_PLATFORM_SRC_GL_GLSTATES_H
#define GV_PLATFORM_SRC_GL_GLSTATES_H

#include <d3d11.h>

#include "platform/src/gl/GlApi.h"

namespace platform::gl {

// A comparison filter (SampleCmp).
bool IsComparisonFilter(D3D11_FILTER filter);

// Which of minification, magnification and mip filtering of `filter` are
// linear (every one of an anisotropic filter).
struct SFilterLinearity {
  bool min = false;
  bool mag = false;
  bool mip = false;
};
SFilterLinearity FilterLinearity(D3D11_FILTER filter);

// A sampler object for `desc`; the caller deletes it.
GLuint CreateGlSampler(const D3D11_SAMPLER_DESC &desc);
// For an anisotropic `desc`, a sampler object of the same filtering
// without anisotropy (trilinear, compared alike); 0 for any other.
GLuint CreateIsotropicGlSampler(const D3D11_SAMPLER_DESC &desc);

// For a comparison `desc`, the sampler object through which a program that
// compares a colour texture itself reads its texels: the addressing and
// border of `desc`, point filtering, no comparison, and neither bias nor
// clamp of the level of detail (the program applies them); 0 for any other.
GLuint CreatePlainGlSampler(const D3D11_SAMPLER_DESC &desc);

D3D11_RASTERIZER_DESC DefaultRasterizer();
D3D11_DEPTH_STENCIL_DESC DefaultDepthStencil();
D3D11_BLEND_DESC DefaultBlend();

void ApplyRasterizer(const D3D11_RASTERIZER_DESC &desc);
void ApplyDepthStencil(const D3D11_DEPTH_STENCIL_DESC &desc, UINT stencilRef);
// For `targets` render targets.
void ApplyBlend(const D3D11_BLEND_DESC &desc, const FLOAT factor[4],
                UINT sampleMask, UINT targets);

// GL's comparison function for a D3D11_COMPARISON_FUNC.
GLenum GlComparison(D3D11_COMPARISON_FUNC func);

} // namespace platform::gl

#endif
