// ModelDefinition.h: the root of a loaded model's subtree, with the frame
// that the model loader fills.
#ifndef GV_LIBRARY_MODELDEFINITION_H
#define GV_LIBRARY_MODELDEFINITION_H

#include "framework/ParentComponent.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <memory>
#include <string>

class CComponentPath;
class CIndexSetCollection;
class CMaterialCollection;
class CORVMaterial;
class CVertexStructure;

// Construction with a name builds the frame:
//   "Definition"   empty, for the loader's meshes, batches, materials and
//                  skeleton
//   "Model"        the drawable instance:
//     "BaseShader"         instance of "/Definition/Model/BaseShader" whose
//                          "Transformation" looks further out through it
//     "VertexFormat"       the default model vertex structure on buffer 0,
//                          "VertexBuffer0" -> the first frame's vertex
//                          buffer of "Mesh", "Device" -> "/Engine/Device"
//     "PlainBatch"         instance of the loader's "Definition/Batch/Model"
//                          with "Model", "ModelMesh", "Superset", "Shader"
//                          and a "BatchSetup" that turns blending off
//     "PlainBatchSuperset" -> "/View/BatchSet/PlainScene"
// No fields; archives hold the CParentComponent part (with the children) as
// "BaseType"; loading constructs it named "ModelDefinition" without
// children.
class CModelDefinition : public CParentComponent {
public:
  // The construction of an archive: no children.
  struct SForLoading {};

  explicit CModelDefinition(const std::string &name);
  CModelDefinition(const std::string &name, SForLoading);
  ~CModelDefinition() override;

  // The steps of the model loader (ModelLoader.h); each returns false when
  // a component it needs is missing. All edits run in one update scope.

  // "Definition" gets the mesh folder "Mesh" (template "Mesh", the frames
  // "LOD", the levels "Part", the parts "Model", each level of the chain
  // with a directory that adds "Part<p>", "LOD<l>" or "Frame<f>") and the
  // batch folder "Batch" built the same way on "/Definition/Model/
  // DefaultBatch"; "Model" gets "Mesh", the instance of the parts.
  bool BuildModelMeshTree(std::uint32_t partCount, std::uint32_t lodCount,
                          std::uint32_t frameCount);
  // "Model" gets the material collection "Material" of the count, the
  // material batch set "Batch" with one subset "Subset<i>" per material
  // (drawing the parts with "Material<i>", ordered by "SubsetIndex") and
  // the reference "BatchSuperset" to the superset.
  bool BuildModelMaterialBatches(std::uint32_t materialCount,
                                 const CComponentPath &batchSuperset);
  // Declares the structure on buffer 0 of "Model/VertexFormat" in place of
  // every declaration; each member's vertex data takes the member's name.
  // A tangent frame set n above 0 declares the members "TexCoord<n-1>" and
  // "TexCoord<n>" as "MeshSpaceTangent" and "MeshSpaceBitangent".
  bool ApplyModelVertexFormat(const CVertexStructure &structure,
                              std::uint32_t tangentFrameSet = 0);
  // Mode 1 (tweening): the vertex format gets the next frame's position
  // and normal on buffer 1 and the batches "/Definition/Model/
  // TweeningBatch"; any other mode one buffer and "/Definition/Model/
  // DefaultBatch". Then the transformation library takes the mode.
  bool EnableModelVertexAnimation(int mode);

  // Names the collection "IndexSetCollection", refers it to the frame's
  // index source and puts it into the placeholder of the frame below
  // "Model/Mesh". False, with the collection deleted, when a component is
  // missing or one of the three indices is not below its count in the
  // mesh tree.
  bool AttachIndexSetCollection(std::unique_ptr<CIndexSetCollection> collection,
                                std::uint32_t part, std::uint32_t lod,
                                std::uint32_t frame);

  // A material of the chunk in its slot of the material collection, with
  // the texture of its first texture slot. Logs and returns false when the
  // collection is missing, the slot is out of range or the material cannot
  // be stored.
  bool BuildModelMaterials(const CORVMaterial &chunk);
  // "Model/Material" when it is a material collection, else null.
  CMaterialCollection *FindMaterialCollection() const;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModelDefinition)

#endif
