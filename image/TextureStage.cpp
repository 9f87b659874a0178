// TextureStage.cpp: texture stages and samples, and their archive layouts.
#include "image/TextureStage.h"

#include "function/FunctionDefinition.h"

#include "framework/ComponentArchive.h"

#include "foundation/Type.h"
#include "foundation/VectorType.h"

#include <array>

namespace {

// The earliest shader stage in which stages and samples run.
const char *const g_earliestStage = "Fragment";

// The colour definitions by operation code.
constexpr std::uint32_t kOperationCount = 9;
// The position in this array is the operation code, so reordering entries changes what callers'
// codes mean, including the literal 8 in CTexturePipeline::AddTextureStage.
constexpr auto kOperationNames = std::to_array<const char *>({
    "MultiplyColors",   // 0
    "MultiplyColorsX2", // 1
    "AddColors",        // 2
    "SubtractColors",   // 3
    "AddColorsSmooth",  // 4
    "AlphaBlendColors", // 5
    "DotProduct3",      // 6
    "UseFirstColor",    // 7
    "UseSecondColor",   // 8
});
// The array takes its size from its entries, so this ties it to the limit that GetOperationPath
// checks before indexing.
static_assert(kOperationNames.size() == kOperationCount,
              "one definition per operation code");

} // namespace

CStage::CStage(const std::string &name) : CFunction(name) {}

CStage::CStage(const std::string &name, const CComponentPath &firstArgument,
               const CComponentPath &secondArgument, std::uint32_t operation)
    : CFunction(GetOperationPath(operation), name) {
  AddReference("Argument1", firstArgument);
  AddReference("Argument2", secondArgument);
  AddStageSetting(*this, g_earliestStage);
}

CStage::~CStage() = default;

// Static, since the constructor calls it to choose the base class's argument, before any part of
// the stage exists. Code 2 gives "/Definition/Function/Colors/AddColors"; code 9 gives an empty
// path.
CComponentPath CStage::GetOperationPath(std::uint32_t operation) {
  if (operation >= kOperationCount)
    return CComponentPath();
  return CComponentPath(std::string("/Definition/Function/Colors/") +
                        kOperationNames[operation]);
}

template <class Archive>
void CStage::serialize(Archive &archive, const unsigned int /*version*/) {
  // The class adds no fields: the operation code is used up in the constructor, where it picks the
  // definition path.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CFunction>(*this));
}

GV_REGISTER_COMPONENT("Stage", CStage);

CSample::CSample(const std::string &name) : CFunction(name) {}

CSample::CSample(const std::string &name, const CComponentPath &samplerPath,
                 const CComponentPath &texCoordPath, SVectorType texelFormat)
    : CFunction(GetSamplingPath(texelFormat), name) {
  // Callers give both paths as seen from the parent, while references are read from the sample
  // itself, hence the prefix. A sampler path "TextureStage0Sampler" becomes "Parent", that name,
  // then "SamplerData".
  const CComponentPath parent("Parent");
  AddReference("UsedSampler", CComponentPath::Append(
                                  CComponentPath::Append(parent, samplerPath),
                                  CComponentPath("SamplerData")));
  AddReference("TexCoord", CComponentPath::Append(parent, texCoordPath));
  AddStageSetting(*this, g_earliestStage);
}

CSample::~CSample() = default;

CComponentPath CSample::GetSamplingPath(SVectorType texelFormat) {
  const std::unique_ptr<CType> type = CreateTypeFromVectorType(texelFormat);
  // A format can fail in two ways, with no type object or with an invalid one; both give the empty
  // path.
  if (!type || !type->IsValid())
    return CComponentPath();
  // The type's name completes the definition's name, so each format in use needs a definition with
  // exactly that ending.
  return CComponentPath("/Definition/Function/Sampling/Sample2DTexture_" +
                        type->GetName());
}

template <class Archive>
void CSample::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CFunction>(*this));
}

GV_REGISTER_COMPONENT("Sample", CSample);
