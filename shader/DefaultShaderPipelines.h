// DefaultShaderPipelines.h: the three ready-made pipelines of a device, the
// simple one (vertex and fragment), the geometry one (vertex, pre-geometry,
// geometry, post-geometry and fragment) and the compute one, the
// reference that makes the simple one the device's default, and the steps
// that build stages and stage parameters.
#ifndef GV_SHADER_DEFAULTSHADERPIPELINES_H
#define GV_SHADER_DEFAULTSHADERPIPELINES_H

#include "shader/Pipeline.h"
#include "shader/PipelineStageParameter.h"

#include <memory>
#include <string>

class CDevice;

// Adds to the device the container "ShaderPipeline" holding the three
// pipelines, and the reference "DefaultShaderPipeline" to
// "ShaderPipeline/SimpleShaderPipeline".
void BuildDefaultShaderPipelines(CDevice &device);

// "SimpleShaderPipeline", with the reference "ProjectionSpacePosition" to
// the vertex stage's output of that name.
std::unique_ptr<CPipeline> BuildSimpleShaderPipeline();
// "GeometryShaderPipeline", with the reference "ProjectionSpacePosition" to
// the post-geometry stage's output of that name.
std::unique_ptr<CPipeline> BuildGeometryShaderPipeline();
// "ComputeShaderPipeline".
std::unique_ptr<CPipeline> BuildComputeShaderPipeline();

// Gives the parameter its "Endpoint" reference to the path (when one is
// given) and its declarator child (named after its language, "HLSL"), then
// makes it the stage's last element.
void AddPipelineStageParameter(
    CPipelineStage &stage, std::unique_ptr<CPipelineStageParameter> parameter,
    std::unique_ptr<CParentComponent> declarator,
    const char *endpoint = nullptr);

// A programmable stage of the name whose elements are the standard inputs
// "Define", "Constant" and "Sampler", each with its HLSL declarator.
std::unique_ptr<CPipelineStage> AddPipelineStage(const std::string &name);

#endif
