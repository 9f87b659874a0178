// ParentComponent.h: a component with owned children, kept sorted by name,
// and the edits that add, replace and delete children and references.
#ifndef GV_FRAMEWORK_PARENTCOMPONENT_H
#define GV_FRAMEWORK_PARENTCOMPONENT_H

#include "framework/Component.h"

#include <memory>
#include <string>
#include <vector>

// One child of a parent, under the child's name.
struct SChildEntry {
  std::string Name;
  CComponent *Child;
};

// The children of a parent, ascending by name in byte order (a name that is
// a prefix of another sorts first), names unique.
typedef std::vector<SChildEntry> CChildArray;

// A component that owns its children. Archives hold the CComponent part as
// "BaseType", then "ChildCount" (64 bits) and each child in name order as a
// CComponent pointer named "Child0", "Child1" and so on; reading replaces
// the children the constructor made.
class CParentComponent : public CComponent {
public:
  // Detaches the component and deletes its children.
  ~CParentComponent() override = 0;

  // False here; true for definition folders.
  virtual bool IsDefinitionParent() const;

  // The children's contexts first, in name order, then the own ones.
  void DestroyContexts() override;

  // Lists the component, then each child in name order, the k-th with the
  // indent indent + " " and the number number + k + ".".
  void ListTree(std::string &tree, std::string *details,
                const std::string &indent,
                const std::string &number) const override;
  // "Parent" gives the parent, any other element the child of that name.
  CComponent *ResolvePathElement(const std::string &element) const override;

  const CChildArray &GetChildren() const { return m_vChildren; }

  // Adds the child under its name, replacing and deleting another child of
  // that name, and takes ownership. A null or invalid child, or one that
  // cannot be attached (such as a CRoot), is deleted with false. A child
  // that is this component or one of its ancestors is refused with false
  // before anything changes, and is then not taken: the pointer is released
  // and its owner keeps it.
  bool AddChild(std::unique_ptr<CComponent> child);
  // Takes ownership of the raw pointer and calls AddChild.
  bool AddChildPointer(CComponent *child);
  // Adds the child without replacing anyone: a taken name is changed to the
  // first free FormatNumberedName(base, i), i = 0, 1, 2 ... A child that
  // already is this component's stays, with true. Refusals as AddChild; a
  // child deleted on refusal first gets its previous name back.
  bool AddChildWithUniqueName(std::unique_ptr<CComponent> child);
  // Detaches and deletes the children, in descending name order.
  void DeleteAllChildren();

  // Adds (replacing a same-named child) a CReference of that name whose
  // path is "Parent" followed by the path: a relative path is read from this
  // component, an absolute one from the root. An invalid name: false.
  bool AddReference(const std::string &name, const CComponentPath &path);
  // As AddReference, with the path parsed from its text.
  bool AddReferenceString(const std::string &name, const std::string &pathText);
  bool AddReferenceCString(const std::string &name, const char *pathText);
  // Adds the base reference "Base%u" of the index to the path, read from
  // this component.
  bool AddBaseReference(const CComponentPath &path, unsigned index);
  // Adds the base reference "Base%u" to "Parent/Parent": this component
  // derives from its own parent.
  bool AddParentBaseReference(unsigned index);

protected:
  // No children; an invalid name leaves the name empty, which makes the
  // component invalid as a child.
  explicit CParentComponent(const std::string &name);

private:
  friend class CComponent;
  GV_DECLARE_SERIALIZE();
  template <class Archive> void Save(Archive &archive) const;
  template <class Archive> void Load(Archive &archive);

  // True when the component is this one or one of its ancestors.
  bool IsSelfOrAncestor(const CComponent *component) const;

  CChildArray m_vChildren;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CParentComponent)

// The first entry of the sorted range whose name is not less than name.
CChildArray::const_iterator
LowerBoundChildByName(CChildArray::const_iterator first,
                      CChildArray::const_iterator last,
                      const std::string &name);
CChildArray::iterator LowerBoundChildByName(CChildArray::iterator first,
                                            CChildArray::iterator last,
                                            const std::string &name);

// The child with exactly that name, or null.
CComponent *FindChild(const CParentComponent *parent, const std::string &name);

#endif
