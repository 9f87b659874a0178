// CPUTwinTest.cpp: the HLSL functions of data/Shaders that have a CPU
// implementation compute what it computes, on sampled inputs and the edge
// rows that concern them, run in the harness on the GL executor.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/CPUFunction.h"
#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"
#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include "foundation/MatrixMath.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace datatest;

// Element k of a value, row by row, as the harness lays it out.
template <std::uint32_t R, std::uint32_t C, std::int32_t T>
bool Access(CValue &value, std::vector<float> &elements, std::size_t &next,
            bool write) {
  // The cast is the type test: a value of another shape or element type gives null, and the
  // function returns false before it has touched elements or next, so the caller can go on to try
  // another shape.
  auto *matrix = dynamic_cast<CMatrixValue<R, C, T> *>(&value);
  if (!matrix)
    return false;
  // Counting k over R * C and splitting it into k / C and k % C walks the matrix row by row. In a
  // 3x2 value, k = 3 is row 1, column 1. Only writing moves next forward, and at() throws if the
  // input row is too short for the parameters.
  for (std::uint32_t k = 0; k < R * C; ++k) {
    auto &element = matrix->At(k / C, k % C);
    if (write)
      element = static_cast<std::remove_reference_t<decltype(element)>>(
          elements.at(next++));
    else
      elements.push_back(static_cast<float>(element));
  }
  return true;
}

// Finds the shape of a value by trying the listed ones in turn. The || stops at the first match,
// so the elements are moved just once. A function with a parameter of a shape not listed here
// makes RunCPU report a failure until a line is added.
bool AccessAny(CValue &value, std::vector<float> &elements, std::size_t &next,
               bool write) {
  return Access<1, 1, 4>(value, elements, next, write) ||
         Access<1, 2, 4>(value, elements, next, write) ||
         Access<1, 3, 4>(value, elements, next, write) ||
         Access<1, 4, 4>(value, elements, next, write) ||
         Access<1, 3, 2>(value, elements, next, write) ||
         Access<2, 2, 4>(value, elements, next, write) ||
         Access<3, 2, 4>(value, elements, next, write) ||
         Access<3, 4, 4>(value, elements, next, write) ||
         Access<4, 4, 4>(value, elements, next, write) ||
         Access<1, 1, 0>(value, elements, next, write);
}

// Runs the CPU implementation on one input row; the output elements.
std::vector<float> RunCPU(CCPUFunction &function,
                          const std::vector<float> &inputRow) {
  // The values are owned here and the argument list holds plain pointers to them. Growing this
  // vector moves the owners but not the values, so pointers taken earlier stay good until the
  // function returns.
  std::vector<std::unique_ptr<CValue>> values;
  std::vector<const CValue *> arguments;
  // Access takes a mutable vector because it also serves for reading, hence a copy of the const
  // row.
  std::vector<float> row = inputRow;
  std::size_t next = 0;
  for (auto *parameter : function.GetParameters()) {
    values.push_back(parameter->CreateValue());
    // The row holds input parameters only, one after the other in parameter order. An output
    // parameter still gets a value and a place among the arguments, but takes nothing from the
    // row.
    if (parameter->bInput) {
      // EXPECT rather than ASSERT, since the fatal form can only be used in a function that
      // returns void.
      EXPECT_TRUE(AccessAny(*values.back(), row, next, true));
    }
    arguments.push_back(values.back().get());
  }
  // Results come back through the same list, in the values created for the output parameters, so
  // they can be read only after this call.
  function.Call(arguments);
  std::vector<float> outputs;
  // Reading appends to the vector and leaves this index alone; it is passed because Access has one
  // signature for both directions.
  std::size_t unused = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!function.GetParameters()[i]->bInput) {
      EXPECT_TRUE(AccessAny(*values[i], outputs, unused, false));
    }
  return outputs;
}

