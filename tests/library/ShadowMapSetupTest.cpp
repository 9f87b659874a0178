// ShadowMapSetupTest.cpp: the render chains and libraries that the shadow
// setup places for every technique code and option, on components alone.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"

#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/TexelType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

using librarytest::DumpTree;
using librarytest::ReferencePath;

namespace {

// The two extents differ so that a setup that swaps width and height fails the Resolution
// comparison in TechniqueTable.
const SSize kSetupResolution{512, 256};

// A shadow map with the children its caller adds.
std::unique_ptr<CShadowMap>
NewShadowMap(const std::string &name = "ShadowMap") {
  // Ownership moves to the caller. The two children stand for what a caller has placed before the
  // setup runs, and the render chain tests check that they survive it and are still there after
  // the chain is removed.
  auto shadowMap = std::make_unique<CShadowMap>(name);
  shadowMap->AddChild(
      std::make_unique<CPlainParentComponent>("ShadowMapCamera"));
  shadowMap->AddChild(std::make_unique<CConstant<CMatrixValue<2, 2, 4>>>(
      "KernelSizeParameter", CMatrixValue<2, 2, 4>()));
  return shadowMap;
}

// One texture of a chain.
struct STexture {
  // Relative to the shadow map, with the names joined by "/" and no leading slash, so it can be
  // passed to ResolveComponentPath from the shadow map again.
  std::string Path;
  // "depth <layout>" or "<element type>x<channels>".
  std::string Texel;
  // Kept apart from Multisampled, because a split renderer's targets carry a sample count above 1
  // while their Multisampled flag stays false.
  std::uint32_t Samples;
  bool Multisampled;
  // Set for render targets that support read-write access; a depth texture has no such property
  // and reports false.
  bool ReadWrite;
  // The stored path of the texture's "Workload" or "Renderer" reference.
  std::string Source;

  // Compares memberwise, so a field added to the struct takes part in the expectations without
  // further work here.
  friend bool operator==(const STexture &, const STexture &) = default;
};

// Writes the enumerators as plain numbers. Expected and collected texels both pass through this
// function, so the comparison does not depend on which numbers the enumerators have; a half format
// with four channels ends in "x4" on both sides.
std::string TexelText(const CTexelType &texel) {
  if (texel.Category == ORVTC_DEPTH_STENCIL)
    return "depth " + std::to_string(texel.DepthStencilType);
  return std::to_string(texel.VectorType.ScalarType) + "x" +
         std::to_string(texel.VectorType.EntrySet);
}

// Lives in the same namespace as STexture so that argument-dependent lookup finds it and
// GoogleTest prints readable textures when a list comparison fails.
std::ostream &operator<<(std::ostream &stream, const STexture &t) {
  return stream << t.Path << " " << t.Texel << " x" << t.Samples
                << (t.Multisampled ? " ms" : "") << (t.ReadWrite ? " rw" : "")
                << " <- " << t.Source;
}

// Walks the tree depth first and appends a component before its children. The path grows by one
// name per level: "" for the shadow map, then "ShadowMapRenderer", then
// "ShadowMapRenderer/ShadowMapDepthStencilTexture". Results are appended in the order of
// GetChildren, without sorting, and this order has to agree with the path order that Join
// produces.
void CollectTextures(const CComponent &component, const std::string &path,
                     std::vector<STexture> &textures) {
  // A component that is no output texture adds no entry, but its children are still visited below.
  if (const auto *texture =
          dynamic_cast<const C2DOutputTexture *>(&component)) {
    // Null for a depth texture, which is why the read-write flag below tests the pointer before it
    // reads the member.
    const auto *target = dynamic_cast<const C2DRenderTargetBase *>(texture);
    // Decides which child reference names the work that fills the texture: "Renderer" for depth
    // textures, "Workload" for render targets.
    const bool depth =
        dynamic_cast<const C2DDepthStencilTextureBase *>(texture);
    textures.push_back(
        {path, TexelText(texture->TexelType), texture->nSample,
         texture->Multisampled, target && target->SupportReadWrite,
         ReferencePath(component, depth ? "Renderer" : "Workload")});
  }
  // The recursion ends at components that cannot have children. The path instantiators count as
  // parents here, since the textures of the chain hang below them.
  if (const auto *parent = dynamic_cast<const CParentComponent *>(&component))
    for (const SChildEntry &entry : parent->GetChildren())
      CollectTextures(*entry.Child,
                      path.empty() ? entry.Name : path + "/" + entry.Name,
                      textures);
}

// Starts with an empty path, so the shadow map's own name does not appear in the results and maps
// with different names can be compared.
std::vector<STexture> Textures(const CComponent &shadowMap) {
  std::vector<STexture> textures;
  CollectTextures(shadowMap, "", textures);
  return textures;
}

// The instantiated path of the child, "" without one.
std::string InstancePath(const CParentComponent &shadowMap,
                         const std::string &name) {
  // A dynamic_cast of a null pointer yields null, so a missing child and a child of another class
  // both give "". A test that must tell them apart has to ask FindChild as well.
  const auto *instance =
      dynamic_cast<const CPathInstantiator *>(FindChild(&shadowMap, name));
  return instance ? instance->GetPath().ToString() : "";
}

// Multisampled is fixed at false: in these chains the depth texture that feeds a resolve is the
// one texture expected to be multisampled.
STexture ExpectedTarget(const std::string &path, SVectorType format,
                        std::uint32_t samples, bool readWrite,
                        const std::string &workload) {
  return {path,      TexelText(CTexelType::Color(format)),
          samples,   false,
          readWrite, workload};
}

// The source path is read from the reference itself: its first Parent is the texture, the second
// is ShadowMapRenderer, and Renderer is a child of that instance.
STexture Depth(std::uint32_t samples, bool multisampled) {
  return {"ShadowMapRenderer/ShadowMapDepthStencilTexture",
          TexelText(CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH)),
          samples,
          multisampled,
          false,
          "Parent/Parent/Renderer"};
}

