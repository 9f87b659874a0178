// PersistentContextPath.h: a context's place named by the components and the
// kinds of steps that lead from the root component to it, valid while its
// contexts are lowered, released and made again.
#ifndef GV_FRAMEWORK_PERSISTENTCONTEXTPATH_H
#define GV_FRAMEWORK_PERSISTENTCONTEXTPATH_H

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <functional>
#include <string>

class CComponent;
class CContext;

enum ORV_CONTEXT_PATH_STEP : std::int32_t {
  // The component is the instantiated component of the previous step's.
  ORVCPS_GENERATION = 0,
  // The component is a descendant of the previous step's (of the root
  // component for the first step).
  ORVCPS_DESCENDANT = 1
};

struct SContextPathStep {
  CComponent *Component;
  std::int32_t Kind;
};

// The first step is a descendant step; a run of descent keeps only its last
// component, the others follow from the parent links. The empty path names
// no place. Paths hold plain component pointers: whoever keeps one drops it
// before one of its components is destroyed.
//
// Order: fewer steps first, then step by step by component address and by
// kind (generation before descendant).
class CPersistentContextPath {
public:
  typedef boost::container::small_vector<SContextPathStep, 3> CStepArray;

  CPersistentContextPath() = default;
  // The place of the context; empty when it is not below the root context.
  explicit CPersistentContextPath(const CContext *context);
  // One descendant step to the component.
  explicit CPersistentContextPath(CComponent *component);

  const CStepArray &GetSteps() const { return m_vSteps; }
  bool IsEmpty() const { return m_vSteps.empty(); }
  // The component of the last step; null for the empty path.
  CComponent *GetLastComponent() const;

  // Extends the path to the child of its last component: false for the
  // empty path, a child of another component, or a child shadowed by a
  // same-named child that a child lookup finds first.
  bool AppendDescendant(CComponent *child);
  // Extends the path to the component that its last component, an
  // instantiator, instantiates; false otherwise.
  bool AppendGeneration(CComponent *instantiated);
  // Drops the steps after the last descendant step; a path without one
  // becomes empty.
  void TrimGenerations();

  // The live context at the place, or null. With create false nothing is
  // made or raised; with create true missing child contexts are made and
  // instantiator contexts resolved on the way.
  CContext *FindContext(bool create) const;
  // " --descendant--> " or " --generation--> " and the component's path
  // text for each step.
  std::string ToString() const;
  // Whether the context at the place must be registered: its component
  // requires registration and no definition folder lies on the way.
  bool RequiresRegistration() const;
  // Whether the place lies inside a definition folder.
  bool IsInsideDefinition() const;
  // Raises the context at the place to ORVCS_REGISTERED when the place
  // requires registration; a failure is logged as a warning.
  void RegisterIfRequired() const;
  // RegisterIfRequired for a place known to require registration.
  void Register() const;
  // Calls the visitor with the path of every place below the path's last
  // component, depth first: a place, everything below it, then its
  // generated places. The path is restored afterwards.
  void ForEachPathBelow(
      const std::function<void(const CPersistentContextPath &)> &visitor);

  bool operator<(const CPersistentContextPath &other) const;
  bool operator==(const CPersistentContextPath &other) const;

private:
  // The components from below the root down to the first step's component;
  // false when the path does not fit the tree.
  bool ListComponents(
      boost::container::small_vector<CComponent *, 8> &components) const;

  CStepArray m_vSteps;
};

// Strict weak order of step arrays as the paths order.
bool ComparePersistentPaths(const CPersistentContextPath::CStepArray &a,
                            const CPersistentContextPath::CStepArray &b);

#endif
