// FirstFrameExpectation.h: what the first frame's targets must hold,
// computed from the scene's contents alone: target A with the reference
// rasteriser, the compute target from its formula, the back buffer from
// renderer B's formula. Images are RGBA floats, rows from the top.
#ifndef GV_TESTS_D3D11_FIRSTFRAMEEXPECTATION_H
#define GV_TESTS_D3D11_FIRSTFRAMEEXPECTATION_H

#include "tests/d3d11/FirstFrameScene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3d11test {

// Target A after the frame. With more than one sample per pixel, a pixel
// that an edge of the quad cuts is partial: its samples lie partly inside
// and partly outside, wherever the pattern puts them, so it holds k/4 of
// its inside value (the pixel shaded once, at its centre, even where that
// lies outside) and the rest of its outside value, for k = 1, 2 or 3.
// Every other pixel holds what the reference rasteriser gives.
struct SExpectedTargetA {
  int Size = 0;
  std::vector<float> Image;
  std::vector<std::uint8_t> Partial;
  std::vector<float> Inside;
  std::vector<float> Outside;
};

SExpectedTargetA ExpectTargetA(const SFirstFrameContents &contents);

// The expected image that `actual` is held to: Image, with each partial
// pixel the k/4 blend nearest to the actual pixel.
std::vector<float> ExpectedFor(const SExpectedTargetA &expected,
                               const std::vector<float> &actual);

// Pixels of `actual` more than `tolerance` away from `expected` in any
// channel.
std::size_t CountDifferences(const std::vector<float> &expected,
                             const std::vector<float> &actual,
                             float tolerance = 2.0f / 255.0f);

// Level 0 of the compute target, from the formula.
std::vector<float> ExpectComputed(const SFirstFrameContents &contents);

// The back buffer, from renderer B's formula applied to target A as read
// back and checked (`targetA`) and the compute target's level 0.
std::vector<float> ExpectBackBuffer(const SFirstFrameContents &contents,
                                    const std::vector<float> &targetA,
                                    const std::vector<float> &computed);

// RGBA8 bytes as floats, each byte / 255.
std::vector<float> ToFloats(const std::uint8_t *bytes, std::size_t count);

} // namespace d3d11test

#endif
