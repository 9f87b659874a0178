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

#include "foundation/ScalarValue.h"
#include "foundation/TextFormat.h"

#include <memory>
#include <string>

namespace {

// Turns a technique's table row, a bit depth and a few flags into definition paths, and places
// instances of those definitions in the component tree. ChainLayout condenses the row into formats
// and counts, and SetupShadowMapRenderChain takes the row's data from that layout alone: it clears
// the old chain, then adds the renderer, an optional resolve and the post-processor.
// SetupShadowMapLibrary works on the light instead and reaches the chain through the shadow map's
// path. The parts find each other by text such as "Parent/ShadowMapRenderer", so a child name
// changed in one function has to be changed wherever it is referenced.
const char *const kShadowDefinitions = "/Definition/Shadow/";

// What a technique's chain is made of.
struct SChainLayout {
  // The encoding; empty for the depth-only techniques.
  std::string Encoding;
  // Number of shadow-map targets.
  std::uint32_t TargetCount = 1;
  // The shadow maps' format.
  SVectorType Format;
  // Decides whether a depth-only chain gets a resolve, and whether tables or a Gaussian are
  // possible at all; without it the post-processor is the identity.
  bool Filterable = false;
  // Takes effect only together with Filterable. TableFormat is filled only when this is set.
  bool SummedAreaTable = false;
  // The summed-area tables' format.
  SVectorType TableFormat;
};

// Works out the per-target format first and the encoding name after it, because a typed name
// spells that format. With singleTarget the split is ignored and the encoding's own target and
// channel counts apply.
SChainLayout ChainLayout(const SShadowTechnique &row,
                         ORV_SHADOW_MAP_BIT_DEPTH quantization,
                         bool singleTarget) {
  const SShadowQuantization &types = GetShadowQuantization(quantization);
  const SShadowEncoding &encoding = row.Encoding;
  const bool split = row.Split && !singleTarget;
  // An encoding that is not of the moment kind takes the exponential element type of the
  // quantization.
  const std::uint32_t element = encoding.Element == EEncodingElement::Moment
                                    ? types.Moment
                                    : types.Exponential;
  SChainLayout layout;
  layout.Filterable = row.Filterable;
  layout.SummedAreaTable = row.SummedAreaTable;
  layout.TargetCount = split ? 2 : encoding.Targets;
  // A split spreads the channels over the two targets: 4 channels become 2 per target. The count
  // must be even, as the integer division drops a remainder.
  const std::uint32_t channels =
      split ? encoding.Channels / 2 : encoding.Channels;
  layout.Format = SVectorType(element, channels);
  layout.Encoding = encoding.Name;
  // A typed name repeats the type once per target, so two targets append the same suffix twice.
  // This branch comes before the split test: a typed split encoding is marked by the repeated
  // suffix and gets no "Split".
  if (encoding.Typed)
    for (std::uint32_t i = 0; i < layout.TargetCount; ++i)
      layout.Encoding += "_" + ShaderTypeName(layout.Format);
  else if (split)
    layout.Encoding += "Split";
  // Tables keep the per-target channel count of the shadow map; only the element type differs.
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
  // The workload path is relative to the instance that owns the target, so it differs by caller:
  // "Parent/Renderer" in a renderer, "Parent/Workload" in the resolve, a filter's workload in the
  // post-processor.
  target->AddReferenceString("Workload", workload);
  target->AddChild(std::make_unique<C2DTextureSize>("Size"));
  return target;
}

std::unique_ptr<CPathInstantiator> Instance(const std::string &name,
                                            const std::string &path) {
  return std::make_unique<CPathInstantiator>(name, CComponentPath(path));
}

// Deleting a null pointer does nothing, so a lookup that yields null needs no check here.
void DeleteChild(CParentComponent &parent, const std::string &name) {
  delete FindChild(&parent, name);
}

} // namespace