// One line of the table: where the HLSL function is found, how to make its CPU counterpart and
// which inputs both are given. Each input row must have as many values as the function has input
// elements, or the test stops.
struct STwin {
  const char *Library;
  const char *Function;
  // A factory rather than an object, so that building the table creates no function; the test
  // makes each one when it gets to it.
  std::function<std::unique_ptr<CCPUFunction>()> Create;
  // Input rows: the edge rows, then sampled ones.
  std::function<std::vector<std::vector<float>>(std::mt19937 &)> Inputs;
  // Relative to the expected value where that is above 1 in size, absolute below. With 1e-5, an
  // expected 100 may be off by 0.001 and an expected 0.01 by 0.00001.
  float Tolerance = 1e-5f;
};

// Returns the recipe for creating a C without running it.
template <class C> std::function<std::unique_ptr<CCPUFunction>()> Make() {
  return [] { return CCPUFunction::Create<C>(); };
}

// n rows of `width` values uniform in [low, high].
std::vector<std::vector<float>> Uniform(std::mt19937 &random, std::size_t width,
                                        float low, float high,
                                        std::size_t n = 32) {
  std::uniform_real_distribution<float> distribution(low, high);
  std::vector<std::vector<float>> rows(n, std::vector<float>(width));
  // Values are drawn row after row from the shared generator, so a change of n or width also
  // changes what later callers draw.
  for (auto &row : rows)
    for (float &value : row)
      value = distribution(random);
  return rows;
}

// Adapts Uniform to the signature of STwin::Inputs for functions that need no edge rows. The
// bounds are captured by value because the closure outlives this call.
auto Plain(std::size_t width, float low = -2.0f, float high = 2.0f) {
  return
      [=](std::mt19937 &random) { return Uniform(random, width, low, high); };
}

// Well-conditioned matrices (a dominant diagonal), singular ones that are
// copied, and a projection.
std::vector<std::vector<float>> Matrices(std::mt19937 &random) {
  // Elements start in the range -1 to 1, and 5 * i picks the diagonal (0, 5, 10, 15). Adding 4 or
  // -4 leaves a diagonal element at least 3 in size against three others of at most 1 in its row,
  // which keeps the matrix away from singular. The alternating sign gives negative diagonal
  // elements too.
  std::vector<std::vector<float>> rows = Uniform(random, 16, -1.0f, 1.0f);
  for (auto &row : rows)
    for (int i = 0; i < 4; ++i)
      row[5 * i] += (i % 2 ? -4.0f : 4.0f);
  rows.push_back(std::vector<float>(16, 0.0f));
  // Singular without being zero: the second row is twice the first, so the determinant vanishes
  // although 10 elements are set.
  rows.push_back({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0});
  // A perspective-like matrix for row vectors with a translation row.
  rows.push_back({1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, 1.005f, 1, 3, -2, 7.0f,
                  -0.5025f + 7.0f});
  return rows;
}

