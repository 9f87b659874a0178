// TransformationLibrary.h: the shader function library that carries vertex
// positions and normals from mesh space through world space to projection
// space, and the instance of it that models and shaders hold.
#ifndef GV_LIBRARY_TRANSFORMATIONLIBRARY_H
#define GV_LIBRARY_TRANSFORMATIONLIBRARY_H

#include "framework/PathInstantiatorBase.h"
#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// A new "TransformationLibrary": thirteen function instances of the
// "Transformation" and "Skinning" definitions (tweening, mesh-to-world,
// skinning matrix, projection, background depth, tangent frames and three
// billboard offsets) and 21 library-wide names for their outputs. Its
// inputs are "MeshSpacePosition", "MeshSpaceNormal", "TexCoord0" and the
// function parameters no reference binds ("MeshToWorldSpace",
// "WorldToProjectionSpace" and so on). Components only: no context exists
// until the caller's update scope closes. The caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildTransformationLibrary();

// An instance of "/Definition/ShaderLibrary/TransformationLibrary". No
// fields of its own; archives hold the CPathInstantiatorBase part as
// "BaseType", and the path is instantiated again after loading.
class CTransformationLibrary : public CPathInstantiatorBase {
public:
  explicit CTransformationLibrary(
      const std::string &name = "TransformationLibrary");
  ~CTransformationLibrary() override;

  // "/Definition/ShaderLibrary/TransformationLibrary".
  CComponentPath GetPath() const override;

  // Rebinds the instance for a vertex animation mode: 0 none, 1 tweening,
  // 2 skinning (the blended "MeshToWorldSpaceSkinned" then replaces
  // "MeshToWorldSpace"). Each call brings "MeshSpacePositionCombined",
  // "WorldSpacePositionNoOffset", "MeshSpaceNormalCombined",
  // "WorldSpaceNormalNoOffset" and "MeshToWorldSpace" into the state of the
  // mode, removing the overrides the mode does not use. Any other mode
  // changes nothing. The caller holds an update scope around it.
  void SelectVertexAnimation(int mode);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTransformationLibrary)

#endif