void SetupShadowMapRenderChain(CParentComponent &shadowMap,
                               ORV_SHADOW_MAPPING_TECHNIQUE technique,
                               SSize resolution, std::uint32_t kernelSize,
                               ORV_SHADOW_MAP_BIT_DEPTH quantization,
                               std::uint32_t sampleCount, bool singleTarget) {
  // Runs before the test for ORVSMT_NONE, so that choosing no technique also removes the old
  // chain. A child newly added by this function must be listed here too, or it would outlive its
  // chain: "ShadowMapResolve", for one, is not placed by every branch below.
  for (const char *name :
       {"ShadowMapRenderer", "ShadowMapResolve", "WorkloadBeforePostProcess",
        "ShadowMapBeforePostProcessCollection", "ShadowMapPostProcessor"})
    DeleteChild(shadowMap, name);
  if (technique == ORVSMT_NONE)
    return;

  const SChainLayout layout =
      ChainLayout(GetShadowTechnique(technique), quantization, singleTarget);
  // The same count drives the targets, the post-processor's name and its intermediate targets,
  // which keeps the three in step.
  const std::uint32_t n = layout.TargetCount;
  if (singleTarget) {
    auto renderer =
        Instance("ShadowMapRenderer", std::string(kShadowDefinitions) +
                                          "DepthStencilShadowMapRenderer");
    // The camera is a sibling of the renderer that this function neither creates nor deletes; the
    // shadow map has to provide it.
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    // A multisampled view of a texture with one sample cannot be made:
    // one sample gives a plain texture, as the depth-only chains have.
    auto depth = std::make_unique<CSmart2DDepthStencilTexture>(
        "ShadowMapDepthStencilTexture", resolution,
        layout.Filterable ? sampleCount : 1,
        layout.Filterable && sampleCount > 1);
    // 24-bit depth with a stencil: the shadow-map history (F9) draws the
    // map under a stencil test, which a 16-bit depth texture of Direct3D 11
    // has no stencil for. Direct3D 9 reads depth through INTZ, which has
    // these bits anyway.
    depth->TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
    depth->AddReferenceString("Renderer", "Parent/Renderer");
    // Gives the depth texture the same "Size" child as a colour target, so a path such as
    // "ShadowMap0/Size" also works when "ShadowMap0" refers to this texture.
    depth->AddChild(std::make_unique<C2DTextureSize>("Size"));
    renderer->AddChild(std::move(depth));
    // Without a resolve the depth texture itself is shadow map 0.
    if (!layout.Filterable)
      renderer->AddReferenceString("ShadowMap0",
                                   "ShadowMapDepthStencilTexture");
    shadowMap.AddChild(std::move(renderer));
    if (layout.Filterable) {
      // The sample count is part of the definition's name: a depth texture with 4 samples is read
      // by the resolve whose name ends in 4.
      auto resolve = Instance(
          "ShadowMapResolve",
          FormatString(true, "%sShadowMapResolve%s%u", kShadowDefinitions,
                       layout.Encoding.c_str(), sampleCount));
      resolve->AddReferenceString("ShadowMapRenderer",
                                  "Parent/ShadowMapRenderer");
      // The multisampling ends at the resolve: its targets have 1 sample whatever the depth
      // texture has.
      for (std::uint32_t i = 0; i < n; ++i)
        resolve->AddChild(ChainTarget(FormatString(true, "ShadowMap%u", i),
                                      resolution, layout.Format, 1, false,
                                      "Parent/Workload"));
      shadowMap.AddChild(std::move(resolve));
      // Refers to the last pass before post-processing: the resolve here, the renderer in the two
      // other cases. The scattering passes that read the map depend on this name.
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapResolve/Workload");
    } else {
      shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                   "ShadowMapRenderer/Renderer");
    }
  } else {
    // Here the renderer writes the encoded values itself, so the encoding is in its own name and
    // the sample count goes to the targets instead of a resolve.
    auto renderer = Instance("ShadowMapRenderer",
                             std::string(kShadowDefinitions) +
                                 "ShadowMapRenderer" + layout.Encoding);
    renderer->AddReferenceString("Camera", "Parent/ShadowMapCamera");
    for (std::uint32_t i = 0; i < n; ++i)
      renderer->AddChild(ChainTarget(FormatString(true, "ShadowMap%u", i),
                                     resolution, layout.Format, sampleCount,
                                     false, "Parent/Renderer"));
    shadowMap.AddChild(std::move(renderer));
    shadowMap.AddReferenceString("WorkloadBeforePostProcess",
                                 "ShadowMapRenderer/Renderer");
  }
  // Follows the workload reference above and goes up one level, to the instance that owns the
  // workload. "ShadowMap0" below this name therefore works in all three cases: as a target of the
  // resolve, as a target of the renderer or as the renderer's reference to its depth texture.
  shadowMap.AddReferenceString("ShadowMapBeforePostProcessCollection",
                               "WorkloadBeforePostProcess/Parent");

  std::string path;
  SVectorType intermediate = layout.Format;
  const bool table = layout.Filterable && layout.SummedAreaTable;
  // Tables win over the Gaussian whatever the kernel size. With kernelSize 5 and one target the
  // Gaussian's path ends in "ShadowMapGaussian5x5PostProcessor1_" and the type; with kernelSize 1
  // the identity is taken.
  const bool gaussian = !table && layout.Filterable && kernelSize > 1;
  if (table) {
    // The intermediate targets and the name's suffix both use the table format, so the passes
    // write the type their definition is named for.
    intermediate = layout.TableFormat;
    path = FormatString(true, "%sShadowMapSummedAreaTablePostProcessor%u_%s",
                        kShadowDefinitions, n,
                        ShaderTypeName(intermediate).c_str());
  } else if (gaussian) {
    path = FormatString(true, "%sShadowMapGaussian%ux%uPostProcessor%u_%s",
                        kShadowDefinitions, kernelSize, kernelSize, n,
                        ShaderTypeName(layout.Format).c_str());
  } else {
    path = FormatString(true, "%sShadowMapIdentityPostProcessor%u",
                        kShadowDefinitions, n);
  }
  auto processor = Instance("ShadowMapPostProcessor", path);
  // The identity needs no intermediate targets. Otherwise there is one per direction and shadow
  // map: two maps give "RenderTargetHorizontal0", "RenderTargetHorizontal1",
  // "RenderTargetVertical0" and "RenderTargetVertical1". Only those for tables are created with
  // readWrite set.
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

