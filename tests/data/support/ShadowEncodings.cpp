// ShadowEncodings.cpp: the encodings of a depth on the CPU.
#include "tests/data/support/ShadowEncodings.h"

#include "library/DepthMomentVector.h"

#include <cmath>

namespace datatest {

namespace {

constexpr float kPi = 3.14159265358979f;

} // namespace

std::vector<float> DepthPowers(float b, int n) {
  std::vector<float> powers;
  // The constant power b^0 is left out: b = 0.5 and n = 4 give 0.5, 0.25, 0.125, 0.0625, and an n
  // below 1 gives an empty list.
  for (int k = 1; k <= n; ++k)
    powers.push_back(static_cast<float>(std::pow(double(b), k)));
  return powers;
}

// Rises to 1 at b = 1 and falls to e^-80, about 1.8e-35, at b = 0, which is still a normal float.
float ExponentialShadowValue(float b) { return std::exp(80.0f * (b - 1.0f)); }

std::vector<float> ExponentialVarianceValues(float b) {
  // For b from 0 to 1 the positive warp rises from e^-5.544, about 0.0039, to 1, while the
  // negative one falls over the same range.
  const float c = 5.544f;
  const float positive = std::exp(c * (b - 1.0f));
  const float negative = std::exp(-c * b);
  return {positive, positive * positive, negative, negative * negative};
}

std::vector<float> TrigonometricMomentValues(float b) {
  const float angle = 0.25f * kPi * (1.0f - b);
  return {std::cos(angle), std::sin(angle), std::cos(2 * angle),
          std::sin(2 * angle)};
}

std::vector<float> FourierTermValues(float b, int n) {
  std::vector<float> terms;
  for (int k = 1; k <= n; ++k) {
    const float c = kPi * float(2 * k - 1);
    // Halving and adding 0.5 moves the range [-1, 1] to [0, 1]; b = 0 gives the pair 1, 0.5 for
    // each k.
    terms.push_back(0.5f * std::cos(c * b) + 0.5f);
    terms.push_back(0.5f * std::sin(c * b) + 0.5f);
  }
  return terms;
}

std::vector<float> EncodingValues(const std::string &function, float b) {
  if (function == "CopyFragmentDepth")
    return {b};
  if (function == "ComputeMomentVector2Moments_float2")
    return ComputeDepthMomentVector(b, 2, false);
  if (function == "ComputeMomentVector2MomentsOptimized_float2")
    return ComputeDepthMomentVector(b, 2, true);
  // One output or two halves make no difference here, because the outputs are concatenated into
  // the same list.
  if (function == "ComputeMomentVector4Moments_float4" ||
      function == "ComputeMomentVector4Moments_float2_float2")
    return ComputeDepthMomentVector(b, 4, false);
  if (function == "ComputeMomentVector4MomentsOptimized_float4" ||
      function == "ComputeMomentVector4MomentsOptimized_float2_float2")
    return ComputeDepthMomentVector(b, 4, true);
  if (function == "ComputeMomentVectorExponential")
    return {ExponentialShadowValue(b)};
  if (function == "ComputeMomentVectorFourier8")
    return FourierTermValues(b, 8);
  if (function == "ComputeMomentVectorFourier16")
    return FourierTermValues(b, 16);
  if (function == "ComputeTrigonometricMomentVector")
    return TrigonometricMomentValues(b);
  if (function == "ComputeExponentialVarianceVector" ||
      function == "ComputeExponentialVarianceVectorSplit")
    return ExponentialVarianceValues(b);
  return {};
}

} // namespace datatest
