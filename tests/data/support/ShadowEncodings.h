// ShadowEncodings.h: what each shadow-map encoding stores for a depth,
// computed on the CPU for the tests of the shadow library: the moments
// (plain or optimized, as ComputeDepthMomentVector gives them), the
// exponential warps stored relative to depth 1, the trigonometric moments
// and the convolution map's Fourier terms.
#ifndef GV_TESTS_DATA_SUPPORT_SHADOWENCODINGS_H
#define GV_TESTS_DATA_SUPPORT_SHADOWENCODINGS_H

#include <string>
#include <vector>

namespace datatest {

// (b, b^2, ..., b^n), each power in double rounded to float.
std::vector<float> DepthPowers(float b, int n);

// e^(80 (b - 1)).
float ExponentialShadowValue(float b);

// (w+, w+^2, w-, w-^2) with w+ = e^(5.544 (b - 1)) and w- = e^(-5.544 b).
std::vector<float> ExponentialVarianceValues(float b);

// (cos a, sin a, cos 2a, sin 2a) of the angle a = (pi / 4)(1 - b).
std::vector<float> TrigonometricMomentValues(float b);

// The terms k = 1 ... n of frequency (2k - 1) pi as (0.5 cos + 0.5,
// 0.5 sin + 0.5), two terms a texel.
std::vector<float> FourierTermValues(float b, int n);

// The concatenated outputs of the encoding function of the name
// ("CopyFragmentDepth", "ComputeMomentVector4MomentsOptimized_float4", ...)
// for the depth; empty for an unknown name.
std::vector<float> EncodingValues(const std::string &function, float b);

} // namespace datatest

#endif