const SVectorType kUnorm16x4(ORVST_UNSIGNED_SHORT_NORMALIZED, 4);

// The shadow-map targets of a resolve or split renderer.
std::vector<STexture> ShadowMaps(const char *holder, std::uint32_t count,
                                 SVectorType format, std::uint32_t samples) {
  // The holder decides both the path and the source. For example, "ShadowMapRenderer" with count 2
  // and 4 samples gives ShadowMapRenderer/ShadowMap0 and ShadowMap1, both 4 samples and filled by
  // "Parent/Parent/Renderer", while "ShadowMapResolve" is filled by its "Workload".
  std::vector<STexture> targets;
  // The holder becomes a std::string first because comparing two const char pointers would compare
  // addresses and not text.
  const std::string workload = std::string(holder) == "ShadowMapResolve"
                                   ? "Parent/Parent/Workload"
                                   : "Parent/Parent/Renderer";
  for (std::uint32_t i = 0; i < count; ++i)
    targets.push_back(
        ExpectedTarget(std::string(holder) + "/ShadowMap" + std::to_string(i),
                       format, samples, false, workload));
  return targets;
}

// The post-processor's intermediate targets.
std::vector<STexture> Intermediates(std::uint32_t count, SVectorType format,
                                    bool readWrite) {
  // Gives count targets per direction: count 2 yields Horizontal0, Horizontal1, Vertical0 and
  // Vertical1. They have one sample whatever the sample count of the chain, since filtering runs
  // on resolved or sampled maps.
  std::vector<STexture> targets;
  for (const char *direction : {"Horizontal", "Vertical"})
    for (std::uint32_t i = 0; i < count; ++i)
      targets.push_back(ExpectedTarget(
          std::string("ShadowMapPostProcessor/RenderTarget") + direction +
              std::to_string(i),
          format, 1, readWrite,
          std::string("Parent/Parent/") + direction + "Filter/Workload"));
  return targets;
}

// Sorts by path so that rows can list their parts in the order of rendering. A row that names
// depth, resolve targets and intermediates comes out with ShadowMapPostProcessor first, then
// ShadowMapRenderer, then ShadowMapResolve, which is the order in which the tree is walked.
std::vector<STexture> Join(std::vector<std::vector<STexture>> parts) {
  std::vector<STexture> all;
  for (auto &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end(), [](const STexture &a, const STexture &b) {
    return a.Path < b.Path;
  });
  return all;
}

// One call of SetupShadowMapRenderChain with what it has to place. The rows are filled by
// position, so a new field must go in at the same place in each row.
struct SChainRow {
  const char *Case;
  std::int32_t Technique;
  std::uint32_t KernelSize;
  std::int32_t Quantization;
  std::uint32_t SampleCount;
  // True draws depth into a depth-stencil texture, which a resolve may then turn into shadow maps.
  // False lets the renderer draw straight into its ShadowMap targets, so no resolve is expected.
  bool SingleTarget;
  // Below "/Definition/Shadow/"; "" for no resolve.
  std::string Renderer;
  // In these rows the last digit of the name is the sample count: "_float44" is float4 output from
  // 4 samples, "_float41" the same from 1, and "Convolution161" is convolution 16 from 1 sample.
  std::string Resolve;
  // The number before the underscore, or at the end for the identity, is the number of shadow maps
  // processed: "Gaussian9x9PostProcessor2_half2" belongs to two targets, "IdentityPostProcessor4"
  // to four.
  std::string PostProcessor;
  // The complete list in path order. It is compared as a whole, so a texture too many fails the
  // row just like a missing one.
  std::vector<STexture> Textures;
};

const char *const kDepthRenderer = "DepthStencilShadowMapRenderer";

