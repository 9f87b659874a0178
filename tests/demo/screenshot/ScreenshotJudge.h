// ScreenshotJudge.h: what the screenshot tests know about the program's
// pictures: the screenshot name, images read through FreeImage, the probe
// table, the pixel checks and the comparison with stored references.
#ifndef GV_TESTS_DEMO_SCREENSHOT_SCREENSHOTJUDGE_H
#define GV_TESTS_DEMO_SCREENSHOT_SCREENSHOTJUDGE_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace demoshot {

// The parts of a screenshot's file name: the local time, every setting's
// option index, the mean frame time and the client-area size.
struct SScreenshotName {
  std::string time; // "%y-%m-%d_%H-%M-%S"
  std::vector<unsigned> indices;
  double frameMilliseconds = 0.0;
  unsigned width = 0, height = 0;
};
// Empty when the name (without folder) does not have that shape.
std::optional<SScreenshotName> ParseScreenshotName(const std::string &name);

// An image as red, green and blue floats in [0, 1], rows from the top, and
// its alpha, one float a pixel (empty: opaque).
struct SImage {
  int width = 0, height = 0;
  std::vector<float> rgb;
  std::vector<float> alpha;
  float Alpha(std::size_t pixel) const {
    return alpha.empty() ? 1.0f : alpha[pixel];
  }
  const float *Pixel(int x, int y) const {
    return &rgb[(std::size_t(y) * width + x) * 3];
  }
};
// PNG or TIFF of 8 or 16 bits per channel, or floats; empty on failure.
SImage ReadImage(const std::filesystem::path &file);
// Writes an 8-bit RGB PNG; false when it cannot.
bool WriteImage(const std::filesystem::path &file, const SImage &image);
// The mean of each 4 x 4 block, rounded to 8 bits as a PNG keeps it.
SImage BoxFilter4(const SImage &image);
// Rec. 709 luminance.
float Luminance(const float *rgb);

struct SProbe {
  SProbe() = default;
  SProbe(int x_, int y_, bool lit_) : x(x_), y(y_), lit(lit_) {}
  int x = 0, y = 0;
  bool lit = false;
  // Empty for the probes that stand clear of every shadow edge; else the
  // feature the probe shows ("contact", "thin", "high", "gap"), and
  // `penumbra` for the edge of a high caster's shadow.
  std::string feature;
  bool penumbra = false;
};
// The probes of one environment from "models/Probes.txt": lines of
// "environment x y lit|shadow|penumbra [feature]".
std::vector<SProbe> ReadProbes(const std::filesystem::path &table,
                               const std::string &environment);

// How strictly the probes are judged.
enum class EProbeCheck {
  Strict,    // every lit probe bright and above every shadowed one
  MeansOnly, // wide penumbrae: only the means are ordered
  None,      // a combination known to shade everything as shadow
};
// An empty string when the frame passes: not black (mean luminance at least
// `meanFloor`, 5 % of the pixels off the most common colour) and, unless
// `check` is None, lit and shadowed where the probes clear of shadow edges
// say, and the shadowed feature probes named in `keptFeatures` below a
// quarter of the darkest lit probe; else what failed.
std::string JudgeFrame(const SImage &image, const std::vector<SProbe> &probes,
                       EProbeCheck check, float meanFloor = 0.05f,
                       const std::vector<std::string> &keptFeatures = {});
// The mean luminance of the probes of one kind.
float MeanProbeLuminance(const SImage &image, const std::vector<SProbe> &probes,
                         bool lit);

// Largest difference of two equally sized images, per channel, alpha
// included, in [0, 1]; 2 when the sizes differ.
float LargestDifference(const SImage &a, const SImage &b);

// How far two images of one size lie apart: the mean absolute difference
// of each channel and the share of the pixels with a channel more than
// `farLevels`/255 off (a difference of exactly `farLevels` 8-bit steps is
// not), both in [0, 1].
struct SImageDifference {
  double ChannelMeans[3] = {0.0, 0.0, 0.0};
  double FarShare = 0.0;
};
SImageDifference MeasureDifference(const SImage &actual, const SImage &expected,
                                   unsigned farLevels);

// The most two images may differ: a mean absolute difference of at most
// `meanLevels`/255 per channel, and at most `farShare` of the pixels more
// than `farLevels`/255 off.
struct SDifferenceLimits {
  double meanLevels = 1.0;
  unsigned farLevels = 8;
  double farShare = 0.005;
};

// Compares `actual` with `expected` within the limits: "" when it passes,
// else what failed. On a failure the actual, expected and difference
// images are written into `failures` (named after `state`) and named in
// the message. `measured`, when given, receives the figures.
std::string CompareImages(const SImage &actual, const SImage &expected,
                          const SDifferenceLimits &limits,
                          const std::filesystem::path &failures,
                          const std::string &state,
                          SImageDifference *measured = nullptr);

// Compares `actual` with a stored reference (both 256 x 192) within the
// default limits: a mean absolute difference of at most 1/255 per channel,
// and at most 0.5 % of the pixels more than 8/255 off.
std::string CompareWithStoredReference(const SImage &actual,
                                       const std::filesystem::path &reference,
                                       const std::filesystem::path &failures,
                                       const std::string &state);

} // namespace demoshot

#endif
