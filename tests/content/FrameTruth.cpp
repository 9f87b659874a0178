// FrameTruth.cpp: the start view's samples through the ray caster and a
// frame's shares against them.
#include "tests/content/FrameTruth.h"

#include <FreeImage.h>

#include <algorithm>

namespace contenttest {

namespace {

// Points checked across the light to either side at each reach: at most
// one and two thirds of a texel apart.
constexpr int kHoldSteps[kTruthReachCount] = {1, 3};

} // namespace

// Samples come row by row, starting half a spacing in: a spacing of 4 visits pixels 2, 6, 10 and
// so on. The spacing must be above zero, or the loops would not advance.
std::vector<STruthSample> ClassifyStartView(const CContentRayCaster &caster,
                                            float texel, int spacing) {
  const SContentCamera camera;
  std::vector<STruthSample> samples;
  for (int y = spacing / 2; y < camera.Height; y += spacing)
    for (int x = spacing / 2; x < camera.Width; x += spacing) {
      const SContentPixel pixel = caster.Classify(camera, x, y);
      if (pixel.Kind != EContentPixel::Lit &&
          pixel.Kind != EContentPixel::Shadow)
        continue;
      STruthSample sample;
      sample.X = x;
      sample.Y = y;
      sample.Kind = pixel.Kind;
      // The light direction runs from the light towards the scene, so its dot product with the
      // normal is negated to make surfaces turned to the light positive.
      sample.Facing = -pixel.Plane.dot(ContentLightDirection());
      const V3 direction = ContentPixelRay(camera, x, y);
      // Where the pixel's ray meets its plane, whose points p satisfy Plane.dot(p) = Offset. From
      // 10 above a level plane of offset 0, looking straight down, the distance is (0 - 10) / -1 =
      // 10.
      const V3 point =
          camera.Position +
          direction * ((pixel.Offset - pixel.Plane.dot(camera.Position)) /
                       pixel.Plane.dot(direction));
      const bool lit = pixel.Kind == EContentPixel::Lit;
      // Stops at the first reach that fails, so Holds counts an unbroken run from the shortest.
      // The bound is tested first because Holds also indexes both tables.
      while (sample.Holds < kTruthReachCount &&
             caster.HoldsAcrossTheLight(point, pixel.Plane, lit,
                                        kTruthReaches[sample.Holds] * texel,
                                        kHoldSteps[sample.Holds]))
        ++sample.Holds;
      samples.push_back(sample);
    }
  return samples;
}

SFrameVerdict JudgeFrame(const std::vector<STruthSample> &truth, int reach,
                         const std::function<float(int, int)> &luminance) {
  SFrameVerdict verdict;
  std::vector<float> lit;
  // Holds is a count and reach an index, so reach 0 needs Holds of at least 1.
  for (const STruthSample &sample : truth)
    if (sample.Holds > reach && sample.Kind == EContentPixel::Lit)
      lit.push_back(luminance(sample.X, sample.Y) / sample.Facing);
  // Without a lit sample there is no median to judge by, so all counts stay zero, the shadowed
  // ones too.
  if (lit.empty())
    return verdict;
  // Only the middle element has to be in its sorted place. An even count takes the upper middle,
  // the third smallest of four.
  std::nth_element(lit.begin(), lit.begin() + lit.size() / 2, lit.end());
  verdict.Threshold = 0.5f * lit[lit.size() / 2];
  for (const STruthSample &sample : truth) {
    if (sample.Holds <= reach)
      continue;
    // With a median of 0.8 the threshold is 0.4, and a surface of cosine 0.5 is dark below 0.2.
    const bool dark =
        luminance(sample.X, sample.Y) < verdict.Threshold * sample.Facing;
    if (sample.Kind == EContentPixel::Lit) {
      ++verdict.Lit;
      verdict.LitDark += dark ? 1 : 0;
    } else {
      ++verdict.Shadowed;
      verdict.ShadowedDark += dark ? 1 : 0;
    }
  }
  return verdict;
}

std::vector<STruthSample> InRegion(const std::vector<STruthSample> &truth,
                                   const SFrameRegion &region) {
  std::vector<STruthSample> inside;
  for (const STruthSample &sample : truth)
    if (region.Contains(sample.X, sample.Y))
      inside.push_back(sample);
  return inside;
}

void WriteTruthImage(const std::vector<STruthSample> &truth, int reach,
                     int spacing, const std::string &file) {
  const SContentCamera camera;
  FIBITMAP *bitmap = FreeImage_Allocate(camera.Width, camera.Height, 24);
  if (!bitmap)
    return;
  for (int y = 0; y < camera.Height; ++y) {
    // FreeImage stores the bottom row first, so y is flipped.
    BYTE *row = FreeImage_GetScanLine(bitmap, camera.Height - 1 - y);
    for (int x = 0; x < camera.Width; ++x) {
      row[x * 3 + FI_RGBA_RED] = 40;
      row[x * 3 + FI_RGBA_GREEN] = 40;
      row[x * 3 + FI_RGBA_BLUE] = 120;
    }
  }
  for (const STruthSample &sample : truth) {
    // The reach is tested first, so a left-out sample is grey whichever kind it is.
    const BYTE value = sample.Holds <= reach                  ? 128
                       : sample.Kind == EContentPixel::Lit ? 255
                                                              : 0;
    // Each sample fills a square of spacing pixels a side, from -2 to 1 for 4 and from -2 to 2 for
    // 5. The squares meet without overlapping if the spacing is the one the samples were taken
    // with.
    for (int dy = -spacing / 2; dy < spacing - spacing / 2; ++dy) {
      const int y = sample.Y + dy;
      // Squares at the border can reach past the picture.
      if (y < 0 || y >= camera.Height)
        continue;
      BYTE *row = FreeImage_GetScanLine(bitmap, camera.Height - 1 - y);
      for (int dx = -spacing / 2; dx < spacing - spacing / 2; ++dx) {
        const int x = sample.X + dx;
        if (x < 0 || x >= camera.Width)
          continue;
        row[x * 3 + FI_RGBA_RED] = value;
        row[x * 3 + FI_RGBA_GREEN] = value;
        row[x * 3 + FI_RGBA_BLUE] = value;
      }
    }
  }
  FreeImage_Save(FIF_PNG, bitmap, file.c_str(), 0);
  FreeImage_Unload(bitmap);
}

} // namespace contenttest
