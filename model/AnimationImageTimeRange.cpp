// AnimationImageTimeRange.cpp: the time range value and its layout.
#include "model/AnimationImageTimeRange.h"

#include "application/ContextLockGuard.h"

#include "framework/CustomDataArchive.h"

// Computes from the parent image's baked range the value (begin, end, factor), where the factor
// turns time minus begin into a fraction of the range.
template class CCustomParentData<CVectorValue<3, 4>, CAnimationImageContext,
                                 CAnimationImage, ORVCS_RESOLVED, 1>;
GV_INSTANTIATE_ARCHIVES(CAnimationImageTimeRangeBase);

CAnimationImageTimeRange::CAnimationImageTimeRange(const std::string &name)
    : CAnimationImageTimeRangeBase(name) {}

CAnimationImageTimeRange::~CAnimationImageTimeRange() = default;

bool CAnimationImageTimeRange::ComputeValueFromContexts(
    CVectorValue<3, 4> &value, CAnimationImageContext *parentContext,
    CAnimationImage * /*parentComponent*/) {
  // Held until the return, so both ends come from the same bake; parentContext must not be null,
  // as it is used untested.
  CContextLockGuard lock(*parentContext);
  const float begin = parentContext->GetBeginTime();
  const float end = parentContext->GetEndTime();
  value[0] = begin;
  value[1] = end;
  // A range from 2 to 6 gives 0.25, so time 3 maps to (3 - 2) * 0.25 = 0.25.
  value[2] = 1.0f / (end - begin);
  return true;
}

template <class Archive>
void CAnimationImageTimeRange::serialize(Archive &archive,
                                         const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CAnimationImageTimeRangeBase>(*this));
}

GV_REGISTER_COMPONENT("AnimationImageTimeRange", CAnimationImageTimeRange);