std::vector<SChainRow> ChainRows() {
  const SVectorType unorm16x1(ORVST_UNSIGNED_SHORT_NORMALIZED, 1);
  const SVectorType half2(ORVST_HALF, 2);
  const SVectorType half4(ORVST_HALF, 4);
  const SVectorType float2(ORVST_FLOAT, 2);
  const SVectorType float4(ORVST_FLOAT, 4);
  const SVectorType uint2(ORVST_UNSIGNED_LONG, 2);
  const SVectorType uint4(ORVST_UNSIGNED_LONG, 4);
  const SVectorType unorm8x4(ORVST_UNSIGNED_CHAR_NORMALIZED, 4);
  std::vector<SChainRow> rows;
  // Depth only: no resolve, the identity whatever the kernel, the depth
  // texture single-sampled.
  for (std::int32_t code : {1, 2, 3, 13})
    rows.push_back({"depth only",
                    code,
                    9,
                    1,
                    4,
                    true,
                    kDepthRenderer,
                    "",
                    "ShadowMapIdentityPostProcessor1",
                    {Depth(1, false)}});
  // Without a single target, even a depth-only technique draws into a color target with one float
  // channel. That target keeps the requested 4 samples, unlike the depth texture of the rows
  // above, and with just one texture no Join is needed.
  rows.push_back(
      {"depth only, split", 2, 9, 2, 4, false, "ShadowMapRenderer", "",
       "ShadowMapIdentityPostProcessor1",
       ShadowMaps("ShadowMapRenderer", 1, SVectorType(ORVST_FLOAT, 1), 4)});
  // Filterable with kernel 1 or 0: the identity; soft shadows keep the
  // summed-area table.
  rows.push_back({"exponential, kernel 1", 5, 1, 1, 2, true, kDepthRenderer,
                  "ShadowMapResolveExponential2",
                  "ShadowMapIdentityPostProcessor1",
                  Join({{Depth(2, true)},
                        ShadowMaps("ShadowMapResolve", 1,
                                   SVectorType(ORVST_HALF, 1), 1)})});
  // Four targets with four channels each give 16 channels for convolution 8. The identity has no
  // render targets of its own, so no intermediates are listed.
  rows.push_back({"convolution 8, kernel 0", 6, 0, 1, 1, false,
                  "ShadowMapRendererConvolution8", "",
                  "ShadowMapIdentityPostProcessor4",
                  ShadowMaps("ShadowMapRenderer", 4, kUnorm16x4, 1)});
  // The moments are stored in two 16-bit channels while the tables use 32-bit integers, so the
  // format of the intermediates does not follow that of the shadow map. The intermediates of a
  // summed-area table also need read-write support, which the Gaussian ones do not.
  rows.push_back(
      {"two-moment soft, kernel 1", 14, 1, 1, 1, true, kDepthRenderer,
       "ShadowMapResolve2MomentsOptimized_float21",
       "ShadowMapSummedAreaTablePostProcessor1_uint2",
       Join({{Depth(1, false)},
             ShadowMaps("ShadowMapResolve", 1,
                        SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 2), 1),
             Intermediates(1, uint2, true)})});
  // Split mode spreads the four moments over two targets with two channels, where a single target
  // holds them in four. The 8 samples stay on the renderer's targets; the intermediates have one.
  rows.push_back({"four-moment soft, kernel 1", 15, 1, 2, 8, false,
                  "ShadowMapRenderer4MomentsOptimized_float2_float2", "",
                  "ShadowMapSummedAreaTablePostProcessor2_uint2",
                  Join({ShadowMaps("ShadowMapRenderer", 2, float2, 8),
                        Intermediates(2, uint2, true)})});
  // Exponential variance: split and single target.
  rows.push_back({"exponential variance, split", 8, 9, 1, 4, false,
                  "ShadowMapRendererExponentialVarianceSplit", "",
                  "ShadowMapGaussian9x9PostProcessor2_half2",
                  Join({ShadowMaps("ShadowMapRenderer", 2, half2, 4),
                        Intermediates(2, half2, false)})});
  // The same four channels as the split row, now in one target: the 4 samples move to the
  // multisampled depth texture, and the resolved map has one sample.
  rows.push_back({"exponential variance, single", 8, 9, 1, 4, true,
                  kDepthRenderer, "ShadowMapResolveExponentialVariance4",
                  "ShadowMapGaussian9x9PostProcessor1_half4",
                  Join({{Depth(4, true)},
                        ShadowMaps("ShadowMapResolve", 1, half4, 1),
                        Intermediates(1, half4, false)})});
  // Summed-area tables hold their sums in fixed-point integers at every
  // quantization, also where the moments are 8 or 16 bit: normalized
  // channels saturate and 32-bit floats lose small windows of large maps.
  rows.push_back({"four-moment soft, integer", 15, 9, 3, 4, true,
                  kDepthRenderer, "ShadowMapResolve4MomentsOptimized_float44",
                  "ShadowMapSummedAreaTablePostProcessor1_uint4",
                  Join({{Depth(4, true)},
                        ShadowMaps("ShadowMapResolve", 1, float4, 1),
                        Intermediates(1, uint4, true)})});
  // With two targets of two channels the tables split the same way, so the post-processor becomes
  // "2_uint2" in place of "1_uint4".
  rows.push_back({"four-moment soft, integer, split", 15, 9, 3, 1, false,
                  "ShadowMapRenderer4MomentsOptimized_float2_float2", "",
                  "ShadowMapSummedAreaTablePostProcessor2_uint2",
                  Join({ShadowMaps("ShadowMapRenderer", 2, float2, 1),
                        Intermediates(2, uint2, true)})});
  // With one sample the depth texture is not multisampled, yet the resolve remains: it is what
  // computes the moments from depth.
  rows.push_back({"four-moment soft, 8 bit", 15, 9, 0, 1, true, kDepthRenderer,
                  "ShadowMapResolve4MomentsOptimized_float41",
                  "ShadowMapSummedAreaTablePostProcessor1_uint4",
                  Join({{Depth(1, false)},
                        ShadowMaps("ShadowMapResolve", 1, unorm8x4, 1),
                        Intermediates(1, uint4, true)})});
  // The worked example.
  rows.push_back({"unbounded four moments, worked example", 10, 9, 1, 4, true,
                  kDepthRenderer, "ShadowMapResolve4MomentsOptimized_float44",
                  "ShadowMapGaussian9x9PostProcessor1_float4",
                  Join({{Depth(4, true)},
                        ShadowMaps("ShadowMapResolve", 1, kUnorm16x4, 1),
                        Intermediates(1, kUnorm16x4, false)})});
  // Eight targets of four channels, twice the number of convolution 8, and the kernel size 15
  // shows up in the filter's name as 15x15.
  rows.push_back({"convolution 16, 32-bit", 7, 15, 2, 1, true, kDepthRenderer,
                  "ShadowMapResolveConvolution161",
                  "ShadowMapGaussian15x15PostProcessor8_float4",
                  Join({{Depth(1, false)},
                        ShadowMaps("ShadowMapResolve", 8, float4, 1),
                        Intermediates(8, float4, false)})});
  return rows;
}

