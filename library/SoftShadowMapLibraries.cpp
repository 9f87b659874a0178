// SoftShadowMapLibraries.cpp: building the contact-hardening base library,
// the PCSS libraries and the soft moment libraries.
#include "library/SoftShadowMapLibraries.h"

#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMapLibraries.h"
#include "library/TechniqueTable.h"

#include "image/DepthStencilTexture.h"
#include "image/Sampler.h"
#include "image/SamplerSetting.h"

#include "render/BatchSetup.h"

#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"

#include <string>

namespace {

// Assembles soft-shadow libraries as graphs of named shader functions. The base derives a kernel
// size from the average blocker depth, exports a search and a filter rectangle and picks the final
// intensity, but leaves "AverageBlockerDepth", "BlockerSearchShadowIntensity" and
// "FilteredShadowIntensity" open. The PCSS and moment builders create instances of the base, found
// by this path, and supply those three names. The path's last part must therefore stay equal to
// the name the base is built with.
constexpr const char *kContactHardeningBase =
    "/Definition/Shadow/ContactHardeningShadowMapBaseLibrary";

// The functions averaging one rectangle of every table; `kind` is
// "BlockerSearch" or "FilterRegion", `region` "SearchRegion" or
// "FilterRegion".
void AddRectangleAverages(CParentComponent &library, std::uint32_t tableCount,
                          const std::string &kind, const std::string &region,
                          const std::string &definition) {
  // The functions share one definition and differ in name and sampler: for "BlockerSearch" and two
  // tables they are "ComputeBlockerSearchAverage0" and "ComputeBlockerSearchAverage1".
  // AddConversion composes the same names again to read the results.
  for (std::uint32_t i = 0; i < tableCount; ++i) {
    CFunction &average = AddShadowMapFunction(
        library, definition,
        FormatString(true, "Compute%sAverage%u", kind.c_str(), i));
    // The corner names are composed from `region` and have to match the rectangle exports of the
    // base, such as "SearchRegionLeftTop".
    average.AddReferenceString("LeftTop", region + "LeftTop");
    average.AddReferenceString("RightBottom", region + "RightBottom");
    average.AddReferenceString(
        "SummedAreaTableSampler",
        FormatString(true, "Parent/SummedAreaTableSampler%u/SamplerData", i));
    average.AddReferenceString("TextureSize", "ShadowMapSize");
  }
}

// The conversion of the averages of one rectangle to canonical moments,
// exported as kind + M + "Moments".
void AddConversion(CParentComponent &library, std::uint32_t tableCount,
                   const std::string &kind, const std::string &definition,
                   const std::string &quantization, std::uint32_t momentCount) {
  // The name holds `kind`, so the conversions for the search and for the filter can sit side by
  // side in one library though both use the same definition.
  const std::string name = "Convert" + kind + "Moments";
  CFunction &convert = AddShadowMapFunction(library, definition, name);
  // One input per table, so a split library hands the conversion both halves of its moments.
  for (std::uint32_t i = 0; i < tableCount; ++i)
    convert.AddReferenceString(
        quantization + FormatString(true, "Moments%u", i),
        FormatString(true, "Parent/Compute%sAverage%u/OutAverageValue",
                     kind.c_str(), i));
  // For "FilterRegion" and 4 moments this exports "FilterRegion4Moments" as
  // "ConvertFilterRegionMoments/Out4Moments".
  library.AddReferenceString(
      kind + FormatString(true, "%uMoments", momentCount),
      name + FormatString(true, "/Out%uMoments", momentCount));
}

} // namespace