// A unit vector in a random direction.
std::vector<float> RandomDirection(std::mt19937 &random) {
  // Three independent normal values have no preferred direction, unlike a point drawn from a cube,
  // which would favour the corners.
  std::normal_distribution<float> normal;
  std::vector<float> d(3);
  // Starting at zero makes the loop run at least once. A draw shorter than 0.001 is thrown away,
  // as dividing by such a length would be inaccurate or, at zero, give NaN.
  float length = 0.0f;
  while (length < 1e-3f) {
    for (float &c : d)
      c = normal(random);
    length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  for (float &c : d)
    c /= length;
  return d;
}

void AppendValues(std::vector<float> &row, const std::vector<float> &values) {
  row.insert(row.end(), values.begin(), values.end());
}

// Boxes and light directions, with lights along the y axis.
std::vector<std::vector<float>> DirectionalCameraInputs(std::mt19937 &random) {
  std::vector<std::vector<float>> rows;
  // A row has nine values: two corners of three each, then the direction. Uniform returns before
  // the loop starts, so the corners of all rows are drawn ahead of the first direction.
  for (const auto &corners : Uniform(random, 6, -5.0f, 5.0f)) {
    std::vector<float> row(corners.begin(), corners.end());
    AppendValues(row, RandomDirection(random));
    rows.push_back(row);
  }
  rows.push_back({-1, -2, -3, 1, 2, 3, 0, 0, 1});
  rows.push_back({-1, -1, -1, 1, 1, 1, 0, 1, 0});
  rows.push_back({-1, -1, -1, 1, 1, 1, 0, -1, 0});
  return rows;
}

// The projection-to-world matrix of a perspective camera at e looking
// along yaw and pitch: the inverse projection, then view to world.
std::vector<float> CameraProjectionToWorld(const float (&e)[3], float yaw,
                                           float pitch, float fov, float aspect,
                                           float n, float f) {
  // The matrices are built and multiplied in double and rounded to float once, at the end, so that
  // the product adds little error of its own to the test input.
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  // With yaw and pitch both zero, forward is (0, 0, 1), right is (1, 0, 0) and up, their cross
  // product, is (0, 1, 0). Right has no y component, so the camera never rolls.
  const double forward[3] = {sy * cp, sp, cy * cp};
  const double right[3] = {cy, 0.0, -sy};
  const double up[3] = {forward[1] * right[2] - forward[2] * right[1],
                        forward[2] * right[0] - forward[0] * right[2],
                        forward[0] * right[1] - forward[1] * right[0]};
  // The field of view is the vertical one; the horizontal scale follows from the aspect ratio. At
  // 90 degrees and an aspect of 2, yScale is 1 and xScale 0.5.
  const double yScale = 1.0 / std::tan(fov / 2.0), xScale = yScale / aspect;
  // Depth z projects to (a z + b) / z, which is 0 at the near plane and 1 at the far plane. For n
  // = 1 and f = 11, a is 1.1 and b is -1.1: z = 1 gives 0 and z = 11 gives (12.1 - 1.1) / 11 = 1.
  const double a = f / (f - n), b = -n * f / (f - n);
  // Clip (x, y, z, w) to view (x / xs, y / ys, w, (z - a w) / b).
  const double inverse[4][4] = {{1.0 / xScale, 0, 0, 0},
                                {0, 1.0 / yScale, 0, 0},
                                {0, 0, 0, 1.0 / b},
                                {0, 0, 1, -a / b}};
  // Points are row vectors here, so the camera axes and its position are the rows of this matrix,
  // and the position applies in proportion to w.
  const double viewToWorld[4][4] = {{right[0], right[1], right[2], 0},
                                    {up[0], up[1], up[2], 0},
                                    {forward[0], forward[1], forward[2], 0},
                                    {e[0], e[1], e[2], 1}};
  // For row vectors the matrix applied first stands on the left: the inverse projection, then view
  // to world. Swapping the factors would give a different transformation.
  std::vector<float> m(16);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += inverse[r][k] * viewToWorld[k][c];
      m[4 * r + c] = static_cast<float>(sum);
    }
  return m;
}

// Scene cameras in general positions under lights from above, and a
// symmetric frustum under a vertical light.
std::vector<std::vector<float>> RectifiedCameraInputs(std::mt19937 &random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 32; ++i) {
    // The camera's position is needed twice, in the matrix and as three values of its own after
    // it. A row therefore has 16 + 3 + 3 = 22 values, the light direction last.
    const float e[3] = {20 * unit(random) - 10, 5 * unit(random),
                        20 * unit(random) - 10};
    std::vector<float> row = CameraProjectionToWorld(
        e, 6.2f * unit(random), 0.8f * unit(random) - 0.4f,
        0.6f + 0.8f * unit(random), 1.0f + unit(random), 0.1f + unit(random),
        50.0f + 200.0f * unit(random));
    row.insert(row.end(), e, e + 3);
    std::vector<float> light = RandomDirection(random);
    // Sets y between -1.5 and -0.5, so the light points downwards in each sampled row. The vector
    // is not normalized again, so these rows also hold directions whose length is not 1.
    light[1] = -std::fabs(light[1]) - 0.5f;
    AppendValues(row, light);
    rows.push_back(row);
  }
  // Here the near plane is at 1 and the far plane at 10: clip (0, 0, 0, 1) goes to z = 1, w = 1,
  // while clip (0, 0, 1, 1) goes to z = 1, w = 0.1. The camera is at the origin and the light has
  // length 2.
  rows.push_back(
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -0.9f, 0, 0, 1, 1, 0, 0, 0, 0, -2, 0});
  return rows;
}

