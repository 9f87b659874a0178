// FrameTruth.h: the content ray caster's classification of a whole start
// view, sampled on a grid, with how far across the light each sample's
// light or shadow holds; and the judgement of a drawn frame against it.
#ifndef GV_TESTS_CONTENT_FRAMETRUTH_H
#define GV_TESTS_CONTENT_FRAMETRUTH_H

#include "tools/content/ContentRayCaster.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace contenttest {

// The reaches (in texels of the scene's shadow map) that a sample's light
// or shadow is checked to hold across: the techniques' reaches, ascending.
inline constexpr float kTruthReaches[] = {1.0f, 5.0f};
inline constexpr int kTruthReachCount = 2;

// One sample of the start view: its pixel, the truth there and how many
// of kTruthReaches (from the first) its light or shadow holds across.
struct STruthSample {
  int X = 0, Y = 0;
  EContentPixel Kind = EContentPixel::Background;
  std::uint8_t Holds = 0;
  // The cosine between the surface's normal and the way to the light.
  float Facing = 1.0f;
};

// Every `spacing`-th pixel of the start view in x and y (from spacing / 2)
// that the ray caster finds lit or in shadow, with the reaches it holds
// across in the scene's shadow map's texels.
std::vector<STruthSample> ClassifyStartView(const CContentRayCaster &caster,
                                            float texel, int spacing);

// A frame against the truth, leaving out the samples whose light or
// shadow does not hold across the reach (the index into kTruthReaches). A
// pixel counts as dark below half of what the light gives it: its cosine
// to the light times the median, over the truth's lit samples that are
// counted, of luminance over cosine (surfaces turned from the light, as a
// pipe's flanks, are lit less and are no shadow).
struct SFrameVerdict {
  std::size_t Shadowed = 0, Lit = 0;
  std::size_t ShadowedDark = 0, LitDark = 0;
  // Half the median of luminance over cosine of the lit samples.
  float Threshold = 0.0f;
  // The shares in per cent: truth-shadow samples shown dark, truth-lit
  // samples shown lit.
  double ShadowShownDark() const {
    return Shadowed ? 100.0 * double(ShadowedDark) / double(Shadowed) : 0.0;
  }
  double LitShownLit() const {
    return Lit ? 100.0 * double(Lit - LitDark) / double(Lit) : 0.0;
  }
};

// `luminance(x, y)` gives the frame's luminance at a pixel, 0 to 1.
SFrameVerdict JudgeFrame(const std::vector<STruthSample> &truth, int reach,
                         const std::function<float(int, int)> &luminance);

// Pixels of the region (x0 <= x < x1, y0 <= y < y1) only.
struct SFrameRegion {
  int X0 = 0, Y0 = 0, X1 = 1 << 30, Y1 = 1 << 30;
  bool Contains(int x, int y) const {
    return x >= X0 && x < X1 && y >= Y0 && y < Y1;
  }
};

std::vector<STruthSample> InRegion(const std::vector<STruthSample> &truth,
                                   const SFrameRegion &region);

// Writes the truth as a picture (lit white, shadow black, left out grey at
// the reach, background blue) into the PNG file, to look at beside a frame.
void WriteTruthImage(const std::vector<STruthSample> &truth, int reach,
                     int spacing, const std::string &file);

} // namespace contenttest

#endif