std::unique_ptr<CPathInstantiator> BuildContactHardeningShadowMapBaseLibrary() {
  auto library = NewShadowMapLibrary("ContactHardeningShadowMapBaseLibrary",
                                     "/Definition/Shadow/ShadowMapBaseLibrary");
  CPathInstantiator &l = *library;
  // Both parameters are read through the references "ShadowMapCamera" and "ShadowMap" that
  // SetupShadowMapLibrary sets on the instance; the camera and the shadow map have to define them.
  l.AddReferenceString("LightParameter", "ShadowMapCamera/LightParameter");
  l.AddReferenceString("KernelSizeParameter", "ShadowMap/KernelSizeParameter");
  l.AddReferenceString("ShadowMapSize",
                       "ShadowMapSource/ProcessedShadowMap0/Size");

  AddShadowMapFunction(l, "ComputeFixedPrecision", "ComputeFixedPrecision");
  l.AddReferenceString("FixedPrecision",
                       "ComputeFixedPrecision/OutFixedPrecision");
  // "AverageBlockerDepth" is not defined in the base. Each derived library adds it, and the kernel
  // size follows from that library's own blocker search.
  AddShadowMapFunction(l, "EstimatePenumbraSize")
      .AddReferenceString("OccluderDepth", "AverageBlockerDepth");
  l.AddReferenceString("KernelSize", "EstimatePenumbraSize/OutKernelSize");
  AddShadowMapFunction(l, "GetBlockerSearchRectangle")
      .AddReferenceString("SearchRegionCenter", "Parent/ShadowMapTexCoord");
  // AddRectangleAverages builds this name from "SearchRegion" and "LeftTop", so renaming it here
  // would cut the moment libraries off from their rectangle. The same holds for the other three
  // corners.
  l.AddReferenceString("SearchRegionLeftTop",
                       "GetBlockerSearchRectangle/OutSearchRegionLeftTop");
  l.AddReferenceString("SearchRegionRightBottom",
                       "GetBlockerSearchRectangle/OutSearchRegionRightBottom");
  AddShadowMapFunction(l, "GetShadowFilterRectangle")
      .AddReferenceString("FilterRegionCenter", "Parent/ShadowMapTexCoord");
  l.AddReferenceString("FilterRegionLeftTop",
                       "GetShadowFilterRectangle/OutFilterRegionLeftTop");
  l.AddReferenceString("FilterRegionRightBottom",
                       "GetShadowFilterRectangle/OutFilterRegionRightBottom");
  // Its inputs, the two intensities, are exports of the derived library.
  AddShadowMapFunction(l, "PickShadowIntensity");
  l.AddReferenceString("ShadowIntensity",
                       "PickShadowIntensity/OutShadowIntensity");
  return library;
}

std::unique_ptr<CPathInstantiator> BuildPCSSShadowMapLibrary(bool interpolated,
                                                             bool direct3D11) {
  const std::string interpolation = interpolated ? "Interpolated" : "";
  auto library = NewShadowMapLibrary(interpolation + "PCSSShadowMapLibrary",
                                     kContactHardeningBase);
  // The only place where `direct3D11` has an effect; names and functions are the same for both
  // settings.
  AddDepthComparisonSampler(*library, direct3D11);
  // Gives a function the shared sampler and the size of the processed map, so the blocker search
  // and the filter work on the same texture.
  auto referenceShadowMap = [](CFunction &function) {
    function.AddReferenceString("ShadowMapSampler",
                                "Parent/ShadowMapSampler/SamplerData");
    function.AddReferenceString(
        "ShadowMapSize", "Parent/ShadowMapSource/ProcessedShadowMap0/Size");
  };
  // One function yields both the average depth and the intensity of the search, so two of the
  // three names the base leaves open come from it.
  referenceShadowMap(
      AddShadowMapFunction(*library, "ComputePCSSAverageBlockerDepth"));
  library->AddReferenceString("AverageBlockerDepth",
                              "ComputePCSSAverageBlockerDepth/"
                              "OutAverageBlockerDepth");
  library->AddReferenceString("BlockerSearchShadowIntensity",
                              "ComputePCSSAverageBlockerDepth/"
                              "OutBlockerSearchShadowIntensity");
  // Library and function mark opposite cases: the interpolated library is named "Interpolated..."
  // and uses "ComputePCSSShadowIntensity", while the plain one uses
  // "ComputeIntegerPCSSShadowIntensity".
  const std::string filter = std::string("Compute") +
                             (interpolated ? "" : "Integer") +
                             "PCSSShadowIntensity";
  referenceShadowMap(AddShadowMapFunction(*library, filter));
  library->AddReferenceString("FilteredShadowIntensity",
                              filter + "/OutShadowIntensity");
  return library;
}