// Spot lights in every direction, and straight up and down.
std::vector<std::vector<float>> SpotCameraInputs(std::mt19937 &random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::vector<float>> rows;
  for (const auto &position : Uniform(random, 3, -10.0f, 10.0f)) {
    std::vector<float> row = position;
    AppendValues(row, RandomDirection(random));
    // The near distance is drawn first because the far one is built on it. Far is at least near +
    // 1, so the depth range cannot collapse to zero.
    const float n = 0.1f + 5.0f * unit(random);
    AppendValues(row, {0.05f + 1.35f * unit(random), n,
                       n + 1.0f + 100.0f * unit(random)});
    rows.push_back(row);
  }
  rows.push_back({1, 2, 3, 0, 1, 0, 0.7853982f, 1, 11});
  rows.push_back({1, 2, 3, 0, -1, 0, 0.7853982f, 1, 11});
  return rows;
}

// Group sizes and texture sizes: powers of two, remainders, a zero group
// size, NaN, negative and out-of-range sizes.
std::vector<std::vector<float>> ThreadGroupCountInputs(std::mt19937 &random) {
  std::uniform_int_distribution<int> exponent(0, 8), size(1, 4096);
  std::vector<std::vector<float>> rows;
  // Ten values: two group sizes of three components with only the middle one varying, from 1 to
  // 256, then the two texture sizes and two zeros.
  for (int i = 0; i < 32; ++i)
    rows.push_back({1, float(1 << exponent(random)), 1,
                    float(1 << exponent(random)), 1, 1, float(size(random)),
                    float(size(random)), 0, 0});
  // Fractional sizes that the group sizes do not divide evenly: 1000 leaves 40 over 64, and 513
  // leaves 1 over 32. The next row is the opposite case, where 4096 is exactly 16 times 256.
  rows.push_back({1, 64, 1, 32, 1, 1, 1000.7f, 513.9f, 0, 0});
  rows.push_back({1, 256, 1, 1, 1, 1, 4096, 4096, 0, 0});
  rows.push_back({1, 0, 1, 0, 1, 1, 256, 256, 0, 0});
  rows.push_back({1, 1, 1, 1, 1, 1, NAN, -1.5f, 0, 0});
  rows.push_back({1, 64, 1, 1, 1, 1, 1e20f, 64, 0, 0});
  return rows;
}

// Orthographic light cameras, centred as the directional camera makes
// them and off centre, with light source angles up to 9 degrees.
std::vector<std::vector<float>> SoftShadowInputs(std::mt19937 &random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 32; ++i) {
    // The scales are those of boxes 1 to 51 units wide and high and 1 to 81 deep, since an
    // orthographic projection maps a width of 2 / x to the range -1 to 1 and a depth of 1 / z to 0
    // to 1.
    const float x = 2.0f / (1 + 50 * unit(random)),
                y = 2.0f / (1 + 50 * unit(random)),
                z = 1.0f / (1 + 80 * unit(random));
    // Odd rows get a random offset and even rows none, so both centred and off-centre cameras are
    // sampled. Multiplying by x and y makes the offset at most 0.2 units of the box, whatever its
    // size.
    const float shift = i % 2 ? 0.4f : 0.0f;
    rows.push_back(
        {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, shift * x * (unit(random) - 0.5f),
         shift * y * (unit(random) - 0.5f), shift * (unit(random) - 0.5f), 1,
         0.157f * unit(random), 0.157f * unit(random)});
  }
  // A centred camera with unequal scales on the three axes and angles of 0.2, larger than the
  // 0.157 that bounds the sampled rows.
  rows.push_back(
      {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1, 0.2f, 0.2f});
  return rows;
}

