// PersistentContextPath.cpp: building persistent paths from contexts,
// extending them, finding their contexts, and enumerating the places below
// a path.
#include "framework/PersistentContextPath.h"

#include "framework/Context.h"
#include "framework/ContextLookup.h"
#include "framework/Instantiator.h"
#include "framework/ParentComponent.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// More steps than any tree can have: a longer walk follows a cycle of
// instantiators.
constexpr std::size_t kMaxSteps = 4096;

// This has to stay the same type as the parameter of ListComponents in the header. Up to eight
// components fit without a heap allocation.
typedef boost::container::small_vector<CComponent *, 8> CComponentChain;

// Null stands both for a component that is no instantiator and for an instantiator whose target is
// null; callers treat either as the end of a chain of instantiations.
CComponent *GetInstantiated(const CComponent *component) {
  const CInstantiator *instantiator =
      dynamic_cast<const CInstantiator *>(component);
  return instantiator ? instantiator->GetInstantiatedComponent() : nullptr;
}

bool IsDefinitionParent(const CComponent *component) {
  const CParentComponent *parent =
      dynamic_cast<const CParentComponent *>(component);
  return parent && parent->IsDefinitionParent();
}

// Climbs the parent links, so the component must not be null. The cast gives null when the topmost
// component is no CRoot, which is how callers notice a tree without a root.
CRoot *GetTopRoot(CComponent *component) {
  while (component->GetParent())
    component = component->GetParent();
  return dynamic_cast<CRoot *>(component);
}

// The context entered under the name in the context's place.
CContext *FindEnteredChild(CContext *context, const std::string &name) {
  // The binary search relies on the entries being ascending by name. It stops at the first name
  // not less than the key, so the equality test is what tells a hit from the next larger name.
  const CContextChildArray &children =
      context->GetPlaceContext()->GetChildren();
  auto position =
      std::lower_bound(children.begin(), children.end(), name,
                       [](const SContextChildEntry &entry,
                          const std::string &key) { return entry.Name < key; });
  return position != children.end() && position->Name == name ? position->Child
                                                              : nullptr;
}

} // namespace

// Collects the places from the context up to the root, then walks that list downwards to write the
// steps, and last adds the generated contexts. A link that does not fit leaves the path empty,
// never partial. Example: the instantiator A below the root instantiates D, which has the child C.
// The context of C below A's context gives A (descendant), D (generation), C (descendant).
CPersistentContextPath::CPersistentContextPath(const CContext *context) {
  if (!context)
    return;
  const CContext *place = context->GetPlaceContext();
  boost::container::small_vector<const CContext *, 8> listed;
  const CContext *current = place;
  listed.push_back(current);
  // Climbing stops at a context below ORVCS_DEFINED or without a parent. Whatever it stops at must
  // pass the root test below, so a context cut off from the root gives the empty path.
  while (current->GetState() >= ORVCS_DEFINED && current->GetParent()) {
    current = current->GetParent()->GetPlaceContext();
    listed.push_back(current);
    if (listed.size() > kMaxSteps)
      return;
  }
  const CContext *top = listed.back();
  if (top->GetState() == ORVCS_CREATED ||
      !dynamic_cast<CRoot *>(top->GetComponent()))
    return;
  // The root's step is only a start: the first descent overwrites its component. The place /A/B
  // therefore ends as the single step B, and the root stays in the path only when it is the place
  // itself.
  CComponent *previous = top->GetComponent();
  m_vSteps.push_back(SContextPathStep{previous, ORVCPS_DESCENDANT});
  for (std::size_t i = listed.size() - 1; i-- > 0;) {
    CComponent *component = listed[i]->GetComponent();
    CComponent *parent = component ? component->GetParent() : nullptr;
    if (!parent) {
      m_vSteps.clear();
      return;
    }
    // A parent other than the previous component means that the child was reached through an
    // instantiator. Each hop along the targets is written as a generation step until the parent is
    // met; running out of targets, or going round a cycle up to the limit, empties the path.
    while (previous != parent) {
      previous = GetInstantiated(previous);
      if (!previous || m_vSteps.size() > kMaxSteps) {
        m_vSteps.clear();
        return;
      }
      m_vSteps.push_back(SContextPathStep{previous, ORVCPS_GENERATION});
    }
    // After a descendant step the component is overwritten, which keeps a run of descent at one
    // step. After a generation step a new one is needed, or the instantiation would be lost.
    if (m_vSteps.back().Kind == ORVCPS_DESCENDANT)
      m_vSteps.back().Component = component;
    else
      m_vSteps.push_back(SContextPathStep{component, ORVCPS_DESCENDANT});
    previous = component;
  }
  // A generated context: from its place along the generated contexts.
  for (const CContext *generated = place; generated != context;) {
    generated = generated->GetTarget();
    // The targets must lead through generated contexts to the given one. Otherwise the steps are
    // dropped, since they would name the place instead of the context asked for.
    if (!generated || !generated->IsGenerated() ||
        m_vSteps.size() > kMaxSteps) {
      m_vSteps.clear();
      return;
    }
    m_vSteps.push_back(
        SContextPathStep{generated->GetComponent(), ORVCPS_GENERATION});
  }
}

