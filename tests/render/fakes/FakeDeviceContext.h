// FakeDeviceContext.h: the device context of the fake back end. It keeps the
// render-target contract of every device context, records the calls it
// gets and fails on request.
#ifndef GV_TESTS_RENDER_FAKES_FAKEDEVICECONTEXT_H
#define GV_TESTS_RENDER_FAKES_FAKEDEVICECONTEXT_H

#include "render/DeviceContext.h"

#include "foundation/ElementFormat.h"

#include <cstdint>

#include <string>
#include <vector>

class CFakeDeviceContext : public CDeviceContext {
public:
  // Takes the back-buffer size and sample count from its CFakeDevice, binds
  // the back buffer and logs "compile <path>" in FakeCompileLog().
  bool DoCompile() override;
  // Back to no back buffer and nothing bound.
  void DoDecompile() override;

  bool
  SetRenderTargets(const std::vector<C2DTextureContextData *> *colorTargets,
                   C2DTextureContextData *depthTarget) override;
  SRenderTargetRect GetRenderTargetRect() const override;
  // A texture made from an image gives that image's texels; the back buffer
  // gives BackBufferTexel in every texel when it is set; the back buffer and
  // other textures give zeros in 4 x unsigned char normalized otherwise.
  bool ReadBack(CImageData &image, C2DTextureContextData *texture) override;
  // Binds the back buffer as SetRenderTargets does, and records
  // "ClearBackBuffer".
  bool ClearBackBuffer(const float (&color)[4]) override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Present() override;

  // Each call by name ("BeginScene", "ReadBack" ...), in call order.
  std::vector<std::string> Calls;
  // The operations named here return false.
  std::vector<std::string> Failing;
  // Binds that reached the device (a rebinding of the bound targets is
  // none).
  unsigned BindCount = 0;
  // What is bound: the colour targets (empty with the back buffer bound)
  // and the depth target.
  std::vector<C2DTextureContextData *> BoundColorTargets;
  C2DTextureContextData *BoundDepthTarget = nullptr;
  bool BackBufferBound = false;
  // The bytes of every back-buffer texel read back, in BackBufferFormat.
  std::vector<std::uint8_t> BackBufferTexel;
  SVectorType BackBufferFormat;

private:
  bool Fails(const std::string &operation);
  // Whether the texture is a render target of this back end.
  bool IsOwnColorTarget(const C2DTextureContextData *texture) const;
};

// "compile " + path of every fake device or factory context that compiled,
// in order; tests clear it.
std::vector<std::string> &FakeCompileLog();

#endif
