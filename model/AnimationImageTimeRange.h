// AnimationImageTimeRange.h: the float3 (begin, end, 1 / (end - begin)) of
// the baked range of its parent animation image, for the skinning shaders.
#ifndef GV_MODEL_ANIMATIONIMAGETIMERANGE_H
#define GV_MODEL_ANIMATIONIMAGETIMERANGE_H

#include "model/AnimationImage.h"

#include "framework/CustomParentData.h"

#include "foundation/VectorValue.h"

#include <string>

typedef CCustomParentData<CVectorValue<3, 4>, CAnimationImageContext,
                          CAnimationImage, ORVCS_RESOLVED, 1>
    CAnimationImageTimeRangeBase;

extern template class CCustomParentData<CVectorValue<3, 4>,
                                        CAnimationImageContext, CAnimationImage,
                                        ORVCS_RESOLVED, 1>;

// A child of its animation image, bound as "Parent" (required, resolved;
// a new bake computes the value again). The parent is locked while the
// range is read, which bakes it first. Equal begin and end give an
// infinite third component. Archives hold the base part as "BaseType";
// loading constructs it named "AnimationImageTimeRange".
class CAnimationImageTimeRange : public CAnimationImageTimeRangeBase {
public:
  explicit CAnimationImageTimeRange(
      const std::string &name = "AnimationImageTimeRange");
  ~CAnimationImageTimeRange() override;

  bool ComputeValueFromContexts(CVectorValue<3, 4> &value,
                                CAnimationImageContext *parentContext,
                                CAnimationImage *parentComponent) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CAnimationImageTimeRange)

#endif