// An empty name stays empty so that it equals what InstancePath returns for a missing child; with
// the prefix added, rows without a resolve could not match.
std::string Prefixed(const std::string &name) {
  return name.empty() ? "" : "/Definition/Shadow/" + name;
}

TEST(ShadowMapRenderChain, TechniqueTable) {
  for (const SChainRow &row : ChainRows()) {
    SCOPED_TRACE(std::string(row.Case) + ", code " +
                 std::to_string(row.Technique));
    // Built anew for each row, so that a chain left by one technique cannot hide what the next one
    // fails to place.
    const std::unique_ptr<CShadowMap> shadowMap = NewShadowMap();
    SetupShadowMapRenderChain(
        *shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(row.Technique),
        kSetupResolution, row.KernelSize,
        static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(row.Quantization),
        row.SampleCount, row.SingleTarget);
    EXPECT_EQ(InstancePath(*shadowMap, "ShadowMapRenderer"),
              Prefixed(row.Renderer));
    EXPECT_EQ(InstancePath(*shadowMap, "ShadowMapResolve"),
              Prefixed(row.Resolve));
    EXPECT_EQ(InstancePath(*shadowMap, "ShadowMapPostProcessor"),
              Prefixed(row.PostProcessor));
    // Needed besides the path check: InstancePath also gives "" for a child of another class, and
    // this comparison makes sure that no child of that name exists at all.
    EXPECT_EQ(FindChild(shadowMap.get(), "ShadowMapResolve") != nullptr,
              !row.Resolve.empty());
    std::vector<STexture> textures = Textures(*shadowMap);
    EXPECT_EQ(textures, row.Textures);
    for (const STexture &texture : textures) {
      // Resolves the collected path again from the shadow map. The assertion stops the test
      // because the lines after it dereference the result.
      const auto *output = dynamic_cast<const C2DOutputTexture *>(
          ResolveComponentPath(shadowMap.get(), CComponentPath(texture.Path)));
      ASSERT_NE(output, nullptr);
      // The resolution is not a field of STexture, so the list comparison above does not cover it.
      EXPECT_EQ(output->Resolution, kSetupResolution) << texture.Path;
      EXPECT_NE(FindChild(output, "Size"), nullptr) << texture.Path;
    }

    // The references that tie the chain together.
    const bool resolve = !row.Resolve.empty();
    const bool depthOnly = row.SingleTarget && !resolve;
    // Names the last work before post-processing: the resolve if there is one, otherwise the
    // renderer itself.
    EXPECT_EQ(ReferencePath(*shadowMap, "WorkloadBeforePostProcess"),
              resolve ? "Parent/ShadowMapResolve/Workload"
                      : "Parent/ShadowMapRenderer/Renderer");
    // This path is the same for all rows because it goes through the previous reference. With a
    // resolve it leads to ShadowMapResolve/Workload, and the final Parent is ShadowMapResolve, the
    // holder of the shadow maps; without one it ends at ShadowMapRenderer.
    EXPECT_EQ(ReferencePath(*shadowMap, "ShadowMapBeforePostProcessCollection"),
              "Parent/WorkloadBeforePostProcess/Parent");
    EXPECT_EQ(ReferencePath(*shadowMap, "ShadowMapRenderer/Camera"),
              "Parent/Parent/ShadowMapCamera");
    EXPECT_EQ(ReferencePath(*shadowMap, "ShadowMapRenderer/ShadowMap0"),
              depthOnly ? "Parent/ShadowMapDepthStencilTexture" : "<none>");
    EXPECT_EQ(ReferencePath(*shadowMap, "ShadowMapResolve/ShadowMapRenderer"),
              resolve ? "Parent/Parent/ShadowMapRenderer" : "<none>");
    EXPECT_EQ(
        ReferencePath(*shadowMap, "ShadowMapPostProcessor/ShadowMapRenderer"),
        "Parent/Parent/ShadowMapRenderer");
    // The caller's children stay.
    EXPECT_NE(FindChild(shadowMap.get(), "ShadowMapCamera"), nullptr);
    EXPECT_NE(FindChild(shadowMap.get(), "KernelSizeParameter"), nullptr);
  }
}