CPersistentContextPath::CPersistentContextPath(CComponent *component) {
  if (component)
    m_vSteps.push_back(SContextPathStep{component, ORVCPS_DESCENDANT});
}

CComponent *CPersistentContextPath::GetLastComponent() const {
  return m_vSteps.empty() ? nullptr : m_vSteps.back().Component;
}

bool CPersistentContextPath::AppendDescendant(CComponent *child) {
  CComponent *last = GetLastComponent();
  if (!last || !child || child->GetParent() != last)
    return false;
  // Moving a path that ends in A on to A's child B keeps one step: A can be found again as B's
  // parent.
  if (m_vSteps.back().Kind == ORVCPS_DESCENDANT) {
    m_vSteps.back().Component = child;
    return true;
  }
  // A child lookup searches the components before the last one first.
  for (std::size_t j = m_vSteps.size() - 1; j-- > 0;) {
    // Example: with the steps A (descendant), D (generation), a child C of D is refused if A has a
    // child C of its own. The search ends with the nearest descendant step, because that is where
    // the instantiation run starts.
    const CParentComponent *parent =
        dynamic_cast<const CParentComponent *>(m_vSteps[j].Component);
    if (parent && FindChild(parent, child->GetName()))
      return false;
    if (m_vSteps[j].Kind == ORVCPS_DESCENDANT)
      break;
  }
  m_vSteps.push_back(SContextPathStep{child, ORVCPS_DESCENDANT});
  return true;
}

bool CPersistentContextPath::AppendGeneration(CComponent *instantiated) {
  CComponent *last = GetLastComponent();
  if (!last || !instantiated || GetInstantiated(last) != instantiated)
    return false;
  m_vSteps.push_back(SContextPathStep{instantiated, ORVCPS_GENERATION});
  return true;
}

void CPersistentContextPath::TrimGenerations() {
  while (!m_vSteps.empty() && m_vSteps.back().Kind != ORVCPS_DESCENDANT)
    m_vSteps.pop_back();
}