// Kernel size parameters as the demonstration writes them (half a texel,
// then half a kernel of up to 129 texels), with no kernel at all.
std::vector<std::vector<float>> FixedPrecisionInputs(std::mt19937 &random) {
  std::uniform_int_distribution<int> exponent(8, 11), kernel(1, 129);
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 32; ++i) {
    const float w = float(1 << exponent(random)),
                h = float(1 << exponent(random));
    // The kernel is counted in texels and divided by each texture size separately, so a texture
    // that is not square gets different values for width and height. With w = 256 and k = 129,
    // half a texel is about 0.00195 and half the kernel about 0.252.
    const float k = float(kernel(random));
    rows.push_back({0.5f / w, 0.5f / h, k * 0.5f / w, k * 0.5f / h, w, h});
  }
  rows.push_back({0, 0, 0, 0, 256, 256});
  // Half a texel is zero while half a kernel is not, a pair the sampled rows cannot produce.
  rows.push_back({0, 0, 0.01f, 0.01f, 256, 256});
  return rows;
}

// The 16 elements of a matrix inverted (the zero matrix when singular).
std::vector<float> Inverse(std::vector<float> m) {
  // InvertMatrix works in place on a plain array, so the elements are copied there and back.
  float elements[16];
  std::copy(m.begin(), m.end(), elements);
  if (!InvertMatrix(elements))
    return std::vector<float>(16, 0.0f);
  return std::vector<float>(elements, elements + 16);
}

// The rectification frame of a light along d around the camera at e: the
// shadow camera's axes x, y, d become the rows x, -y, -d, then e.
std::vector<float> Rectification(const float (&e)[3],
                                 const std::vector<float> &d) {
  // The cross product of the y axis and d, which is perpendicular to both. It vanishes when d is
  // vertical; the normalization then reports failure and the z axis takes the place of the y axis.
  // For d = (0, -1, 0) the result is x = (1, 0, 0).
  float x[3] = {d[2], 0.0f, -d[0]};
  if (!NormalizeVector3(x)) {
    x[0] = -d[1];
    x[1] = d[0];
    x[2] = 0.0f;
    NormalizeVector3(x);
  }
  // The cross product of d and x. It has unit length only if d has, as x is normalized and
  // perpendicular to d, so callers must pass a unit direction.
  const float y[3] = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2],
                      d[0] * x[1] - d[1] * x[0]};
  return {x[0],  x[1],  x[2],  0.0f, -y[0], -y[1], -y[2], 0.0f,
          -d[0], -d[1], -d[2], 0.0f, e[0],  e[1],  e[2],  1.0f};
}