// The whole tree of the worked example (code 10, single target, 4 samples,
// 16 bit, kernel 9), besides the caller's children.
TEST(ShadowMapRenderChain, WorkedExampleTree) {
  const std::unique_ptr<CShadowMap> shadowMap = NewShadowMap();
  SetupShadowMapRenderChain(*shadowMap, ORVSMT_HAMBURGER_4_MOMENTS,
                            kSetupResolution, 9, ORVSMBD_16_BIT, 4, true);
  // The expected names are in alphabetical order although the camera was added before the kernel
  // parameter. The texture lists rely on this same order of GetChildren.
  std::vector<std::string> names;
  for (const SChildEntry &entry : shadowMap->GetChildren())
    names.push_back(entry.Name);
  EXPECT_EQ(
      names,
      (std::vector<std::string>{
          "KernelSizeParameter", "ShadowMapBeforePostProcessCollection",
          "ShadowMapCamera", "ShadowMapPostProcessor", "ShadowMapRenderer",
          "ShadowMapResolve", "WorkloadBeforePostProcess"}));
  // The chain's components, without the caller's children and what the
  // textures hold (compared below).
  std::vector<std::string> lines;
  // The trailing slash makes the prefix match what lies below a texture but not the texture's own
  // line, which continues with " : " after the path and so stays in the comparison.
  std::vector<std::string> textures;
  for (const STexture &texture : Textures(*shadowMap))
    textures.push_back(texture.Path + "/");
  for (const std::string &line : DumpTree(*shadowMap)) {
    bool skip = line.starts_with("KernelSizeParameter") ||
                line.starts_with("ShadowMapCamera");
    for (const std::string &texture : textures)
      skip = skip || line.starts_with(texture);
    if (!skip)
      lines.push_back(line);
  }
  // The first line is the shadow map itself, whose path is empty. The Size, Workload and Renderer
  // children of the textures are left out here.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                " : class CShadowMap : ",
                "ShadowMapBeforePostProcessCollection : class CReference : "
                "Parent/WorkloadBeforePostProcess/Parent",
                "ShadowMapPostProcessor : class CPathInstantiator : "
                "/Definition/Shadow/ShadowMapGaussian9x9PostProcessor1_float4",
                "ShadowMapPostProcessor/RenderTargetHorizontal0 : "
                "class CSmart2DRenderTarget : ",
                "ShadowMapPostProcessor/RenderTargetVertical0 : "
                "class CSmart2DRenderTarget : ",
                "ShadowMapPostProcessor/ShadowMapRenderer : class CReference : "
                "Parent/Parent/ShadowMapRenderer",
                "ShadowMapRenderer : class CPathInstantiator : "
                "/Definition/Shadow/DepthStencilShadowMapRenderer",
                "ShadowMapRenderer/Camera : class CReference : "
                "Parent/Parent/ShadowMapCamera",
                "ShadowMapRenderer/ShadowMapDepthStencilTexture : "
                "class CSmart2DDepthStencilTexture : ",
                "ShadowMapResolve : class CPathInstantiator : "
                "/Definition/Shadow/ShadowMapResolve4MomentsOptimized_float44",
                "ShadowMapResolve/ShadowMap0 : class CSmart2DRenderTarget : ",
                "ShadowMapResolve/ShadowMapRenderer : class CReference : "
                "Parent/Parent/ShadowMapRenderer",
                "WorkloadBeforePostProcess : class CReference : "
                "Parent/ShadowMapResolve/Workload",
            }));
  EXPECT_EQ(Textures(*shadowMap),
            Join({{Depth(4, true)},
                  ShadowMaps("ShadowMapResolve", 1, kUnorm16x4, 1),
                  Intermediates(1, kUnorm16x4, false)}));
}

// Quantization 4 acts as 1, codes -1 and 16 act as 1, and a second call
// gives the same tree.
TEST(ShadowMapRenderChain, UnknownValuesAndRepeatedCalls) {
  // The first pair of values goes into the call under test; the Same values are the known ones
  // that it has to act like.
  struct SPair {
    const char *Case;
    std::int32_t Technique, Quantization, SameTechnique, SameQuantization;
  };
  // Both modes run because they build different chains, and the fallback has to hold in each.
  for (bool single : {true, false})
    for (const SPair &pair :
         {SPair{"quantization 4", 15, 4, 15, 1},
          SPair{"quantization 4, exponential", 8, 4, 8, 1},
          SPair{"quantization -1", 9, -1, 9, 1}, SPair{"code -1", -1, 2, 1, 2},
          SPair{"code 16", 16, 2, 1, 2}, SPair{"repeated", 10, 1, 10, 1}}) {
      SCOPED_TRACE(std::string(pair.Case) + (single ? ", single" : ", split"));
      const std::unique_ptr<CShadowMap> a = NewShadowMap();
      const std::unique_ptr<CShadowMap> b = NewShadowMap();
      // Tree a gets one call with the unusual values, tree b two calls with the known ones. One
      // comparison thus covers both the fallback and the repetition: a second call that added or
      // lost a component would make b differ.
      SetupShadowMapRenderChain(
          *a, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(pair.Technique),
          kSetupResolution, 9,
          static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(pair.Quantization), 4, single);
      SetupShadowMapRenderChain(
          *b, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(pair.SameTechnique),
          kSetupResolution, 9,
          static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(pair.SameQuantization), 4,
          single);
      SetupShadowMapRenderChain(
          *b, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(pair.SameTechnique),
          kSetupResolution, 9,
          static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(pair.SameQuantization), 4,
          single);
      EXPECT_EQ(DumpTree(*a), DumpTree(*b));
    }
}

