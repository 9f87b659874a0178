// ConstantPrograms.h: the constants of the two-stage program the constant
// benchmarks bind (three matrices and four vectors in the vertex stage, six
// vectors and three scalars in the pixel stage) and the shader description
// the code manager would make for them.
#ifndef GV_BENCH_HARNESS_CONSTANTPROGRAMS_H
#define GV_BENCH_HARNESS_CONSTANTPROGRAMS_H

#include "foundation/Value.h"

#include "shader/ShaderDescription.h"

#include <memory>
#include <string>
#include <vector>

namespace gvbench {

struct SConstant {
  std::string Name;
  std::unique_ptr<CValue> Value;
};

// Constants named as in the programs, with distinct values.
std::vector<SConstant> VertexConstants();
std::vector<SConstant> PixelConstants();

// Adds a stage named `name` that reads `constants` through the constant
// input.
void AddStage(SShaderDescription &description, const std::string &name,
              const std::vector<SConstant> &constants);

} // namespace gvbench

#endif