// Scene cameras in general positions under lights from above; a camera
// looking up into the light (the axis in view), one looking down along it
// (its opposite in view) and one looking across it. Each row: the camera's
// projection-to-world matrix and its inverse, the rectification frame and
// its inverse.
std::vector<std::vector<float>> FrustumBoundsInputs(std::mt19937 &random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct SCase {
    float Yaw, Pitch;
    std::vector<float> Light;
  };
  std::vector<SCase> cases;
  for (int i = 0; i < 32; ++i) {
    std::vector<float> light = RandomDirection(random);
    light[1] = -std::fabs(light[1]) - 0.5f;
    // Changing y has altered the length, and Rectification uses the direction directly as a row of
    // its matrix, so it is made a unit vector again.
    const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] +
                                   light[2] * light[2]);
    for (float &c : light)
      c /= length;
    cases.push_back({6.2f * unit(random), 0.8f * unit(random) - 0.4f, light});
  }
  // The sampled pitches stay within 0.4 of level, so these cases bring in the steep ones. A pitch
  // of 1.4 is 0.17 short of vertical, less than half the smallest field of view (0.3), so the
  // vertical axis lies inside the frustum whichever field of view is drawn.
  cases.push_back({0.3f, 1.4f, {0.0f, -1.0f, 0.0f}});
  cases.push_back({0.3f, -1.4f, {0.0f, -1.0f, 0.0f}});
  cases.push_back({0.0f, 0.0f, {0.0f, -1.0f, 0.0f}});
  std::vector<std::vector<float>> rows;
  for (const SCase &c : cases) {
    const float e[3] = {20 * unit(random) - 10, 5 * unit(random),
                        20 * unit(random) - 10};
    const std::vector<float> projectionToWorld = CameraProjectionToWorld(
        e, c.Yaw, c.Pitch, 0.6f + 0.8f * unit(random), 1.0f + unit(random),
        0.1f + unit(random), 50.0f + 200.0f * unit(random));
    const std::vector<float> rectification = Rectification(e, c.Light);
    // Four matrices of 16 values make a row of 64. The inverses are computed from the float
    // matrices that go into the row, so each pair agrees with the other to rounding.
    std::vector<float> row = projectionToWorld;
    AppendValues(row, Inverse(projectionToWorld));
    AppendValues(row, rectification);
    AppendValues(row, Inverse(rectification));
    rows.push_back(row);
  }
  return rows;
}

