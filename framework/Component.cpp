// Component.cpp: names, paths, renaming and re-parenting of components,
// their descriptions, path resolution, and the archive layout of a
// component.
#include "framework/Component.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextEvent.h"
#include "framework/Instantiator.h"
#include "framework/InstantiatorContext.h"
#include "framework/ParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/Identifier.h"
#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"
#include "persistence/Archive.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <typeinfo>

namespace {

// Removes the parent's entry of the child, which is listed under its name.
void RemoveChildEntry(CChildArray &children, const CComponent *child) {
  // Searches by the name the child has now, so a rename must remove the entry before it changes
  // the name for this quick search to hit.
  auto entry =
      LowerBoundChildByName(children.begin(), children.end(), child->GetName());
  // The entry at that position may belong to another child; a scan by pointer then decides, and a
  // child not listed leaves the array as it is.
  if (entry == children.end() || entry->Child != child) {
    entry = children.begin();
    while (entry != children.end() && entry->Child != child)
      ++entry;
    if (entry == children.end())
      return;
  }
  children.erase(entry);
}

void InsertChildEntry(CChildArray &children, const std::string &name,
                      CComponent *child) {
  // Inserting at the lower bound keeps the array sorted by name, which the search in
  // RemoveChildEntry depends on.
  children.insert(LowerBoundChildByName(children.begin(), children.end(), name),
                  SChildEntry{name, child});
}

const CComponent *GetTopmost(const CComponent *component) {
  while (component->GetParent())
    component = component->GetParent();
  return component;
}

} // namespace

CComponent::CComponent() = default;

CComponent::~CComponent() {
  {
    CUpdateScope scope;
    // The derived parts are already destroyed, so virtual calls made from here reach CComponent's
    // own versions.
    Detach();
    // Contexts a detached component can still hold (a root's) go first.
    CComponent::DestroyContexts();
    // Dropped while the scope is still open, so that its close finds no task naming the dying
    // component.
    GetUpdateManager().RemoveComponentTasks(this);
  }
  // Released last, because Detach can still notify the component's listeners.
  ReleaseComponentListenerList(this);
}

CBindingTable &CComponent::GetStaticBindingTable() {
  // Built at the first call, so a class table that takes it as base finds it ready whatever the
  // order of static initialization.
  static CBindingTable table;
  return table;
}

const CBindingTable &CComponent::GetBindingTable() const {
  return GetStaticBindingTable();
}

std::string CComponent::Describe() const {
  return "Pointer: " + FormatPointer(this) + "\n" +
         "Type: " + GetRuntimeClassName(typeid(*this)) + "\n" +
         "Name: " + m_name + "\n" + "Path: " + GetPathString() + "\n";
}

bool CComponent::IsValid() const { return !m_name.empty(); }

void CComponent::ListTree(std::string &tree, std::string *details,
                          const std::string &indent,
                          const std::string &number) const {
  tree += indent + number + " " + m_name + " (" +
          GetRuntimeClassName(typeid(*this)) + ")\n";
  if (details)
    *details += number + " " + m_name + "\n" + Describe() + "\n";
}

CComponent *CComponent::ResolvePathElement(const std::string &element) const {
  return element == "Parent" ? m_pParent : nullptr;
}

bool CComponent::SetName(const std::string &newName) {
  if (newName == m_name)
    return true;
  if (!IsValidComponentName(newName))
    return false;
  CUpdateScope scope;
  CParentComponent *parent = m_pParent;
  if (parent) {
    if (FindChild(parent, newName))
      return false;
    // A copy, because RenameChild needs the old name after m_name has changed.
    const std::string oldName = m_name;
    CNameChangeSet changes;
    BuildNameChangeSet(parent, oldName, changes);
    // Held under the new name, contexts of children that it now shadows go.
    ReleaseChildContextsOfName(parent, newName, changes);
    // Taken out and inserted again, since the new name can belong at another place in the sorted
    // array.
    RemoveChildEntry(parent->m_vChildren, this);
    InsertChildEntry(parent->m_vChildren, newName, this);
    m_name = newName;
    // Child contexts are entered under their component's name: the
    // contexts of this component move to the new name with it.
    for (CContext *context : parent->m_vContexts)
      if (!context->IsGenerated() && !IsInstantiatorContext(context))
        context->RenameChild(oldName, newName, this);
    // A context may already have bits from BuildNameChangeSet; the map merges them, so it gets one
    // event with all of them.
    for (CContext *context : m_vContexts)
      changes[context] |= ORVCE_NAME_CHANGED;
    SendNameChangeSet(changes);
  } else {
    m_name = newName;
  }
  NotifyChange(ORVCME_NAME_CHANGED);
  if (parent)
    parent->NotifyChange(ORVCME_CHILDREN_CHANGED);
  return true;
}

bool CComponent::SetParent(CParentComponent *newParent) {
  if (newParent == m_pParent)
    return true;
  if (typeid(*this) == typeid(CRoot))
    return false;
  Detach();
  if (!newParent)
    return true;
  CUpdateScope scope;
  // The ancestor test keeps the tree free of cycles, which GetTopmost needs in order to end.
  if (m_name.empty() || FindChild(newParent, m_name) ||
      newParent->IsSelfOrAncestor(this))
    return false;
  CNameChangeSet changes;
  // Looked up before the insertion, so the events go to the contexts this name led to until now,
  // not to the new child's.
  BuildNameChangeSet(newParent, m_name, changes);
  InsertChildEntry(newParent->m_vChildren, m_name, this);
  m_pParent = newParent;
  SendNameChangeSet(changes);
  NotifyChange(ORVCME_ATTACHED | ORVCME_PATH_CHANGED);
  newParent->NotifyChange(ORVCME_CHILDREN_CHANGED);
  Refresh();
  return true;
}