// Runs the same two steps twice, averaging a rectangle of each table and converting the averages
// to moments: once for the blocker search and once for the filter region. The results feed the
// blocker depth and the filtered intensity.
std::unique_ptr<CPathInstantiator> BuildSoftMomentShadowMapLibrary(
    std::uint32_t momentCount, std::int32_t optimized,
    ORV_SCALAR_TYPE scalarType, bool split, bool interpolated) {
  const std::string m = FormatString(true, "%u", momentCount);
  const std::string o =
      MomentQuantizationSuffix(static_cast<std::uint32_t>(optimized));
  const std::string i = interpolated ? "Interpolated" : "";
  const std::string s = split ? "Split" : "";
  const std::uint32_t tableCount = split ? 2 : 1;
  const std::string t = ShaderTypeName(SVectorType(scalarType, momentCount));
  // A split halves the channels per table: 4 moments in two tables give a 2-channel table type,
  // while `t` in the library's name keeps all 4 channels.
  const std::string tableType =
      ShaderTypeName(SVectorType(scalarType, momentCount / tableCount));
  const bool integer = scalarType == ORVST_UNSIGNED_LONG;
  const std::string n = integer ? "Integer" : "";
  // Applies to the filter region only. With unsigned long tables and interpolation the search
  // still uses "ComputeIntegerRectangleAverage_", but the filter uses "ComputeRectangleAverage_";
  // without interpolation both use the integer one.
  const std::string filterN = integer && !interpolated ? "Integer" : "";
  // Only 4 moments use "Compute4MomentUnboundedShadowIntensity"; other counts give a name without
  // "Unbounded".
  const std::string u = momentCount == 4 ? "Unbounded" : "";

  // The underscore keeps the name from starting with a digit. A split, interpolated library for 4
  // moments is "_4Moment", the quantization suffix, "InterpolatedSoftSplitShadowMapLibrary_" and
  // the type.
  auto library = NewShadowMapLibrary("_" + m + "Moment" + o + i + "Soft" + s +
                                         "ShadowMapLibrary_" + t,
                                     kContactHardeningBase);
  CPathInstantiator &l = *library;
  // Linear filtering is set only for interpolated libraries, and for each table's sampler alike.
  const ORV_TEXTURE_FILTER filter = interpolated ? ORVTF_LINEAR : ORVTF_POINT;
  for (std::uint32_t k = 0; k < tableCount; ++k)
    AddSamplerSetup(
        AddShadowMapSampler(
            l, FormatString(true, "SummedAreaTableSampler%u", k), k))
        .SetSetting(new CTextureInterpolationSetting(filter, filter, 1));

  // One definition serves both regions, since search and filter averages come from the same tables
  // in the same encoding.
  const std::string conversion =
      "Convert" + s + m + "Moment" + o + "ToCanonical";
  AddRectangleAverages(l, tableCount, "BlockerSearch", "SearchRegion",
                       "Compute" + n + "RectangleAverage_" + tableType);
  AddConversion(l, tableCount, "BlockerSearch", conversion, o, momentCount);
  const std::string blocker = "Compute" + m + "MomentAverageBlockerDepth";
  AddShadowMapFunction(l, blocker);
  l.AddReferenceString("AverageBlockerDepth",
                       blocker + "/OutAverageBlockerDepth");
  l.AddReferenceString("BlockerSearchShadowIntensity",
                       blocker + "/OutBlockerSearchShadowIntensity");

  AddRectangleAverages(l, tableCount, "FilterRegion", "FilterRegion",
                       "Compute" + filterN + "RectangleAverage_" + tableType);
  AddConversion(l, tableCount, "FilterRegion", conversion, o, momentCount);
  const std::string intensity =
      "Compute" + m + "Moment" + u + "ShadowIntensity";
  // The input is set explicitly because the library holds two sets of moments; this one has to
  // read those of the filter region and not "BlockerSearch4Moments" or its like.
  AddShadowMapFunction(l, intensity)
      .AddReferenceString("_" + m + "Moments",
                          "Parent/FilterRegion" + m + "Moments");
  // Completes the last of the three names that the base needs to pick the final intensity.
  l.AddReferenceString("FilteredShadowIntensity",
                       intensity + "/OutShadowIntensity");
  return library;
}
