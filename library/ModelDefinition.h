// ModelDefinition.h: the root of a loaded model's subtree, with the frame
// that the model loader fills.
#ifndef GV_LIBRARY_MODELDEFINITION_H
#define GV_LIBRARY_MODELDEFINITION_H

#include "framework/ParentComponent.h"

#include "persistence/Serializable.h"

#include <string>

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

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModelDefinition)

#endif
