// ParentComponent.cpp: adding, replacing and deleting children and
// references, child lookup, the tree listing, and the archive layout of a
// parent with its children.
#include "framework/ParentComponent.h"

#include "framework/ComponentArchive.h"
#include "framework/NumberedName.h"
#include "framework/Reference.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <boost/archive/archive_exception.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Children are owned by their parent and kept in an array sorted by name, which lookup searches by
// bisection. References, base references and children read from an archive all enter through
// AddChild, which replaces a child of the same name; AddChildWithUniqueName renames the newcomer
// instead. SetParent does the actual linking, and the smart pointer gives up the child only once
// that has succeeded. Saving writes a count and then the children in array order, and loading
// reads them back the same way.
bool IsAncestorOf(const CComponent *ancestor, const CComponent *component) {
  for (const CComponent *c = component->GetParent(); c; c = c->GetParent())
    if (c == ancestor)
      return true;
  return false;
}

} // namespace

CParentComponent::CParentComponent(const std::string &name) { SetName(name); }

CParentComponent::~CParentComponent() {
  // The children are deleted here, while this object is still a CParentComponent and its child
  // array still exists.
  CUpdateScope scope;
  Detach();
  DeleteAllChildren();
}

bool CParentComponent::IsDefinitionParent() const { return false; }

void CParentComponent::ListTree(std::string &tree, std::string *details,
                                const std::string &indent,
                                const std::string &number) const {
  CComponent::ListTree(tree, details, indent, number);
  // Numbers start at 1 and nest: the children of the entry "2." are listed as "2.1.", "2.2." and
  // so on, one space further in.
  std::size_t k = 0;
  for (const SChildEntry &entry : m_vChildren)
    entry.Child->ListTree(tree, details, indent + " ",
                          number + std::to_string(++k) + ".");
}

CComponent *
CParentComponent::ResolvePathElement(const std::string &element) const {
  // Tested before the children, so a path element "Parent" leads upwards even if a child has that
  // name.
  if (element == "Parent")
    return GetParent();
  return FindChild(this, element);
}

bool CParentComponent::IsSelfOrAncestor(const CComponent *component) const {
  for (const CComponent *c = this; c; c = c->GetParent())
    if (c == component)
      return true;
  return false;
}

bool CParentComponent::AddChild(std::unique_ptr<CComponent> child) {
  if (!child)
    return false;
  // The child owns this component (or is it): refuse before anything
  // changes, and leave the child to its owner.
  if (IsSelfOrAncestor(child.get())) {
    // Letting the pointer destroy the child would delete this component, or an owner of it, in the
    // middle of its own method.
    child.release();
    return false;
  }
  // Unlike the refusal above, this one and a failed SetParent delete the child, because the smart
  // pointer still owns it.
  if (!child->IsValid())
    return false;
  CUpdateScope scope;
  // Adding a child that is already here finds the child itself, which must not be deleted as its
  // own predecessor.
  CComponent *existing = FindChild(this, child->GetName());
  if (existing && existing != child.get()) {
    // A child that lives below the one it replaces leaves it first, so that
    // deleting the replaced child does not delete the new one.
    if (IsAncestorOf(existing, child.get()))
      child->Detach();
    delete existing;
  }
  if (!child->SetParent(this))
    return false;
  child.release();
  return true;
}

bool CParentComponent::AddChildPointer(CComponent *child) {
  return AddChild(std::unique_ptr<CComponent>(child));
}

bool CParentComponent::AddChildWithUniqueName(
    std::unique_ptr<CComponent> child) {
  if (!child)
    return false;
  if (IsSelfOrAncestor(child.get())) {
    child.release();
    return false;
  }
  if (!child->IsValid())
    return false;
  // Handled before the name search, which would find the child itself and rename it for no reason.
  if (child->GetParent() == this) {
    child.release();
    return true;
  }
  CUpdateScope scope;
  const std::string previous = child->GetName();
  if (FindChild(this, previous)) {
    std::string base;
    // The search starts at 0 whatever number the name had: a second Part_007 becomes Part_000 if
    // that is free, and a second Temp becomes Temp_000.
    SplitNumberedName(previous, &base);
    std::int32_t number = 0;
    while (FindChild(this, FormatNumberedName(base, number))) {
      // Tested before the increment, so that the signed counter cannot overflow; with every number
      // taken the child is deleted and the result is false.
      if (number == std::numeric_limits<std::int32_t>::max())
        return false;
      ++number;
    }
    child->SetName(FormatNumberedName(base, number));
  }
  if (!child->SetParent(this)) {
    child->SetName(previous);
    return false;
  }
  child.release();
  return true;
}

void CParentComponent::DeleteAllChildren() {
  CUpdateScope scope;
  // Each child leaves the array as it is detached.
  while (!m_vChildren.empty()) {
    // The last entry is read anew each round, as detaching shrinks the array and would invalidate
    // an iterator held over it.
    CComponent *child = m_vChildren.back().Child;
    child->Detach();
    delete child;
  }
}

bool CParentComponent::AddReference(const std::string &name,
                                    const CComponentPath &path) {
  // Checked before the deletion below, so that an invalid name does not cost an existing child.
  if (!IsValidComponentName(name))
    return false;
  CUpdateScope scope;
  delete FindChild(this, name);
  // The path is followed from the reference, which sits one level below this component. The
  // leading "Parent" makes up for that: A/B as seen from here is stored as Parent/A/B.
  CComponentPath referencePath("Parent");
  referencePath.AppendPath(path);
  return AddChild(std::make_unique<CReference>(name, referencePath));
}

