// ScreenshotJudge.cpp: screenshot names, FreeImage reading and the checks.
#include "tests/demo/screenshot/ScreenshotJudge.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace demoshot {

namespace {

// Reads digits at `at` into `value`; false when there are none.
bool ReadNumber(const std::string &text, std::size_t &at, unsigned &value) {
  // Keeps where the digits start, so that the return can tell both an empty run and one that is
  // too long.
  const std::size_t begin = at;
  value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    value = value * 10 + unsigned(text[at++] - '0');
  // Nine digits are the most that pass, since 999999999 still fits a 32-bit unsigned. A longer run
  // may have wrapped `value` by now and is refused here; `at` has moved past it all the same, so
  // callers give up on false instead of trying again.
  return at > begin && at - begin < 10;
}

// Consumes `c` only on a match; at the end of the text or on another character `at` stays where it
// was.
bool Expect(const std::string &text, std::size_t &at, char c) {
  if (at >= text.size() || text[at] != c)
    return false;
  ++at;
  return true;
}

} // namespace

// Walks the name once from left to right with the cursor `at`, which ReadNumber and Expect push
// forward. The first piece that does not fit ends the parse with nullopt, so a partly filled
// result never reaches the caller.
std::optional<SScreenshotName> ParseScreenshotName(const std::string &name) {
  // "%y-%m-%d_%H-%M-%S_", 24 times "%u.", "_%.2f", "_%ux%u", ".png".
  SScreenshotName parsed;
  std::size_t at = 0;
  unsigned value = 0;
  // Six date and time fields, each of exactly two digits and followed by its own separator;
  // "4-01-02_..." is refused for its one-digit first field.
  for (const char separator : {'-', '-', '_', '-', '-', '_'}) {
    const std::size_t begin = at;
    if (!ReadNumber(name, at, value) || at - begin != 2 ||
        !Expect(name, at, separator))
      return std::nullopt;
  }
  // The cursor stands behind the underscore that closes the time, so one character is dropped: for
  // "24-01-02_03-04-05_" `at` is 18 and the stored time has 17 characters.
  parsed.time = name.substr(0, at - 1);
  for (int i = 0; i < 24; ++i) {
    // The dot is required after the last index too, so the list ends in "._" before the frame
    // time.
    if (!ReadNumber(name, at, value) || !Expect(name, at, '.'))
      return std::nullopt;
    parsed.indices.push_back(value);
  }
  unsigned whole = 0, hundredths = 0;
  // Remembers where the decimals begin so that their count can be checked below; npos stands for a
  // failure of any piece before them.
  const std::size_t fraction =
      (Expect(name, at, '_') && ReadNumber(name, at, whole) &&
       Expect(name, at, '.'))
          ? at
          : std::string::npos;
  // Exactly two decimals are needed because they are divided by 100: "16.67" gives 16 + 0.67,
  // while "16.7" would come out as 16.07 and is refused.
  if (fraction == std::string::npos || !ReadNumber(name, at, hundredths) ||
      at - fraction != 2)
    return std::nullopt;
  parsed.frameMilliseconds = whole + hundredths / 100.0;
  // The whole rest of the name is compared with ".png", so anything after the extension is refused
  // as well.
  if (!Expect(name, at, '_') || !ReadNumber(name, at, parsed.width) ||
      !Expect(name, at, 'x') || !ReadNumber(name, at, parsed.height) ||
      name.substr(at) != ".png")
    return std::nullopt;
  return parsed;
}

// Gives rows from top to bottom, three floats per pixel in `rgb` and one in `alpha`. Any failure
// returns the image with nothing filled in, which CompareWithStoredReference recognises by its
// empty `rgb`.
SImage ReadImage(const std::filesystem::path &file) {
  SImage image;
  const std::string path = file.string();
  // The file's content decides the format first; the extension is asked only when the content is
  // not recognised.
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN)
    format = FreeImage_GetFIFFromFilename(path.c_str());
  FIBITMAP *bitmap = FreeImage_Load(format, path.c_str(), 0);
  if (!bitmap)
    return image;
  // Every kind of input through 128-bit float RGBA.
  FIBITMAP *floats = FreeImage_ConvertToRGBAF(bitmap);
  // Released before the conversion is checked, so the source bitmap is freed on both paths.
  FreeImage_Unload(bitmap);
  if (!floats)
    return image;
  image.width = int(FreeImage_GetWidth(floats));
  image.height = int(FreeImage_GetHeight(floats));
  // The cast comes first so that the product is computed in size_t and not in int.
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  image.alpha.resize(std::size_t(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // FreeImage keeps rows bottom-up.
    const auto *row = reinterpret_cast<const FIRGBAF *>(
        FreeImage_GetScanLine(floats, image.height - 1 - y));
    for (int x = 0; x < image.width; ++x) {
      float *p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
      p[0] = row[x].red;
      p[1] = row[x].green;
      p[2] = row[x].blue;
      image.alpha[std::size_t(y) * image.width + x] = row[x].alpha;
    }
  }
  FreeImage_Unload(floats);
  return image;
}

