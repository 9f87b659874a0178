// IdealSupportedBRDF.cpp: the BRDF builders and the ideal supported BRDF.
#include "library/IdealSupportedBRDF.h"

#include "library/ShaderLibraryBuilding.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"

#include <bit>
#include <cstdint>

namespace {

// 1/pi rounded to the nearest float, written by its bits.
constexpr std::uint32_t kInversePiBits = 0x3EA2F983u;

// Describes reflection models as trees of named components and references, without evaluating any
// lighting itself. The three Build functions each return a definition that publishes its result as
// "IdealBRDFCoefficient", so whatever reads the coefficient need not know which model produced it.
// The bundle class works from the other side: its named constructor goes through the paths below
// in order and has AddIntegrator create an instance of each definition. The default constructor
// and load_construct_data serve archives, where the children come from the stored data instead.
const char *const kBRDFPaths[] = {"/Definition/BRDF/Diffuse",
                                  "/Definition/BRDF/CosineLobe",
                                  "/Definition/BRDF/TorranceSparrow"};

} // namespace

std::unique_ptr<CPlainParentComponent> BuildDiffuseBRDF() {
  auto brdf = std::make_unique<CPlainParentComponent>("Diffuse");
  // The bit cast gives exactly the float 0x3EA2F983, about 0.3183099, with no decimal literal to
  // be rounded on the way.
  brdf->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
      "IdealBRDFCoefficient",
      CScalarValue<4>(std::bit_cast<float>(kInversePiBits))));
  return brdf;
}

std::unique_ptr<CPlainParentComponent> BuildCosineLobeBRDF() {
  auto brdf = std::make_unique<CPlainParentComponent>("CosineLobe");
  AddFunction(*brdf, "",
              "/Definition/Function/Lighting/ComputeCosineLobeFactor");
  // A function's reference paths start at the function, so "Parent" climbs to the BRDF before
  // going down to the sibling. The BRDF's own reference below starts one level higher and needs no
  // "Parent".
  AddFunction(*brdf, "", "/Definition/Function/Lighting/ComputeCosineLobeBRDF")
      .AddReferenceString("CosineLobeFactor",
                          "Parent/ComputeCosineLobeFactor/CosineLobeFactor");
  brdf->AddReferenceString("IdealBRDFCoefficient",
                           "ComputeCosineLobeBRDF/BRDFCoefficient");
  return brdf;
}

std::unique_ptr<CPlainParentComponent> BuildTorranceSparrowBRDF() {
  auto brdf = std::make_unique<CPlainParentComponent>("TorranceSparrow");
  AddFunction(*brdf, "",
              "/Definition/Function/Lighting/ComputeTorranceSparrowConstants");
  CFunction &function = AddFunction(
      *brdf, "", "/Definition/Function/Lighting/ComputeTorranceSparrowBRDF");
  // Parameter and output share one spelling, so a single string serves both ends: "MinFresnelTerm"
  // is bound to "Parent/ComputeTorranceSparrowConstants/MinFresnelTerm". A constant whose two
  // names differ would not fit this loop.
  for (const char *constant :
       {"TorranceSparrowFactor", "MinFresnelTerm", "NormalDistributionPower",
        "SchlickSmithLerpFactor"})
    function.AddReferenceString(
        constant,
        std::string("Parent/ComputeTorranceSparrowConstants/") + constant);
  brdf->AddReferenceString("IdealBRDFCoefficient",
                           "ComputeTorranceSparrowBRDF/BRDFCoefficient");
  return brdf;
}

CIdealSupportedBRDF::CIdealSupportedBRDF()
    : CParentComponent("IdealSupportedBRDF") {}

CIdealSupportedBRDF::CIdealSupportedBRDF(const std::string &name)
    : CParentComponent(name) {
  AddParentBaseReference(0);
  // Held by the bundle, not by each BRDF, so one cosine factor serves all three integrators.
  AddFunction(*this, "",
              "/Definition/Function/Lighting/ComputeIrradianceCosineFactor");
  AddReferenceString("IrradianceCosineFactor",
                     "ComputeIrradianceCosineFactor/IrradianceCosineFactor");
  for (const char *path : kBRDFPaths)
    AddIntegrator(*this, path);
}

CIdealSupportedBRDF::~CIdealSupportedBRDF() = default;

// Names the instance after its path, so "/Definition/BRDF/CosineLobe" becomes the child
// "CosineLobe". Other components spell that name in their references, such as the material's
// "SupportedBRDF/TorranceSparrow/Integrator/OutgoingRadiance", so renaming a definition means
// changing those too.
void CIdealSupportedBRDF::AddIntegrator(CParentComponent &supportedBRDF,
                                        const std::string &brdfPath) {
  const CComponentPath path(brdfPath);
  auto brdf =
      std::make_unique<CPathInstantiator>(GetLastPathElement(path), path);
  // Without this reference the integrator's name lookup would stop at the BRDF instance and miss
  // "IrradianceCosineFactor" in the bundle.
  brdf->AddParentBaseReference(0);
  AddFunction(*brdf, "Integrator",
              "/Definition/Function/Lighting/IdealIntegrator");
  supportedBRDF.AddChild(std::move(brdf));
}

template <class Archive>
void CIdealSupportedBRDF::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// Loading starts from the childless bundle; the archive supplies the
// children.
namespace boost {
namespace serialization {
// Boost passes storage that is already allocated, so the object is constructed in place and
// nothing is allocated here.
template <class Archive>
void load_construct_data(Archive &, CIdealSupportedBRDF *brdf,
                         const unsigned int) {
  ::new (brdf) CIdealSupportedBRDF();
  ::NoteLoadConstructed(brdf);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CIdealSupportedBRDF);
