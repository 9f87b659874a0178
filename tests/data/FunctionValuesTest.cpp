// FunctionValuesTest.cpp: library functions without a CPU implementation
// compute what their techniques define, run in the harness on the GL
// executor against formulas evaluated here: the BRDFs in their textbook
// form (Torrance-Sparrow as D F G / (4 cos cos)), light falloff, view
// directions, absorption, the row-vector transformations and the shadow
// library's depth, coordinate and resolve pieces.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace datatest;
using Row = std::vector<float>;
using V3 = std::array<float, 3>;

constexpr float kPi = 3.14159265358979f;

float Dot(const V3 &a, const V3 &b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The vector must not be zero: there is no check, and the division would give NaN.
V3 Normalized(const V3 &v) {
  const float l = std::sqrt(Dot(v, v));
  return {v[0] / l, v[1] / l, v[2] / l};
}
// Reads three consecutive values from index i on. The index is not checked, so the formulas below
// depend on the order in which their Input function filled the row.
V3 At(const Row &row, std::size_t i) {
  return {row[i], row[i + 1], row[i + 2]};
}

// Input makes one row of arguments and Expected works out the result from that same row, so the
// two must agree on the layout. The tolerance is relative above 1 and absolute below.
struct SCase {
  const char *Library;
  const char *Function;
  std::function<Row(std::mt19937 &)> Input;
  std::function<Row(const Row &)> Expected;
  float Tolerance = 1e-5f;
};

// With upper set, z is at least 0.1 before the normalization. It may be smaller afterwards but
// stays positive, so the cosine to the z axis can be divided by.
V3 RandomUnit(std::mt19937 &random, bool upper = false) {
  std::normal_distribution<float> normal;
  V3 v{normal(random), normal(random), normal(random)};
  if (upper)
    v[2] = std::fabs(v[2]) + 0.1f;
  return Normalized(v);
}

void Append(Row &row, const V3 &v) {
  row.insert(row.end(), v.begin(), v.end());
}

// Two unit vectors, one after the other.
Row TwoRandomUnits(std::mt19937 &random) {
  Row row;
  Append(row, RandomUnit(random));
  Append(row, RandomUnit(random));
  return row;
}

Row UniformRow(std::mt19937 &random, std::size_t n, float low, float high) {
  std::uniform_real_distribution<float> d(low, high);
  Row row(n);
  for (float &v : row)
    v = d(random);
  return row;
}

// p (3) and a matrix (16, row by row): p' = (p, 1) M.
Row RowTimesMatrix(const Row &in, std::size_t columns) {
  // The matrix starts at element 3, so row r, column c is in[3 + 4 * r + c]. The last row is added
  // without a factor because w is taken as 1. With three columns the w of the result is left out.
  Row out(columns);
  for (std::size_t c = 0; c < columns; ++c)
    out[c] = in[0] * in[3 + c] + in[1] * in[3 + 4 + c] + in[2] * in[3 + 8 + c] +
             in[3 + 12 + c];
  return out;
}

// As all cases draw from one generator in table order, moving or adding one changes the samples of
// those that follow.
const std::vector<SCase> &Cases() {
  static const std::vector<SCase> cases = {
      {"Lighting", "ComputeTorranceSparrowBRDF",
       [](std::mt19937 &random) {
         // The constants as the CPU implementation makes them for a power n.
         const float n = UniformRow(random, 1, 1.0f, 120.0f)[0];
         // The first constant is (n + 2) / (2 pi) with the 4 of the denominator already folded in,
         // and the last is the k of the geometry term. For n = 2 they are about 0.159 and 1 /
         // sqrt(pi) = 0.564.
         Row row = {(n + 2.0f) / (8.0f * kPi), 0.5f, n,
                    1.0f / std::sqrt(n * kPi / 4.0f + kPi / 2.0f)};
         const V3 normal = {0, 0, 1};
         const V3 view = RandomUnit(random, true);
         // Light around the mirror direction, so the lobe is not all zero.
         V3 toLight = {-view[0], -view[1], view[2]};
         const V3 jitter = RandomUnit(random);
         for (int i = 0; i < 3; ++i)
           toLight[i] += 0.3f * jitter[i];
         // Keeps the light above the surface after the jitter, so that the cosine to the normal is
         // positive; the expected formula divides by it.
         toLight[2] = std::fabs(toLight[2]) + 0.05f;
         toLight = Normalized(toLight);
         Append(row, normal);
         Append(row, view);
         // The function takes the direction in which the light travels, the opposite of the
         // direction towards it. The formula below turns it round again.
         Append(row, {-toLight[0], -toLight[1], -toLight[2]});
         return row;
       },
       [](const Row &in) {
         // Only n and k are read back. The normalization and the 0.5 are written out again below,
         // so a wrong use of the folded constants would show as a difference.
         const float n = in[2], k = in[3];
         const V3 normal = At(in, 4), view = At(in, 7);
         const V3 l = {-in[10], -in[11], -in[12]};
         const V3 h =
             Normalized({l[0] + view[0], l[1] + view[1], l[2] + view[2]});
         const float nl = Dot(normal, l), nv = Dot(normal, view),
                     nh = Dot(normal, h), lh = Dot(l, h);
         const float d = (n + 2.0f) / (2.0f * kPi) * std::pow(nh, n);
         // Rises from 0.5 when the light is along the half vector (lh = 1) to 1 at a right angle
         // to it (lh = 0).
         const float f = 0.5f + 0.5f * std::pow(1.0f - lh, 5.0f);
         // One factor for the light and one for the view, each 1 when its cosine is 1 and falling
         // towards 0 at grazing angles.
         const float g = nl / (nl * (1 - k) + k) * (nv / (nv * (1 - k) + k));
         // The power multiplies the relative error of nh by n, up to 120 here, hence a tolerance
         // wider than the default.
         return Row{d * f * g / (4.0f * nl * nv)};
       },
       2e-4f},
      {"Lighting", "ComputeCosineLobeBRDF",
       [](std::mt19937 &random) {
         const float n = UniformRow(random, 1, 0.0f, 60.0f)[0];
         Row row = {(n + 2.0f) / (2.0f * kPi), n};
         const V3 reflection = RandomUnit(random, true);
         V3 toLight = reflection;
         const V3 jitter = RandomUnit(random);
         // A jitter of length 0.4 turns the unit vector by at most about 24 degrees, so the cosine
         // stays above 0.91. Even at a power of 60 the lobe is then about 0.005 or more, and not a
         // comparison of zeros.
         for (int i = 0; i < 3; ++i)
           toLight[i] += 0.4f * jitter[i];
         toLight = Normalized(toLight);
         Append(row, reflection);
         Append(row, {-toLight[0], -toLight[1], -toLight[2]});
         return row;
       },
       [](const Row &in) {
         // The minus undoes the reversed light direction, and the clamp keeps a negative cosine
         // out of pow.
         const float c = std::max(0.0f, -Dot(At(in, 2), At(in, 5)));
         return Row{(in[1] + 2.0f) / (2.0f * kPi) * std::pow(c, in[1])};
       },
       2e-4f},
      {"Lighting", "ComputeWorldSpaceViewReflectionDirection", TwoRandomUnits,
       [](const Row &in) {
         // The mirror image of the view direction: same angle to the
         // normal, on the other side, in the plane of both.
         const V3 v = At(in, 0), n = At(in, 3);
         // For n = (0, 0, 1) and v = (0.6, 0, 0.8), d is 0.8 and the result is (-0.6, 0, 0.8).
         const float d = Dot(n, v);
         return Row{2 * d * n[0] - v[0], 2 * d * n[1] - v[1],
                    2 * d * n[2] - v[2]};
       }},
      {"Lighting", "ComputeWorldSpaceViewDirection",
       [](std::mt19937 &random) { return UniformRow(random, 6, -5.0f, 5.0f); },
       [](const Row &in) {
         // Points from the first position to the second. The point light case below has the
         // opposite order, first minus second.
         const V3 d = Normalized({in[3] - in[0], in[4] - in[1], in[5] - in[2]});
         return Row{d[0], d[1], d[2]};
       }},
      {"Lighting", "ComputeIrradianceCosineFactor", TwoRandomUnits,
       [](const Row &in) {
         // The two vectors are independent, so about half of the rows have a light from behind,
         // where the factor must be exactly the clamped 0.
         return Row{std::max(0.0f, -Dot(At(in, 0), At(in, 3)))};
       }},
      {"Lighting", "IdealIntegrator",
       [](std::mt19937 &random) { return UniformRow(random, 5, 0.0f, 3.0f); },
       [](const Row &in) {
         return Row{in[0] * in[1] * in[2], in[0] * in[1] * in[3],
                    in[0] * in[1] * in[4]};
       }},
      {"Lighting", "ApplyShadowIntensity",
       [](std::mt19937 &random) { return UniformRow(random, 4, 0.0f, 1.0f); },
       [](const Row &in) {
         return Row{in[0] * (1 - in[3]), in[1] * (1 - in[3]),
                    in[2] * (1 - in[3])};
       }},
      {"LightSources", "ComputePointLightDirection",
       [](std::mt19937 &random) { return UniformRow(random, 6, -5.0f, 5.0f); },
       [](const Row &in) {
         const V3 d = {in[0] - in[3], in[1] - in[4], in[2] - in[5]};
         const float l = std::sqrt(Dot(d, d));
         // The fourth value is the reciprocal of the distance, the form in which the irradiance
         // case below takes it.
         return Row{d[0] / l, d[1] / l, d[2] / l, 1.0f / l};
       }},
      {"LightSources", "ComputePointLightIrradiance",
       [](std::mt19937 &random) { return UniformRow(random, 4, 0.01f, 2.0f); },
       [](const Row &in) {
         // Squaring the reciprocal distance gives the inverse square law: 0.5, a distance of 2,
         // leaves a quarter.
         const float f = in[0] * in[0];
         return Row{in[1] * f, in[2] * f, in[3] * f};
       }},
      {"LightSources", "ComputeSpotConeAttenuation",
       [](std::mt19937 &random) {
         // Inner half angle 0.3, outer 0.6.
         const float c = 1.0f / (std::cos(0.3f) - std::cos(0.6f));
         // Scale and offset of a line in the cosine, about 7.69 and -6.35. It gives 1 at the
         // cosine of 0.3 (0.955) and 0 at the cosine of 0.6 (0.825).
         Row row = {c, -c * std::cos(0.6f)};
         const V3 axis = {0, 0, -1};
         Append(row, axis);
         // Up to 0.9, so that rows fall inside the inner cone, between the cones and outside the
         // outer one.
         const float angle = UniformRow(random, 1, 0.0f, 0.9f)[0];
         Append(row, {std::sin(angle), 0, -std::cos(angle)});
         return row;
       },
       [](const Row &in) {
         // Element 7 is the z of the light direction, which was made as minus the cosine of the
         // angle.
         const float angle = std::acos(-in[7]);
         // 1 inside the inner cone, 0 outside the outer one, linear in
         // the cosine between.
         const float t = (std::cos(angle) - std::cos(0.6f)) /
                         (std::cos(0.3f) - std::cos(0.6f));
         return Row{std::clamp(t, 0.0f, 1.0f)};
       },
       1e-4f},
      {"ParticipatingMedia", "ComputeViewRayLengthFromWorldSpace",
       [](std::mt19937 &random) {
         return UniformRow(random, 6, -50.0f, 50.0f);
       },
       [](const Row &in) {
         const V3 d = {in[0] - in[3], in[1] - in[4], in[2] - in[5]};
         return Row{std::sqrt(Dot(d, d))};
       }},
      {"ParticipatingMedia", "ApplyAbsorptionToOutgoingRadiance",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 5, 0.0f, 2.0f);
         // The first three values are the radiance. The other two are replaced by a length of up
         // to 150 and the coefficient that halves the light over 70 units.
         row[3] = UniformRow(random, 1, 0.0f, 150.0f)[0];
         row[4] = std::log(2.0f) / 70.0f;
         return row;
       },
       [](const Row &in) {
         // Half the light is left every 70 units.
         const float left = std::pow(0.5f, in[3] / 70.0f);
         return Row{in[0] * left, in[1] * left, in[2] * left};
       },
       1e-4f},
      {"Shadow", "ComputeFragmentDepth",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 4, -3.0f, 3.0f);
         // The result is divided by w, so w is drawn again from 0.5 upwards to keep it away from
         // zero.
         row[3] = UniformRow(random, 1, 0.5f, 3.0f)[0];
         return row;
       },
       [](const Row &in) { return Row{in[2] / in[3]}; }},
      {"Shadow", "ComputeShadowMapCoordinate",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 4, -3.0f, 3.0f);
         row[3] = UniformRow(random, 1, 0.5f, 3.0f)[0];
         const float size = UniformRow(random, 1, 16.0f, 2048.0f)[0];
         // The size and its reciprocal are inputs of the function, but the expected coordinate
         // does not use them: the result must be the same for each size.
         row.insert(row.end(), {size, size, 1.0f / size, 1.0f / size});
         return row;
       },
       [](const Row &in) {
         // Projected x and y from [-1, 1] to [0, 1], y downwards.
         return Row{0.5f + 0.5f * in[0] / in[3], 0.5f - 0.5f * in[1] / in[3],
                    in[2] / in[3]};
       }},
      {"Shadow", "CombineVectorWithAlpha_float1",
       [](std::mt19937 &random) { return UniformRow(random, 2, 0.0f, 1.0f); },
       [](const Row &in) {
         // The value goes first and the alpha last; the channels between must be exactly zero.
         return Row{in[0], 0.0f, 0.0f, in[1]};
       }},
      {"Shadow", "CombineVectorWithAlpha_float2",
       [](std::mt19937 &random) { return UniformRow(random, 3, 0.0f, 1.0f); },
       [](const Row &in) {
         return Row{in[0], in[1], 0.0f, in[2]};
       }},
      {"Shadow", "CombineVectorWithAlpha_float4",
       [](std::mt19937 &random) { return UniformRow(random, 5, 0.0f, 1.0f); },
       [](const Row &in) { return Row(in.begin(), in.begin() + 4); }},
      {"Shadow", "ScaleShadowIntensity",
       [](std::mt19937 &random) { return UniformRow(random, 2, 0.0f, 1.0f); },
       [](const Row &in) { return Row{in[0] * in[1]}; }},
      {"Shadow", "AddShadowMapData_float4",
       [](std::mt19937 &random) { return UniformRow(random, 8, -2.0f, 2.0f); },
       [](const Row &in) {
         return Row{in[0] + in[4], in[1] + in[5], in[2] + in[6], in[3] + in[7]};
       }},
      {"Shadow", "ComputeSampleAverage_float2",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 2, 0.0f, 8.0f);
         // Rounding down a number from 1 to just under 9 gives a whole sample count of 1 to 8,
         // never 0.
         row.push_back(std::floor(UniformRow(random, 1, 1.0f, 8.99f)[0]));
         return row;
       },
       [](const Row &in) {
         return Row{in[0] / in[2], in[1] / in[2]};
       }},
      {"Transformation", "ApplyMeshToWorldSpace",
       [](std::mt19937 &random) { return UniformRow(random, 19, -3.0f, 3.0f); },
       [](const Row &in) { return RowTimesMatrix(in, 3); }},
      {"Transformation", "ApplyWorldToProjectionSpace",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 19, -3.0f, 3.0f);
         // Parameters: the matrix first, then the position.
         std::rotate(row.begin(), row.begin() + 16, row.end());
         return row;
       },
       [](const Row &in) {
         // Puts the position back in front of the matrix, the layout RowTimesMatrix reads. Four
         // columns are asked for because the projected w is part of the result.
         Row swapped(in.begin() + 16, in.end());
         swapped.insert(swapped.end(), in.begin(), in.begin() + 16);
         return RowTimesMatrix(swapped, 4);
       }},
      {"Transformation", "ApplyTweening",
       [](std::mt19937 &random) { return UniformRow(random, 7, -3.0f, 3.0f); },
       [](const Row &in) {
         Row out(3);
         // The factor lies between -3 and 3, so the formula is also checked beyond the two end
         // positions.
         for (int i = 0; i < 3; ++i)
           out[i] = in[i] + (in[3 + i] - in[i]) * in[6];
         return out;
       }},
      {"Transformation", "MaximizeProjectionZ",
       [](std::mt19937 &random) { return UniformRow(random, 4, 0.5f, 3.0f); },
       [](const Row &in) {
         // Setting z to w makes the depth after the division 1, the far end of the range, whatever
         // z was.
         return Row{in[0], in[1], in[3], in[3]};
       }},
      {"_2DDrawing", "Apply2DTransformation",
       [](std::mt19937 &random) { return UniformRow(random, 8, -3.0f, 3.0f); },
       [](const Row &in) {
         // The matrix has three rows of two: elements 2 and 3, 4 and 5, then the translation in 6
         // and 7.
         return Row{in[0] * in[2] + in[1] * in[4] + in[6],
                    in[0] * in[3] + in[1] * in[5] + in[7]};
       }},
      {"_2DDrawing", "NormalizeSpriteSpacePosition",
       [](std::mt19937 &random) {
         Row row = UniformRow(random, 4, 1.0f, 300.0f);
         // The reciprocals must belong to the sizes in elements 2 and 3, because the expected
         // value divides by the sizes themselves.
         row.push_back(1.0f / row[2]);
         row.push_back(1.0f / row[3]);
         return row;
       },
       [](const Row &in) {
         return Row{in[0] / in[2], in[1] / in[3]};
       }},
  };
  return cases;
}