// Two positions move together: the context reached so far and the component it should stand for.
// Each round takes a run of generation steps and the descendant step that ends it. The steps are
// checked against the present tree, so a path that no longer matches it gives null.
CContext *CPersistentContextPath::FindContext(bool create) const {
  if (m_vSteps.empty() || !m_vSteps.front().Component)
    return nullptr;
  CRoot *root = GetTopRoot(m_vSteps.front().Component);
  if (!root)
    return nullptr;
  CContext *context = root->GetRootContext();
  CComponent *component = root;
  const std::size_t count = m_vSteps.size();
  std::size_t i = 0;
  while (i < count && context) {
    const std::size_t runBegin = i;
    CComponent *runComponent = component;
    // Only the component moves here. The context is left at the instantiator, because children
    // reached through an instantiation are entered there and not at the instantiated component.
    for (; i < count && m_vSteps[i].Kind == ORVCPS_GENERATION; ++i) {
      if (!m_vSteps[i].Component ||
          GetInstantiated(runComponent) != m_vSteps[i].Component)
        return nullptr;
      runComponent = m_vSteps[i].Component;
    }
    if (i == count) {
      // The path ends with generated contexts.
      for (std::size_t k = runBegin; k < count && context; ++k) {
        // Without create, a context below ORVCS_RESOLVED ends the search with null. With create it
        // is raised first, and a CCausalException from that becomes a warning and null.
        if (create) {
          try {
            context->RaiseState(ORVCS_RESOLVED);
          } catch (CCausalException &exception) {
            GetLogger().LogWarning(
                "Resolving the persistent context " + ToString() +
                " failed, because the instantiator context at " +
                context->GetPathString() + " could not be resolved:\n" +
                exception.FormatCauses());
            return nullptr;
          }
        }
        context = context->GetState() >= ORVCS_RESOLVED ? context->GetTarget()
                                                        : nullptr;
      }
      return context;
    }
    // A descendant step: the context walks down the parent chain, staying
    // at the instantiator context across the generation run.
    CComponent *target = m_vSteps[i].Component;
    // Parent links lead upwards, so the chain is gathered from the target to the end of the run
    // and then walked in reverse. Reaching a null parent means that the target does not lie below
    // it.
    CComponentChain chain;
    for (CComponent *c = target; c != runComponent; c = c->GetParent()) {
      if (!c || chain.size() > kMaxSteps)
        return nullptr;
      chain.push_back(c);
    }
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
      const std::string &name = (*c)->GetName();
      // The bases are tried only when the plain lookup finds nothing. Both calls serve to get the
      // child entered; the answer is taken from the entered children below.
      if (create && !FindChildContext(context, name, true, nullptr))
        FindContextThroughBases(context, name, true, nullptr, nullptr);
      CContext *child = FindEnteredChild(context, name);
      // The name alone is not enough: a same-named child that stands for another component is a
      // different place.
      if (!child || child->GetComponent() != *c)
        return nullptr;
      context = child;
    }
    component = target;
    ++i;
  }
  return context;
}

std::string CPersistentContextPath::ToString() const {
  std::string text;
  for (const SContextPathStep &step : m_vSteps) {
    text += step.Kind == ORVCPS_GENERATION ? " --generation--> "
                                           : " --descendant--> ";
    std::string path = step.Component ? step.Component->GetPathString() : "";
    // A component without a path text still shows its name, as in "<unknown-path>/Arm"; a null
    // component leaves nothing after the slash.
    if (path.empty())
      path = "<unknown-path>/" +
             (step.Component ? std::string(step.Component->GetName()) : "");
    text += path;
  }
  return text;
}

// Climbs from the step's component to the root and reverses what it gathered, so /A/B gives A, B
// without the root. On false the array may already hold some components, so callers must not use
// it then.
bool CPersistentContextPath::ListComponents(CComponentChain &components) const {
  if (m_vSteps.empty() || !m_vSteps.front().Component)
    return false;
  CComponent *current = GetTopRoot(m_vSteps.front().Component);
  if (!current)
    return false;
  for (const SContextPathStep &step : m_vSteps) {
    if (step.Kind == ORVCPS_GENERATION) {
      if (!step.Component || GetInstantiated(current) != step.Component)
        return false;
      components.push_back(step.Component);
      current = step.Component;
      continue;
    }
    const std::size_t begin = components.size();
    for (CComponent *c = step.Component; c != current; c = c->GetParent()) {
      if (!c)
        return false;
      components.push_back(c);
    }
    std::reverse(components.begin() + static_cast<std::ptrdiff_t>(begin),
                 components.end());
    return true;
  }
  return true;
}

