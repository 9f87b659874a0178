// Model.cpp: the model component's definition, transformation and archive
// layout.
#include "library/Model.h"

#include "framework/ComponentArchive.h"
#include "framework/Constant.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Three sources are tried in order. The definition path "A/B" with an empty name gives "B"; with
// the name "C" it gives "C"; a path without elements gives "Model".
std::string ChooseName(const CComponentPath &definition,
                       const std::string &name) {
  if (!name.empty())
    return name;
  const std::vector<std::string> &elements = definition.GetElements();
  return elements.empty() ? std::string("Model") : elements.back();
}

} // namespace

CModel::CModel(const std::string &name)
    : CPathInstantiator(name, CComponentPath()) {}

// The base starts with an empty path, because the path to instantiate is only worked out in
// SetDefinition, called from the body.
CModel::CModel(const CComponentPath &definition,
               const CMatrix4x4 &modelToWorldSpace, const std::string &name)
    : CPathInstantiator(ChooseName(definition, name), CComponentPath()) {
  SetDefinition(definition, modelToWorldSpace);
}

CModel::~CModel() = default;

void CModel::SetDefinition(const CComponentPath &definition,
                           const CMatrix4x4 &modelToWorldSpace) {
  // An absolute path without elements still counts as a definition, so "/" leads to its child
  // "Model".
  if (!definition.GetElements().empty() || definition.IsAbsolute()) {
    const CComponentPath model =
        CComponentPath::Append(definition, CComponentPath("Model"));
    SetPath(model);
    AddReference("Definition", model);
    // Both paths run through the "Definition" reference added above and so follow it when it is
    // replaced.
    AddReferenceString("Mesh", "Definition/Mesh");
    AddReferenceString("Skeleton", "Definition/Skeleton");
  }
  AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
      "ModelToWorldSpace", ToMatrixValue(modelToWorldSpace)));
  AddReferenceString("MeshToWorldSpace", "ModelToWorldSpace");
}

template <class Archive>
void CModel::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("Model", CModel);
