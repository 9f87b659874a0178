// ModelMaterials.cpp: the materials of a model from its material chunks.
#include "library/Material.h"
#include "library/ModelLoader.h"
#include "library/ShaderLibraryBuilding.h"

#include "model/MaterialTexture.h"
#include "model/ORVMaterial.h"

#include "image/2DTexture.h"
#include "image/TexturePipeline.h"

#include "framework/Reference.h"

#include "foundation/ElementFormat.h"
#include "foundation/TextFormat.h"

#include <memory>
#include <string>

namespace {

// Whether the folder of the collection holds a material of the name that
// the slot does not refer to: storing another one there would take that
// material's place.
bool IsTakenByAnotherSlot(const CMaterialCollection &collection,
                          std::uint32_t slot, const std::string &name) {
  auto *folder =
      dynamic_cast<CParentComponent *>(FindChild(&collection, "Material"));
  if (!folder || !FindChild(folder, name))
    return false;
  const auto *reference = dynamic_cast<const CReference *>(
      FindChild(&collection, "Material" + std::to_string(slot)));
  if (!reference)
    return true;
  const std::vector<std::string> &elements = reference->GetPath().GetElements();
  return elements.empty() || elements.back() != name;
}

} // namespace

CMaterialCollection *CModelDefinition::FindMaterialCollection() const {
  auto *model = dynamic_cast<CParentComponent *>(FindChild(this, "Model"));
  return model
             ? dynamic_cast<CMaterialCollection *>(FindChild(model, "Material"))
             : nullptr;
}

bool CModelDefinition::BuildModelMaterials(const CORVMaterial &chunk) {
  CMaterialCollection *collection = FindMaterialCollection();
  const std::uint32_t slot = chunk.MaterialIndex.Get();
  if (!collection || slot >= collection->GetElementCount()) {
    LogModelLoadFailure(*this,
                        ". A material collection was not available or not "
                        "large enough. Either the file contains a material "
                        "with invalid index or a material preceeds the model "
                        "header.");
    return false;
  }

  // A name that is no valid component name, or that another slot's
  // material has, gets "_" and the slot appended.
  std::string name = MakeValidComponentName(chunk.Name.Get());
  while (!IsValidComponentName(name) ||
         IsTakenByAnotherSlot(*collection, slot, name))
    name += "_" + std::to_string(slot);

  auto material = std::make_unique<CMaterial>(name);
  CMaterial &m = *material;
  m.BuildReflectance(chunk.DiffuseColor.Get(), chunk.SpecularColor.Get(),
                     chunk.SpecularPower.Get());
  m.BuildEmission(chunk.EmittedColor.Get());
  CTexturePipeline *pipeline = nullptr;
  if (!collection->SetMaterial(slot, std::move(material)) ||
      !(pipeline = m.GetTexturePipeline())) {
    LogModelLoadFailure(*this, ". A material called " +
                                   EscapeFileText(chunk.Name.Get()) +
                                   " could not be applied.");
    return false;
  }

  std::unique_ptr<C2DTexture> texture = CreateMaterialTexture(
      chunk.Textures[0].Get(), "Texture0", CComponentPath("/Engine/Device"),
      CComponentPath("Parent/Parent/Parent/Parent/Parent/TextureDirectory"));
  if (!texture)
    return true;
  pipeline->AddChild(std::move(texture));
  pipeline->AddTextureStage(
      CComponentPath("Texture0"),
      MapLegacyTextureOperation(chunk.TextureOperations.Get()[0]), "",
      CComponentPath("Parent/TexCoord" +
                     std::to_string(chunk.TexCoordSets.Get()[0])),
      "", SVectorType::FromWord(0x0403));
  // Without a diffuse colour there is nothing to weight by the texture.
  if (!FindChild(&m, "DiffuseAlbedoFactor"))
    return true;
  CFunction &apply = AddFunction(m, "ApplyDiffuseFactor",
                                 "/Definition/Function/Colors/MultiplyColors");
  // The parameters are found from the function: one step up to the
  // material.
  apply.AddReferenceString("Argument1", "Parent/DiffuseAlbedoFactor");
  apply.AddReferenceString("Argument2",
                           "Parent/TexturePipeline/FinalStageOutput");
  m.AddReferenceString("DiffuseAlbedo", "ApplyDiffuseFactor/OutColor");
  return true;
}