// The tests on the last component come first, as they need no list. A path that does not fit the
// tree counts as not requiring registration.
bool CPersistentContextPath::RequiresRegistration() const {
  CComponent *last = GetLastComponent();
  if (!last || !last->RequiresRegistration() || IsDefinitionParent(last))
    return false;
  CComponentChain components;
  if (!ListComponents(components))
    return false;
  for (std::size_t i = 0; i + 1 < components.size(); ++i)
    if (IsDefinitionParent(components[i]))
      return false;
  return true;
}

// This is not the negation of RequiresRegistration: both give false for the empty path and for one
// that does not fit the tree.
bool CPersistentContextPath::IsInsideDefinition() const {
  CComponent *last = GetLastComponent();
  if (!last)
    return false;
  if (IsDefinitionParent(last))
    return true;
  CComponentChain components;
  if (!ListComponents(components))
    return false;
  for (std::size_t i = 0; i + 1 < components.size(); ++i)
    if (IsDefinitionParent(components[i]))
      return true;
  return false;
}

void CPersistentContextPath::RegisterIfRequired() const {
  if (RequiresRegistration())
    Register();
}

// A place without a context is passed over silently; a CCausalException is logged and goes no
// further.
void CPersistentContextPath::Register() const {
  try {
    // Looked up first without creating: the usual context is there, and
    // then a lookup that may create finds the same one at twice the cost.
    CContext *context = FindContext(false);
    if (!context)
      context = FindContext(true);
    if (context)
      context->RaiseState(ORVCS_REGISTERED);
  } catch (CCausalException &exception) {
    GetLogger().LogWarning(exception.FormatCauses());
  }
}

namespace {

// The components whose children a child lookup from the place of `last`
// searches: the component, then what it instantiates, through chains of
// instantiators.
CComponentChain SearchedComponents(CComponent *last) {
  CComponentChain chain{last};
  for (CComponent *member = last; GetInstantiated(member);) {
    CComponent *next = GetInstantiated(member);
    // Instantiators may lead back to one another; a component already in the chain ends it.
    if (std::find(chain.begin(), chain.end(), next) != chain.end())
      break;
    if (dynamic_cast<CInstantiator *>(next)) {
      chain.push_back(next);
      member = next;
      continue;
    }
    if (dynamic_cast<CParentComponent *>(next))
      chain.push_back(next);
    break;
  }
  return chain;
}

} // namespace

