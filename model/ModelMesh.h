// ModelMesh.h: the mesh tree of a loaded model: the parts of the model, the
// levels of detail of one part and the frames of one level of detail.
#ifndef GV_MODEL_MODELMESH_H
#define GV_MODEL_MODELMESH_H

#include "framework/Collection.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

class CMeshContext;
class CModelLODMesh;
class CModelPartMesh;

extern template class CTypedBinding<CContext, CModelPartMesh>;
extern template class CTypedBinding<CContext, CModelLODMesh>;
extern template class CTypedBinding<CMeshContext, CComponent>;

// The parts of a model: element i is "Part<i>", bound to a context whose
// component is a CModelPartMesh (required, defined). Archives hold the
// CCollection<CParentComponent> part as "BaseType" (with the element count);
// loading constructs it named "Model" without elements.
class CModelMesh : public CCollection<CParentComponent> {
public:
  explicit CModelMesh(const std::string &name = "Model")
      : CModelMesh(name, 0) {}
  CModelMesh(const std::string &name, std::uint32_t count);
  ~CModelMesh() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

// The levels of detail of one part: element i is "LOD<i>", bound to a
// context whose component is a CModelLODMesh (required, defined). Archives
// as CModelMesh; loading constructs it named "Part".
class CModelPartMesh : public CCollection<CParentComponent> {
public:
  explicit CModelPartMesh(const std::string &name = "Part")
      : CModelPartMesh(name, 0) {}
  CModelPartMesh(const std::string &name, std::uint32_t count);
  ~CModelPartMesh() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

// The frames of one level of detail: element i is "Frame<i>", bound to a
// CMeshContext (required, defined). Archives as CModelMesh; loading
// constructs it named "LOD".
class CModelLODMesh : public CCollection<CParentComponent> {
public:
  explicit CModelLODMesh(const std::string &name = "LOD")
      : CModelLODMesh(name, 0) {}
  CModelLODMesh(const std::string &name, std::uint32_t count);
  ~CModelLODMesh() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CModelMesh)
GV_EXPORT_KEY(CModelPartMesh)
GV_EXPORT_KEY(CModelLODMesh)

#endif
