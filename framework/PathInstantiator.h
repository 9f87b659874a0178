// PathInstantiator.h: an instantiator of the component at the path it holds.
#ifndef GV_FRAMEWORK_PATHINSTANTIATOR_H
#define GV_FRAMEWORK_PATHINSTANTIATOR_H

#include "framework/PathInstantiatorBase.h"

// It looks for the component at its first update, when it is placed in the
// tree, and whenever its path is set.
class CPathInstantiator : public CPathInstantiatorBase {
public:
  explicit CPathInstantiator(const std::string &name = "PathInstantiator",
                             const CComponentPath &path = CComponentPath());
  ~CPathInstantiator() override;

  // A copy of the path.
  CComponentPath GetPath() const override;
  // Replaces the elements and the absolute flag, then re-targets.
  void SetPath(const CComponentPath &path);

private:
  GV_DECLARE_SERIALIZE();

  CComponentPath m_path;
};

#endif
