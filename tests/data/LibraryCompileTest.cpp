// LibraryCompileTest.cpp: every function of the libraries in data/Shaders
// compiles in the harness, without a message, for every stage it can run
// in, and the GL executor translates and links each program; the functions
// a Direct3D 9 tree instantiates compile for Shader Model 3 as well.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace datatest;

class LibraryCompile : public GlDeviceTest,
                       public ::testing::WithParamInterface<const char *> {};

TEST_P(LibraryCompile, EveryFunctionCompilesInItsStages) {
  const auto file = LoadLibraryFile(DataShaderDirectory() /
                                    (std::string(GetParam()) + ".fx"));
  std::size_t programs = 0;
  for (const std::string &name : FunctionNames(*file)) {
    for (EStage stage : StagesOf(*file, name)) {
      EXPECT_EQ(CheckFunctionProgram(m_device.Get(), *file, name, stage,
                                     DataIncludeDirectory()),
                "")
          << name << " " << ProfileOf(stage);
      ++programs;
    }
  }
  EXPECT_EQ(programs == 0, std::string(GetParam()) == "TexCoord");
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryCompile,
                         ::testing::Values("_2DDrawing", "Colors", "Constants",
                                           "Lighting", "LightSources",
                                           "Parallax", "Sampling", "Skinning",
                                           "TexCoord", "Transformation",
                                           "ParticipatingMedia"));

// The libraries on Direct3D 9, and the functions of each that a Direct3D 9
// tree instantiates; none listed stands for every function Direct3D 9 can
// run (no read-write texture, geometry stream or multisampled texture).
// Every shadow technique runs there but those of summed-area tables
// (compute) and PCSS (comparison samplers): the single-sample resolves, the
// Gaussians and the intensities; of the scattering passes those without
// prefiltered maps (compute): no occlusion and ray marching. (The sampling
// of sixteen convolution terms reads eight maps, which only the pixel
// stage has samplers for; the tree places it there.)
struct SDirect3D9Library {
  const char *Name;
  std::vector<std::string> Functions;
};

const SDirect3D9Library kDirect3D9Libraries[] = {
    {"_2DDrawing", {}},
    {"Colors", {}},
    {"Constants", {}},
    {"Lighting", {}},
    {"LightSources", {}},
    {"Parallax", {}},
    {"Sampling", {}},
    {"Skinning", {}},
    {"Transformation", {}},
    {"ParticipatingMedia",
     {"ComputeExtinctionCoefficient", "ComputeViewRayLengthFromWorldSpace",
      "ApplyAbsorptionToOutgoingRadiance", "GetPerspectiveDepth1",
      "ComputeViewRayFromProjectionSpace",
      "ComputeSingleScatteringNoOcclusionDirectional",
      "ComputeSingleScatteringRayMarchingDirectional",
      "ComputeSingleScatteringFactors", "ComputeSingleScatteringRadiance",
      "ComputeScatteringColor"}},
    {"Shadow",
     {"ComputeFragmentDepth", "CopyFragmentDepth", "ComputeShadowMapCoordinate",
      "ScaleShadowIntensity", "SampleShadowMap", "ComputeHardShadowIntensity",
      "ComputePCFShadowIntensity1x1", "ComputePCFShadowIntensity5x5",
      "ComputePCFShadowIntensity7x7", "ComputePCFShadowIntensity9x9",
      "ComputePCFShadowIntensity15x15", "ComputePCFShadowIntensityPoisson",
      // The single-sample resolve and the encodings it writes.
      "LoadDepthSample1", "ComputeSampleAverage_float",
      "ComputeSampleAverage_float2", "ComputeSampleAverage_float4",
      "CombineVectorWithAlpha_float1", "CombineVectorWithAlpha_float2",
      "CombineVectorWithAlpha_float4",
      "ComputeMomentVector2MomentsOptimized_float2",
      "ComputeMomentVector4MomentsOptimized_float4",
      "ComputeMomentVector4MomentsOptimized_float2_float2",
      "ComputeMomentVectorExponential", "ComputeMomentVectorFourier8",
      "ComputeMomentVectorFourier16", "ComputeTrigonometricMomentVector",
      "ComputeExponentialVarianceVector",
      "ComputeExponentialVarianceVectorSplit",
      // The intensities of the filtered techniques.
      "SampleExponentialShadowMap", "ComputeExponentialShadowIntensity",
      "SampleConvolutionShadowMap8", "ComputeConvolutionShadowIntensity8",
      "ComputeConvolutionShadowIntensity16", "Sample2MomentOptimizedShadowMap",
      "Sample4MomentOptimizedShadowMap", "Sample4MomentOptimizedSplitShadowMap",
      "Compute2MomentShadowIntensity", "Compute4MomentShadowIntensity",
      "Compute4MomentUnboundedShadowIntensity",
      "Compute4MomentUnboundedShadowIntensitySmartBias", "Sample2TMSMShadowMap",
      "ComputeCanonical2TMSMShadowIntensity",
      "SampleExponentialVarianceShadowMap",
      "SampleExponentialVarianceSplitShadowMap",
      "ComputeExponentialVarianceShadowIntensity"}},
};

void PrintTo(const SDirect3D9Library &library, std::ostream *out) {
  *out << library.Name;
}

class LibraryCompileD3D9 : public ::testing::TestWithParam<SDirect3D9Library> {
};

TEST_P(LibraryCompileD3D9, FunctionsOfTheTreeCompileForShaderModel3) {
  const SDirect3D9Library &library = GetParam();
  const auto file = LoadLibraryFile(DataShaderDirectory() /
                                    (std::string(library.Name) + ".fx"));
  std::vector<std::string> names = library.Functions;
  if (names.empty())
    for (const std::string &name : FunctionNames(*file))
      if (!WrapFunctionD3D9(*file, name, EStage::Pixel).empty())
        names.push_back(name);
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) {
    ASSERT_NE(FunctionOf(*file, name), nullptr) << name;
    for (EStage stage : StagesOf(*file, name)) {
      if (stage != EStage::Vertex && stage != EStage::Pixel)
        continue;
      EXPECT_EQ(
          CheckFunctionProgramD3D9(*file, name, stage, DataIncludeDirectory()),
          "")
          << name << " " << ProfileOfD3D9(stage);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryCompileD3D9, ::testing::ValuesIn(kDirect3D9Libraries),
    [](const ::testing::TestParamInfo<SDirect3D9Library> &info) {
      return std::string(info.param.Name);
    });

} // namespace
