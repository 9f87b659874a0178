// SimpleShaderOutput.h: the shader output the hand-built test scenes draw
// with: a position and a colour on the device's simple pipeline.
#ifndef GV_TESTS_SUPPORT_SIMPLESHADEROUTPUT_H
#define GV_TESTS_SUPPORT_SIMPLESHADEROUTPUT_H

#include <memory>
#include <string>

class CShaderOutput;

namespace testsupport {

// The shader output `name` of the pack two levels up (a child of the pack's
// "ShaderOutputCollection"), on "/Engine/Device/ShaderPipeline/
// SimpleShaderPipeline", connecting the pipeline's
// "Vertex/ProjectionSpacePosition" to `position` and "Fragment/Color" to
// `color`.
std::unique_ptr<CShaderOutput>
MakeSimpleShaderOutput(const std::string &name, const std::string &position,
                       const std::string &color);

} // namespace testsupport

#endif
