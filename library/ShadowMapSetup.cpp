// ShadowMapSetup.cpp: composing the names of a technique's chain and
// library and placing their instances.
#include "library/ShadowMapSetup.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "image/TextureSize.h"

#include "framework/Define.h"
#include "framework/ParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"

#include "foundation/ElementFormat.h"
#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"

#include <memory>
#include <string>

namespace {

const char *const kShadow = "/Definition/Shadow/";

// The texel element types that a quantization gives moments (A),
// exponentials (B) and summed-area tables (C). A table holds running sums
// of up to a map's texel count: normalized 8- and 16-bit channels saturate
// at the first sum above 1, and 32-bit floats hold a 1024 x 1024 map's
// sums (up to 1e6) only to steps of 1/16, so that the difference of four
// corners misses a 9 x 9 window's mean by up to 2e-3, against moment
// biases near 3e-5: moment shadows speckle. Every quantization therefore
// builds its tables in the fixed-point integers, whose window sums are
// exact.
struct SQuantizationTypes {
  std::uint32_t Moment;
  std::uint32_t Exponential;
  std::uint32_t Table;
};

SQuantizationTypes QuantizationTypes(std::int32_t quantization) {
  switch (quantization) {
  case 0:
    return {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR_NORMALIZED,
            ORVST_UNSIGNED_LONG};
  case 2:
  case 3:
    return {ORVST_FLOAT, ORVST_FLOAT, ORVST_UNSIGNED_LONG};
  default:
    return {ORVST_UNSIGNED_SHORT_NORMALIZED, ORVST_HALF, ORVST_UNSIGNED_LONG};
  }
}

// The HLSL name of the shader type a format maps to ("float2", "uint4").
std::string ShaderTypeName(SVectorType format) {
  const std::unique_ptr<CType> type = CreateTypeFromVectorType(format);
  return type ? type->GetName() : std::string();
}

// What a technique's chain is made of.
struct SChainLayout {
  // The encoding; empty for the depth-only techniques.
  std::string Encoding;
  // Number of shadow-map targets.
  std::uint32_t TargetCount = 1;
  // The shadow maps' format.
  SVectorType Format;
  bool Filterable = false;
  bool SummedAreaTable = false;
  // The summed-area tables' format.
  SVectorType TableFormat;
};

SChainLayout ChainLayout(std::int32_t technique, std::int32_t quantization,
                         bool singleTarget) {
  const SQuantizationTypes types = QuantizationTypes(quantization);
  const std::string moment2 = ShaderTypeName(SVectorType(types.Moment, 2));
  const std::string moment4 = ShaderTypeName(SVectorType(types.Moment, 4));
  SChainLayout layout;
  layout.Filterable = true;
  std::uint32_t channels = 1;
  std::uint32_t element = types.Moment;
  switch (technique) {
  case 4:
  case 14:
    layout.Encoding = "2MomentsOptimized_" + moment2;
    channels = 2;
    break;
  case 5:
    layout.Encoding = "Exponential";
    element = types.Exponential;
    break;
  case 6:
    layout.Encoding = "Convolution8";
    layout.TargetCount = 4;
    channels = 4;
    break;
  case 7:
    layout.Encoding = "Convolution16";
    layout.TargetCount = 8;
    channels = 4;
    break;
  case 8:
    layout.Encoding =
        singleTarget ? "ExponentialVariance" : "ExponentialVarianceSplit";
    layout.TargetCount = singleTarget ? 1 : 2;
    channels = singleTarget ? 4 : 2;
    element = types.Exponential;
    break;
  case 9:
  case 10:
  case 11:
  case 15:
    layout.Encoding = singleTarget
                          ? "4MomentsOptimized_" + moment4
                          : "4MomentsOptimized_" + moment2 + "_" + moment2;
    layout.TargetCount = singleTarget ? 1 : 2;
    channels = singleTarget ? 4 : 2;
    break;
  case 12:
    layout.Encoding = "Trigonometric";
    channels = 4;
    break;
  default:
    // Hard shadows, PCF, Poisson PCF, PCSS and unknown codes: depth only.
    layout.Filterable = false;
    break;
  }
  layout.Format = SVectorType(element, channels);
  layout.SummedAreaTable = technique == 14 || technique == 15;
  if (layout.SummedAreaTable)
    layout.TableFormat = SVectorType(types.Table, channels);
  return layout;
}

// A shadow-map target of the chain with its "Workload" and "Size".
std::unique_ptr<CSmart2DRenderTarget>
ChainTarget(const std::string &name, SSize resolution, SVectorType format,
            std::uint32_t sampleCount, bool readWrite,
            const std::string &workload) {
  auto target = std::make_unique<CSmart2DRenderTarget>(
      name, resolution, format, sampleCount, true, readWrite);
  target->AddReferenceString("Workload", workload);
  target->AddChild(std::make_unique<C2DTextureSize>("Size"));
  return target;
}

std::unique_ptr<CPathInstantiator> Instance(const std::string &name,
                                            const std::string &path) {
  return std::make_unique<CPathInstantiator>(name, CComponentPath(path));
}

void DeleteChild(CParentComponent &parent, const std::string &name) {
  delete FindChild(&parent, name);
}

// The library definition of a technique (its name below "/Definition/Shadow").
std::string LibraryName(std::int32_t technique, std::int32_t quantization,
                        std::uint32_t kernelSize, bool split,
                        bool interpolated) {
  const std::string o = "Optimized";
  const std::string s = split ? "Split" : "";
  const std::string i = interpolated ? "Interpolated" : "";
  // The table type the chain builds for the quantization.
  const std::uint32_t table = QuantizationTypes(quantization).Table;
  switch (technique) {
  case 2:
    return FormatString(true, "PCFShadowMapLibrary%ux%u", kernelSize,
                        kernelSize);
  case 3:
    return FormatString(true, "PCFShadowMapLibraryPoisson%u", kernelSize);
  case 4:
    return "_2Moment" + o + "ShadowMapLibrary";
  case 5:
    return "ExponentialShadowMapLibrary";
  case 6:
    return "ConvolutionShadowMapLibrary8";
  case 7:
    return "ConvolutionShadowMapLibrary16";
  case 8:
    return "ExponentialVariance" + s + "ShadowMapLibrary";
  case 9:
    return "_4Moment" + o + s + "ShadowMapLibrary";
  case 10:
    return "_4Moment" + o + "Unbounded" + s + "ShadowMapLibrary";
  case 11:
    return "_4Moment" + o + "UnboundedSmartBias" + s + "ShadowMapLibrary";
  case 12:
    return "Canonical2TMSMShadowMapLibrary";
  case 13:
    return i + "PCSSShadowMapLibrary";
  case 14:
    return "_2Moment" + o + i + "SoftShadowMapLibrary_" +
           ShaderTypeName(SVectorType(table, 2));
  case 15:
    return "_4Moment" + o + i + "Soft" + s + "ShadowMapLibrary_" +
           ShaderTypeName(SVectorType(table, 4));
  default:
    return "HardShadowMapLibrary";
  }
}

} // namespace

