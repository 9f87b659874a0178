// Material.cpp: the material's reflectance and emission, its texture
// pipeline, the material collection and their archive layouts.
#include "library/Material.h"

#include "library/ShaderLibraryBuilding.h"

#include "image/TexturePipeline.h"

#include "function/Function.h"

#include "framework/CollectionArchive.h"
#include "framework/ComponentArchive.h"
#include "framework/Constant.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"
#include "foundation/VectorValue.h"

#include <typeinfo>

// Turns a material's colours into constants, functions and references that weight the light's
// radiance, and keeps a model's materials in a numbered collection. BuildReflectance comes first,
// because it creates the "CombineBRDF" child whose output BuildEmission refers to when it defines
// "OutgoingRadiance". Colours whose level is not above zero add no components, which keeps the
// resulting shader graph smaller. In the collection, a folder child owns the materials, while the
// numbered elements are references into it.
template class CTypedBinding<CContext, CMaterial>;

// An unweighted mean, so (0.3, 0.6, 0) gives about 0.3. Channels of opposite sign cancel: (1, -1,
// 0) gives 0, and the callers here then treat the colour as absent.
float GetColorLevel(const SColor128Bit &color) {
  return (color.r + color.g + color.b) * 0.33333334f;
}

CMaterial::CMaterial(const std::string &name) : CTNLShader(name) {
  SetPath(CComponentPath("/Definition/Model/MaterialShader"));
}

CMaterial::~CMaterial() = default;

CTexturePipeline *CMaterial::GetTexturePipeline() {
  // An existing child of another class makes the cast give null; it is neither replaced nor joined
  // by a second pipeline.
  if (CComponent *child = FindChild(this, "TexturePipeline"))
    return dynamic_cast<CTexturePipeline *>(child);
  // Like the shader's own pipeline, which it replaces in the instance, it
  // looks further out through the material.
  auto pipeline = std::make_unique<CTexturePipeline>("TexturePipeline");
  pipeline->AddParentBaseReference(0);
  // Taken before the move, which leaves the unique_ptr empty. It is returned only if AddChild
  // accepted the pipeline.
  CTexturePipeline *result = pipeline.get();
  return AddChild(std::move(pipeline)) ? result : nullptr;
}

void CMaterial::BuildReflectance(const SColor128Bit &diffuse,
                                 const SColor128Bit &specular,
                                 float specularPower) {
  CUpdateScope scope;
  const bool hasDiffuse = GetColorLevel(diffuse) > 0.0f;
  const bool hasSpecular = GetColorLevel(specular) > 0.0f;
  if (hasDiffuse) {
    AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
        "DiffuseAlbedoFactor",
        CVectorValue<4, 4>{diffuse.r, diffuse.g, diffuse.b, diffuse.a}));
    // The combiner reads "DiffuseAlbedo", not the constant, so the albedo can be pointed at
    // another source without touching the combiner.
    AddReferenceString("DiffuseAlbedo", "DiffuseAlbedoFactor");
  }
  if (hasSpecular) {
    // The power travels in the fourth component, so the specular colour's own alpha is dropped.
    // The split function below separates the two again as "OutColor" and "OutAlpha".
    AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
        "SpecularAlbedoAndPower",
        CVectorValue<4, 4>{specular.r, specular.g, specular.b, specularPower}));
    AddFunction(*this, "SplitSpecularAlbedoAndPower",
                "/Definition/Function/Colors/SplitColorAndAlpha")
        .AddReferenceString("RGBAColor", "Parent/SpecularAlbedoAndPower");
    AddReferenceString("SpecularAlbedo",
                       "SplitSpecularAlbedoAndPower/OutColor");
    AddReferenceString("CosineLobePower",
                       "SplitSpecularAlbedoAndPower/OutAlpha");
  }
  // The count is 0, 1 or 2 and selects the definition by its suffix: a material with both terms
  // uses "RadianceCombiner2", a black one "RadianceCombiner0". All three must therefore exist.
  const std::uint32_t termCount = (hasDiffuse ? 1 : 0) + (hasSpecular ? 1 : 0);
  auto combiner = std::make_unique<CPathInstantiator>(
      "CombineBRDF",
      CComponentPath(FormatString(
          true, "/Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner%u",
          termCount)));
  // Numbers the combiner's inputs without gaps. With both terms the specular one binds "Radiance1"
  // and "Factor1"; without diffuse it moves down to "Radiance0" and "Factor0", as a one-term
  // combiner expects.
  std::uint32_t term = 0;
  if (hasDiffuse) {
    // The fixed index 0 is right because the diffuse term, when present, comes first. The path
    // climbs from the combiner to the material and needs a "Light" to be reachable there.
    combiner->AddReferenceString(
        "Radiance0", "Parent/Light/LightSource/SupportedBRDF/Diffuse/"
                     "Integrator/OutgoingRadiance");
    combiner->AddReferenceString("Factor0", "Parent/DiffuseAlbedo");
    ++term;
  }
  if (hasSpecular) {
    combiner->AddReferenceString(
        FormatString(true, "Radiance%u", term),
        "Parent/Light/LightSource/SupportedBRDF/TorranceSparrow/Integrator/"
        "OutgoingRadiance");
    combiner->AddReferenceString(FormatString(true, "Factor%u", term),
                                 "Parent/SpecularAlbedo");
  }
  // Added even when there are no terms, so that "CombineBRDF/CombinedRadiance" can be referred to
  // for a black material too.
  AddChild(std::move(combiner));
}