bool CParentComponent::AddReferenceString(const std::string &name,
                                          const std::string &pathText) {
  return AddReference(name, CComponentPath(pathText));
}

bool CParentComponent::AddReferenceCString(const std::string &name,
                                           const char *pathText) {
  return AddReference(name, CComponentPath(pathText));
}

// A base reference of the same index has the same name, so AddChild replaces it.
bool CParentComponent::AddBaseReference(const CComponentPath &path,
                                        unsigned index) {
  return AddChild(std::make_unique<CReference>(
      FormatBaseName(index),
      CComponentPath::Append(CComponentPath("Parent"), path)));
}

// From the reference, the first step leads to this component and the second to its parent.
bool CParentComponent::AddParentBaseReference(unsigned index) {
  return AddChild(std::make_unique<CReference>(
      FormatBaseName(index), CComponentPath("Parent/Parent")));
}

template <class Archive>
void CParentComponent::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  // Save uses << and Load uses >>, so only the branch that fits the archive's direction may be
  // instantiated.
  if constexpr (Archive::is_saving::value)
    Save(archive);
  else
    Load(archive);
}

template <class Archive> void CParentComponent::Save(Archive &archive) const {
  archive << boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<const CComponent>(*this));
  const std::uint64_t count = m_vChildren.size();
  archive << boost::serialization::make_nvp("ChildCount", count);
  std::uint64_t index = 0;
  for (const SChildEntry &entry : m_vChildren) {
    const std::string field = FormatString(
        true, "Child%llu", static_cast<unsigned long long>(index++));
    // Written through a base pointer, so that the archive also records the concrete type needed to
    // make the child again.
    const CComponent *child = entry.Child;
    try {
      archive << boost::serialization::make_nvp(field.c_str(), child);
    } catch (CCausalException &exception) {
      exception.AddCause(
          "Failed to serialize the component at " + GetPathString() + ".",
          "The child named " + entry.Name + " could not be serialized.");
      // Each enclosing parent adds its own cause as the exception passes, so the final message
      // traces the way down to the failing child.
      throw;
    } catch (const boost::archive::archive_exception &exception) {
      // Converted at the innermost level, so that the parents further out can add their causes to
      // it.
      throw CCausalException(
          "Failed to serialize the component at " + GetPathString() + ".",
          "The following exception occurred while serializing the child "
          "named " +
              entry.Name + ":\n" + exception.what());
    }
  }
}

template <class Archive> void CParentComponent::Load(Archive &archive) {
  archive >>
      boost::serialization::make_nvp(
          "BaseType", boost::serialization::base_object<CComponent>(*this));
  // Children already present, such as ones a constructor added, must go first, or they would mix
  // with those being read.
  DeleteAllChildren();
  // Counted in 64 bits: a damaged count ends with a stream error, never
  // with a counter that cannot reach it.
  std::uint64_t count = 0;
  archive >> boost::serialization::make_nvp("ChildCount", count);
  for (std::uint64_t index = 0; index != count; ++index) {
    const std::string field =
        FormatString(true, "Child%llu", static_cast<unsigned long long>(index));
    CComponent *child = nullptr;
    try {
      child = LoadComponentPointer(archive, field.c_str());
    } catch (CCausalException &exception) {
      // The name is given instead of a path because a component being read joins its parent only
      // after it is complete.
      exception.AddCause("Failed to deserialize a component named " +
                             GetName() + ".",
                         "One of its children could not be serialized.");
      throw;
    } catch (const boost::archive::archive_exception &exception) {
      throw CCausalException(
          "Failed to deserialize a component named " + GetName() + ".",
          std::string("The following exception occurred:\n") +
              exception.what());
    }
    // Only a damaged stream holds a null child; it is skipped. A refused
    // child is deleted by AddChild, a same-named one replaces the earlier.
    if (child)
      AddChild(std::unique_ptr<CComponent>(child));
  }
}

GV_INSTANTIATE_ARCHIVES(CParentComponent);

// The range must be sorted by name. The result is the first entry whose name is not less than the
// one given, so it also marks the place for a missing name, and it may be the end.
CChildArray::const_iterator
LowerBoundChildByName(CChildArray::const_iterator first,
                      CChildArray::const_iterator last,
                      const std::string &name) {
  return std::lower_bound(first, last, name,
                          [](const SChildEntry &entry, const std::string &key) {
                            return entry.Name < key;
                          });
}

CChildArray::iterator LowerBoundChildByName(CChildArray::iterator first,
                                            CChildArray::iterator last,
                                            const std::string &name) {
  return std::lower_bound(first, last, name,
                          [](const SChildEntry &entry, const std::string &key) {
                            return entry.Name < key;
                          });
}

CComponent *FindChild(const CParentComponent *parent, const std::string &name) {
  if (!parent)
    return nullptr;
  const CChildArray &children = parent->GetChildren();
  auto entry = LowerBoundChildByName(children.begin(), children.end(), name);
  // The bound alone proves no match: among children A and C, a search for B stops at C, so the
  // name is compared as well.
  return entry != children.end() && entry->Name == name ? entry->Child
                                                        : nullptr;
}
