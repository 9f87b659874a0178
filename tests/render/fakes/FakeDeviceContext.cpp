// FakeDeviceContext.cpp: render-target binding, read-back and frame phases
// of the fake back end.
#include "tests/render/fakes/FakeDeviceContext.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeTextureData.h"

#include "foundation/ImageData.h"

#include <algorithm>

// Plays a device context without a graphics device: it checks and stores the bound targets,
// answers read-backs from stored bytes and lets frame phases only record themselves. Overridden
// operations other than GetRenderTargetRect add their name to Calls before anything can fail, and
// those listed in Failing then return false. DoCompile takes the back-buffer size from the device
// and binds the back buffer, so it must run before the rectangle or a back-buffer read-back means
// anything.
std::vector<std::string> &FakeCompileLog() {
  static std::vector<std::string> log;
  return log;
}

bool CFakeDeviceContext::DoCompile() {
  Calls.push_back("DoCompile");
  // The cast gives null for a missing component as well as for a device of another class.
  auto *device = dynamic_cast<CFakeDevice *>(GetComponent());
  if (!device || Fails("DoCompile"))
    return false;
  FakeCompileLog().push_back("compile " + GetPathString());
  BackBufferWidth = device->BackBufferSize.Width;
  BackBufferHeight = device->BackBufferSize.Height;
  BackBufferSampleCount = device->GetMultiSampleCount();
  // Two nulls bind the back buffer without a depth target. A "SetRenderTargets" entry in Failing
  // therefore fails the compile too.
  return SetRenderTargets(nullptr, nullptr);
}

void CFakeDeviceContext::DoDecompile() {
  Calls.push_back("DoDecompile");
  BackBufferWidth = BackBufferHeight = BackBufferSampleCount = 0;
  // The bound textures are not owned here, so they are only forgotten.
  BoundColorTargets.clear();
  BoundDepthTarget = nullptr;
  BackBufferBound = false;
}

bool CFakeDeviceContext::Fails(const std::string &operation) {
  return std::find(Failing.begin(), Failing.end(), operation) != Failing.end();
}

bool CFakeDeviceContext::IsOwnColorTarget(
    const C2DTextureContextData *texture) const {
  // A null texture fails the cast, so a null entry in a target list is refused.
  const auto *fake = dynamic_cast<const CFakeTextureData *>(texture);
  return fake && fake->BackEnd == this && fake->Views.RenderTarget;
}

// Everything is checked before anything is stored, so a refused call leaves the previous binding
// in place. A null list means the back buffer; an empty list means no colour target, as for a
// depth-only pass.
bool CFakeDeviceContext::SetRenderTargets(
    const std::vector<C2DTextureContextData *> *colorTargets,
    C2DTextureContextData *depthTarget) {
  Calls.push_back("SetRenderTargets");
  if (Fails("SetRenderTargets"))
    return false;
  if (colorTargets) {
    if (colorTargets->size() > kMaxColorTargets)
      return false;
    for (const C2DTextureContextData *target : *colorTargets) {
      if (!IsOwnColorTarget(target))
        return false;
      // Comparing each target with the first is enough to make all of them agree in resolution and
      // texel type.
      const C2DTextureContextData *first = colorTargets->front();
      if (!(target->Resolution == first->Resolution) ||
          !(target->TexelType == first->TexelType))
        return false;
    }
  }
  if (depthTarget) {
    const auto *fake = dynamic_cast<const CFakeTextureData *>(depthTarget);
    if (!fake || fake->BackEnd != this || !fake->Views.DepthStencil)
      return false;
  }
  const bool backBuffer = colorTargets == nullptr;
  const std::vector<C2DTextureContextData *> colors =
      backBuffer ? std::vector<C2DTextureContextData *>() : *colorTargets;
  // The back-buffer flag must be compared too, because the back buffer and an empty list both
  // store no colours. Repeating a binding succeeds without raising BindCount.
  if (backBuffer == BackBufferBound && colors == BoundColorTargets &&
      depthTarget == BoundDepthTarget)
    return true;
  BackBufferBound = backBuffer;
  BoundColorTargets = colors;
  BoundDepthTarget = depthTarget;
  ++BindCount;
  return true;
}

SRenderTargetRect CFakeDeviceContext::GetRenderTargetRect() const {
  SRenderTargetRect rect;
  if (BackBufferBound) {
    rect.Width = BackBufferWidth;
    rect.Height = BackBufferHeight;
  } else if (!BoundColorTargets.empty()) {
    rect.Width = BoundColorTargets.front()->Resolution.Width;
    rect.Height = BoundColorTargets.front()->Resolution.Height;
  } else if (BoundDepthTarget) {
    rect.Width = BoundDepthTarget->Resolution.Width;
    rect.Height = BoundDepthTarget->Resolution.Height;
  }
  // The depth target limits the area: an 800 x 600 back buffer with a 512 x 512 depth target gives
  // 512 x 512.
  if (BoundDepthTarget) {
    rect.Width = std::min(rect.Width, BoundDepthTarget->Resolution.Width);
    rect.Height = std::min(rect.Height, BoundDepthTarget->Resolution.Height);
  }
  return rect;
}

bool CFakeDeviceContext::ReadBack(CImageData &image,
                                  C2DTextureContextData *texture) {
  Calls.push_back("ReadBack");
  if (Fails("ReadBack"))
    return false;
  const auto *fake = dynamic_cast<const CFakeTextureData *>(texture);
  // Null stands for the back buffer and passes; a texture of another back end does not.
  if (texture && (!fake || fake->BackEnd != this))
    return false;
  if (fake && !fake->ImageTexels.empty()) {
    image.Resize(texture->Resolution, fake->ImageFormat);
    // Taking the smaller of the two sizes keeps the copy inside both buffers.
    std::copy_n(
        fake->ImageTexels.begin(),
        std::min<std::size_t>(fake->ImageTexels.size(), image.GetByteSize()),
        image.Pixels.get());
    return true;
  }
  if (!texture && !BackBufferTexel.empty()) {
    image.Resize(SSize{BackBufferWidth, BackBufferHeight}, BackBufferFormat);
    // The texel's bytes repeat over the image: with 4 of them, byte 5 takes index 1.
    for (std::uint32_t i = 0; i < image.GetByteSize(); ++i)
      image.Pixels[i] = BackBufferTexel[i % BackBufferTexel.size()];
    return true;
  }
  image.Resize(texture ? texture->Resolution
                       : SSize{BackBufferWidth, BackBufferHeight},
               SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  if (image.Pixels)
    std::fill_n(image.Pixels.get(), image.GetByteSize(), std::uint8_t(0));
  return true;
}

bool CFakeDeviceContext::ClearBackBuffer(const float (&color)[4]) {
  (void)color;
  Calls.push_back("ClearBackBuffer");
  // A successful clear leaves two entries in Calls, "ClearBackBuffer" and then "SetRenderTargets",
  // and unbinds any depth target.
  return !Fails("ClearBackBuffer") && SetRenderTargets(nullptr, nullptr);
}

bool CFakeDeviceContext::BeginScene() {
  Calls.push_back("BeginScene");
  return !Fails("BeginScene");
}

bool CFakeDeviceContext::EndScene() {
  Calls.push_back("EndScene");
  return !Fails("EndScene");
}

bool CFakeDeviceContext::Present() {
  Calls.push_back("Present");
  return !Fails("Present");
}
