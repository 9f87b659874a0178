// DeviceContext.h: CDeviceContext, the back-end neutral interface of a
// device context: render-target binding, read-back and the frame phases.
#ifndef GV_RENDER_DEVICECONTEXT_H
#define GV_RENDER_DEVICECONTEXT_H

#include "framework/Context.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class C2DTextureContextData;
class CImageData;

// The rectangle of the bound render targets.
struct SRenderTargetRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;

  friend constexpr bool operator==(const SRenderTargetRect &,
                                   const SRenderTargetRect &) = default;
};

// The frame phases that the render step keeps in FramePhase.
enum ORV_FRAME_PHASE : std::int32_t {
  ORVFP_SCENE_BEGUN = 0,
  ORVFP_SCENE_ENDED = 1,
  ORVFP_IDLE = 2,
};

// The most colour targets SetRenderTargets accepts.
constexpr std::size_t kMaxColorTargets = 8;

class CDeviceContext : public CContext {
public:
  // Binds the colour targets (one per target in binding order; null binds
  // the back buffer) and the depth target (null: none). False, with the
  // previous binding kept, for more than kMaxColorTargets colour targets, a
  // target that is not a render target of this back end, targets that
  // differ in resolution or texel type, or depth data without a
  // depth-stencil view. Otherwise draws go to exactly these targets, the
  // viewport covers the first target (or the depth texture, or the back
  // buffer), and the result is true; binding what is bound already returns
  // true and keeps the binding (a back end may skip the device calls or, as
  // Direct3D 9 does, make them again).
  virtual bool
  SetRenderTargets(const std::vector<C2DTextureContextData *> *colorTargets,
                   C2DTextureContextData *depthTarget) = 0;
  // The intersection of the bound targets' rectangles (0, 0, width,
  // height); with the back buffer bound (0, 0, back-buffer size).
  virtual SRenderTargetRect GetRenderTargetRect() const = 0;
  // Copies level 0 of the texture (null: the back buffer) into the image;
  // false for a texture of another back end or a failed step.
  virtual bool ReadBack(CImageData &image, C2DTextureContextData *texture) = 0;
  // Binds the back buffer (no depth target) and clears it to the colour;
  // false when the back end cannot (the default).
  virtual bool ClearBackBuffer(const float (&color)[4]) {
    (void)color;
    return false;
  }
  // The frame phases; false when the step fails.
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present() = 0;

  // Set by the back end's DoCompile.
  std::uint32_t BackBufferWidth = 0;
  std::uint32_t BackBufferHeight = 0;
  // 0 before compilation.
  std::uint32_t BackBufferSampleCount = 0;
  // An ORV_FRAME_PHASE, kept by the render step.
  std::int32_t FramePhase = ORVFP_IDLE;
};

#endif
