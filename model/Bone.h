// Bone.h: a bone of a skeleton, with its resting transformation into its
// parent bone's space; its child bones are its named elements.
#ifndef GV_MODEL_BONE_H
#define GV_MODEL_BONE_H

#include "model/Matrix4x4.h"

#include "framework/Context.h"
#include "framework/NamedCollection.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <memory>
#include <string>

class CBone;
class CBoneContext;

extern template class CTypedBinding<CBoneContext, CBone>;

// Binds "Parent" (the parent bone's context, optional, compiled first, so
// that bones compile from the top down) and one element binding per child
// bone under the child's name (mandatory, resolved). The default element
// name prefix is "Child". Archives hold the named collection part as
// "BaseType", then "RestingBoneToParentSpace"; loading constructs a bone
// named "Bone" with the identity.
class CBone : public CNamedCollection<CParentComponent> {
public:
  class CBoneTable : public CBindingTable {
  public:
    CBoneTable();
    CTypedBinding<CBoneContext, CBone> Parent;
  };

  explicit CBone(const std::string &name,
                 const CMatrix4x4 &restingBoneToParentSpace = CMatrix4x4());
  ~CBone() override;

  static CBoneTable &GetStaticBindingTable();
  CContextBinding *CreateNamedElementBinding(const std::string &name) override;
  // A new CBoneContext.
  CContext *CreateContext() override;

  // Adds the bone as a child and, under its name, as a named element in one
  // step. False for a null bone or a name that cannot be registered; the
  // refused bone is deleted and nothing is left behind.
  bool AddChildBone(std::unique_ptr<CBone> bone);

  // From bone space into the parent bone's space in the resting pose, for
  // row vectors.
  const CMatrix4x4 &GetRestingBoneToParentSpace() const {
    return m_restingBoneToParentSpace;
  }
  void SetRestingBoneToParentSpace(const CMatrix4x4 &matrix) {
    m_restingBoneToParentSpace = matrix;
  }

private:
  GV_DECLARE_SERIALIZE();

  CMatrix4x4 m_restingBoneToParentSpace;
};

GV_EXPORT_KEY(CBone)

// Compiles when its parent is no bone, or when the parent bone lists this
// bone among its named elements.
class CBoneContext : public CContext {
public:
  ~CBoneContext() override;
  bool DoCompile() override;
  void DoDecompile() override;
};

#endif