// Built on the first call and kept. The entries draw from one generator in table order, so adding,
// removing or moving an entry changes the samples of those after it, and the count expected at the
// end of the test must follow.
const std::vector<STwin> &Twins() {
  static const std::vector<STwin> twins = {
      {"_2DDrawing", "ComputeInverseTranslation",
       Make<CComputeInverseTranslation>(), Plain(2)},
      {"_2DDrawing", "ComputeSpriteToViewportSpace",
       Make<CComputeSpriteToViewportSpace>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 7, -3.0f, 3.0f);
         rows.push_back({10, 20, 0, 0.5f, 0.5f, 64, 32});
         return rows;
       },
       1e-5f},
      {"_2DDrawing", "ComputeViewportToProjectionSpace",
       Make<CComputeViewportToProjectionSpace>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 2, 1.0f, 4096.0f);
         rows.push_back({1024, 768});
         return rows;
       }},
      {"Colors", "ChooseAdditiveColor", Make<CChooseAdditiveColor>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 5, -2.0f, 2.0f);
         // The first value selects between two cases, so rows alternate between 0 and 1. A random
         // float would practically never be zero, and one case would go untested.
         for (std::size_t i = 0; i < rows.size(); ++i)
           rows[i][0] = float(i % 2);
         return rows;
       }},
      {"Colors", "MultiplyColors", Make<CMultiplyColors>(), Plain(8)},
      {"Colors", "AddColors", Make<CAddColors>(), Plain(8)},
      {"Colors", "LerpColors", Make<CLerpColors>(), Plain(9)},
      {"Colors", "GetAlpha", Make<CGetAlpha>(), Plain(4)},
      {"Colors", "ApplyAlpha", Make<CApplyAlpha>(), Plain(5)},
      {"Colors", "AppendAlpha", Make<CAppendAlpha>(), Plain(7)},
      {"Colors", "SplitColorAndAlpha", Make<CSplitColorAndAlpha>(), Plain(4)},
      {"Constants", "InvertMatrix", Make<CInvertMatrix>(), Matrices, 1e-4f},
      {"Constants", "TransformMatrix", Make<CTransformMatrix>(), Plain(32)},
      {"Constants", "ComputeAverageScaling", Make<CComputeAverageScaling>(),
       Matrices},
      {"Constants", "ComputeClippingPlanes", Make<CComputeClippingPlanes>(),
       [](std::mt19937 &random) {
         auto rows = Matrices(random);
         // Planes whose coefficients sum to a negative number.
         rows.push_back({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1});
         return rows;
       }},
      {"Constants", "ComputeBillboardData", Make<CComputeBillboardData>(),
       Plain(18)},
      {"Constants", "ComputeWorldSpaceCameraPosition",
       Make<CComputeWorldSpaceCameraPosition>(), Plain(16)},
      {"Constants", "ComputeMeshSpaceCameraPosition",
       Make<CComputeMeshSpaceCameraPosition>(), Plain(16)},
      {"Lighting", "ScaleRadiance", Make<CScaleRadiance>(), Plain(6)},
      {"Lighting", "ScaleAndAddRadiance", Make<CScaleAndAddRadiance>(),
       Plain(9)},
      {"Lighting", "AddRadiance", Make<CAddRadiance>(), Plain(6)},
      {"Lighting", "ComputeCosineLobeFactor", Make<CComputeCosineLobeFactor>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 1, 0.0f, 200.0f);
         rows.push_back({0.0f});
         return rows;
       }},
      {"Lighting", "ComputeTorranceSparrowConstants",
       Make<CComputeTorranceSparrowConstants>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 1, 0.0f, 200.0f);
         rows.push_back({0.0f});
         return rows;
       }},
      {"LightSources", "ComputePointLightUnitSphereIrradiance",
       Make<CComputePointLightUnitSphereIrradiance>(), Plain(3, 0.0f, 100.0f)},
      {"LightSources", "ComputeSpotConeCoefficients",
       Make<CComputeSpotConeCoefficients>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 5, 0.0f, 100.0f);
         std::uniform_real_distribution<float> angle(0.05f, 1.4f);
         for (auto &row : rows) {
           // Replaces the first two values by angles. The second is 0.105 to 0.24 larger than the
           // first, which keeps their cosines apart; two independent draws could come out equal or
           // in reverse order.
           row[0] = angle(random);
           row[1] = row[0] + 0.1f + 0.1f * angle(random);
         }
         return rows;
       },
       1e-4f},
      {"Parallax", "ProcessParallaxQuality", Make<CProcessParallaxQuality>(),
       Plain(1, 0.05f, 8.0f)},
      {"Parallax", "ProcessParallaxDistance", Make<CProcessParallaxDistance>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 2, 1.0f, 200.0f);
         // Turns the second value into one at least 2 above the first. The fixed row is added
         // after the loop, as it is already in order: the loop would make 251 of its 150.
         for (auto &row : rows)
           row[1] = row[0] + 1.0f + row[1];
         rows.push_back({100.0f, 150.0f});
         return rows;
       }},
      {"Shadow", "ComputeDirectionalLightCamera",
       Make<CComputeDirectionalLightCamera>(), DirectionalCameraInputs},
      {"Shadow", "ComputeDirectionalLightRectifiedCamera",
       Make<CComputeDirectionalLightRectifiedCamera>(), RectifiedCameraInputs},
      {"Shadow", "ComputeSpotLightCamera", Make<CComputeSpotLightCamera>(),
       SpotCameraInputs},
      {"Shadow", "GetSummedAreaTableThreadGroupCount",
       Make<CGetSummedAreaTableThreadGroupCount>(), ThreadGroupCountInputs},
      {"Shadow", "ComputeDirectionalLightSoftShadowParameters",
       Make<CComputeDirectionalLightSoftShadowParameters>(), SoftShadowInputs},
      {"Shadow", "ComputeFixedPrecision", Make<CComputeFixedPrecision>(),
       FixedPrecisionInputs},
      {"ParticipatingMedia", "ComputeExtinctionCoefficient",
       Make<CComputeExtinctionCoefficient>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 1, 0.01f, 1000.0f);
         rows.push_back({70.0f});
         return rows;
       }},
      {"ParticipatingMedia", "ComputeRectificationToWorldSpaceDirectional",
       Make<CComputeRectificationToWorldSpaceDirectional>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 19, -3.0f, 3.0f);
         // Three values, then the identity matrix row by row.
         rows.push_back(
             {1, 2, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
         return rows;
       }},
      {"ParticipatingMedia", "GetRectifiedSpaceFrustumBounds",
       Make<CGetRectifiedSpaceFrustumBounds>(), FrustumBoundsInputs, 1e-4f},
      {"ParticipatingMedia", "ComputeSingleScatteringFactors",
       Make<CComputeSingleScatteringFactors>(), Plain(6, -10.0f, 10.0f)},
      {"ParticipatingMedia", "GetPrefixSumThreadGroupCount",
       Make<CGetPrefixSumThreadGroupCount>(),
       [](std::mt19937 &random) {
         // The group size (1, n, 1) and the texture size of the
         // summed-area tables' rows, less the vertical group size.
         auto rows = ThreadGroupCountInputs(random);
         // Drops elements 3 to 5, the second group size, so {1, 64, 1, 32, 1, 1, 1000.7, 513.9, 0,
         // 0} becomes {1, 64, 1, 1000.7, 513.9, 0, 0}. The row added below already has these seven
         // values and must come after the loop.
         for (auto &row : rows)
           row.erase(row.begin() + 3, row.begin() + 6);
         rows.push_back({1, 64, 1, 1024, 767.9f, 0, 0});
         return rows;
       }},
  };
  return twins;
}

