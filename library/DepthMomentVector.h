// DepthMomentVector.h: the moments of one depth as a moment shadow map
// stores them, plain or through the optimized quantization.
#ifndef GV_LIBRARY_DEPTHMOMENTVECTOR_H
#define GV_LIBRARY_DEPTHMOMENTVECTOR_H

#include <cstdint>
#include <vector>

// The first momentCount powers of depth (depth, depth², ...), each computed
// in double precision and rounded to float; empty for a count of 0. When
// optimized is set and the count is 2, 3 or 4, the vector m becomes
// m A + o with that count's quantization matrix A and offset o, in float.
// A count too large to allocate throws std::bad_alloc.
std::vector<float> ComputeDepthMomentVector(float depth,
                                            std::uint32_t momentCount,
                                            bool optimized);

#endif