void CMaterial::BuildEmission(const SColor128Bit &emitted) {
  CUpdateScope scope;
  // Both branches define "OutgoingRadiance", so the name exists whether or not the material emits.
  // Without emission it refers directly to the combiner and no adding function is created.
  if (GetColorLevel(emitted) > 0.0f) {
    AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
        "EmittedRadiance",
        CVectorValue<3, 4>{emitted.r, emitted.g, emitted.b}));
    CFunction &add = AddFunction(*this, "AddEmittedRadiance",
                                 "/Definition/Function/Lighting/AddRadiance");
    // The function's parameters are found from the function: one step up
    // to the material.
    add.AddReferenceString("Radiance1", "Parent/CombineBRDF/CombinedRadiance");
    add.AddReferenceString("Radiance2", "Parent/EmittedRadiance");
    AddReferenceString("OutgoingRadiance", "AddEmittedRadiance/OutRadiance");
  } else {
    AddReferenceString("OutgoingRadiance", "CombineBRDF/CombinedRadiance");
  }
}

template <class Archive>
void CMaterial::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CTNLShader>(*this));
}

// Creates the folder along with the elements, because SetMaterial refuses every material while the
// child "Material" is absent.
CMaterialCollection::CMaterialCollection(std::uint32_t count,
                                         const std::string &name)
    : CCollection<CParentComponent>(name) {
  SetCount(count);
  AddChild(std::make_unique<CPlainParentComponent>("Material"));
}

CMaterialCollection::CMaterialCollection(const std::string &name)
    : CCollection<CParentComponent>(name) {}

CMaterialCollection::~CMaterialCollection() = default;

// The name pattern must match the one in SetMaterial, which sets the same element by its name. The
// element type lets only a CMaterial satisfy the binding.
CContextBinding *
CMaterialCollection::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CContext, CMaterial>(
      FormatString(true, "Material%u", index), false, ORVCS_RESOLVED, false);
}

bool CMaterialCollection::SetMaterial(std::uint32_t index,
                                      std::unique_ptr<CMaterial> material) {
  if (!material)
    return false;
  auto *folder = dynamic_cast<CParentComponent *>(FindChild(this, "Material"));
  if (!folder)
    return false;
  CUpdateScope scope;
  // Valid indices run from 0 to the count minus 1: with three elements, index 3 is refused. The
  // test precedes AddChild, so a refused material never reaches the folder.
  if (index >= GetElementCount())
    return false;
  // Copied first because the move below empties the pointer, and the name is still needed for the
  // reference.
  const std::string name = material->GetName();
  if (!folder->AddChild(std::move(material)))
    return false;
  // For index 2 and a material named "Glass", the element "Material2" refers to "Material/Glass".
  // The material is already in the folder at this point, so the path has a target.
  return AddReferenceString(FormatString(true, "Material%u", index),
                            "Material/" + name);
}

template <class Archive>
void CMaterialCollection::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  // The collection adds no fields of its own, so the base part is the whole record.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("Material", CMaterial);
GV_REGISTER_COMPONENT("MaterialCollection", CMaterialCollection);
