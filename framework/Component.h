// Component.h: the base of every node of the component tree, its names and
// paths, and the free functions that check names and resolve paths.
#ifndef GV_FRAMEWORK_COMPONENT_H
#define GV_FRAMEWORK_COMPONENT_H

#include "foundation/ComponentPath.h"
#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBindingTable;
class CContext;
class CParentComponent;
class CPersistentContextPath;
class CRoot;

// A named node of the tree: pure description, owned by its parent. Its
// runtime state lives in its contexts, one for each place of the context
// tree at which it is reached. Edits open an update scope for their whole
// duration; they neither log nor throw, and report refusal by returning
// false. Archives hold a component as its "Name" (a CString); the parent
// link is restored by the parent that adds the loaded component.
class CComponent {
public:
  // Detaches the component (which destroys its contexts) and drops the
  // queued update tasks that name it, inside an update scope.
  virtual ~CComponent() = 0;
  CComponent(const CComponent &) = delete;
  CComponent &operator=(const CComponent &) = delete;

  // The class's binding table. CComponent's own table is empty and is the
  // root of every class table; a class without bindings of its own keeps
  // its base's. Each class that declares bindings has its own
  // GetStaticBindingTable (see CBindingTable).
  virtual const CBindingTable &GetBindingTable() const;
  static CBindingTable &GetStaticBindingTable();

  // False. Classes whose contexts must reach ORVCS_REGISTERED say true.
  virtual bool RequiresRegistration() const;
  // "Pointer: 0x...\n", "Type: class ...\n", "Name: ...\n" and
  // "Path: ...\n".
  virtual std::string Describe() const;
  // True when the name is not empty.
  virtual bool IsValid() const;
  // A new plain CContext in ORVCS_CREATED with automatic compilation on; the
  // caller owns it until it is defined.
  virtual CContext *CreateContext();
  // Releases every context of the component, last first, each with its
  // child contexts.
  virtual void DestroyContexts();
  // Queues every place of the component, and every place below them, that
  // requires registration, so that the close of the outermost scope raises
  // them again.
  virtual void Refresh();
  // Delivers the component event to the instantiators listening to the
  // component; path and move changes reach every descendant.
  virtual void NotifyChange(std::uint16_t mask);
  // Appends indent + number + " " + name + " (class ...)\n" to the tree and,
  // when details is given, number + " " + name + "\n", Describe() and "\n"
  // to the details.
  virtual void ListTree(std::string &tree, std::string *details,
                        const std::string &indent,
                        const std::string &number) const;
  // "Parent" gives the parent; any other element gives null.
  virtual CComponent *ResolvePathElement(const std::string &element) const;

  const std::string &GetName() const { return m_name; }
  CParentComponent *GetParent() const { return m_pParent; }

  // Renames the component. The current name: true, nothing happens. An
  // invalid name, or the name of a sibling: false, nothing changes.
  bool SetName(const std::string &newName);

  // Moves the component under a new parent (null detaches it). The current
  // parent: true. A component of class exactly CRoot: false, nothing
  // changes. Otherwise the component is detached first and stays detached,
  // with false, when its name is empty, the new parent has a child of that
  // name, or the component is the new parent or one of its ancestors; the
  // caller then owns it.
  bool SetParent(CParentComponent *newParent);

  // Removes the component from its parent; without a parent nothing
  // happens. The caller owns the component afterwards.
  void Detach();

  // A setting of the component changed: its contexts above ORVCS_RESOLVED
  // compile again, and the binders of the others that use bindings
  // propagating changes. A context without automatic compilation that is
  // compiled (a lockable one raised as a dependency) tells its binders as
  // well: lowering it tells nobody of the change.
  void MarkChanged();
  // The links of the component changed: its contexts resolve again, and
  // their listeners are told.
  void MarkUnresolved();

  // The contexts of the component, in the order they were defined.
  const std::vector<CContext *> &GetContexts() const { return m_vContexts; }

  // The topmost ancestor when it is a CRoot (or derives from it), else null.
  CRoot *GetRoot() const;
  // The text of BuildComponentPath(this): "/" for the root,
  // "/Engine/Application" below it, and the empty text for a component
  // whose topmost ancestor is not a CRoot.
  std::string GetPathString() const;

protected:
  // An empty name, no parent.
  CComponent();

private:
  friend class CContext;
  friend class CParentComponent;
  GV_DECLARE_SERIALIZE();

  CString m_name;
  CParentComponent *m_pParent = nullptr;
  std::vector<CContext *> m_vContexts;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CComponent)

// Matches the whole of "[a-zA-Z_][a-zA-Z0-9_]*" and is not "Parent".
bool IsValidComponentName(const std::string &name);
// Every character that is not an ASCII letter or digit becomes "_", and a
// leading digit gets "_" in front: "3d model.x" gives "_3d_model_x".
std::string MakeValidComponentName(const std::string &text);
// Matches the whole of "Base(([1-9][0-9]*)|0)": "Base0" and "Base12" are
// base-reference names, "Base01" and "Base" are not.
bool IsBaseReferenceName(const std::string &name);
// "Base%u" of the index.
std::string FormatBaseName(unsigned index);

// Event bits per context, sent in ascending order of context address.
typedef std::map<CContext *, std::uint16_t> CNameChangeSet;
// Adds the events of the name N appearing or disappearing under the parent:
// ORVCE_SUPERSEDED for each context that N leads to from a context of the
// parent (looked up without creating anything), and ORVCE_CHILDREN_CHANGED
// (with ORVCE_BASE_LIST_CHANGED for a base-reference name) for each context
// of the parent.
void BuildNameChangeSet(CParentComponent *parent, const std::string &name,
                        CNameChangeSet &changes);
// SendEvent once per entry.
void SendNameChangeSet(const CNameChangeSet &changes);

// Appends every place at which contexts of the component can live: below
// each place of its parent, and generated by each instantiator that
// instantiates it. A component without parent has the one place of a root.
void CollectContextPlaces(CComponent *component,
                          std::vector<CPersistentContextPath> &places);

// The path of the component in its tree: absolute, with the names from
// below the root down to the component, when the topmost ancestor is a
// CRoot (or derives from it); otherwise, and for null, the empty relative
// path.
CComponentPath BuildComponentPath(const CComponent *component);

// Follows the path from start, element by element through
// ResolvePathElement; an absolute path starts at the topmost ancestor, which
// must be a CRoot. Returns the component reached, or null. lastReached gets
// the last component reached and failedElement the element that could not
// be resolved ("Root" when an absolute path finds no root); both may be
// null. An empty relative path gives start; a null start gives null.
CComponent *ResolveComponentPath(CComponent *start, const CComponentPath &path,
                                 CComponent **lastReached = nullptr,
                                 std::string *failedElement = nullptr);

// A deep copy of the component and its whole subtree, made by writing it
// into a binary archive in memory and reading it back: parentless, owned by
// the caller. Null gives null. Throws CCausalException when a component of
// the subtree cannot be written or read.
CComponent *CloneComponent(const CComponent *component);
// The copy behind CloneComponent: every class of the type registry is
// registered with the writing and with the reading archive first.
CComponent *CopyComponentTree(const CComponent *component);

// "0x" and the address as 16 upper-case hexadecimal digits, as the
// descriptions of components and contexts print addresses.
std::string FormatPointer(const void *pointer);

#endif
