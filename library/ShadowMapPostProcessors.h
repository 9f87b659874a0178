// ShadowMapPostProcessors.h: what sits between the shadow-map render
// targets and the shadow-map libraries: a pass-through, a separable
// Gaussian blur in two pixel passes, or summed-area tables made by two
// compute passes of prefix sums.
#ifndef GV_LIBRARY_SHADOWMAPPOSTPROCESSORS_H
#define GV_LIBRARY_SHADOWMAPPOSTPROCESSORS_H

#include "framework/PlainParentComponent.h"

#include "foundation/ElementFormat.h"

#include <cstdint>
#include <memory>

// Every post-processor offers "Workload", the last workload of the chain,
// and "ProcessedShadowMap%u" for i < count, the textures a library samples.
// An instance expects "WorkloadBeforePostProcess" beside it (the workload
// that wrote the shadow maps); the filters also expect the targets
// "RenderTargetHorizontal%u" and "RenderTargetVertical%u" as its children,
// and the summed-area table "KernelSizeParameter" beside it.

// A new "ShadowMapIdentityPostProcessor%u": the shadow maps as written.
std::unique_ptr<CPlainParentComponent>
BuildShadowMapIdentityPostProcessor(std::uint32_t count);

// A new "ShadowMapGaussian%ux%uPostProcessor%u_<type>": a horizontal and a
// vertical pass of the float filter with kernelSize taps; the type name is
// that of format, the filter works in float with its channel count.
std::unique_ptr<CPlainParentComponent> BuildShadowMapGaussianPostProcessor(
    std::uint32_t count, std::uint32_t kernelSize, SVectorType format);

// A new "ShadowMapSummedAreaTablePostProcessor%u_<type>": prefix sums
// along rows (converting to fixed precision) and then along columns, into
// read-write targets of format.
std::unique_ptr<CPlainParentComponent>
BuildShadowMapSummedAreaTablePostProcessor(std::uint32_t count,
                                           SVectorType format);

#endif