class CPUTwin : public GlDeviceTest {};

TEST_F(CPUTwin, EveryTwinAgreesWithItsHLSLFunction) {
  // A fixed seed makes a failing row come up again on the next run with the same standard library.
  std::mt19937 random(84);
  std::size_t twins = 0;
  for (const STwin &twin : Twins()) {
    SCOPED_TRACE(std::string(twin.Library) + "/" + twin.Function);
    const auto file = LoadLibraryFile(DataShaderDirectory() /
                                      (std::string(twin.Library) + ".fx"));
    const CFunctionDefinition *definition = FunctionOf(*file, twin.Function);
    // The ASSERT checks end the whole test, so a function that is not found or does not compile
    // also keeps the later twins from running. The EXPECT checks on values let it go on.
    ASSERT_NE(definition, nullptr);
    const std::string text =
        WrapFunction(*file, twin.Function, EStage::Compute);
    const SCompiled compiled =
        CompileProgram(text, EStage::Compute, DataIncludeDirectory());
    ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
    const std::vector<std::vector<float>> inputs = twin.Inputs(random);
    // Checked before either side runs, because both take the row as a flat list: a wrong length
    // would shift values into the wrong parameters.
    for (const auto &row : inputs)
      ASSERT_EQ(row.size(), InputElementCount(*definition));
    std::string failure;
    const auto gpu =
        RunCompute(m_device.Get(), m_context.Get(), compiled.Code, inputs,
                   OutputElementCount(*definition), &failure);
    // A failed run shows up as a result with the wrong number of rows, and the text in failure
    // then says why.
    ASSERT_EQ(gpu.size(), inputs.size()) << failure;
    // One instance serves all rows of the twin, so its result must not depend on earlier calls.
    const auto cpu = twin.Create();
    for (std::size_t r = 0; r < inputs.size(); ++r) {
      const std::vector<float> expected = RunCPU(*cpu, inputs[r]);
      ASSERT_EQ(expected.size(), gpu[r].size());
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const float e = expected[k];
        const float a = gpu[r][k];
        // The tolerance test means nothing for these values, so only NaN against not NaN is
        // compared. Where the CPU gives infinity, HLSL may give another value as long as it is not
        // NaN.
        if (std::isnan(e) || std::isinf(e)) {
          EXPECT_EQ(std::isnan(a), std::isnan(e)) << "row " << r << " #" << k;
          continue;
        }
        // A NaN from HLSL against a finite expected value fails here too, since a comparison with
        // NaN is false.
        EXPECT_LE(std::fabs(a - e),
                  twin.Tolerance * std::max(std::fabs(e), 1.0f))
            << "row " << r << " element " << k << ": CPU " << e << ", HLSL "
            << a;
      }
    }
    ++twins;
  }
  // Guards against entries getting lost from the table, which would otherwise pass unnoticed. A
  // new twin needs this number raised.
  EXPECT_EQ(twins, 38u);
}

} // namespace