void SetupShadowMapRenderChain(CParentComponent &shadowMap,
                               std::int32_t technique, SSize resolution,
                               std::uint32_t kernelSize,
                               std::int32_t quantization,
                               std::uint32_t sampleCount, bool singleTarget) {
  for (const char *name :
       {"ShadowMapRenderer", "ShadowMapResolve", "WorkloadBeforePostProcess",
        "ShadowMapBeforePostProcessCollection", "ShadowMapPostProcessor"})
    DeleteChild(shadowMap, name);
  if (technique == 0)
    return;

  const SChainLayout layout =
      ChainLayout(technique, quantization, singleTarget);
  const std::uint32_t n = layout.TargetCount;
  if (singleTarget) {
    auto renderer =
        Instance("ShadowMapRenderer",
                 std::string(kShadow) + "DepthStencilShadowMapRenderer");
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    // A multisampled view of a texture with one sample cannot be made:
    // one sample gives a plain texture, as the depth-only chains have.
    auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
        "ShadowMapDepthStencilTexture", resolution,
        layout.Filterable ? sampleCount : 1,
        layout.Filterable && sampleCount > 1);
    depth->AddReferenceString("Renderer", "Parent/Renderer");
    depth->AddChild(std::make_unique<C2DTextureSize>("Size"));
    renderer->AddChild(std::move(depth));
    // Without a resolve the depth texture itself is shadow map 0.
    if (!layout.Filterable)
      renderer->AddReferenceString("ShadowMap0",
                                   "ShadowMapDepthStencilTexture");
    shadowMap.AddChild(std::move(renderer));
    if (layout.Filterable) {
      auto resolve =
          Instance("ShadowMapResolve",
                   FormatString(true, "%sShadowMapResolve%s%u", kShadow,
                                layout.Encoding.c_str(), sampleCount));
      resolve->AddReferenceString("ShadowMapRenderer",
                                  "Parent/ShadowMapRenderer");
      for (std::uint32_t i = 0; i < n; ++i)
        resolve->AddChild(ChainTarget(FormatString(true, "ShadowMap%u", i),
                                      resolution, layout.Format, 1, false,
                                      "Parent/Workload"));
      shadowMap.AddChild(std::move(resolve));
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapResolve/Workload");
    } else {
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapRenderer/Renderer");
    }
  } else {
    auto renderer =
        Instance("ShadowMapRenderer",
                 std::string(kShadow) + "ShadowMapRenderer" + layout.Encoding);
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    for (std::uint32_t i = 0; i < n; ++i)
      renderer->AddChild(ChainTarget(FormatString(true, "ShadowMap%u", i),
                                     resolution, layout.Format, sampleCount,
                                     false, "Parent/Renderer"));
    shadowMap.AddChild(std::move(renderer));
    shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                 "ShadowMapRenderer/Renderer");
  }
  shadowMap.AddReferenceString("ShadowMapBeforePostProcessCollection",
                               "WorkloadBeforePostProcess/Parent");

  std::string path;
  SVectorType intermediate = layout.Format;
  const bool table = layout.Filterable && layout.SummedAreaTable;
  const bool gaussian = !table && layout.Filterable && kernelSize > 1;
  if (table) {
    intermediate = layout.TableFormat;
    path = FormatString(true, "%sShadowMapSummedAreaTablePostProcessor%u_%s",
                        kShadow, n, ShaderTypeName(intermediate).c_str());
  } else if (gaussian) {
    path = FormatString(true, "%sShadowMapGaussian%ux%uPostProcessor%u_%s",
                        kShadow, kernelSize, kernelSize, n,
                        ShaderTypeName(layout.Format).c_str());
  } else {
    path = FormatString(true, "%sShadowMapIdentityPostProcessor%u", kShadow, n);
  }
  auto processor = Instance("ShadowMapPostProcessor", path);
  if (table || gaussian)
    for (const char *direction : {"Horizontal", "Vertical"})
      for (std::uint32_t j = 0; j < n; ++j)
        processor->AddChild(ChainTarget(
            FormatString(true, "RenderTarget%s%u", direction, j), resolution,
            intermediate, 1, table,
            std::string("Parent/") + direction + "Filter/Workload"));
  processor->AddReferenceString("ShadowMapRenderer",
                                "Parent/ShadowMapRenderer");
  shadowMap.AddChild(std::move(processor));
}

