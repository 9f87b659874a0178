// Bone.cpp: the bone's table, element bindings, compile check and layout.
#include "model/Bone.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/NamedCollection.h"
#include "framework/TypedBinding.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Ties each bone to its parent by name and fails the compile of a bone that its parent does not
// list. AddChildBone registers a child as a named element, and CBoneContext compares the parent's
// element names with its own bone's name. The table asks for the parent in the compiled state, so
// that check runs from the root downwards.
template class CTypedBinding<CBoneContext, CBone>;

CBone::CBoneTable::CBoneTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", true, ORVCS_COMPILED, false) {
  AddBinding(&Parent);
}

CBone::CBone(const std::string &name,
             const CMatrix4x4 &restingBoneToParentSpace)
    : CNamedCollection<CParentComponent>(name, "Child"),
      m_restingBoneToParentSpace(restingBoneToParentSpace) {
  // Links this bone's own table to the shared one, which holds Parent and in turn rests on
  // CComponent's table.
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
}

CBone::~CBone() = default;

CBone::CBoneTable &CBone::GetStaticBindingTable() {
  static CBoneTable table;
  return table;
}

CContextBinding *CBone::CreateNamedElementBinding(const std::string &name) {
  return new CTypedBinding<CBoneContext, CBone>(name, false, ORVCS_RESOLVED,
                                                false);
}

CContext *CBone::CreateContext() { return new CBoneContext(); }

bool CBone::AddChildBone(std::unique_ptr<CBone> bone) {
  return AddNamedChild(std::move(bone));
}

template <class Archive>
void CBone::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CNamedCollection<CParentComponent>>(
          *this));
  archive &boost::serialization::make_nvp("RestingBoneToParentSpace",
                                          m_restingBoneToParentSpace);
}

GV_REGISTER_COMPONENT("Bone", CBone);

CBoneContext::~CBoneContext() = default;

bool CBoneContext::DoCompile() {
  const auto *parentContext = GetBoundContextAs<CBoneContext>(
      this, CBone::GetStaticBindingTable().Parent);
  if (!parentContext)
    return true;
  const auto *parent =
      dynamic_cast<const CBone *>(parentContext->GetComponent());
  const CComponent *own = GetComponent();
  if (!parent || !own)
    return true;
  const std::string &name = own->GetName();
  // The parent's element list decides, not the mere fact of having a parent: with elements Arm and
  // Leg, a bone named Hand reaches the return false after the loop.
  for (std::uint32_t i = 0; i < parent->GetElementCount(); ++i)
    if (parent->GetChildName(i) == name)
      return true;
  return false;
}

// Compiling stores nothing in the context, so there is nothing to undo.
void CBoneContext::DoDecompile() {}
