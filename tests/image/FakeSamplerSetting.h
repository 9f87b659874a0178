// FakeSamplerSetting.h: stand-ins for the sampler settings, batch settings
// that say they are sampler settings and carry a tag to tell them apart.
#ifndef GV_TESTS_IMAGE_FAKESAMPLERSETTING_H
#define GV_TESTS_IMAGE_FAKESAMPLERSETTING_H

#include "render/BatchSetting.h"

// Each Kind is a class of its own, so that setups hold one of each.
template <int Kind> class CFakeSamplerSetting : public CBatchSetting {
public:
  explicit CFakeSamplerSetting(int tag = 0) : Tag(tag) {}
  bool IsSamplerSetting() const override { return true; }
  CBatchSetting *Clone() const override {
    return new CFakeSamplerSetting(Tag);
  }

  int Tag;
};

typedef CFakeSamplerSetting<0> CFakeInterpolationSetting;
typedef CFakeSamplerSetting<1> CFakeAddressSetting;

#endif