// The path itself is the cursor: it is edited in place and handed to the visitor, so a visitor
// that wants to keep a path must copy it. Nothing is visited when the path is empty or ends with a
// generation step, or when its last component is no CParentComponent.
void CPersistentContextPath::ForEachPathBelow(
    const std::function<void(const CPersistentContextPath &)> &visitor) {
  // One level per place whose children are being visited, kept on the heap
  // so that a tree as deep as a long bone chain needs no deep call stack.
  struct SLevel {
    CComponent *Last;
    CComponentChain Chain;
    std::set<std::string> Seen;
    std::size_t Length;
    std::size_t K = 0; // member of the chain whose children are visited
    std::size_t C = 0; // next child of that member
  };
  std::vector<SLevel> levels;
  const auto descend = [&] {
    if (m_vSteps.empty() || m_vSteps.back().Kind != ORVCPS_DESCENDANT)
      return;
    CComponent *last = m_vSteps.back().Component;
    if (!dynamic_cast<CParentComponent *>(last))
      return;
    levels.push_back(
        SLevel{last, SearchedComponents(last), {}, m_vSteps.size()});
  };
  // The end of a place's branch, once everything below it is visited: its
  // generated places, then the path of its level again.
  const auto finishBranch = [&](const SLevel &level) {
    const std::size_t length = m_vSteps.size();
    // Follows the child's targets, adding one generation step and one visit for each. The limit
    // ends the walk when the instantiators form a cycle.
    for (CComponent *instantiated = GetInstantiated(m_vSteps.back().Component);
         instantiated && m_vSteps.size() - length < kMaxSteps;
         instantiated = GetInstantiated(instantiated)) {
      m_vSteps.push_back(SContextPathStep{instantiated, ORVCPS_GENERATION});
      visitor(*this);
    }
    m_vSteps.resize(length);
    // K still names the member that the finished child came from. A child of the place itself had
    // overwritten the last step, so that component is put back; a child of a later member had
    // added steps, so these are cut off.
    if (level.K == 0)
      m_vSteps.back().Component = level.Last;
    else
      m_vSteps.resize(level.Length);
  };

  descend();
  while (!levels.empty()) {
    SLevel &level = levels.back();
    CComponent *child = nullptr;
    while (level.K != level.Chain.size()) {
      const CChildArray &children =
          static_cast<CParentComponent *>(level.Chain[level.K])->GetChildren();
      if (level.C == children.size()) {
        ++level.K;
        level.C = 0;
        continue;
      }
      const SChildEntry &entry = children[level.C++];
      // An earlier member's child hides a later one of the same name, as in a child lookup. A
      // chain of one needs no set, since names are unique within a parent.
      if (level.Chain.size() > 1 && !level.Seen.insert(entry.Name).second)
        continue;
      child = entry.Child;
      break;
    }
    if (!child) {
      levels.pop_back();
      if (!levels.empty())
        finishBranch(levels.back());
      continue;
    }
    if (level.K == 0) {
      m_vSteps.back().Component = child;
    } else {
      // Example: for K = 1 the path A becomes A, D (generation), C (descendant), where D is the
      // second member of the chain and C its child.
      for (std::size_t j = 1; j <= level.K; ++j)
        m_vSteps.push_back(SContextPathStep{level.Chain[j], ORVCPS_GENERATION});
      m_vSteps.push_back(SContextPathStep{child, ORVCPS_DESCENDANT});
    }
    visitor(*this);
    const std::size_t depth = levels.size();
    // This may grow the vector and leave the reference level dangling, so levels.back() is used
    // from here on. An unchanged depth means that the child has nothing to descend into, and its
    // branch ends at once; otherwise it ends when the new level is popped.
    descend();
    if (levels.size() == depth)
      finishBranch(levels.back());
  }
}

bool ComparePersistentPaths(const CPersistentContextPath::CStepArray &a,
                            const CPersistentContextPath::CStepArray &b) {
  if (a.size() != b.size())
    return a.size() < b.size();
  // The built-in < on pointers to unrelated objects has no specified result; std::less gives the
  // total order that sorting needs. The order follows addresses, so it can differ from run to run.
  const std::less<const CComponent *> less;
  for (std::size_t i = 0; i != a.size(); ++i) {
    if (a[i].Component != b[i].Component)
      return less(a[i].Component, b[i].Component);
    if (a[i].Kind != b[i].Kind)
      return a[i].Kind < b[i].Kind;
  }
  return false;
}

bool CPersistentContextPath::operator<(
    const CPersistentContextPath &other) const {
  return ComparePersistentPaths(m_vSteps, other.m_vSteps);
}

// Compares the same fields as the order does, so two paths are equal exactly when neither is less
// than the other.
bool CPersistentContextPath::operator==(
    const CPersistentContextPath &other) const {
  if (m_vSteps.size() != other.m_vSteps.size())
    return false;
  for (std::size_t i = 0; i != m_vSteps.size(); ++i)
    if (m_vSteps[i].Component != other.m_vSteps[i].Component ||
        m_vSteps[i].Kind != other.m_vSteps[i].Kind)
      return false;
  return true;
}
