// CompileScenarios.h: the shader outputs whose generated stages every
// compiling shader factory is tried on: a simple vertex and fragment
// output, packed matrix and scalar interpolators, a geometry stage and a
// compute stage. Each adds its sources, functions and output to a fixture
// that has the shared sources (ShaderAssignmentFixture::AddSharedSources).
#ifndef GV_TESTS_SHADER_COMPILESCENARIOS_H
#define GV_TESTS_SHADER_COMPILESCENARIOS_H

#include "tests/shader/ShaderAssignmentFixture.h"

class CShaderOutput;

namespace shaderfixture {

// "Out" on the simple pipeline: Position transformed by the float4x4
// constant "WorldViewProjection" in the vertex stage, a fragment colour from
// the vertex data TexCoord and the define D.
CShaderOutput *AddSimpleScenario(ShaderAssignmentFixture &fixture);

// "Out" on the simple pipeline: a float3x3 and four floats of the vertex
// stage cross to the fragment stage in packed registers of 4, 4, 4 and 1
// components; the position is Scale of the constant K.
CShaderOutput *AddPackedScenario(ShaderAssignmentFixture &fixture);

// "Out" on the geometry pipeline: lines of two vertices become a triangle
// strip of vertices carrying the projected position and a texture
// coordinate, read in the fragment stage.
CShaderOutput *AddGeometryScenario(ShaderAssignmentFixture &fixture);

// "Out" on the compute pipeline with the thread-group size (8, 8, 1) from
// the uint3 define "GroupSize".
CShaderOutput *AddComputeScenario(ShaderAssignmentFixture &fixture);

} // namespace shaderfixture

#endif
