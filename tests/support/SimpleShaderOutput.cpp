// SimpleShaderOutput.cpp: the shader output of the hand-built test scenes.
#include "tests/support/SimpleShaderOutput.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderPack.h"

#include "render/ShaderOutput.h"

namespace testsupport {

// Builds a shader output whose references are component paths rather than pointers, and hands
// ownership to the caller. "Parent/Parent" leads to the pack only from a place two levels below
// it, so the caller has to add the result to the pack's collection of outputs.
std::unique_ptr<CShaderOutput>
MakeSimpleShaderOutput(const std::string &name, const std::string &position,
                       const std::string &color) {
  auto output = std::make_unique<CShaderOutput>(
      name, CComponentPath("Parent/Parent"), CComponentPath(""),
      CComponentPath(""), CComponentPath(""),
      CComponentPath("/Engine/Device/ShaderPipeline/SimpleShaderPipeline"));
  output->AddParameter(CComponentPath("Vertex/ProjectionSpacePosition"),
                       CComponentPath(position), 0);
  output->AddParameter(CComponentPath("Fragment/Color"), CComponentPath(color),
                       0);
  return output;
}

} // namespace testsupport
