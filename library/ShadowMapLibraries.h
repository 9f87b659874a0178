// ShadowMapLibraries.h: the shadow-map base library, which projects the
// shaded point into a light's shadow map and scales the final intensity,
// and the libraries of the filtering techniques that instantiate it: hard
// shadows, percentage-closer filtering (PCF) on a square kernel or a
// Poisson disk, exponential and convolution shadow maps.
#ifndef GV_LIBRARY_SHADOWMAPLIBRARIES_H
#define GV_LIBRARY_SHADOWMAPLIBRARIES_H

#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include "foundation/ElementFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CBatchSetup;
class CFunction;
class CSampler;

// A library instance on a light expects the references "ShadowMapSource"
// (the shadow map's post-processor, whose "ProcessedShadowMap%u" are the
// textures to sample), "ShadowMapCamera" (the light camera),
// "WorldSpacePosition" and a base reference to the light, through which
// the names it leaves open are found. Every library exports
// "ScaledShadowIntensity"; a concrete one exports "ShadowIntensity",
// which the base scales. The builders return detached definitions for
// "/Definition/Shadow" and check no argument.

// A new "ShadowMapBaseLibrary": the point in the light's projection space,
// its shadow-map coordinate and depth (exported as "ShadowMapTexCoord" and
// "FragmentDepth", computed per fragment) and "ScaledShadowIntensity".
std::unique_ptr<CPlainParentComponent> BuildShadowMapBaseLibrary();

// A new "HardShadowMapLibrary": one point-sampled depth compared with the
// fragment's.
std::unique_ptr<CPathInstantiator> BuildHardShadowMapLibrary();

// A new "PCFShadowMapLibrary%ux%u" (kernelSize twice) filtering with the
// function of that kernel; its sampler compares depths (linear filters,
// greater-or-equal) with the Direct3D 11 flag and samples points without.
std::unique_ptr<CPathInstantiator>
BuildPCFShadowMapLibrary(std::uint32_t kernelSize, bool direct3D11);

// A new "PCFShadowMapLibraryPoisson" + sizeText filtering over a Poisson
// disk whose "KernelDiameter" is sigma x 1.5 in float; the sampler as in
// the PCF library.
std::unique_ptr<CPathInstantiator>
BuildPCFPoissonShadowMapLibrary(const std::string &sizeText, float sigma,
                                bool direct3D11);

// A new "ExponentialShadowMapLibrary" reading one float channel.
std::unique_ptr<CPathInstantiator> BuildExponentialShadowMapLibrary();

// A new "ConvolutionShadowMapLibrary%u" reading the termCount Fourier
// coefficients from termCount / 2 four-channel maps (no sampler below 2
// terms).
std::unique_ptr<CPathInstantiator>
BuildConvolutionShadowMapLibrary(std::uint32_t termCount);

// Shared with the moment and soft-shadow builders.

// A new library instantiating the definition at basePath.
std::unique_ptr<CPathInstantiator>
NewShadowMapLibrary(const std::string &name, const std::string &basePath);

// Adds to the library a function of the definition
// "/Definition/Function/Shadow/" + definition, named `name` or, when that is
// empty, after the definition.
CFunction &AddShadowMapFunction(CParentComponent &library,
                                const std::string &definition,
                                const std::string &name = "");

// Adds to the library the sampler `name` on
// "Parent/ShadowMapSource/ProcessedShadowMap%u" of the index, with the
// forced texel type (the word 0x0003, no channel, forces none).
CSampler &AddShadowMapSampler(
    CParentComponent &library, const std::string &name, std::uint32_t index,
    SVectorType forcedTexelType = SVectorType::FromWord(0x0003));

// Adds the empty "SamplerSetup" to the sampler and returns it.
CBatchSetup &AddSamplerSetup(CSampler &sampler);

// The comparison setup: interpolation (linear, linear, 1), threshold
// greater-or-equal, mip-map level 0 only, set in this order.
void AddComparisonSamplerSetup(CSampler &sampler);

// Adds the depth sampler "ShadowMapSampler" of index 0 that the PCF and
// PCSS libraries compare depths through: with the comparison setup on
// Direct3D 11; with point sampling of level 0 on Direct3D 9, which has no
// comparison samplers and compares the point samples in the shader.
void AddDepthComparisonSampler(CParentComponent &library, bool direct3D11);

#endif
