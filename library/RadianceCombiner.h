// RadianceCombiner.h: the definition that forms a weighted sum of radiance
// terms.
#ifndef GV_LIBRARY_RADIANCECOMBINER_H
#define GV_LIBRARY_RADIANCECOMBINER_H

#include "framework/ParentComponent.h"

#include <cstdint>
#include <string>

// For n terms: "Implementation" with a chain of functions, "MultiplyRadiance0"
// (ScaleRadiance of "Factor0" and "Radiance0") and, for i from 1 to n - 1,
// "MultiplyRadiance%u" (ScaleAndAddRadiance of "Factor%u", "Radiance%u" and
// the previous step's "OutRadiance"), and the reference "CombinedRadiance"
// to the last step's output. For 0 terms "Implementation" holds the define
// "NULL_RADIANCE" (0, 0, 0) and "CombinedRadiance" names it. The inputs
// "Factor%u" and "Radiance%u" are children of the instantiating component.
// Archives hold the CParentComponent part, with the children, as "BaseType"
// (the count is not stored); loading constructs it named
// "RadianceCombiner" without children.
class CRadianceCombiner : public CParentComponent {
public:
  // Named "RadianceCombiner", without children; for loading.
  CRadianceCombiner();
  // Named `name`, or "RadianceCombiner%u" of the count when it is empty.
  CRadianceCombiner(std::uint32_t termCount, const std::string &name);
  ~CRadianceCombiner() override;

  // Deletes every child, last first, and builds the subtree for the count,
  // in one update scope.
  void BuildImplementation(std::uint32_t termCount);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CRadianceCombiner)

#endif
