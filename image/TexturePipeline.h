// TexturePipeline.h: a chain of texture stages that combines sampled
// textures into one colour, exposed as the reference "FinalStageOutput".
#ifndef GV_IMAGE_TEXTUREPIPELINE_H
#define GV_IMAGE_TEXTUREPIPELINE_H

#include "framework/ParentComponent.h"

#include "foundation/ComponentPath.h"
#include "foundation/ElementFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CFunction;

// Holds the define "PURE_WHITE" (1, 1, 1, 1), the stages with their
// samplers and samples, and "FinalStageOutput", which refers to the final
// stage's "OutColor", or to "PURE_WHITE" while there is none. Archives hold
// the CParentComponent part as "BaseType", then "FinalStageName"; loading
// constructs it named "TexturePipeline".
class CTexturePipeline : public CParentComponent {
public:
  explicit CTexturePipeline(const std::string &name = "TexturePipeline");
  ~CTexturePipeline() override;

  // Adds the stage (a CStage or a CSample) as a child; false when it is
  // refused, and then deleted. With makeFinal, or while there is no final
  // stage, it becomes the final stage.
  bool AddStage(std::unique_ptr<CFunction> stage, bool makeFinal);
  // Points "FinalStageOutput" at the final stage's output, or at
  // "PURE_WHITE".
  void UpdateFinalStageOutput();

  // Appends a sampled stage that becomes final: the sampler stageName +
  // "Sampler" of the texture (a path read from the pipeline), the sample
  // stageName + "Sample" at the texture coordinates (a path read from the
  // pipeline) and the stage stageName, which combines the previous stage's
  // output with the sample by the operation code (CStage). An empty stage
  // name becomes "TextureStage%u" of the number of stages; an empty
  // previous stage takes "PURE_WHITE" and the code 8, whatever was asked.
  // False, with nothing added, for a stage name that is not a valid
  // component name.
  bool AddTextureStage(const CComponentPath &texturePath,
                       std::uint32_t operation, std::string stageName,
                       const CComponentPath &texCoordPath,
                       std::string previousStageName, SVectorType texelFormat);

  // The stage whose output is the pipeline's; empty while there is none.
  const std::string &GetFinalStageName() const { return m_finalStageName; }

private:
  GV_DECLARE_SERIALIZE();

  std::string m_finalStageName;
};

GV_EXPORT_KEY(CTexturePipeline)

#endif
