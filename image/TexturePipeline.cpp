// TexturePipeline.cpp: texture pipelines and their archive layout.
#include "image/TexturePipeline.h"

#include "image/Sampler.h"
#include "image/TextureStage.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"

#include "foundation/TextFormat.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>

namespace {

// Builds a chain of colour stages as children of one component and keeps one reference aimed at
// the stage that ends it. The constructor adds the white define first and then the reference,
// which falls back to it while no final stage is named. AddTextureStage makes a sampler, a sample
// and a stage, and hands the stage to AddStage, which records its name and moves the reference.
const char *const g_pureWhite = "PURE_WHITE";

// The output of the named stage, read from the pipeline.
CComponentPath StageOutput(const std::string &stageName) {
  return CComponentPath(stageName + "/OutColor");
}

} // namespace

CTexturePipeline::CTexturePipeline(const std::string &name)
    : CParentComponent(name) {
  AddChild(std::make_unique<CDefine<CVectorValue<4, 4>>>(
      g_pureWhite, CVectorValue<4, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
  UpdateFinalStageOutput();
}

CTexturePipeline::~CTexturePipeline() = default;

bool CTexturePipeline::AddStage(std::unique_ptr<CFunction> stage,
                                bool makeFinal) {
  if (!stage)
    return false;
  // The name is copied first, because ownership moves into AddChild on the next step and the stage
  // may be gone when it returns.
  const std::string name = stage->GetName();
  if (!AddChild(std::move(stage)))
    return false;
  // The first stage becomes final even without makeFinal. Adding A and then B, both with false,
  // leaves A final; adding B with true makes it B.
  if (makeFinal || m_finalStageName.empty()) {
    m_finalStageName = name;
    UpdateFinalStageOutput();
  }
  return true;
}

void CTexturePipeline::UpdateFinalStageOutput() {
  AddReference("FinalStageOutput", m_finalStageName.empty()
                                       ? CComponentPath(g_pureWhite)
                                       : StageOutput(m_finalStageName));
}

bool CTexturePipeline::AddTextureStage(const CComponentPath &texturePath,
                                       std::uint32_t operation,
                                       std::string stageName,
                                       const CComponentPath &texCoordPath,
                                       std::string previousStageName,
                                       SVectorType texelFormat) {
  // Only CStage children count, not the samplers and samples beside them. With two stages present
  // the new one is named "TextureStage2".
  if (stageName.empty()) {
    unsigned stages = 0;
    for (const SChildEntry &entry : GetChildren())
      if (dynamic_cast<const CStage *>(entry.Child))
        ++stages;
    stageName = FormatString(true, "TextureStage%u", stages);
  }
  // Checked before the first AddChild, so that a bad name leaves no sampler or sample behind.
  if (!IsValidComponentName(stageName))
    return false;

  CComponentPath firstArgument = StageOutput(previousStageName);
  if (previousStageName.empty()) {
    // Without a previous stage there is nothing to combine with. Code 8 selects UseSecondColor,
    // and the second argument below is the sample.
    firstArgument = CComponentPath(g_pureWhite);
    operation = 8;
  }
  const std::string samplerName = stageName + "Sampler";
  const std::string sampleName = stageName + "Sample";
  // The operands run left to right and stop at the first refusal, so the stage becomes final only
  // after its sampler and sample went in. The texture path gets "Parent" here because the sampler
  // sits one level below the pipeline; CSample prefixes its own paths.
  return AddChild(std::make_unique<CSampler>(
             samplerName,
             CComponentPath::Append(CComponentPath("Parent"), texturePath),
             texelFormat)) &&
         AddChild(std::make_unique<CSample>(sampleName,
                                            CComponentPath(samplerName),
                                            texCoordPath, texelFormat)) &&
         AddStage(std::make_unique<CStage>(stageName, firstArgument,
                                           StageOutput(sampleName), operation),
                  true);
}

template <class Archive>
void CTexturePipeline::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  SerializeStringField(archive, "FinalStageName", m_finalStageName);
}

GV_REGISTER_COMPONENT("TexturePipeline", CTexturePipeline);
