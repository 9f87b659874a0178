// Model.h: a model placed in a scene, an instance of a model definition's
// drawable "Model".
#ifndef GV_LIBRARY_MODEL_H
#define GV_LIBRARY_MODEL_H

#include "model/Matrix4x4.h"

#include "framework/PathInstantiator.h"

#include <string>

// For a model definition at D: instantiates D + "Model" and holds the
// references "Definition" (to D + "Model"), "Mesh" and "Skeleton" (to the
// instance's), the constant "ModelToWorldSpace" (CConstant<CMatrixValue<4,
// 4, 4>>) and the reference "MeshToWorldSpace" to it. The matrix is stored
// untransposed: element (r, c) of the value is m[r][c] of the matrix given,
// a transform of row vectors with the translation in its last row.
// Archives hold the CPathInstantiator part as "BaseType"; loading
// constructs it named "Model" with an empty path and no children.
class CModel : public CPathInstantiator {
public:
  // Named, with an empty path and no children; for loading.
  explicit CModel(const std::string &name = "Model");
  // Named by the name given, else by D's last element, else "Model"; then
  // SetDefinition.
  CModel(const CComponentPath &definition, const CMatrix4x4 &modelToWorldSpace,
         const std::string &name = "");
  ~CModel() override;

  // An empty relative D sets only the matrix constant and
  // "MeshToWorldSpace"; any other D also the path and the references
  // "Definition", "Mesh" and "Skeleton". Each replaces a child of its name.
  void SetDefinition(const CComponentPath &definition,
                     const CMatrix4x4 &modelToWorldSpace);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModel)

#endif