namespace {

// Clamping comes before the scaling, so values outside 0 to 1 end at 0 or 255 instead of wrapping
// in the cast. Halves round up: 0.5 becomes 127.5 and then 128.
BYTE Byte(float v) {
  return BYTE(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

// Saves the colours as a 24-bit PNG; alpha is dropped and values are rounded to 8 bits. Returns
// false when the bitmap cannot be allocated or saved.
bool WriteImage(const std::filesystem::path &file, const SImage &image) {
  FIBITMAP *bitmap = FreeImage_Allocate(image.width, image.height, 24);
  if (!bitmap)
    return false;
  for (int y = 0; y < image.height; ++y) {
    BYTE *row = FreeImage_GetScanLine(bitmap, image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      const float *p = image.Pixel(x, y);
      // The FI_RGBA constants give each channel's place within the pixel, as FreeImage's byte
      // order depends on the platform.
      row[x * 3 + FI_RGBA_RED] = Byte(p[0]);
      row[x * 3 + FI_RGBA_GREEN] = Byte(p[1]);
      row[x * 3 + FI_RGBA_BLUE] = Byte(p[2]);
    }
  }
  // The result is held in a variable so that the bitmap is freed whether or not saving worked.
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, file.string().c_str(), 0);
  FreeImage_Unload(bitmap);
  return saved;
}

// Shrinks by four in each direction, averaging blocks of 4x4 pixels. The integer division leaves
// out columns and rows that do not fill a block: a width of 10 gives 2, and columns 8 and 9 are
// not read. Alpha is not filled in.
SImage BoxFilter4(const SImage &image) {
  SImage small;
  small.width = image.width / 4;
  small.height = image.height / 4;
  small.rgb.resize(std::size_t(small.width) * small.height * 3);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i)
            sum += image.Pixel(x * 4 + i, y * 4 + j)[c];
        // The average is rounded to a whole 8-bit step, so the result holds only values an 8-bit
        // image can hold: 0.5 is stored as 128/255.
        small.rgb[(std::size_t(y) * small.width + x) * 3 + c] =
            float(Byte(sum / 16.0f)) / 255.0f;
      }
  return small;
}

// The weights add up to 1, so white (1, 1, 1) has luminance 1 and the limits in JudgeFrame can be
// read on a 0 to 1 scale.
float Luminance(const float *rgb) {
  return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// Takes rows of the form "name x y kind [feature]" whose name equals `environment`. Rows with
// fewer words or without numbers in place are passed over, and a table that cannot be opened gives
// an empty list.
std::vector<SProbe> ReadProbes(const std::filesystem::path &table,
                               const std::string &environment) {
  std::vector<SProbe> probes;
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, kind;
    SProbe probe;
    if (!(words >> name >> probe.x >> probe.y >> kind) || name != environment)
      continue;
    // The fifth word is optional: when it is missing the read fails and `feature` stays empty,
    // which marks a plain probe for the checks below. A kind other than "lit" or "penumbra" leaves
    // both flags false and so counts as shadowed.
    words >> probe.feature;
    probe.lit = kind == "lit";
    probe.penumbra = kind == "penumbra";
    probes.push_back(probe);
  }
  return probes;
}

// Averages only plain probes, those without a feature, and skips ones beyond the image's width or
// height. With no matching probe the mean is 0.
float MeanProbeLuminance(const SImage &image, const std::vector<SProbe> &probes,
                         bool lit) {
  float sum = 0.0f;
  int count = 0;
  for (const SProbe &probe : probes)
    if (probe.feature.empty() && probe.lit == lit && probe.x < image.width &&
        probe.y < image.height) {
      sum += Luminance(image.Pixel(probe.x, probe.y));
      ++count;
    }
  return count ? sum / float(count) : 0.0f;
}

