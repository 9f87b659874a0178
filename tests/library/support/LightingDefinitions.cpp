// LightingDefinitions.cpp: adding the lighting definitions to the host.
#include "tests/library/support/LightingDefinitions.h"

#include "tests/library/support/LibraryHost.h"
#include "tests/support/ContextTree.h"

#include "library/CombinedLightDefinition.h"
#include "library/IdealSupportedBRDF.h"
#include "library/LightSourceDefinitions.h"
#include "library/ParticipatingMedia.h"
#include "library/RadianceCombiner.h"
#include "library/TNLShader.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <memory>

using testsupport::AddChildTo;

namespace librarytest {

// Builds the definition templates that lit shaders name and hands each to its folder in the host
// tree, reached through the pointers CLibraryHost exposes. The BRDF, LightSource and
// ParticipatingMedia folders are created here without looking for existing ones, so call it once
// per host. The combiners and the shader go into folders the host already has.
void AddLightingDefinitions(CLibraryHost &host) {
  CUpdateScope scope;
  CDefinitionParentComponent &definition = *host.Definition;
  auto *brdfs =
      AddChildTo(definition, std::make_unique<CPlainParentComponent>("BRDF"));
  brdfs->AddChild(BuildDiffuseBRDF());
  brdfs->AddChild(BuildCosineLobeBRDF());
  brdfs->AddChild(BuildTorranceSparrowBRDF());
  host.Engine->AddChild(
      std::make_unique<CIdealSupportedBRDF>("IdealSupportedBRDF"));

  auto *lights = AddChildTo(
      definition, std::make_unique<CPlainParentComponent>("LightSource"));
  lights->AddChild(BuildIdealLight());
  lights->AddChild(BuildPointLightBase());
  lights->AddChild(BuildDirectionalLightDefinition());
  lights->AddChild(BuildPointLight());
  lights->AddChild(BuildSpotLight());
  auto combined = std::make_unique<CPlainParentComponent>("CombinedLight");
  // Count 0 has a definition of its own, so the eight run from 0 to 7. The folder is filled before
  // the move below, which leaves the local pointer null.
  for (std::uint32_t count = 0; count < 8; ++count)
    combined->AddChild(std::make_unique<CCombinedLightDefinition>(count, ""));
  lights->AddChild(std::move(combined));

  auto combiners = std::make_unique<CPlainParentComponent>("RadianceCombiner");
  for (std::uint32_t count = 0; count < 5; ++count)
    combiners->AddChild(std::make_unique<CRadianceCombiner>(count, ""));
  // Goes into the host's own ShaderLibrary folder, beside the libraries that AddShaderLibraries
  // adds.
  host.ShaderLibraries->AddChild(std::move(combiners));

  host.Shaders->AddChild(BuildTNLShader("/World/DefaultRoom/LightSource"));

  AddChildTo(definition,
             std::make_unique<CPlainParentComponent>("ParticipatingMedia"))
      ->AddChild(BuildParticipatingMediaDefinition());
}

} // namespace librarytest
