// DefaultShaderPipelineD3D9.h: the one pipeline of a Direct3D 9 device, a
// vertex and a pixel stage joined by at most ten TEXCOORD registers.
#ifndef GV_D3D9_DEFAULTSHADERPIPELINED3D9_H
#define GV_D3D9_DEFAULTSHADERPIPELINED3D9_H

class CParentComponent;

// Adds to the device the child "DefaultShaderPipeline": the stages "Vertex"
// and "Fragment", each taking defines, constants (declared as uniforms) and
// samplers, the vertex stage also the vertex data; interpolators from
// "Vertex/InterpolatorOutput" to "Fragment/InterpolatorInput"; the position
// output with the semantic POSITION, up to four colours declared as float4
// with the semantic COLOR, the pixel-discard output; and the reference
// "ProjectionSpacePosition" to "Vertex/ProjectionSpacePosition". A child of
// that name is replaced.
void BuildDefaultShaderPipelineD3D9(CParentComponent &device);

#endif