// Returns an empty string for a frame that passes, otherwise all the complaints found, each ending
// in "; ". The brightness and colour checks run for every frame with pixels; the probe checks
// follow only when `check` asks for them and there are probes.
std::string JudgeFrame(const SImage &image, const std::vector<SProbe> &probes,
                       EProbeCheck check, float meanFloor,
                       const std::vector<std::string> &keptFeatures) {
  std::ostringstream out;
  const std::size_t pixels = std::size_t(image.width) * image.height;
  if (pixels == 0)
    return "no image";
  // Not black: bright enough and not one flat colour.
  double sum = 0.0;
  // Colours are counted after rounding to bytes, so float values that differ by less than a step
  // can still count as one colour.
  std::map<std::array<int, 3>, std::size_t> counts;
  for (std::size_t i = 0; i < pixels; ++i) {
    const float *p = &image.rgb[i * 3];
    sum += Luminance(p);
    ++counts[{Byte(p[0]), Byte(p[1]), Byte(p[2])}];
  }
  std::size_t mode = 0;
  for (const auto &[colour, count] : counts)
    mode = std::max(mode, count);
  const double mean = sum / double(pixels);
  // Share of pixels outside the most common colour: with 97 of 100 pixels alike it is 0.03, which
  // is under the 0.05 demanded below.
  const double varied = 1.0 - double(mode) / double(pixels);
  if (mean < meanFloor)
    out << "mean luminance " << mean << " is below " << meanFloor << "; ";
  if (varied < 0.05)
    out << "only " << varied * 100.0 << " % of the pixels differ from the "
        << "most common colour; ";
  if (check == EProbeCheck::None || probes.empty())
    return out.str();

  // The start values lie far outside the luminance range, so the first probe of each kind replaces
  // them. Plain penumbra probes count as shadowed here; only the feature loop leaves penumbra out.
  float litLowest = 1e9f, shadowHighest = -1e9f, shadowLowest = 1e9f;
  for (const SProbe &probe : probes) {
    if (!probe.feature.empty())
      continue;
    const float l = Luminance(image.Pixel(probe.x, probe.y));
    if (probe.lit)
      litLowest = std::min(litLowest, l);
    else {
      shadowHighest = std::max(shadowHighest, l);
      shadowLowest = std::min(shadowLowest, l);
    }
  }
  // A second pass, because it needs the final `litLowest`. Features absent from `keptFeatures` are
  // not judged.
  for (const SProbe &probe : probes) {
    if (probe.feature.empty() || probe.lit || probe.penumbra ||
        std::find(keptFeatures.begin(), keptFeatures.end(), probe.feature) ==
            keptFeatures.end())
      continue;
    const float l = Luminance(image.Pixel(probe.x, probe.y));
    // Written as a negated "less than" so that a NaN is reported too. With a darkest lit probe of
    // 0.4, a feature's shadow must stay under 0.1.
    if (!(l < 0.25f * litLowest))
      out << "the shadow of the " << probe.feature << " feature at (" << probe.x
          << ", " << probe.y << ") has luminance " << l
          << ", not below a quarter of the darkest lit probe " << litLowest
          << "; ";
  }
  const float litMean = MeanProbeLuminance(image, probes, true);
  const float shadowMean = MeanProbeLuminance(image, probes, false);
  // The weaker check stops here, before the limits on single probes. Equal means do not pass.
  if (check == EProbeCheck::MeansOnly) {
    if (!(litMean > shadowMean))
      out << "mean of the lit probes " << litMean
          << " is not above that of the shadowed ones " << shadowMean << "; ";
    return out.str();
  }
  if (litLowest < 0.1f)
    out << "a lit probe has luminance " << litLowest << " (below 0.1); ";
  // The factor of three is held against the darkest shadowed probe, while the brightest one only
  // has to stay below the lit ones: lit 0.36 passes with shadows from 0.1 to 0.3.
  if (litLowest < 3.0f * shadowLowest)
    out << "the darkest lit probe " << litLowest
        << " is not 3x the darkest shadowed one " << shadowLowest << "; ";
  if (!(shadowHighest < litLowest))
    out << "the brightest shadowed probe " << shadowHighest
        << " is not darker than the darkest lit one " << litLowest << "; ";
  return out.str();
}

// Returns the largest difference of any colour or alpha value. Images of different size, or
// without pixels, give 2, which is more than two values between 0 and 1 can differ.
float LargestDifference(const SImage &a, const SImage &b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty())
    return 2.0f;
  float largest = 0.0f;
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    largest = std::max(largest, std::fabs(a.rgb[i] - b.rgb[i]));
  for (std::size_t i = 0; i < a.rgb.size() / 3; ++i)
    largest = std::max(largest, std::fabs(a.Alpha(i) - b.Alpha(i)));
  return largest;
}

