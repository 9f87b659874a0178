// ShadowDefinitionsTest.cpp: the depth moment vectors, the shadow-map
// encodings with their renderers, shader outputs and resolves, the
// shadow-map post-processors, and their place in the default engine tree.
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/TreeDump.h"

#include "tests/support/ContextTree.h"

#include "library/DepthMomentVector.h"
#include "library/ShadowMapEncoding.h"
#include "library/ShadowMapPostProcessors.h"
#include "library/ShadowMapResolve.h"

#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderOutputParameter.h"

#include "render/PostProcessingEffect.h"
#include "render/ShaderOutput.h"

#include "function/Function.h"

#include "image/Sampler.h"

#include "framework/Constant.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ArrayValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using librarytest::DefaultTreeTest;
using librarytest::DumpTree;
using librarytest::FindLine;
using testsupport::ChildNames;

namespace {

// The path of the reference at the relative path below the component as
// its builder gave it: relative to the component that holds the reference
// (a reference stores it relative to itself, one "Parent" step more).
std::string BuilderReferencePath(const CComponent &component,
                                 const std::string &path) {
  // Stored paths start at the reference itself, so their first step only climbs to the holder. For
  // Renderer/Camera the stored form "Parent/Parent/Camera" comes back as "Parent/Camera", which is
  // what the tables below spell out.
  const std::string stored = librarytest::ReferencePath(component, path);
  if (stored.compare(0, 7, "Parent/") == 0)
    return stored.substr(7);
  return stored;
}

// ---------------------------------------------------------------------------
// Moment vectors

struct SDepthMomentCase {
  // Shown through SCOPED_TRACE when a check fails, so it should tell the row apart from its
  // neighbours.
  const char *Label;
  float Depth;
  std::uint32_t Count;
  bool Optimized;
  std::vector<float> Expected;
  // 0: exactly equal.
  float Tolerance;
};

// Element i of a plain vector is the depth raised to i + 1: 0.5 gives 0.5, 0.25, 0.125 and so on.
// Powers of two are exact in float, which is why those rows can demand exact equality. The
// optimized flag changes the result for two, three and four moments here, while one and five
// moments give the plain powers.
TEST(DepthMomentVector, EdgeCases) {
  // The rows for two optimized moments fit 4 * (d - d * d) as second element: depth 1 gives 0 and
  // depth 0.5 gives 4 * 0.25 = 1. The three and four moment forms have a non-zero first element
  // even at depth 0, so an optimized vector of a zero depth is not a zero vector.
  const std::vector<SDepthMomentCase> cases = {
      {"no moments", 0.5f, 0, false, {}, 0.0f},
      {"no moments, optimized", 0.5f, 0, true, {}, 0.0f},
      {"one moment", 0.25f, 1, false, {0.25f}, 0.0f},
      {"one moment, optimized", 0.25f, 1, true, {0.25f}, 0.0f},
      {"five optimized are plain",
       0.5f,
       5,
       true,
       {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f},
       0.0f},
      {"plain moments of 1", 1.0f, 4, false, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f},
      {"plain moments of 1, six", 1.0f, 6, false, std::vector<float>(6, 1.0f),
       0.0f},
      {"two optimized at 1", 1.0f, 2, true, {1.0f, 0.0f}, 0.0f},
      {"two optimized at 0.5", 0.5f, 2, true, {0.5f, 1.0f}, 0.0f},
      {"four optimized at 0",
       0.0f,
       4,
       true,
       {0.035955884f, 0.0f, 0.0f, 0.0f},
       0.0f},
      {"four optimized at 1",
       1.0f,
       4,
       true,
       {1.0f, 0.99756f, 0.89344f, 0.0f},
       1e-4f},
      {"three optimized at 0", 0.0f, 3, true, {0.018872976f, 0.0f, 0.0f}, 0.0f},
      {"three optimized at 0.5", 0.5f, 3, true, {0.5f, 1.0f, 0.5f}, 1e-5f},
  };
  for (const SDepthMomentCase &c : cases) {
    SCOPED_TRACE(c.Label);
    const std::vector<float> actual =
        ComputeDepthMomentVector(c.Depth, c.Count, c.Optimized);
    // The size has to match before the loop indexes Expected with positions of actual. An ASSERT
    // leaves the whole test, so the cases after a row of wrong length are not run.
    ASSERT_EQ(actual.size(), c.Expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      // A tolerance of zero selects plain float equality. The rows with a tolerance hold rounded
      // decimals or values that go through inexact arithmetic, and only need to be close.
      if (c.Tolerance == 0.0f)
        EXPECT_EQ(actual[i], c.Expected[i]) << "element " << i;
      else
        EXPECT_NEAR(actual[i], c.Expected[i], c.Tolerance) << "element " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Encodings

std::vector<float> Components(const CVectorValue<4, 4> &value) {
  // A std::vector can be compared with == against a literal list and is printed element by element
  // by gtest when the comparison fails.
  return {value[0], value[1], value[2], value[3]};
}

// Builds the clear value expected of a single-target moment encoding: the moments of depth 1, with
// zeros in the channels that the encoding leaves over. Two plain moments give {1, 1, 0, 0} and two
// optimized ones {1, 0, 0, 0}; four moments fill the vector and nothing is added.
std::vector<float> Padded(std::uint32_t count, bool optimized) {
  std::vector<float> m = ComputeDepthMomentVector(1.0f, count, optimized);
  m.resize(4, 0.0f);
  return m;
}

// Pins the table by position, not only by name. The checks further down address the encodings by
// row number (0 is Depth, 7 Exponential, 9 Convolution16, 12 the split exponential variance), so
// inserting or reordering an encoding means renumbering them as well as the list below.
TEST(ShadowMapEncodings, StandardTable) {
  const std::vector<SShadowMapEncoding> table =
      BuildStandardShadowMapEncodings();
  struct SRow {
    const char *Name;
    const char *Function;
    // Channel count and output name of each render target, in target order. An empty list means
    // that the row's outputs are not compared in the common loop.
    std::vector<std::pair<std::uint32_t, std::string>> Outputs;
  };
  const std::vector<SRow> rows = {
      {"Depth", "CopyFragmentDepth", {{1, "OutFragmentDepth"}}},
      {"2Moments_float2",
       "ComputeMomentVector2Moments_float2",
       {{2, "Out2Moments_float2"}}},
      {"2MomentsOptimized_float2",
       "ComputeMomentVector2MomentsOptimized_float2",
       {{2, "Out2MomentsOptimized_float2"}}},
      {"4Moments_float4",
       "ComputeMomentVector4Moments_float4",
       {{4, "Out4Moments_float4"}}},
      {"4Moments_float2_float2",
       "ComputeMomentVector4Moments_float2_float2",
       {{2, "Out4Moments0_float2"}, {2, "Out4Moments1_float2"}}},
      {"4MomentsOptimized_float4",
       "ComputeMomentVector4MomentsOptimized_float4",
       {{4, "Out4MomentsOptimized_float4"}}},
      {"4MomentsOptimized_float2_float2",
       "ComputeMomentVector4MomentsOptimized_float2_float2",
       {{2, "Out4MomentsOptimized0_float2"},
        {2, "Out4MomentsOptimized1_float2"}}},
      {"Exponential",
       "ComputeMomentVectorExponential",
       {{1, "OutExponential"}}},
      {"Convolution8",
       "ComputeMomentVectorFourier8",
       {{4, "OutFourier1_2"},
        {4, "OutFourier3_4"},
        {4, "OutFourier5_6"},
        {4, "OutFourier7_8"}}},
      {"Convolution16", "ComputeMomentVectorFourier16", {}},
      {"Trigonometric",
       "ComputeTrigonometricMomentVector",
       {{4, "OutFourier1_2"}}},
      {"ExponentialVariance",
       "ComputeExponentialVarianceVector",
       {{4, "OutDepthExponentialVariance"}}},
      {"ExponentialVarianceSplit",
       "ComputeExponentialVarianceVectorSplit",
       {{2, "OutDepthExponentialVariance0"},
        {2, "OutDepthExponentialVariance1"}}},
  };
  // Both the loop and the numbered checks after it index the table directly, so a table of another
  // length has to stop the test here.
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r].Name);
    EXPECT_EQ(table[r].Name, rows[r].Name);
    EXPECT_EQ(table[r].FunctionPath.ToString(),
              std::string("/Definition/Function/Shadow/") + rows[r].Function);
    // Skips Convolution16, whose eight outputs follow a regular naming pattern and are checked by
    // a loop of their own after this one.
    if (rows[r].Outputs.empty())
      continue;
    // The inner loop reads both lists at k, so equal lengths are a precondition for it.
    ASSERT_EQ(table[r].Outputs.size(), rows[r].Outputs.size());
    for (std::size_t k = 0; k < rows[r].Outputs.size(); ++k) {
      EXPECT_EQ(table[r].Outputs[k].ElementType, ORVSST_FLOAT);
      EXPECT_EQ(table[r].Outputs[k].ChannelCount, rows[r].Outputs[k].first);
      EXPECT_EQ(table[r].Outputs[k].OutputName, rows[r].Outputs[k].second);
    }
  }

  // Sixteen coefficients: eight four-channel targets, odd and even terms.
  ASSERT_EQ(table[9].Outputs.size(), 8u);
  // The names count coefficients from one, two for each target: k = 0 gives OutFourier1_2 and k =
  // 7 gives OutFourier15_16.
  for (std::uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(table[9].Outputs[k].OutputName,
              "OutFourier" + std::to_string(2 * k + 1) + "_" +
                  std::to_string(2 * k + 2));
    EXPECT_EQ(table[9].Outputs[k].ChannelCount, 4u);
  }

  using V = std::vector<float>;
  // Clear value of one target as a plain vector, addressed by table row and by output within the
  // row.
  auto clear = [&](std::size_t row, std::size_t output) {
    return Components(table[row].Outputs[output].ClearValue);
  };
  // A single depth channel holds the far value 1; the channels it does not use are filled with 0,
  // 0, 1.
  EXPECT_EQ(clear(0, 0), (V{1, 0, 0, 1}));
  // The four single-target moment encodings clear to the moments of depth 1. Going through
  // ComputeDepthMomentVector again, and not through literals, keeps the expectation exact for the
  // optimized forms too, whose values are not round numbers.
  EXPECT_EQ(clear(1, 0), Padded(2, false));
  EXPECT_EQ(clear(2, 0), Padded(2, true));
  EXPECT_EQ(clear(3, 0), Padded(4, false));
  EXPECT_EQ(clear(5, 0), Padded(4, true));
  // Four moments split over two targets: the first takes moments 0 and 1, the second 2 and 3, and
  // each is filled up with (0, 1) instead of zeros. The plain form gives {1, 1, 0, 1} twice; the
  // optimized one gives about {1, 0.99756, 0, 1} and {0.89344, 0, 0, 1}.
  for (auto [row, optimized] : {std::pair{4, false}, std::pair{6, true}}) {
    const V m = Padded(4, optimized);
    EXPECT_EQ(clear(row, 0), (V{m[0], m[1], 0, 1}));
    EXPECT_EQ(clear(row, 1), (V{m[2], m[3], 0, 1}));
  }
  // Rows 2 and 3 pad with zeros, not with (0, 1).
  EXPECT_EQ(clear(2, 0)[3], 0.0f);
  // The exponent 80 gives roughly 5.5e34, which still fits a 32-bit float with its maximum near
  // 3.4e38. An exponent of 89 would already overflow to infinity.
  EXPECT_EQ(clear(7, 0), (V{std::exp(80.0f), 0, 0, 1}));
  // Both Fourier encodings clear every target alike, whichever pair of coefficients it carries, so
  // one expected vector covers four targets in row 8 and eight in row 9.
  for (std::size_t row : {8u, 9u})
    for (std::size_t k = 0; k < table[row].Outputs.size(); ++k)
      EXPECT_EQ(clear(row, k), (V{0, 0.5f, 0, 0.5f}));
  EXPECT_EQ(clear(10, 0), (V{1, 0, 1, 0}));
  // The second exponent is twice the first, so p2 is the square of p1 (about 255.7 and 65400) and
  // n2 the square of n1: first and second moments of a positive and a negative exponential warp at
  // depth 1. The comparisons are exact, so the table must use the same float exponents.
  const float p1 = std::exp(5.544f), p2 = std::exp(11.088f);
  const float n1 = std::exp(-5.544f), n2 = std::exp(-11.088f);
  EXPECT_EQ(clear(11, 0), (V{p1, p2, n1, n2}));
  // The split form carries the same four numbers, the positive pair in target 0 and the negative
  // pair in target 1, each filled up with (0, 1).
  EXPECT_EQ(clear(12, 0), (V{p1, p2, 0, 1}));
  EXPECT_EQ(clear(12, 1), (V{n1, n2, 0, 1}));
  // Guards the small negative-warp values against collapsing to zero; n2 is only about 1.5e-5.
  // Only the first two channels are tested because the split encoding has a legitimate zero as its
  // third.
  for (std::size_t row : {11u, 12u})
    for (std::size_t k = 0; k < table[row].Outputs.size(); ++k)
      for (std::size_t c = 0; c < 2; ++c)
        EXPECT_GT(clear(row, k)[c], 0.0f);
  // The unsplit encoding uses all four channels for data, so here none of them may be zero.
  for (float value : clear(11, 0))
    EXPECT_GT(value, 0.0f);
}

const SShadowMapEncoding &Encoding(const std::vector<SShadowMapEncoding> &table,
                                   const std::string &name) {
  // Returns a reference into the caller's table, so the table must outlive the result; the tests
  // keep it in a local variable for that reason. The name must be present, because the iterator is
  // dereferenced without comparing it to end().
  return *std::find_if(table.begin(), table.end(),
                       [&](const auto &e) { return e.Name == name; });
}

// ---------------------------------------------------------------------------
// Renderers

TEST(ShadowMapRenderers, PlainRenderer) {
  const auto renderer = BuildShadowMapRenderer();
  EXPECT_EQ(renderer->GetName(), "ShadowMapRenderer");
  // The list is compared whole and in order, so an extra child fails the test as well. Camera and
  // ShadowMap0, which the references below point at, are not among the children: they have to be
  // supplied around the renderer by whoever uses it.
  EXPECT_EQ(ChildNames(*renderer),
            (std::vector<std::string>{"BackgroundColor", "Renderer",
                                      "ShaderOutputBinding"}));
  const auto dump = DumpTree(*renderer);
  for (auto [name, path] : std::vector<std::pair<std::string, std::string>>{
           {"Renderer/Device", "/Engine/Device"},
           {"Renderer/ConstantManager", "/Engine/ConstantManager"},
           {"Renderer/BatchSet", "/View/BatchSet/Scene"},
           {"Renderer/Camera", "Parent/Camera"},
           {"Renderer/ShaderOutputBinding", "Parent/ShaderOutputBinding"},
           {"Renderer/BackgroundColor", "Parent/BackgroundColor"},
           {"Renderer/RenderTargetCollection/RenderTarget0",
            "Parent/Parent/ShadowMap0"},
           {"Renderer/DepthStencilTexture", "<none>"},
           {"ShaderOutputBinding/Collection",
            "/Definition/ShaderOutputCollection/TNLOutput"}})
    EXPECT_EQ(BuilderReferencePath(*renderer, name), path) << name;
  EXPECT_NE(FindLine(dump, "BackgroundColor").find("1.000000"),
            std::string::npos)
      << FindLine(dump, "BackgroundColor");
  // The cast yields null both when the child is missing and when it has another type, so the
  // single ASSERT after it covers the two failures and protects the dereference.
  const auto *binding =
      dynamic_cast<const CNamedBinding<CShaderOutputCollection> *>(
          FindChild(renderer.get(), "ShaderOutputBinding"));
  ASSERT_NE(binding, nullptr);
  // The same name as the shader output that the Depth encoding builds, "ShadowMap" followed by the
  // encoding's name; the plain renderer therefore draws with the depth output.
  EXPECT_EQ(binding->GetBindingName(), "ShadowMapDepth");
}

// The counterpart without colour output: it writes only the depth-stencil texture, so there is
// neither a background colour nor a render target, and it draws PlainScene where the plain
// renderer draws Scene.
TEST(ShadowMapRenderers, DepthStencilRenderer) {
  const auto renderer = BuildDepthStencilShadowMapRenderer();
  EXPECT_EQ(renderer->GetName(), "DepthStencilShadowMapRenderer");
  EXPECT_EQ(ChildNames(*renderer),
            (std::vector<std::string>{"Renderer", "ShaderOutputBinding"}));
  EXPECT_EQ(BuilderReferencePath(*renderer, "Renderer/BatchSet"),
            "/View/BatchSet/PlainScene");
  EXPECT_EQ(BuilderReferencePath(*renderer, "Renderer/DepthStencilTexture"),
            "Parent/ShadowMapDepthStencilTexture");
  EXPECT_EQ(BuilderReferencePath(*renderer, "Renderer/BackgroundColor"),
            "<none>");
  // The collection must exist and be empty. Checking only for a missing RenderTarget0 would not
  // tell an empty collection from an absent one.
  const auto *targets =
      dynamic_cast<const CParentComponent *>(ResolveComponentPath(
          renderer.get(), CComponentPath("Renderer/RenderTargetCollection")));
  ASSERT_NE(targets, nullptr);
  EXPECT_TRUE(ChildNames(*targets).empty());
  const auto *binding =
      dynamic_cast<const CNamedBinding<CShaderOutputCollection> *>(
          FindChild(renderer.get(), "ShaderOutputBinding"));
  ASSERT_NE(binding, nullptr);
  // With no colour to compute, the bound shader output is the position-only one instead of one of
  // the ShadowMap outputs.
  EXPECT_EQ(binding->GetBindingName(), "Position");
}

TEST(ShadowMapRenderers, EncodingRenderers) {
  const auto table = BuildStandardShadowMapEncodings();
  // One encoding each with one, two and eight targets. The expected counts are written out and not
  // read from the table, so a change in the number of outputs shows up here too.
  for (auto [name, count] :
       {std::pair{"Depth", 1u}, std::pair{"Convolution16", 8u},
        std::pair{"4Moments_float2_float2", 2u}}) {
    SCOPED_TRACE(name);
    const SShadowMapEncoding &encoding = Encoding(table, name);
    const auto renderer = encoding.BuildRenderer();
    EXPECT_EQ(renderer->GetName(), std::string("ShadowMapRenderer") + name);
    // The path names the plain renderer, whatever the encoding: each encoding's renderer refers to
    // that shared definition and supplies its own targets, clear values and binding on top.
    EXPECT_EQ(renderer->GetPath().ToString(),
              "/Definition/Shadow/ShadowMapRenderer");
    // The child is a placeholder and not a complete renderer; it carries the render targets that
    // this encoding adds below the inherited Renderer.
    const auto *placeholder = dynamic_cast<const CPlaceholder *>(
        FindChild(renderer.get(), "Renderer"));
    ASSERT_NE(placeholder, nullptr);
    const auto *targets = dynamic_cast<const CParentComponent *>(
        FindChild(placeholder, "RenderTargetCollection"));
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(ChildNames(*targets).size(), count);
    // The count above rules out surplus targets and this loop checks each by name, so together
    // they fix the set to RenderTarget0 up to count - 1, wired to the ShadowMap of the same
    // number.
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(
          BuilderReferencePath(*targets, "RenderTarget" + std::to_string(i)),
          "Parent/Parent/ShadowMap" + std::to_string(i));
    // The background is an array with one four-component colour for each render target, since the
    // targets of one encoding may clear to different values, as the split moment encodings do.
    const auto *background =
        dynamic_cast<const CConstant<CArrayValue<CVectorValue<4, 4>>> *>(
            FindChild(renderer.get(), "BackgroundColor"));
    ASSERT_NE(background, nullptr);
    const auto *value = dynamic_cast<const CArrayValue<CVectorValue<4, 4>> *>(
        background->GetValue());
    ASSERT_NE(value, nullptr);
    // Must hold before the loop, which reads the elements by target number.
    ASSERT_EQ(value->GetElements().size(), count);
    // Compared with the encoding's own clear values; their numbers are pinned in the StandardTable
    // test, so here only the transfer in the same order matters.
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(Components(value->GetElements()[i]),
                Components(encoding.Outputs[i].ClearValue));
    const auto *binding =
        dynamic_cast<const CNamedBinding<CShaderOutputCollection> *>(
            FindChild(renderer.get(), "ShaderOutputBinding"));
    ASSERT_NE(binding, nullptr);
    // This name ties renderer and shader output together: BuildShaderOutput names its result
    // "ShadowMap" plus the encoding's name as well. Changing one side alone would leave the
    // binding pointing at a name that no output has.
    EXPECT_EQ(binding->GetBindingName(), std::string("ShadowMap") + name);
  }
}

// ---------------------------------------------------------------------------
// Shader outputs

// Parameter i of a shader output: pipeline output, index and source.
struct SParameter {
  // Path of the pipeline slot that the parameter writes to.
  std::string PipelineOutput;
  // Tells apart parameters that share a slot: all colour parameters write to Fragment/Color and
  // differ only in this index, one for each render target.
  std::int32_t Index;
  // Path of the value that is written to the slot.
  std::string Source;
};

SParameter ParameterOf(const CShaderOutput &output, std::uint32_t i) {
  const auto *parameter = dynamic_cast<const CShaderOutputParameter *>(
      FindChild(&output, "Parameter" + std::to_string(i)));
  if (!parameter)
    return {"<none>", -1, "<none>"};
  return {BuilderReferencePath(*parameter, "PipelineOutput"),
          parameter->GetParameterIndex(),
          BuilderReferencePath(*parameter, "DataSource")};
}

// Follows the data of a shadow-map output backwards, from the pipeline slots to the shader
// functions. The layout is fixed: parameter 0 is the position, 1 the discard flag, and the colours
// start at 2.
TEST(ShadowMapShaderOutputs, DepthAndSixteenCoefficients) {
  const auto table = BuildStandardShadowMapEncodings();
  {
    const auto output = Encoding(table, "Depth").BuildShaderOutput();
    EXPECT_EQ(output->GetName(), "ShadowMapDepth");
    const SParameter position = ParameterOf(*output, 0);
    EXPECT_EQ(position.PipelineOutput,
              "Parent/Pipeline/ProjectionSpacePosition");
    EXPECT_EQ(position.Source, "Parent/ShaderPack/ProjectionSpacePosition");
    const SParameter discard = ParameterOf(*output, 1);
    EXPECT_EQ(discard.PipelineOutput, "Parent/Pipeline/Fragment/DiscardPixel");
    EXPECT_EQ(discard.Source,
              "Parent/ShaderPack/ShaderOutputCollection/ShadowMapDepth/"
              "DiscardTransparentPixel/OutDiscardPixel");
    // The colour comes from the combine function and not directly from the encoding, because alpha
    // has to be merged into the vector first.
    const SParameter color = ParameterOf(*output, 2);
    EXPECT_EQ(color.PipelineOutput, "Parent/Pipeline/Fragment/Color");
    EXPECT_EQ(color.Index, 0);
    EXPECT_EQ(color.Source,
              "Parent/ShaderPack/ShaderOutputCollection/ShadowMapDepth/"
              "CombineVectorWithAlpha0/OutVectorWithAlpha");
    // One target means three parameters, 0 to 2, so a fourth must not exist.
    EXPECT_EQ(ParameterOf(*output, 3).Source, "<none>");

    const auto dump = DumpTree(*output);
    // The suffix of the combine function is the channel count of the output it serves: _float1 for
    // depth here, _float4 and _float2 for the wider encodings below.
    EXPECT_NE(
        FindLine(dump, "CombineVectorWithAlpha0")
            .find("/Definition/Function/Shadow/CombineVectorWithAlpha_float1"),
        std::string::npos);
    // From here the chain is checked link by link: the projected position enters
    // ComputeFragmentDepth, its depth goes to CopyFragmentDepth, and that result becomes the
    // Vector of CombineVectorWithAlpha0. Alpha is taken from the shader pack separately and also
    // feeds the discard function.
    EXPECT_EQ(BuilderReferencePath(*output, "CombineVectorWithAlpha0/Vector"),
              "CopyFragmentDepth/OutFragmentDepth");
    EXPECT_EQ(BuilderReferencePath(*output, "CombineVectorWithAlpha0/Alpha"),
              "Parent/ShaderPack/Alpha");
    EXPECT_EQ(BuilderReferencePath(*output, "CopyFragmentDepth/FragmentDepth"),
              "Parent/ComputeFragmentDepth/OutFragmentDepth");
    EXPECT_EQ(BuilderReferencePath(
                  *output, "ComputeFragmentDepth/ProjectionSpacePosition"),
              "Parent/ShaderPack/ProjectionSpacePosition");
    EXPECT_EQ(BuilderReferencePath(*output, "DiscardTransparentPixel/Alpha"),
              "Parent/ShaderPack/Alpha");
    // These three functions must carry a stage setting and the combine function must not. FindLine
    // returns an empty string when the dump has no such line, so the two checks are opposites of
    // each other.
    for (const char *staged : {"ComputeFragmentDepth", "CopyFragmentDepth",
                               "DiscardTransparentPixel"})
      EXPECT_NE(FindLine(dump, std::string(staged) + "/StageSetting"), "")
          << staged;
    EXPECT_EQ(FindLine(dump, "CombineVectorWithAlpha0/StageSetting"), "");
  }
  {
    // The widest encoding: eight combine functions feed parameters 2 to 9, and the colour index
    // runs from 0 to 7 alongside.
    const auto output = Encoding(table, "Convolution16").BuildShaderOutput();
    const auto dump = DumpTree(*output);
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::string name = "CombineVectorWithAlpha" + std::to_string(i);
      EXPECT_NE(FindLine(dump, name).find("CombineVectorWithAlpha_float4"),
                std::string::npos)
          << name;
      // The offset of 2 skips the position and discard parameters.
      const SParameter color = ParameterOf(*output, 2 + i);
      EXPECT_EQ(color.PipelineOutput, "Parent/Pipeline/Fragment/Color");
      EXPECT_EQ(color.Index, static_cast<std::int32_t>(i));
      EXPECT_EQ(color.Source, "Parent/ShaderPack/ShaderOutputCollection/"
                              "ShadowMapConvolution16/" +
                                  name + "/OutVectorWithAlpha");
    }
  }
  {
    // Covers the remaining two-channel variant of the combine function; the rest of the output is
    // built as in the cases above.
    const auto output = Encoding(table, "2Moments_float2").BuildShaderOutput();
    EXPECT_NE(FindLine(DumpTree(*output), "CombineVectorWithAlpha0")
                  .find("CombineVectorWithAlpha_float2"),
              std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Resolves

std::size_t CountPrefix(const std::vector<std::string> &names,
                        const std::string &prefix) {
  // A name shorter than the prefix compares unequal and is not counted, since compare clamps the
  // length to the string's end. Prefixes can overlap: "ShadowMapRenderer" also counts
  // "ShadowMapRendererDepth", which the totals for the default tree depend on.
  return std::count_if(names.begin(), names.end(), [&](const std::string &n) {
    return n.compare(0, prefix.size(), prefix) == 0;
  });
}

// Two outputs and eight samples exercise both numbering schemes of the resolve at once: names end
// in the sample number, the output number, or both as in AddShadowMapData3_1.
TEST(ShadowMapResolves, TwoOutputsEightSamples) {
  const auto table = BuildStandardShadowMapEncodings();
  const SShadowMapEncoding &encoding =
      Encoding(table, "4Moments_float2_float2");
  const auto resolve = BuildShadowMapResolve(encoding, 8);
  // The sample count is appended to the encoding's name without a separator, so "float2" followed
  // by 8 reads as "float28".
  EXPECT_EQ(resolve->GetName(), "ShadowMapResolve4Moments_float2_float28");
  EXPECT_EQ(resolve->GetPath().ToString(), "/Definition/PostProcessingEffect");
  // The resolve reads the depth-stencil texture of the renderer's workload and converts each depth
  // sample itself, which is why no sampler for a source render target is expected below.
  EXPECT_EQ(BuilderReferencePath(*resolve, "SourceWorkload"),
            "ShadowMapRenderer/Renderer");
  EXPECT_EQ(BuilderReferencePath(*resolve, "OriginalShadowMapSampler/Texture"),
            "Parent/SourceWorkload/DepthStencilTexture");

  // Loads and conversions are shared by all outputs, hence 8 of each. Sums are kept per output,
  // and adding 8 samples takes 7 additions, so two outputs need 2 * 7 = 14; one average per output
  // makes 2.
  const std::vector<std::string> names = ChildNames(*resolve);
  EXPECT_EQ(CountPrefix(names, "LoadDepthSample"), 8u);
  EXPECT_EQ(CountPrefix(names, "ConvertDepthSample"), 8u);
  EXPECT_EQ(CountPrefix(names, "AddShadowMapData"), 14u);
  EXPECT_EQ(CountPrefix(names, "ComputeSampleAverage"), 2u);
  EXPECT_EQ(CountPrefix(names, "SourceRenderTargetSampler"), 0u);

  const auto dump = DumpTree(*resolve);
  // Sample i has its own load and its own conversion. All loads use the same sampler, texture
  // coordinate and map size and differ only in SampleIndex; conversion i takes the depth of load
  // i.
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::string load = "LoadDepthSample" + std::to_string(i);
    EXPECT_NE(FindLine(dump, load)
                  .find("/Definition/Function/Shadow/LoadDepthSample8"),
              std::string::npos);
    EXPECT_NE(FindLine(dump, load + "/SampleIndex").find(std::to_string(i)),
              std::string::npos)
        << FindLine(dump, load + "/SampleIndex");
    EXPECT_EQ(BuilderReferencePath(*resolve, load + "/ShadowMap"),
              "Parent/OriginalShadowMapSampler/SamplerData");
    EXPECT_EQ(BuilderReferencePath(*resolve, load + "/TexCoord"),
              "SourceDepthStencilTexCoord");
    EXPECT_EQ(BuilderReferencePath(*resolve, load + "/ShadowMapSize"),
              "Parent/SourceWorkload/DepthStencilTexture/Size");
    EXPECT_EQ(BuilderReferencePath(*resolve, "ConvertDepthSample" +
                                                 std::to_string(i) +
                                                 "/FragmentDepth"),
              "Parent/" + load + "/OutDepthSample");
  }
  for (std::uint32_t k = 0; k < 2; ++k) {
    const std::string output = encoding.Outputs[k].OutputName;
    const std::string K = std::to_string(k);
    // The running sum starts as the converted value of sample 0, with no addition and no zero
    // constant. The number in the name is the count of samples already included, not the index of
    // a sample.
    EXPECT_EQ(BuilderReferencePath(*resolve, "ShadowMapDataSum1_" + K),
              "ConvertDepthSample0/" + output);
    // Addition i takes the sum of the first i samples and sample i, and its result becomes sum i +
    // 1. The last round, i = 7, gives ShadowMapDataSum8, the one the average reads.
    for (std::uint32_t i = 1; i < 8; ++i) {
      const std::string add = "AddShadowMapData" + std::to_string(i) + "_" + K;
      EXPECT_NE(FindLine(dump, add).find("AddShadowMapData_float2"),
                std::string::npos);
      // LHS must be the sum before this sample. Pointing it at sum i + 1 would make the addition
      // depend on its own result.
      EXPECT_EQ(BuilderReferencePath(*resolve, add + "/LHS"),
                "Parent/ShadowMapDataSum" + std::to_string(i) + "_" + K);
      EXPECT_EQ(BuilderReferencePath(*resolve, add + "/RHS"),
                "Parent/ConvertDepthSample" + std::to_string(i) + "/" + output);
      EXPECT_EQ(BuilderReferencePath(*resolve, "ShadowMapDataSum" +
                                                   std::to_string(i + 1) + "_" +
                                                   K),
                add + "/OutSum");
    }
    const std::string average = "ComputeSampleAverage" + K;
    EXPECT_NE(FindLine(dump, average).find("ComputeSampleAverage_float2"),
              std::string::npos);
    // The sum read and the divisor nSample both have to follow the sample count, 8 in this case.
    EXPECT_EQ(BuilderReferencePath(*resolve, average + "/SampleSum"),
              "Parent/ShadowMapDataSum8_" + K);
    EXPECT_NE(FindLine(dump, average + "/nSample").find("8"),
              std::string::npos);
    EXPECT_EQ(BuilderReferencePath(*resolve, "ShadowMapValue" + K),
              average + "/OutSampleAverage");
    EXPECT_EQ(BuilderReferencePath(*resolve,
                                   "RenderTargetCollection/RenderTarget" + K),
              "Parent/ShadowMap" + K);
    const auto *shaderOutput = dynamic_cast<const CShaderOutput *>(
        FindChild(resolve.get(), "ShaderOutput"));
    ASSERT_NE(shaderOutput, nullptr);
    // Colours start at parameter 1 here, not at 2 as in the encodings' own shader outputs, because
    // a resolve has no discard parameter in between.
    const SParameter color = ParameterOf(*shaderOutput, 1 + k);
    EXPECT_EQ(color.PipelineOutput, "Parent/Pipeline/Fragment/Color");
    EXPECT_EQ(color.Index, static_cast<std::int32_t>(k));
    EXPECT_EQ(color.Source, "Parent/ShaderPack/Parent/ShadowMapValue" + K);
  }
  // The loop proves that targets 0 and 1 exist; this shows that the collection ends there.
  EXPECT_EQ(
      BuilderReferencePath(*resolve, "RenderTargetCollection/RenderTarget2"),
      "<none>");
}

// The lower limit of the sum chain. With one sample there is nothing to add, so sum 1 is at once
// the first and the last, and the average must read it directly.
TEST(ShadowMapResolves, OneSampleAndDepth) {
  const auto table = BuildStandardShadowMapEncodings();
  const auto resolve = BuildShadowMapResolve(Encoding(table, "Depth"), 1);
  EXPECT_EQ(resolve->GetName(), "ShadowMapResolveDepth1");
  const std::vector<std::string> names = ChildNames(*resolve);
  EXPECT_EQ(CountPrefix(names, "AddShadowMapData"), 0u);
  EXPECT_EQ(BuilderReferencePath(*resolve, "ShadowMapDataSum1_0"),
            "ConvertDepthSample0/OutFragmentDepth");
  EXPECT_EQ(BuilderReferencePath(*resolve, "ComputeSampleAverage0/SampleSum"),
            "Parent/ShadowMapDataSum1_0");
  EXPECT_NE(FindLine(DumpTree(*resolve), "ComputeSampleAverage0")
                .find("ComputeSampleAverage_float"),
            std::string::npos);

  // Two samples are the smallest count that needs an addition, the one named AddShadowMapData1_0.
  const auto two = BuildShadowMapResolve(Encoding(table, "Depth"), 2);
  EXPECT_NE(FindLine(DumpTree(*two), "AddShadowMapData1_0")
                .find("/Definition/Function/Shadow/AddShadowMapData_float"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Post-processors

TEST(ShadowMapPostProcessors, Identity) {
  const auto processor = BuildShadowMapIdentityPostProcessor(2);
  EXPECT_EQ(processor->GetName(), "ShadowMapIdentityPostProcessor2");
  EXPECT_EQ(ChildNames(*processor),
            (std::vector<std::string>{"ProcessedShadowMap0",
                                      "ProcessedShadowMap1", "Workload"}));
  EXPECT_EQ(BuilderReferencePath(*processor, "Workload"),
            "Parent/WorkloadBeforePostProcess");
  EXPECT_EQ(BuilderReferencePath(*processor, "ProcessedShadowMap1"),
            "Workload/Parent/ShadowMap1");
}

TEST(ShadowMapPostProcessors, GaussianHalf4) {
  // The arguments are the number of maps, the kernel width and the texel type, and all three
  // appear in the name. The processor chains two passes, and its results are those of the vertical
  // one.
  const auto processor =
      BuildShadowMapGaussianPostProcessor(1, 9, SVectorType(ORVST_HALF, 4));
  EXPECT_EQ(processor->GetName(), "ShadowMapGaussian9x9PostProcessor1_half4");
  EXPECT_EQ(BuilderReferencePath(*processor, "Workload"),
            "VerticalFilter/Workload");
  EXPECT_EQ(BuilderReferencePath(*processor, "ProcessedShadowMap0"),
            "VerticalFilter/RenderTargetCollection/RenderTarget0");
  const auto dump = DumpTree(*processor);
  // The processor's name says half4 but the filter functions are the float4 versions: the storage
  // type selects the texel type of the samplers, while the shader function is chosen by kernel
  // width and channel count.
  EXPECT_NE(FindLine(dump, "HorizontalFilter/ApplyGaussianFilterHorizontal0")
                .find("/Definition/Function/Shadow/"
                      "ApplyGaussianFilterHorizontal9_float4"),
            std::string::npos);
  EXPECT_NE(FindLine(dump, "VerticalFilter/ApplyGaussianFilterVertical0")
                .find("ApplyGaussianFilterVertical9_float4"),
            std::string::npos);
  // Both passes have to force the same texel type, because the vertical pass samples what the
  // horizontal one has written.
  for (const char *pass : {"HorizontalFilter", "VerticalFilter"}) {
    const auto *sampler = dynamic_cast<const CSampler *>(ResolveComponentPath(
        processor.get(),
        CComponentPath(std::string(pass) + "/SourceRenderTargetSampler0")));
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->ForcedTexelType.ToWord(), 0x040F);
  }
  // The number of steps shows where the source lies. Two steps up from HorizontalFilter leave the
  // processor, so the input comes from its user; one step up from VerticalFilter stays inside and
  // reaches the other pass. This dependency is also what puts the horizontal pass first.
  EXPECT_EQ(BuilderReferencePath(*processor, "HorizontalFilter/SourceWorkload"),
            "Parent/Parent/WorkloadBeforePostProcess");
  EXPECT_EQ(BuilderReferencePath(*processor, "VerticalFilter/SourceWorkload"),
            "Parent/HorizontalFilter/Workload");
  EXPECT_EQ(
      BuilderReferencePath(
          *processor, "VerticalFilter/RenderTargetCollection/RenderTarget0"),
      "Parent/Parent/RenderTargetVertical0");

  // The vertical "Default" is a copy of the horizontal one.
  const std::string defaultPath = "Shader/ShaderOutputCollection/Default";
  // Different addresses together with equal dumps show a real copy: the passes have the same
  // output structure but do not share one component.
  const auto *horizontal = ResolveComponentPath(
      processor.get(), CComponentPath("HorizontalFilter/" + defaultPath));
  const auto *vertical = ResolveComponentPath(
      processor.get(), CComponentPath("VerticalFilter/" + defaultPath));
  ASSERT_NE(horizontal, nullptr);
  ASSERT_NE(vertical, nullptr);
  EXPECT_NE(horizontal, vertical);
  EXPECT_EQ(DumpTree(*horizontal), DumpTree(*vertical));
  EXPECT_NE(dynamic_cast<const CPlaceholder *>(ResolveComponentPath(
                processor.get(), CComponentPath("VerticalFilter/Shader"))),
            nullptr);
  // The copied output reads FragmentColor0 by a relative path, so in each pass it resolves to the
  // colour of that pass and the copy needs no rewiring.
  EXPECT_EQ(
      ParameterOf(*static_cast<const CShaderOutput *>(vertical), 1).Source,
      "Parent/ShaderPack/Parent/FragmentColor0");
}

// Uses the largest target count in these tests to check that samplers, filter functions, results
// and output parameters are all numbered through to 7.
TEST(ShadowMapPostProcessors, EightTargetsPerPass) {
  const auto gaussian =
      BuildShadowMapGaussianPostProcessor(8, 5, SVectorType(ORVST_FLOAT, 2));
  EXPECT_EQ(gaussian->GetName(), "ShadowMapGaussian5x5PostProcessor8_float2");
  const auto sat = BuildShadowMapSummedAreaTablePostProcessor(
      8, SVectorType(ORVST_FLOAT, 4));
  // The list holds plain pointers borrowed from gaussian and sat, which keep ownership and live
  // until the end of the test.
  for (const CPlainParentComponent *processor : {gaussian.get(), sat.get()}) {
    for (const char *pass : {"HorizontalFilter", "VerticalFilter"}) {
      SCOPED_TRACE(processor->GetName() + "/" + pass);
      const auto *effect =
          dynamic_cast<const CParentComponent *>(FindChild(processor, pass));
      ASSERT_NE(effect, nullptr);
      const std::vector<std::string> names = ChildNames(*effect);
      EXPECT_EQ(CountPrefix(names, "SourceRenderTargetSampler"), 8u);
      // The short prefix is deliberate common ground: it matches ApplyGaussianFilter... in one
      // processor and ApplyPrefixSum... in the other.
      EXPECT_EQ(CountPrefix(names, "Apply"), 8u);
    }
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(BuilderReferencePath(*gaussian, "HorizontalFilter/FragmentColor" +
                                                  std::to_string(i)),
              "ApplyGaussianFilterHorizontal" + std::to_string(i) +
                  "/OutFilteredValue");
    EXPECT_EQ(BuilderReferencePath(*gaussian,
                                   "ProcessedShadowMap" + std::to_string(i)),
              "VerticalFilter/RenderTargetCollection/RenderTarget" +
                  std::to_string(i));
    const auto *output =
        static_cast<const CShaderOutput *>(ResolveComponentPath(
            sat.get(), CComponentPath("VerticalFilter/ShaderOutput")));
    // Map i is written through parameter 1 + i, since parameter 0 of a compute output is the
    // thread group size. The index counts from 0 again, so parameter 8 has index 7.
    const SParameter rw = ParameterOf(*output, 1 + i);
    EXPECT_EQ(rw.PipelineOutput,
              "Parent/Pipeline/Compute/ReadWriteTextureOutput");
    EXPECT_EQ(rw.Index, static_cast<std::int32_t>(i));
  }
}

TEST(ShadowMapPostProcessors, SummedAreaTable) {
  // The unsigned type appears as "uint" in the processor's name and in the prefix sum functions,
  // with the channel count behind it.
  const auto processor = BuildShadowMapSummedAreaTablePostProcessor(
      2, SVectorType(ORVST_UNSIGNED_LONG, 2));
  EXPECT_EQ(processor->GetName(),
            "ShadowMapSummedAreaTablePostProcessor2_uint2");
  const auto dump = DumpTree(*processor);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::string I = std::to_string(i);
    const std::string horizontal =
        "HorizontalFilter/ApplyPrefixSumHorizontal" + I;
    const std::string vertical = "VerticalFilter/ApplyPrefixSumVertical" + I;
    EXPECT_NE(
        FindLine(dump, horizontal)
            .find("/Definition/Function/Shadow/ApplyPrefixSumHorizontal_uint2"),
        std::string::npos);
    EXPECT_NE(FindLine(dump, vertical).find("ApplyPrefixSumVertical_uint2"),
              std::string::npos);
    auto *h = dynamic_cast<const CParentComponent *>(
        ResolveComponentPath(processor.get(), CComponentPath(horizontal)));
    auto *v = dynamic_cast<const CParentComponent *>(
        ResolveComponentPath(processor.get(), CComponentPath(vertical)));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    // Only the horizontal function takes FixedPrecision; the vertical one works on the horizontal
    // result and has no such input. The output texture is also passed in as a reference, because a
    // compute pass writes through a read-write view of the target.
    EXPECT_EQ(ChildNames(*h),
              (std::vector<std::string>{"FixedPrecision", "SourceSampler",
                                        "_in_OutFilteredTexture"}));
    EXPECT_EQ(ChildNames(*v), (std::vector<std::string>{
                                  "SourceSampler", "_in_OutFilteredTexture"}));
    EXPECT_EQ(BuilderReferencePath(*h, "FixedPrecision"),
              "Parent/Parent/FixedPrecision");
    EXPECT_EQ(BuilderReferencePath(*h, "_in_OutFilteredTexture"),
              "Parent/RenderTargetCollection/RenderTarget" + I +
                  "/ReadWriteTextureData");
    for (const char *pass : {"HorizontalFilter", "VerticalFilter"}) {
      const std::string sampler =
          std::string(pass) + "/SourceRenderTargetSampler" + I;
      // The texture is reached through the dependency of the pass's own workload, so the same
      // relative path serves both passes: each finds the workload that ran before it.
      EXPECT_EQ(BuilderReferencePath(*processor, sampler + "/Texture"),
                "Parent/Workload/Dependency/Workload0/RenderTargetCollection/"
                "RenderTarget" +
                    I);
      const auto *s = dynamic_cast<const CSampler *>(
          ResolveComponentPath(processor.get(), CComponentPath(sampler)));
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->ForcedTexelType.ToWord(), 0x0003);
    }
  }
  // The wiring of the whole processor. Thread group sizes come from the engine, while the group
  // counts are computed from the size of the source's RenderTarget0, which therefore stands for
  // all maps. The filters refer to the processor's own copies one level up, and the results are
  // taken from the vertical pass as in the Gaussian case.
  for (auto [name, path] : std::vector<std::pair<std::string, std::string>>{
           {"ThreadGroupSizeHorizontal",
            "/Engine/PrefixSumThreadGroupSizeHorizontal"},
           {"ThreadGroupSizeVertical",
            "/Engine/PrefixSumThreadGroupSizeVertical"},
           {"ThreadGroupCountHorizontal",
            "GetSummedAreaTableThreadGroupCount/nOutThreadGroupHorizontal"},
           {"ThreadGroupCountVertical",
            "GetSummedAreaTableThreadGroupCount/nOutThreadGroupVertical"},
           {"GetSummedAreaTableThreadGroupCount/TextureSize",
            "Parent/Parent/WorkloadBeforePostProcess/RenderTargetCollection/"
            "RenderTarget0/Size"},
           {"ComputeFixedPrecision/KernelSizeParameter",
            "Parent/Parent/KernelSizeParameter"},
           {"FixedPrecision", "ComputeFixedPrecision/OutFixedPrecision"},
           {"HorizontalFilter/SourceWorkload",
            "Parent/Parent/WorkloadBeforePostProcess"},
           {"HorizontalFilter/ThreadGroupSize",
            "Parent/ThreadGroupSizeHorizontal"},
           {"HorizontalFilter/ThreadGroupCount",
            "Parent/ThreadGroupCountHorizontal"},
           {"VerticalFilter/SourceWorkload",
            "Parent/HorizontalFilter/Workload"},
           {"VerticalFilter/ThreadGroupCount",
            "Parent/ThreadGroupCountVertical"},
           {"VerticalFilter/RenderTargetCollection/RenderTarget1",
            "Parent/Parent/RenderTargetVertical1"},
           {"Workload", "VerticalFilter/Workload"},
           {"ProcessedShadowMap1",
            "VerticalFilter/RenderTargetCollection/RenderTarget1"}})
    EXPECT_EQ(BuilderReferencePath(*processor, name), path) << name;
  // Unlike the Gaussian passes these are compute effects, so parameter 0 of the shader output
  // carries the thread group size where a drawn pass has its position.
  for (const char *pass : {"HorizontalFilter", "VerticalFilter"}) {
    const auto *effect = dynamic_cast<const CPostComputeEffect *>(
        FindChild(processor.get(), pass));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPath().ToString(), "/Definition/PostComputeEffect");
    EXPECT_NE(FindChild(effect, "ThreadID"), nullptr);
    const SParameter size = ParameterOf(
        *static_cast<const CShaderOutput *>(FindChild(effect, "ShaderOutput")),
        0);
    EXPECT_EQ(size.PipelineOutput, "Parent/Pipeline/Compute/ThreadGroupSize");
    EXPECT_EQ(size.Source, "Parent/ShaderPack/Parent/ThreadGroupSize");
  }
}

// ---------------------------------------------------------------------------
// The default tree

class ShadowDefinitions : public DefaultTreeTest {};

TEST_F(ShadowDefinitions, TreeHoldsEveryDefinition) {
  // The scope is declared after the data and so is destroyed before it; it is active while the
  // tree is being built.
  CApplicationData data;
  CUpdateScope scope;
  data.BuildComponentTree();
  const auto *shadow =
      dynamic_cast<const CParentComponent *>(ResolveComponentPath(
          data.pRoot.get(), CComponentPath("/Definition/Shadow")));
  ASSERT_NE(shadow, nullptr);
  const std::vector<std::string> names = ChildNames(*shadow);
  // The three prefixes do not overlap, so the counts can be added without counting a definition
  // twice, and the sum of 4 + 96 + 20 must be 120.
  const std::size_t identity =
      CountPrefix(names, "ShadowMapIdentityPostProcessor");
  const std::size_t gaussian = CountPrefix(names, "ShadowMapGaussian");
  const std::size_t sat =
      CountPrefix(names, "ShadowMapSummedAreaTablePostProcessor");
  EXPECT_EQ(identity, 4u);
  EXPECT_EQ(gaussian, 96u);
  EXPECT_EQ(sat, 20u);
  EXPECT_EQ(identity + gaussian + sat, 120u);
  // Fifteen is one renderer for each of the 13 encodings plus the plain and the depth-stencil one.
  // The second prefix is needed because "DepthStencilShadowMapRenderer" does not begin with
  // "ShadowMapRenderer"; the first also counts the plain renderer itself.
  EXPECT_EQ(CountPrefix(names, "ShadowMapRenderer") +
                CountPrefix(names, "DepthStencilShadowMapRenderer"),
            15u);
  // 52 is 13 encodings with four resolves each, so a new encoding or sample count changes this
  // total.
  EXPECT_EQ(CountPrefix(names, "ShadowMapResolve"), 52u);
  // Spot checks that the counts consist of the right names. "ShadowMapResolveConvolution168" is
  // Convolution16 with 8 samples, the missing separator again.
  for (const char *name :
       {"ShadowMapGaussian15x15PostProcessor8_half",
        "ShadowMapGaussian5x5PostProcessor2_float2",
        "ShadowMapSummedAreaTablePostProcessor4_half4",
        "ShadowMapSummedAreaTablePostProcessor1_uint4",
        "ShadowMapRendererDepth", "ShadowMapResolveConvolution168",
        "ShadowMapResolveDepth1"})
    EXPECT_NE(FindChild(shadow, name), nullptr) << name;

  const auto table = BuildStandardShadowMapEncodings();
  // A fatal failure inside a helper only returns from that helper. The macro turns it into a stop
  // of this test as well.
  ASSERT_NO_FATAL_FAILURE(librarytest::ExpectTNLOutputTail(*data.pRoot, table));

  const auto *base =
      dynamic_cast<const CParentComponent *>(ResolveComponentPath(
          data.pRoot.get(),
          CComponentPath(
              "/Definition/Model/BaseShader/ShaderOutputCollection")));
  const auto *material =
      dynamic_cast<const CParentComponent *>(ResolveComponentPath(
          data.pRoot.get(),
          CComponentPath(
              "/Definition/Model/MaterialShader/ShaderOutputCollection")));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(material, nullptr);
  // Every encoding needs its output in both shaders, under the name that the encoding's renderer
  // binds.
  for (const SShadowMapEncoding &encoding : table) {
    EXPECT_NE(dynamic_cast<const CShaderOutput *>(
                  FindChild(base, "ShadowMap" + encoding.Name)),
              nullptr);
    EXPECT_NE(dynamic_cast<const CShaderOutput *>(
                  FindChild(material, "ShadowMap" + encoding.Name)),
              nullptr);
  }
  // Position belongs to the base shader's own collection only; the material shader must not list
  // it as a child of its own.
  EXPECT_NE(dynamic_cast<const CShaderOutput *>(FindChild(base, "Position")),
            nullptr);
  EXPECT_EQ(FindChild(material, "Position"), nullptr);
}

} // namespace