void CComponent::Detach() {
  if (!m_pParent)
    return;
  CUpdateScope scope;
  // Kept because the contexts of the old parent are needed below, after m_pParent is cleared.
  CParentComponent *oldParent = m_pParent;
  RemoveChildEntry(m_pParent->m_vChildren, this);
  m_pParent = nullptr;
  DestroyContexts();
  // A child that overrode a child of the instantiated chain leaves it
  // visible again.
  if (const auto *instantiator =
          dynamic_cast<const CInstantiator *>(oldParent)) {
    // A name such as "Base0" also affects the base list; any other name changes the children
    // alone.
    const std::uint16_t mask =
        IsBaseReferenceName(m_name)
            ? static_cast<std::uint16_t>(ORVCE_BASE_LIST_CHANGED |
                                         ORVCE_CHILDREN_CHANGED)
            : static_cast<std::uint16_t>(ORVCE_CHILDREN_CHANGED);
    const CComponent *member = instantiator->GetInstantiatedComponent();
    // Follows instantiators through what they instantiate; the depth limit ends the walk even if
    // that chain loops.
    for (std::size_t depth = 0; member && depth < 4096; ++depth) {
      const auto *parent = dynamic_cast<const CParentComponent *>(member);
      if (!parent)
        break;
      // The first member holding the name is enough: the event is sent once to each context and
      // the walk stops.
      if (FindChild(parent, m_name)) {
        // Loops over a copy, so an event that alters the parent's context list cannot invalidate
        // the iteration.
        for (CContext *context :
             std::vector<CContext *>(oldParent->m_vContexts))
          SendEvent(context, mask);
        break;
      }
      const auto *next = dynamic_cast<const CInstantiator *>(member);
      member = next ? next->GetInstantiatedComponent() : nullptr;
    }
  }
  NotifyChange(ORVCME_DETACHED);
}

CRoot *CComponent::GetRoot() const {
  // A subtree without a root at its top, such as a detached one, gives null.
  return dynamic_cast<CRoot *>(const_cast<CComponent *>(GetTopmost(this)));
}

std::string CComponent::GetPathString() const {
  return BuildComponentPath(this).ToString();
}

template <class Archive>
void CComponent::serialize(Archive &archive, const unsigned int /*version*/) {
  // Read straight into the name: no check, no notice; the component is not
  // attached while it is read.
  archive &boost::serialization::make_nvp("Name", m_name);
}

GV_INSTANTIATE_ARCHIVES(CComponent);

bool IsValidComponentName(const std::string &name) {
  // "Parent" is reserved because ResolvePathElement reads it as the step up.
  return name != "Parent" && IsIdentifier(name);
}

std::string MakeValidComponentName(const std::string &text) {
  std::string name = text;
  for (char &c : name) {
    // Tests bytes by ASCII range, independent of the locale; a two-byte UTF-8 letter becomes two
    // underscores.
    const bool letterOrDigit = (c >= 'a' && c <= 'z') ||
                               (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit)
      c = '_';
  }
  if (!name.empty() && name[0] >= '0' && name[0] <= '9')
    name.insert(name.begin(), '_');
  return name;
}

bool IsBaseReferenceName(const std::string &name) {
  // "Base" and a number without leading zeros.
  if (name.size() < 5 || name.compare(0, 4, "Base") != 0)
    return false;
  if (name[4] == '0')
    return name.size() == 5;
  // The size check above guarantees at least one character here, so a bare "Base" cannot pass as
  // an empty range.
  return std::all_of(name.begin() + 4, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string FormatBaseName(unsigned index) {
  return FormatString(true, "Base%u", index);
}

CComponentPath BuildComponentPath(const CComponent *component) {
  CComponentPath path;
  if (!component)
    return path;
  const CComponent *top = GetTopmost(component);
  if (!dynamic_cast<const CRoot *>(top))
    return path;
  std::vector<std::string> &elements = path.GetElements();
  // The climb collects names from the bottom, for example "Application", then "Engine"; reversed
  // they give "/Engine/Application". The root adds no name, so its own path is "/".
  for (const CComponent *c = component; c != top; c = c->GetParent())
    elements.push_back(c->GetName());
  std::reverse(elements.begin(), elements.end());
  path.SetAbsolute(true);
  return path;
}

CComponent *ResolveComponentPath(CComponent *start, const CComponentPath &path,
                                 CComponent **lastReached,
                                 std::string *failedElement) {
  if (!start) {
    if (lastReached)
      *lastReached = nullptr;
    return nullptr;
  }
  CComponent *current = start;
  if (path.IsAbsolute()) {
    CComponent *top = const_cast<CComponent *>(GetTopmost(start));
    if (!dynamic_cast<CRoot *>(top)) {
      if (lastReached)
        *lastReached = start;
      if (failedElement)
        *failedElement = "Root";
      return nullptr;
    }
    current = top;
  }
  // On "A/B" with no B below A, lastReached gets A and failedElement gets "B".
  for (const std::string &element : path.GetElements()) {
    CComponent *next = current->ResolvePathElement(element);
    if (!next) {
      if (lastReached)
        *lastReached = current;
      if (failedElement)
        *failedElement = element;
      return nullptr;
    }
    current = next;
  }
  if (lastReached)
    *lastReached = current;
  return current;
}

std::string FormatPointer(const void *pointer) {
  // Room for "0x", 16 digits and the closing null; a shorter address is padded with zeros to the
  // same length.
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof(text), "0x%016" PRIXPTR,
                reinterpret_cast<std::uintptr_t>(pointer));
  return text;
}
