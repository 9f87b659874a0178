// TextureStage.h: the function instances of a texture pipeline: a stage
// that combines two colours, and a sample that reads a texture through a
// sampler.
#ifndef GV_IMAGE_TEXTURESTAGE_H
#define GV_IMAGE_TEXTURESTAGE_H

#include "function/Function.h"

#include "foundation/ComponentPath.h"
#include "foundation/ElementFormat.h"

#include <cstdint>
#include <string>

// An instance of a colour-combining definition under
// "/Definition/Function/Colors/", chosen by an operation code, with the
// references "Argument1" and "Argument2"; its result is "OutColor". Runs no
// earlier than the fragment stage. Archives hold the CFunction part as
// "BaseType"; loading constructs it named "Stage".
class CStage : public CFunction {
public:
  // An empty definition path and no children.
  explicit CStage(const std::string &name = "Stage");
  // The argument paths are read from the stage as they are. An unknown
  // code instantiates nothing (an empty definition path).
  CStage(const std::string &name, const CComponentPath &firstArgument,
         const CComponentPath &secondArgument, std::uint32_t operation);
  ~CStage() override;

  // The definition of the code: 0 MultiplyColors, 1 MultiplyColorsX2,
  // 2 AddColors, 3 SubtractColors, 4 AddColorsSmooth, 5 AlphaBlendColors,
  // 6 DotProduct3, 7 UseFirstColor, 8 UseSecondColor; empty for others.
  static CComponentPath GetOperationPath(std::uint32_t operation);

private:
  GV_DECLARE_SERIALIZE();
};

// An instance of "/Definition/Function/Sampling/Sample2DTexture_" and the
// shader type name of the texel format, with the references "UsedSampler"
// (the sampler's "SamplerData") and "TexCoord"; its result is "OutColor".
// Runs no earlier than the fragment stage. Archives hold the CFunction
// part as "BaseType"; loading constructs it named "Sample".
class CSample : public CFunction {
public:
  // An empty definition path and no children.
  explicit CSample(const std::string &name = "Sample");
  // The paths are read from the sample's parent. A texel format without a
  // shader type (an element type above 16, or not 1 to 4 channels)
  // instantiates nothing.
  CSample(const std::string &name, const CComponentPath &samplerPath,
          const CComponentPath &texCoordPath, SVectorType texelFormat);
  ~CSample() override;

  // The sampling definition of the format; empty when it has no type.
  static CComponentPath GetSamplingPath(SVectorType texelFormat);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CStage)
GV_EXPORT_KEY(CSample)

#endif
