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
#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <gtest/gtest.h>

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
  auto *matrix = dynamic_cast<CMatrixValue<R, C, T> *>(&value);
  if (!matrix)
    return false;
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

bool AccessAny(CValue &value, std::vector<float> &elements, std::size_t &next,
               bool write) {
  return Access<1, 1, 4>(value, elements, next, write) ||
         Access<1, 2, 4>(value, elements, next, write) ||
         Access<1, 3, 4>(value, elements, next, write) ||
         Access<1, 4, 4>(value, elements, next, write) ||
         Access<3, 2, 4>(value, elements, next, write) ||
         Access<3, 4, 4>(value, elements, next, write) ||
         Access<4, 4, 4>(value, elements, next, write) ||
         Access<1, 1, 0>(value, elements, next, write);
}

// Runs the CPU implementation on one input row; the output elements.
std::vector<float> RunCPU(CCPUFunction &function,
                          const std::vector<float> &inputRow) {
  std::vector<std::unique_ptr<CValue>> values;
  std::vector<const CValue *> arguments;
  std::vector<float> row = inputRow;
  std::size_t next = 0;
  for (auto *parameter : function.GetParameters()) {
    values.push_back(parameter->CreateValue());
    if (parameter->bInput) {
      EXPECT_TRUE(AccessAny(*values.back(), row, next, true));
    }
    arguments.push_back(values.back().get());
  }
  function.Call(arguments);
  std::vector<float> outputs;
  std::size_t unused = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!function.GetParameters()[i]->bInput) {
      EXPECT_TRUE(AccessAny(*values[i], outputs, unused, false));
    }
  return outputs;
}

struct STwin {
  const char *Library;
  const char *Function;
  std::function<std::unique_ptr<CCPUFunction>()> Create;
  // Input rows: the edge rows, then sampled ones.
  std::function<std::vector<std::vector<float>>(std::mt19937 &)> Inputs;
  float Tolerance = 1e-5f;
};

template <class C> std::function<std::unique_ptr<CCPUFunction>()> Make() {
  return [] { return CCPUFunction::Create<C>(); };
}

// n rows of `width` values uniform in [low, high].
std::vector<std::vector<float>> Uniform(std::mt19937 &random, std::size_t width,
                                        float low, float high,
                                        std::size_t n = 32) {
  std::uniform_real_distribution<float> distribution(low, high);
  std::vector<std::vector<float>> rows(n, std::vector<float>(width));
  for (auto &row : rows)
    for (float &value : row)
      value = distribution(random);
  return rows;
}

auto Plain(std::size_t width, float low = -2.0f, float high = 2.0f) {
  return
      [=](std::mt19937 &random) { return Uniform(random, width, low, high); };
}

// Well-conditioned matrices (a dominant diagonal), singular ones that are
// copied, and a projection.
std::vector<std::vector<float>> Matrices(std::mt19937 &random) {
  std::vector<std::vector<float>> rows = Uniform(random, 16, -1.0f, 1.0f);
  for (auto &row : rows)
    for (int i = 0; i < 4; ++i)
      row[5 * i] += (i % 2 ? -4.0f : 4.0f);
  rows.push_back(std::vector<float>(16, 0.0f));
  rows.push_back({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0});
  // A perspective-like matrix for row vectors with a translation row.
  rows.push_back({1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, 1.005f, 1, 3, -2, 7.0f,
                  -0.5025f + 7.0f});
  return rows;
}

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
         for (auto &row : rows)
           row[1] = row[0] + 1.0f + row[1];
         rows.push_back({100.0f, 150.0f});
         return rows;
       }},
      {"ParticipatingMedia", "ComputeExtinctionCoefficient",
       Make<CComputeExtinctionCoefficient>(),
       [](std::mt19937 &random) {
         auto rows = Uniform(random, 1, 0.01f, 1000.0f);
         rows.push_back({70.0f});
         return rows;
       }},
  };
  return twins;
}

class CPUTwin : public GlDeviceTest {};

TEST_F(CPUTwin, EveryTwinAgreesWithItsHLSLFunction) {
  std::mt19937 random(84);
  std::size_t twins = 0;
  for (const STwin &twin : Twins()) {
    SCOPED_TRACE(std::string(twin.Library) + "/" + twin.Function);
    const auto file = LoadLibraryFile(DataShaderDirectory() /
                                      (std::string(twin.Library) + ".fx"));
    const CFunctionDefinition *definition = FunctionOf(*file, twin.Function);
    ASSERT_NE(definition, nullptr);
    const std::string text =
        WrapFunction(*file, twin.Function, EStage::Compute);
    const SCompiled compiled =
        CompileProgram(text, EStage::Compute, DataIncludeDirectory());
    ASSERT_TRUE(compiled.bCompiled) << compiled.Messages;
    const std::vector<std::vector<float>> inputs = twin.Inputs(random);
    for (const auto &row : inputs)
      ASSERT_EQ(row.size(), InputElementCount(*definition));
    std::string failure;
    const auto gpu =
        RunCompute(m_device.Get(), m_context.Get(), compiled.Code, inputs,
                   OutputElementCount(*definition), &failure);
    ASSERT_EQ(gpu.size(), inputs.size()) << failure;
    const auto cpu = twin.Create();
    for (std::size_t r = 0; r < inputs.size(); ++r) {
      const std::vector<float> expected = RunCPU(*cpu, inputs[r]);
      ASSERT_EQ(expected.size(), gpu[r].size());
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const float e = expected[k];
        const float a = gpu[r][k];
        if (std::isnan(e) || std::isinf(e)) {
          EXPECT_EQ(std::isnan(a), std::isnan(e)) << "row " << r << " #" << k;
          continue;
        }
        EXPECT_LE(std::fabs(a - e),
                  twin.Tolerance * std::max(std::fabs(e), 1.0f))
            << "row " << r << " element " << k << ": CPU " << e << ", HLSL "
            << a;
      }
    }
    ++twins;
  }
  EXPECT_EQ(twins, 28u);
}

} // namespace
