// DepthMomentVector.cpp: the depth moments and their quantizations.
#include "library/DepthMomentVector.h"

#include <cmath>
#include <new>

namespace {

// One quantization: q[j] = sum over i of m[i] A[i][j], plus o[j], for n
// moments; A is stored row by row, 4 x 4 with only n x n used.
struct SQuantization {
  float Matrix[4][4];
  float Offset[4];
};

constexpr SQuantization kTwoMoments = {{{1.0f, 4.0f}, {0.0f, -4.0f}},
                                       {0.0f, 0.0f}};

constexpr SQuantization kThreeMoments = {{{-0.5773176f, 4.0f, 9.0f},
                                          {4.618711f, -4.0f, -24.0f},
                                          {-3.0791392f, 0.0f, 16.0f}},
                                         {0.018872976f, 0.0f, 0.0f}};

// The optimized four-moment quantization of moment shadow mapping.
constexpr SQuantization kFourMoments = {
    {{-2.0722466f, 13.794886f, 0.105877705f, 9.792406f},
     {32.237038f, -59.4684f, -1.9077467f, -33.76521f},
     {-68.571075f, 82.03597f, 9.349655f, 47.94561f},
     {39.370327f, -35.364902f, -6.654349f, -23.972805f}},
    {0.035955884f, 0.0f, 0.0f, 0.0f}};

const SQuantization *QuantizationFor(std::uint32_t momentCount) {
  switch (momentCount) {
  case 2:
    return &kTwoMoments;
  case 3:
    return &kThreeMoments;
  case 4:
    return &kFourMoments;
  default:
    return nullptr;
  }
}

} // namespace

std::vector<float> ComputeDepthMomentVector(float depth,
                                            std::uint32_t momentCount,
                                            bool optimized) {
  // std::vector reports a size beyond max_size() as a length error; the
  // caller is promised the out-of-memory exception for any count too large.
  std::vector<float> moments;
  if (momentCount > moments.max_size())
    throw std::bad_alloc();
  moments.resize(momentCount);
  for (std::uint32_t i = 0; i < momentCount; ++i)
    moments[i] = static_cast<float>(
        std::pow(static_cast<double>(depth), static_cast<double>(i + 1)));

  const SQuantization *quantization =
      optimized ? QuantizationFor(momentCount) : nullptr;
  if (!quantization)
    return moments;

  // The product first, summed over the rows in order, then the offset.
  std::vector<float> result(momentCount, 0.0f);
  for (std::uint32_t j = 0; j < momentCount; ++j) {
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < momentCount; ++i)
      sum += moments[i] * quantization->Matrix[i][j];
    result[j] = sum;
  }
  for (std::uint32_t j = 0; j < momentCount; ++j)
    result[j] += quantization->Offset[j];
  return result;
}