namespace {

// The figures, and the difference image (16 times the difference) when
// `difference` is given.
SImageDifference Measure(const SImage &actual, const SImage &expected,
                         unsigned farLevels, SImage *difference) {
  SImageDifference measured;
  double channelSums[3] = {0.0, 0.0, 0.0};
  std::size_t far = 0;
  const std::size_t pixels = std::size_t(actual.width) * actual.height;
  // Half a step above the level: 8-bit differences of exactly `farLevels`
  // are not far, whatever the rounding of the floats.
  const float threshold = (float(farLevels) + 0.5f) / 255.0f;
  // With `farLevels` 8 the threshold is 8.5/255, so a channel that is 8 steps off is not far and
  // one that is 9 off is. Both images must have the same size, which the callers check first.
  for (std::size_t i = 0; i < pixels; ++i) {
    bool isFar = false;
    for (int c = 0; c < 3; ++c) {
      const float d =
          std::fabs(actual.rgb[i * 3 + c] - expected.rgb[i * 3 + c]);
      // The sum takes the plain difference; only the picture is amplified, where 16 steps or more
      // reach full brightness.
      channelSums[c] += d;
      isFar = isFar || d > threshold;
      if (difference)
        difference->rgb[i * 3 + c] = std::min(1.0f, d * 16.0f);
    }
    // A pixel counts once, however many of its channels are far off.
    far += isFar ? 1 : 0;
  }
  for (int c = 0; c < 3; ++c)
    measured.ChannelMeans[c] = pixels ? channelSums[c] / double(pixels) : 0.0;
  measured.FarShare = pixels ? double(far) / double(pixels) : 0.0;
  return measured;
}

} // namespace

// Images that do not match in size get the worst figures, 1.0 throughout, instead of an error. Two
// empty images measure as 0.
SImageDifference MeasureDifference(const SImage &actual, const SImage &expected,
                                   unsigned farLevels) {
  if (actual.width != expected.width || actual.height != expected.height ||
      actual.rgb.size() != expected.rgb.size())
    return {{1.0, 1.0, 1.0}, 1.0};
  return Measure(actual, expected, farLevels, nullptr);
}

// Returns an empty string and writes no files when the images agree within `limits`. `measured`
// may be null; otherwise it is filled in whether or not the images agree.
std::string CompareImages(const SImage &actual, const SImage &expected,
                          const SDifferenceLimits &limits,
                          const std::filesystem::path &failures,
                          const std::string &state,
                          SImageDifference *measured) {
  std::ostringstream out;
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.rgb.size() != actual.rgb.size()) {
    out << "the expected image is " << expected.width << "x" << expected.height
        << ", the capture " << actual.width << "x" << actual.height << "; ";
    if (measured)
      *measured = {{1.0, 1.0, 1.0}, 1.0};
  } else {
    // Copied from the capture to get buffers of the right size; Measure overwrites each colour
    // value.
    SImage difference = actual;
    const SImageDifference figures =
        Measure(actual, expected, limits.farLevels, &difference);
    if (measured)
      *measured = figures;
    // The limit is given in 8-bit steps but the means run from 0 to 1, hence the division: a mean
    // of 0.01 is reported as 2.55/255.
    for (int c = 0; c < 3; ++c)
      if (figures.ChannelMeans[c] > limits.meanLevels / 255.0)
        out << "mean difference of channel " << c << " is "
            << figures.ChannelMeans[c] * 255.0 << "/255; ";
    if (figures.FarShare > limits.farShare)
      out << figures.FarShare * 100.0 << " % of the pixels are more than "
          << limits.farLevels << "/255 off; ";
    if (!out.str().empty()) {
      std::filesystem::create_directories(failures);
      WriteImage(failures / (state + ".difference.png"), difference);
      WriteImage(failures / (state + ".expected.png"), expected);
    }
  }
  if (out.str().empty())
    return "";
  // Needed here as well, since images of different size skip the block that creates the folder; an
  // existing folder is left as it is.
  std::filesystem::create_directories(failures);
  WriteImage(failures / (state + ".actual.png"), actual);
  out << "images in " << failures << " (" << state << ".actual.png, " << state
      << ".expected.png, " << state << ".difference.png)";
  return out.str();
}

// Compares with the default limits. A reference that is missing and one that cannot be read look
// the same, as ReadImage returns an empty image for both; the capture is then still saved and the
// text returned is not empty, so the comparison counts as failed.
std::string CompareWithStoredReference(const SImage &actual,
                                       const std::filesystem::path &reference,
                                       const std::filesystem::path &failures,
                                       const std::string &state) {
  const SImage expected = ReadImage(reference);
  if (expected.rgb.empty()) {
    std::filesystem::create_directories(failures);
    WriteImage(failures / (state + ".actual.png"), actual);
    return "no reference " + reference.string() + "; images in " +
           failures.string() + " (" + state + ".actual.png)";
  }
  return CompareImages(actual, expected, SDifferenceLimits(), failures, state);
}

} // namespace demoshot