// Code 0 deletes exactly the five chain children.
TEST(ShadowMapRenderChain, CodeZeroRemovesTheChain) {
  const std::unique_ptr<CShadowMap> shadowMap = NewShadowMap();
  // The baseline contains the caller's children, so equality later means that the chain is gone
  // and that nothing else went with it.
  const std::vector<std::string> bare = DumpTree(*shadowMap);
  // Removal from a map that has no chain yet must succeed and change nothing.
  SetupShadowMapRenderChain(*shadowMap, ORVSMT_NONE, kSetupResolution, 9,
                            ORVSMBD_16_BIT, 4, true);
  EXPECT_EQ(DumpTree(*shadowMap), bare);
  // The codes cover both shapes of chain: 10 and 15 run with a single target and place a resolve,
  // while 8 runs split and places none.
  for (std::int32_t code : {10, 15, 8}) {
    SetupShadowMapRenderChain(*shadowMap,
                              static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
                              kSetupResolution, 9, ORVSMBD_16_BIT, 4,
                              code != ORVSMT_EXPONENTIAL_VARIANCE);
    // Without this check the comparison after the removal would also pass if the setup had placed
    // nothing.
    ASSERT_NE(DumpTree(*shadowMap), bare);
    SetupShadowMapRenderChain(*shadowMap, ORVSMT_NONE, kSetupResolution, 9,
                              ORVSMBD_16_BIT, 4, true);
    EXPECT_EQ(DumpTree(*shadowMap), bare) << code;
  }
  // Names like the chain's but not among the five stay.
  shadowMap->AddChild(std::make_unique<CPlainParentComponent>("ShadowMap0"));
  // The name starts with that of a chain child, so a removal by prefix would delete it; the setup
  // has to match whole names. "ShadowMap0" is a name the chain uses one level deeper.
  shadowMap->AddReferenceString("ShadowMapRendererCopy", "ShadowMapCamera");
  const std::vector<std::string> more = DumpTree(*shadowMap);
  SetupShadowMapRenderChain(*shadowMap, ORVSMT_HAMBURGER_4_MOMENTS,
                            kSetupResolution, 9, ORVSMBD_16_BIT, 4, true);
  SetupShadowMapRenderChain(*shadowMap, ORVSMT_NONE, kSetupResolution, 9,
                            ORVSMBD_16_BIT, 4, true);
  EXPECT_EQ(DumpTree(*shadowMap), more);
}

// ---------------------------------------------------------------------------
// The library setup

// A root with a room holding a light and its shadow map.
struct SLitRoom {
  // Owns the whole tree. The raw pointers below are borrowed from it and are valid as long as it
  // lives.
  std::unique_ptr<CRoot> Root = std::make_unique<CRoot>("Root");
  CParentComponent *Room = nullptr;
  CParentComponent *Light = nullptr;
  CShadowMap *ShadowMap = nullptr;

  SLitRoom() {
    // These names make up the absolute path "/World/DefaultRoom/DirectionalLightShadowMap"
    // expected in the library's reference; the root's own name is not part of it.
    auto world = std::make_unique<CPlainParentComponent>("World");
    auto room = std::make_unique<CPlainParentComponent>("DefaultRoom");
    auto light = std::make_unique<CPlainParentComponent>("DirectionalLight");
    auto shadowMap = NewShadowMap("DirectionalLightShadowMap");
    // The raw pointers are taken before the moves, because a unique_ptr is null once its component
    // has been handed over.
    Light = light.get();
    ShadowMap = shadowMap.get();
    Room = room.get();
    room->AddChild(std::move(light));
    room->AddChild(std::move(shadowMap));
    world->AddChild(std::move(room));
    // The tree must end at a CRoot, since the library setup refuses a shadow map that has none
    // above it.
    Root->AddChild(std::move(world));
  }
};

struct SLibraryRow {
  std::int32_t Technique;
  std::int32_t Quantization;
  std::uint32_t KernelSize;
  // The opposite sense of SChainRow::SingleTarget: true here belongs to a chain built with a
  // single target of false.
  bool Split;
  bool Interpolated;
  const char *Library;
};

std::ostream &operator<<(std::ostream &stream, const SLibraryRow &row) {
  return stream << "code " << row.Technique << ", quantization "
                << row.Quantization << ", kernel " << row.KernelSize
                << (row.Split ? ", split" : "")
                << (row.Interpolated ? ", interpolated" : "");
}

// The rows set options that a technique ignores, to show that they leave the name alone. Here the
// kernel size appears in the names for codes 2 and 3, Interpolated for 13, 14 and 15, and Split
// for 8, 9, 10, 11 and 15. Code 14 gives the same library with and without split. Code 15 names
// uint4 even when split, although the matching post-processor works on uint2.
const SLibraryRow kLibraryRows[] = {
    {1, 1, 9, false, false, "HardShadowMapLibrary"},
    {3, 1, 15, false, false, "PCFShadowMapLibraryPoisson15"},
    {2, 1, 5, false, false, "PCFShadowMapLibrary5x5"},
    {2, 0, 1, true, true, "PCFShadowMapLibrary1x1"},
    {4, 1, 9, true, false, "_2MomentOptimizedShadowMapLibrary"},
    {4, 0, 9, false, true, "_2MomentOptimizedShadowMapLibrary"},
    {5, 3, 9, true, true, "ExponentialShadowMapLibrary"},
    {6, 1, 9, true, false, "ConvolutionShadowMapLibrary8"},
    {7, 1, 9, false, false, "ConvolutionShadowMapLibrary16"},
    {8, 1, 9, false, false, "ExponentialVarianceShadowMapLibrary"},
    {8, 1, 9, true, false, "ExponentialVarianceSplitShadowMapLibrary"},
    {9, 1, 9, false, false, "_4MomentOptimizedShadowMapLibrary"},
    {9, 0, 9, true, false, "_4MomentOptimizedSplitShadowMapLibrary"},
    {10, 2, 9, false, true, "_4MomentOptimizedUnboundedShadowMapLibrary"},
    {10, 1, 9, true, false, "_4MomentOptimizedUnboundedSplitShadowMapLibrary"},
    {11, 1, 9, true, false,
     "_4MomentOptimizedUnboundedSmartBiasSplitShadowMapLibrary"},
    {12, 1, 9, true, true, "Canonical2TMSMShadowMapLibrary"},
    {13, 1, 9, false, false, "PCSSShadowMapLibrary"},
    {13, 1, 9, true, true, "InterpolatedPCSSShadowMapLibrary"},
    {14, 3, 9, false, true,
     "_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2"},
    // The integer tables at every quantization.
    {14, 0, 9, false, true,
     "_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2"},
    {14, 1, 9, true, true,
     "_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2"},
    {14, 2, 9, false, true,
     "_2MomentOptimizedInterpolatedSoftShadowMapLibrary_uint2"},
    {14, 4, 9, false, false, "_2MomentOptimizedSoftShadowMapLibrary_uint2"},
    {15, 2, 9, true, true,
     "_4MomentOptimizedInterpolatedSoftSplitShadowMapLibrary_uint4"},
    {15, 0, 9, false, false, "_4MomentOptimizedSoftShadowMapLibrary_uint4"},
    {15, 3, 9, false, false, "_4MomentOptimizedSoftShadowMapLibrary_uint4"},
    {16, 1, 9, true, true, "HardShadowMapLibrary"},
    {-1, 3, 9, false, false, "HardShadowMapLibrary"},
};

