// ModelDefinition.cpp: the frame of a model definition and its archive
// layout.
#include "library/ModelDefinition.h"

#include "library/TransformationLibrary.h"

#include "foundation/VertexStructure.h"
#include "geometry/VertexFormat.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"

#include <memory>

// Builds the frame from the outside in. Many references name components that do not exist yet,
// such as "Mesh", which BuildModelMeshTree adds while a file is loaded.
CModelDefinition::CModelDefinition(const std::string &name)
    : CParentComponent(name) {
  AddChild(std::make_unique<CPlainParentComponent>("Definition"));
  auto model = std::make_unique<CPlainParentComponent>("Model");
  // Taken before the move, which leaves the pointer null; the later children are added through
  // this reference.
  CPlainParentComponent &m = *model;
  AddChild(std::move(model));

  auto baseShader = std::make_unique<CPathInstantiator>(
      "BaseShader", CComponentPath("/Definition/Model/BaseShader"));
  auto transformation =
      std::make_unique<CTransformationLibrary>("Transformation");
  CTransformationLibrary &t = *transformation;
  baseShader->AddChild(std::move(transformation));
  t.AddParentBaseReference(0);
  m.AddChild(std::move(baseShader));

  auto format = std::make_unique<CVertexFormat>("VertexFormat");
  // Stands in until ApplyModelVertexFormat replaces the declarations with those of the loaded
  // file.
  format->DeclareStructure(MakeDefaultModelVertexStructure(), "");
  format->AddReferenceString("VertexBuffer0",
                             "Parent/Mesh/Part0/LOD0/Frame0/VertexBuffer");
  format->AddReferenceString("Device", "/Engine/Device");
  m.AddChild(std::move(format));

  // Seen from the batch, "Parent" is "Model" and "Parent/Parent" is the root that holds
  // "Definition".
  auto plainBatch = std::make_unique<CPathInstantiator>(
      "PlainBatch", CComponentPath("Parent/Parent/Definition/Batch/Model"));
  // The batch templates look these names up from inside: a part batch reads
  // "Parent/ModelMesh/Part0", a level of detail "Parent/Model/LODIndex". Renaming one here breaks
  // those paths.
  plainBatch->AddReferenceString("Model", "Parent");
  plainBatch->AddReferenceString("ModelMesh", "Parent/Mesh");
  plainBatch->AddReferenceString("Superset", "Parent/PlainBatchSuperset");
  plainBatch->AddReferenceString("Shader", "Parent/BaseShader");
  auto setup = std::make_unique<CBatchSetup>("BatchSetup");
  setup->SetSetting(new CAlphaBlendingSetting(ORVBLM_NONE));
  plainBatch->AddChild(std::move(setup));
  m.AddChild(std::move(plainBatch));

  m.AddReferenceString("PlainBatchSuperset", "/View/BatchSet/PlainScene");
}

// Leaves the frame out, since the children come from the archive with the base part.
CModelDefinition::CModelDefinition(const std::string &name, SForLoading)
    : CParentComponent(name) {}

CModelDefinition::~CModelDefinition() = default;

template <class Archive>
void CModelDefinition::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

namespace boost {
namespace serialization {
// Boost calls this with raw storage for the object. The class has no default constructor, so the
// tagged one runs here by placement new, before serialize fills the object.
template <class Archive>
void load_construct_data(Archive &, CModelDefinition *definition,
                         const unsigned int) {
  ::new (definition)
      CModelDefinition("ModelDefinition", CModelDefinition::SForLoading{});
  ::NoteLoadConstructed(definition);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CModelDefinition);
