// SamplerSettingText.h: the class and field values of a sampler setting as
// a short text, for comparing settings and lists of them in tests.
#ifndef GV_TESTS_IMAGE_SAMPLERSETTINGTEXT_H
#define GV_TESTS_IMAGE_SAMPLERSETTINGTEXT_H

#include "image/SamplerSetting.h"

#include "foundation/TextFormat.h"

#include <algorithm>
#include <string>
#include <vector>

namespace imagetest {

inline std::string Describe(const CBatchSetting &setting) {
  if (auto *s = dynamic_cast<const CTextureInterpolationSetting *>(&setting))
    return FormatString(true, "Interpolation %d %d %u", s->MinificationFilter,
                        s->MagnificationFilter, s->MaxAnisotropy);
  if (auto *s = dynamic_cast<const CMipMapSetting *>(&setting))
    return FormatString(true, "MipMap %d", s->Mode);
  if (auto *s = dynamic_cast<const CTextureAddressSetting *>(&setting))
    return FormatString(true, "Address %d %d %d (%g %g %g %g)", s->AddressModeU,
                        s->AddressModeV, s->AddressModeW, s->BorderColor.r,
                        s->BorderColor.g, s->BorderColor.b, s->BorderColor.a);
  if (auto *s = dynamic_cast<const CTextureThresholdSetting *>(&setting))
    return FormatString(true, "Threshold %d", s->Mode);
  if (auto *s = dynamic_cast<const CSRGBTextureSetting *>(&setting))
    return FormatString(true, "SRGB %d", s->UseSRGBTexture);
  return "other";
}

// The texts of the list, sorted: the order of classes within a setup is
// not fixed across builds.
template <class List>
std::vector<std::string> DescribeSorted(const List &list) {
  std::vector<std::string> texts;
  for (const CBatchSetting *setting : list)
    texts.push_back(Describe(*setting));
  std::sort(texts.begin(), texts.end());
  return texts;
}

} // namespace imagetest

#endif