TEST(ShadowMapLibrarySetup, TechniqueTable) {
  for (const SLibraryRow &row : kLibraryRows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    // A fresh room per row, so the dump below holds nothing from an earlier library.
    SLitRoom room;
    // The call also reports success for codes 16 and -1, which get the hard shadow library.
    EXPECT_TRUE(SetupShadowMapLibrary(
        room.ShadowMap,
        static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(row.Technique),
        static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(row.Quantization), row.KernelSize,
        row.Split, row.Interpolated, room.Light));
    EXPECT_EQ(InstancePath(*room.Light, "ShadowMapLibrary"),
              std::string("/Definition/Shadow/") + row.Library);
    // The wiring of the instance and the light's intensity.
    const std::vector<std::string> dump = DumpTree(*room.Light);
    // The full dump of the light, in path order. The light has no WorldSpacePosition and the
    // shadow map no post-processor in this room, so the setup must store those paths without
    // requiring that their targets exist.
    const std::vector<std::string> expected = {
        " : class CPlainParentComponent : ",
        "ShadowIntensity : class CReference : "
        "Parent/ShadowMapLibrary/ScaledShadowIntensity",
        "ShadowMapLibrary : class CPathInstantiator : /Definition/Shadow/" +
            std::string(row.Library),
        "ShadowMapLibrary/Base0 : class CReference : Parent/Parent",
        "ShadowMapLibrary/ShadowMap : class CReference : "
        "/World/DefaultRoom/DirectionalLightShadowMap",
        "ShadowMapLibrary/ShadowMapCamera : class CReference : "
        "Parent/ShadowMap/ShadowMapCamera",
        "ShadowMapLibrary/ShadowMapSource : class CReference : "
        "Parent/ShadowMap/ShadowMapPostProcessor",
        "ShadowMapLibrary/WorldSpacePosition : class CReference : "
        "Parent/Parent/WorldSpacePosition",
    };
    EXPECT_EQ(dump, expected);
    // The references reach the light, the shadow map and its children.
    const auto *library = static_cast<const CParentComponent *>(
        FindChild(room.Light, "ShadowMapLibrary"));
    // Resolves a stored path starting at the reference that holds it. For Base0 the path
    // "Parent/Parent" goes from the reference to the library and from there to the light; the path
    // of ShadowMap is absolute and starts at the root.
    const auto reach = [&](const char *name) {
      return ResolveComponentPath(
          FindChild(library, name),
          CComponentPath(
              static_cast<const CReference *>(FindChild(library, name))
                  ->GetPath()
                  .ToString()));
    };
    EXPECT_EQ(reach("Base0"), room.Light);
    EXPECT_EQ(reach("ShadowMap"), room.ShadowMap);
  }
}