class FunctionValues : public GlDeviceTest {};

TEST_F(FunctionValues, FunctionsComputeTheirTechniques) {
  std::mt19937 random(207);
  for (const SCase &c : Cases()) {
    SCOPED_TRACE(std::string(c.Library) + "/" + c.Function);
    const auto file = LoadLibraryFile(DataShaderDirectory() /
                                      (std::string(c.Library) + ".fx"));
    const CFunctionDefinition *definition = FunctionOf(*file, c.Function);
    ASSERT_NE(definition, nullptr);
    std::vector<Row> inputs;
    for (int i = 0; i < 32; ++i)
      inputs.push_back(c.Input(random));
    // Checking the first row is enough, as each Input function gives rows of one fixed length.
    ASSERT_EQ(inputs[0].size(), InputElementCount(*definition));
    const SCompiled compiled =
        CompileProgram(WrapFunction(*file, c.Function, EStage::Compute),
                       EStage::Compute, DataIncludeDirectory());
    ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
    std::string failure;
    const auto gpu =
        RunCompute(m_device.Get(), m_context.Get(), compiled.Code, inputs,
                   OutputElementCount(*definition), &failure);
    ASSERT_EQ(gpu.size(), inputs.size()) << failure;
    for (std::size_t r = 0; r < inputs.size(); ++r) {
      const Row expected = c.Expected(inputs[r]);
      ASSERT_EQ(expected.size(), gpu[r].size());
      // The allowed difference grows with the expected value above 1 and is fixed below it. A NaN
      // from HLSL fails the comparison.
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(gpu[r][k], expected[k],
                    c.Tolerance * std::max(1.0f, std::fabs(expected[k])))
            << "row " << r << " element " << k;
    }
  }
}

} // namespace