bool SetupShadowMapLibrary(CComponent *shadowMap, std::int32_t technique,
                           std::int32_t quantization, std::uint32_t kernelSize,
                           bool split, bool interpolated,
                           CParentComponent *light) {
  // A null shadow map has no tree to climb: refused like a null light.
  if (!light || !shadowMap || !shadowMap->GetRoot())
    return false;

  if (technique == 0) {
    DeleteChild(*light, "ShadowMapLibrary");
    DeleteChild(*light, "ShadowMap");
    light->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
        "ShadowIntensity", CScalarValue<4>(0.0f)));
    return true;
  }

  auto library =
      Instance("ShadowMapLibrary",
               kShadow + LibraryName(technique, quantization, kernelSize, split,
                                     interpolated));
  library->AddReferenceString("ShadowMap", shadowMap->GetPathString());
  library->AddReferenceString("ShadowMapSource",
                              "ShadowMap/ShadowMapPostProcessor");
  library->AddReferenceString("ShadowMapCamera", "ShadowMap/ShadowMapCamera");
  library->AddReferenceString("WorldSpacePosition",
                              "Parent/WorldSpacePosition");
  // "Base0" stores "Parent/Parent": from the reference through the
  // instance to the light.
  library->AddParentBaseReference(0);
  light->AddChild(std::move(library));
  DeleteChild(*light, "ShadowIntensity");
  light->AddReferenceString("ShadowIntensity",
                            "ShadowMapLibrary/ScaledShadowIntensity");
  return true;
}