// Code 0 fixes the intensity at 0 and removes the library and the light's
// own "ShadowMap"; any other code replaces the library and the define.
TEST(ShadowMapLibrarySetup, CodeZeroAndReplacement) {
  SLitRoom room;
  // True for a define that holds zero and false for a reference of the same name, since the cast
  // then gives null. The value is compared as text against a zero made on the spot, so the number
  // format is not written down here.
  const auto isDefine = [&] {
    const auto *define = dynamic_cast<const CDefine<CScalarValue<4>> *>(
        FindChild(room.Light, "ShadowIntensity"));
    return define &&
           define->GetValue()->ToString() == CScalarValue<4>(0.0f).ToString();
  };
  // On a light without a library, twice.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(SetupShadowMapLibrary(room.ShadowMap, ORVSMT_NONE,
                                      ORVSMBD_16_BIT, 9, false, false,
                                      room.Light));
    EXPECT_TRUE(isDefine());
    // The single child is ShadowIntensity; a second call that added another define would raise the
    // count.
    EXPECT_EQ(room.Light->GetChildren().size(), 1u);
  }
  EXPECT_TRUE(SetupShadowMapLibrary(room.ShadowMap, ORVSMT_HAMBURGER_4_MOMENTS,
                                    ORVSMBD_16_BIT, 9, false, true,
                                    room.Light));
  // The define from code 0 has been replaced by a reference under the same name.
  EXPECT_NE(
      dynamic_cast<CReference *>(FindChild(room.Light, "ShadowIntensity")),
      nullptr);
  // Goes from one library straight to another without code 0 in between.
  EXPECT_TRUE(SetupShadowMapLibrary(room.ShadowMap, ORVSMT_4_MOMENT_SOFT,
                                    ORVSMBD_32_BIT_UINT, 9, true, true,
                                    room.Light));
  // The two are ShadowIntensity and ShadowMapLibrary, so the old library and reference were
  // replaced and not kept beside the new ones.
  EXPECT_EQ(room.Light->GetChildren().size(), 2u);
  EXPECT_EQ(InstancePath(*room.Light, "ShadowMapLibrary"),
            "/Definition/Shadow/"
            "_4MomentOptimizedInterpolatedSoftSplitShadowMapLibrary_uint4");
  EXPECT_NE(
      dynamic_cast<CReference *>(FindChild(room.Light, "ShadowIntensity")),
      nullptr);
  // The light's own child "ShadowMap" stays for other codes and goes with 0.
  room.Light->AddChild(std::make_unique<CShadowMap>("ShadowMap"));
  EXPECT_TRUE(SetupShadowMapLibrary(room.ShadowMap, ORVSMT_HARD, ORVSMBD_16_BIT,
                                    9, false, false, room.Light));
  EXPECT_NE(FindChild(room.Light, "ShadowMap"), nullptr);
  EXPECT_TRUE(SetupShadowMapLibrary(room.ShadowMap, ORVSMT_NONE, ORVSMBD_16_BIT,
                                    9, false, false, room.Light));
  EXPECT_EQ(FindChild(room.Light, "ShadowMap"), nullptr);
  EXPECT_EQ(FindChild(room.Light, "ShadowMapLibrary"), nullptr);
  EXPECT_TRUE(isDefine());
  // Just the zero intensity is left.
  EXPECT_EQ(room.Light->GetChildren().size(), 1u);
  // The shadow map is not the light's business.
  EXPECT_EQ(FindChild(room.Room, "DirectionalLightShadowMap"), room.ShadowMap);
}

// A shadow map outside a CRoot tree, a null light and a null shadow map
// are refused with nothing changed.
TEST(ShadowMapLibrarySetup, RefusedWithoutTreeLightOrShadowMap) {
  // Code 0 would remove components, while 1 and 10 would add them; the refusal has to come before
  // either kind of change.
  for (std::int32_t code : {0, 1, 10}) {
    SCOPED_TRACE(code);
    SLitRoom room;
    // Gives code 0 something to delete, so that a removal carried out before the arguments are
    // checked would show in the dump.
    room.Light->AddChild(std::make_unique<CShadowMap>("ShadowMap"));
    const std::vector<std::string> before = DumpTree(*room.Root);
    EXPECT_FALSE(SetupShadowMapLibrary(
        nullptr, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
        ORVSMBD_16_BIT, 9, false, false, room.Light));
    EXPECT_FALSE(SetupShadowMapLibrary(
        room.ShadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
        ORVSMBD_16_BIT, 9, false, false, nullptr));
    EXPECT_FALSE(SetupShadowMapLibrary(
        nullptr, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
        ORVSMBD_16_BIT, 9, false, false, nullptr));
    // This map is the top of its own tree. No absolute path from a root can be formed for it, and
    // even code 0, which stores no such path, has to refuse it.
    const std::unique_ptr<CShadowMap> detached = NewShadowMap();
    EXPECT_FALSE(SetupShadowMapLibrary(
        detached.get(), static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
        ORVSMBD_16_BIT, 9, false, false, room.Light));
    // Under a parent that is no root.
    CPlainParentComponent folder("Folder");
    folder.AddChild(NewShadowMap());
    EXPECT_FALSE(
        SetupShadowMapLibrary(FindChild(&folder, "ShadowMap"),
                              static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code),
                              ORVSMBD_16_BIT, 9, false, false, room.Light));
    // One comparison after all five refused calls, over the whole tree and not just the light.
    EXPECT_EQ(DumpTree(*room.Root), before);
  }
}

// ---------------------------------------------------------------------------
// The component

TEST(ShadowMapComponent, NameArchivesAndCopies) {
  EXPECT_EQ(CShadowMap().GetName(), "ShadowMap");
  const std::unique_ptr<CShadowMap> original =
      NewShadowMap("DirectionalLightShadowMap");
  // This chain gives the copies varied textures to carry: two multi-sample float targets from the
  // renderer and four read-write integer targets from the post-processor.
  SetupShadowMapRenderChain(*original, ORVSMT_4_MOMENT_SOFT, kSetupResolution,
                            9, ORVSMBD_32_BIT_UINT, 4, false);
  const std::vector<std::string> dump = DumpTree(*original);
  for (const auto &copy : librarytest::ArchiveCopies(*original)) {
    ASSERT_NE(copy, nullptr);
    // Compares the exact class, so a copy that came back as a base class would fail.
    EXPECT_EQ(typeid(*copy), typeid(CShadowMap));
    EXPECT_EQ(DumpTree(*copy), dump);
    // The tree dump and the texture list complement each other: the list compares texel types,
    // sample counts and flags directly on the texture objects.
    EXPECT_EQ(Textures(*copy), Textures(*original));
  }
  // The archive holds the parent part and nothing of its own.
  const std::string xml = testsupport::WriteXml(original.get());
  EXPECT_NE(xml.find("BaseType"), std::string::npos);
}

} // namespace
