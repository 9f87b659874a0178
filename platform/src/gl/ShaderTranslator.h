// ShaderTranslator.h: a Direct3D shader of the layer's container as GLSL
// 4.50 for one separable OpenGL program, through SPIRV-Cross.
//
// The SPIR-V already carries each resource's register class as its
// descriptor set and its Direct3D slot as its binding. Translation gives:
// - constant buffers at uniform-buffer binding kConstantBindingBase[stage]
//   + slot, rewritten to std140 (Std140Layout.h), with the runs that
//   repack their HLSL bytes;
// - one texture unit per (texture, sampler) pair that SPIRV-Cross combines,
//   from kTextureUnitBase[stage] on, named gvTex<unit>; a Load without a
//   sampler pairs with the dummy sampler (sampler slot -1); then one per
//   sampler declared combined (Direct3D 9's sampler2D), whose sampler state
//   has the slot of its texture;
// - unordered-access images at image unit = slot, named gvImage<slot>;
// - stage inputs and outputs at locations given by their semantics
//   (CSemanticLocations), so that stages compiled apart link, and vertex
//   inputs meet the input layout by semantic;
// - clip-space y negated on every vertex that goes to the rasteriser: at
//   the end of a vertex shader, at each emit of a geometry shader.
// Variants of the text replace an image's format qualifier, let a
// single-sample texture sit in a multisample slot, wrap sample indices
// to the four samples the executor renders, leave a vertex shader that
// feeds a geometry shader unflipped, and compare in the program what a
// comparison sampler reads from a colour texture (GL compares depth
// textures only): per texel before filtering, as Direct3D does.
#ifndef GV_PLATFORM_SRC_GL_SHADERTRANSLATOR_H
#define GV_PLATFORM_SRC_GL_SHADERTRANSLATOR_H

#include "platform/src/d3d11/Executor.h"
#include "platform/src/gl/Std140Layout.h"
#include "platform/src/hlsl/ShaderBytecode.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::gl {

using d3d11::ORV_SHADER_STAGE;

// Uniform-buffer bindings and texture units of each stage (vertex,
// geometry, pixel, compute).
inline constexpr unsigned kConstantBindingBase[d3d11::SS_COUNT] = {0, 15, 30,
                                                                   45};
inline constexpr unsigned kTextureUnitBase[d3d11::SS_COUNT] = {0, 32, 64, 96};
inline constexpr unsigned kTextureUnitsPerStage = 32;

// Locations by semantic, the same for every shader of a device. Semantics
// compare without case; "TEXCOORDn" takes location n, others the next free
// one from 16.
class CSemanticLocations {
public:
  // The first of `count` consecutive locations of semantic `name` index
  // `index` and on; -1 when they cannot be had.
  int Varying(const std::string &name, std::uint32_t index,
              std::uint32_t count);
  // Vertex inputs, numbered from 0 in order of first use.
  int VertexInput(const std::string &name, std::uint32_t index,
                  std::uint32_t count);

private:
  std::map<std::pair<std::string, std::uint32_t>, int> m_varyings;
  std::map<std::pair<std::string, std::uint32_t>, int> m_inputs;
  int m_nextVarying = 16;
  int m_nextInput = 0;
};

inline constexpr int kMaxVaryingLocations = 32;
inline constexpr int kMaxVertexInputs = 16;

struct SConstantSlot {
  unsigned slot = 0;
  unsigned binding = 0;
  SStd140Block block;
};

struct STexturePair {
  unsigned unit = 0;
  unsigned textureSlot = 0;
  int samplerSlot = -1;     // -1: the dummy sampler of a Load
  bool comparison = false;  // a shadow sampler
  bool multisample = false; // a Texture2DMS slot
  // Whether a read can reach a level above the first of the bound view
  // (LevelReach.h); the sampler's level range may still keep it there.
  bool readsLevels = true;
  // Whether a read carries derivatives (LevelReach.h): without them an
  // anisotropic sampler filters as its isotropic twin.
  bool derivatives = true;
  hlsl::ResourceDimension dimension = hlsl::ResourceDimension::Unknown;
  std::string name; // gvTex<unit>
};

struct SImageSlot {
  unsigned slot = 0;
  std::string qualifier; // as the template type declared it, "rgba32f"
  bool loaded = false;   // the shader reads it
  bool multiChannel = false;
  std::string name; // gvImage<slot>
};

struct SVertexInput {
  std::string semantic; // upper case
  std::uint32_t index = 0;
  int location = -1;
};

struct STranslation {
  bool ok = false;
  std::string error;
  ORV_SHADER_STAGE stage = d3d11::SS_VERTEX;
  std::string glsl;
  std::vector<SConstantSlot> constants;
  std::vector<STexturePair> textures;
  std::vector<SImageSlot> images;
  std::vector<SVertexInput> vertexInputs;
  bool hasMultisampleFetch = false;
};

STranslation TranslateShader(const hlsl::ShaderBytecode &code,
                             ORV_SHADER_STAGE stage,
                             CSemanticLocations &locations);

// A comparison read of a colour texture at one unit, with what of the
// sampler state the program has to do itself.
struct SColourComparison {
  unsigned unit = 0;
  unsigned func = 0; // D3D11_COMPARISON_FUNC
  bool minLinear = false;
  bool magLinear = false;
  bool mipLinear = false;
  bool unorm = false; // the reference is clamped to [0, 1]
  // The sampler's clamp and bias of the level of detail.
  float minLod = 0.0f;
  float maxLod = 0.0f;
  float lodBias = 0.0f;
  auto operator<=>(const SColourComparison &) const = default;
};

// What a variant changes; the default changes nothing.
struct SVariantKey {
  // Per image slot: the qualifier of the bound view's format where it
  // differs from the declared one.
  std::vector<std::pair<unsigned, std::string>> imageQualifiers;
  // Texture units of multisample slots that hold a single-sample texture.
  std::vector<unsigned> singleSampleUnits;
  bool wrapSamples = false; // sample i reads sample i mod 4
  // A vertex shader whose positions go to a geometry shader, unflipped.
  bool feedsGeometry = false;
  // Comparison reads of colour textures, by unit.
  std::vector<SColourComparison> colourComparisons;

  bool Empty() const {
    return imageQualifiers.empty() && singleSampleUnits.empty() &&
           !wrapSamples && !feedsGeometry && colourComparisons.empty();
  }
  bool operator<(const SVariantKey &o) const {
    return std::tie(imageQualifiers, singleSampleUnits, wrapSamples,
                    feedsGeometry, colourComparisons) <
           std::tie(o.imageQualifiers, o.singleSampleUnits, o.wrapSamples,
                    o.feedsGeometry, o.colourComparisons);
  }
  bool operator==(const SVariantKey &o) const = default;
};

// The text of a variant of `translation`.
std::string VariantSource(const STranslation &translation,
                          const SVariantKey &key);

} // namespace platform::gl

#endif
