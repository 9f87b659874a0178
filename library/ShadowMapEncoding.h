// ShadowMapEncoding.h: the ways a shadow technique stores the light-space
// depth of a texel, and the renderer and shader output that write one.
#ifndef GV_LIBRARY_SHADOWMAPENCODING_H
#define GV_LIBRARY_SHADOWMAPENCODING_H

#include "framework/PlainParentComponent.h"

#include "foundation/ComponentPath.h"
#include "foundation/ShaderScalarType.h"
#include "foundation/VectorValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPathInstantiator;
class CShaderOutput;

// One render target of an encoding.
struct SShadowMapEncodingOutput {
  ORV_SHADER_SCALAR_TYPE ElementType = ORVSST_FLOAT;
  std::uint32_t ChannelCount = 1;
  // The output of the encoding function that feeds the target.
  std::string OutputName;
  // What the target is cleared to before drawing.
  CVectorValue<4, 4> ClearValue;
};

// One encoding: the function under "/Definition/Function/Shadow/" that
// turns a fragment depth into the stored values, and its targets in order
// (at most eight).
struct SShadowMapEncoding {
  std::string Name;
  CComponentPath FunctionPath;
  std::vector<SShadowMapEncodingOutput> Outputs;

  // Without outputs; AppendOutput adds them.
  SShadowMapEncoding(std::string name, CComponentPath functionPath);
  // With the first output.
  SShadowMapEncoding(std::string name, CComponentPath functionPath,
                     std::uint32_t channelCount, std::string outputName,
                     const CVectorValue<4, 4> &clearValue);

  // Appends a float output.
  void AppendOutput(std::uint32_t channelCount, std::string outputName,
                    const CVectorValue<4, 4> &clearValue);

  // A new "ShadowMapRenderer" + Name instantiating
  // "/Definition/Shadow/ShadowMapRenderer" with one target "ShadowMap%u"
  // beside the instance per output, cleared to the output's clear value,
  // and the binding of "ShadowMap" + Name of the TNL output collection.
  std::unique_ptr<CPathInstantiator> BuildRenderer() const;
  // A new shader output "ShadowMap" + Name for a model shader's output
  // collection: position, the transparent-pixel discard, then one colour
  // per output (the encoding's value with the shader's alpha) on targets
  // 0, 1, ...
  std::unique_ptr<CShaderOutput> BuildShaderOutput() const;
};

// The thirteen standard encodings, in the order the library builds their
// components: "Depth", the plain and optimized moments with two and four
// moments (four also split over two targets), "Exponential",
// "Convolution8", "Convolution16", "Trigonometric", "ExponentialVariance"
// and "ExponentialVarianceSplit".
std::vector<SShadowMapEncoding> BuildStandardShadowMapEncodings();

// A new "ShadowMapRenderer": the scene batch set drawn from "Camera" into
// "ShadowMap0" beside the instance, cleared to white, through the output
// "ShadowMapDepth".
std::unique_ptr<CPlainParentComponent> BuildShadowMapRenderer();

// A new "DepthStencilShadowMapRenderer": the plain scene batch set drawn
// from "Camera" into the instance's "ShadowMapDepthStencilTexture" only,
// through the output "Position".
std::unique_ptr<CPlainParentComponent> BuildDepthStencilShadowMapRenderer();

#endif