bool SetupShadowMapLibrary(CComponent *shadowMap,
                           ORV_SHADOW_MAPPING_TECHNIQUE technique,
                           ORV_SHADOW_MAP_BIT_DEPTH quantization,
                           std::uint32_t kernelSize, bool split,
                           bool interpolated, CParentComponent *light) {
  // A null shadow map has no tree to climb: refused like a null light.
  if (!light || !shadowMap || !shadowMap->GetRoot())
    return false;

  if (technique == ORVSMT_NONE) {
    DeleteChild(*light, "ShadowMapLibrary");
    DeleteChild(*light, "ShadowMap");
    light->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
        "ShadowIntensity", CScalarValue<4>(0.0f)));
    return true;
  }

  SLibraryNameParts parts;
  parts.KernelSize = kernelSize;
  parts.Split = split;
  parts.Interpolated = interpolated;
  // The same entry gives ChainLayout its table format, so the library's table type matches the
  // chain's as long as both functions get the same quantization.
  parts.TableElement = GetShadowQuantization(quantization).Table;
  auto library = Instance("ShadowMapLibrary",
                          kShadowDefinitions +
                              GetShadowTechnique(technique).LibraryName(parts));
  library->AddReferenceString("ShadowMap", shadowMap->GetPathString());
  // Leads to the post-processor by its child name, so a chain rebuilt in the same shadow map is
  // found again through this path.
  library->AddReferenceString("ShadowMapSource",
                              "ShadowMap/ShadowMapPostProcessor");
  library->AddReferenceString("ShadowMapCamera", "ShadowMap/ShadowMapCamera");
  library->AddReferenceString("WorldSpacePosition",
                              "Parent/WorldSpacePosition");
  // "Base0" stores "Parent/Parent": from the reference through the
  // instance to the light.
  library->AddParentBaseReference(0);
  light->AddChild(std::move(library));
  // Removes the constant left by ORVSMT_NONE, or an earlier reference, before the name is given to
  // the new reference.
  DeleteChild(*light, "ShadowIntensity");
  light->AddReferenceString("ShadowIntensity",
                            "ShadowMapLibrary/ScaledShadowIntensity");
  return true;
}
