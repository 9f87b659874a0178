// ShadowMapResolve.h: the full-screen pass that turns a (multisampled)
// depth-stencil shadow map into the values of a shadow-map encoding.
#ifndef GV_LIBRARY_SHADOWMAPRESOLVE_H
#define GV_LIBRARY_SHADOWMAPRESOLVE_H

#include <cstdint>
#include <memory>

class CPostProcessingEffect;
struct SShadowMapEncoding;

// A new "ShadowMapResolve" + Name + sampleCount instantiating
// "/Definition/PostProcessingEffect": its source workload is the renderer
// of the instance's reference "ShadowMapRenderer"; per pixel it loads each
// depth sample through "OriginalShadowMapSampler", converts it with the
// encoding function, adds the converted samples in sample order and writes
// their averages to "ShadowMap%u" beside the instance. A sample count of 0
// gives an unusable effect; the library never builds one.
std::unique_ptr<CPostProcessingEffect>
BuildShadowMapResolve(const SShadowMapEncoding &encoding,
                      std::uint32_t sampleCount);

#endif
