// DeviceContextD3D9.h: CDeviceContextD3D9, the context of a Direct3D 9
// device component: it owns the Direct3D object, the device and the default
// state block, binds render targets, reads surfaces back, drives the frame
// phases and rebuilds a lost device.
#ifndef GV_D3D9_DEVICECONTEXTD3D9_H
#define GV_D3D9_DEVICECONTEXTD3D9_H

#include "render/DeviceContext.h"

#include <d3d9.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class C2DTextureContextDataD3D9;
class CFactoryContext;
class CIndexBufferContextDataD3D9;

// The Direct3D objects exist from a successful DoCompile to the next
// DoDecompile; the accessors give null outside that span. Main thread only.
class CDeviceContextD3D9 : public CDeviceContext {
public:
  CDeviceContextD3D9();
  ~CDeviceContextD3D9() override;

  // Creates the Direct3D object and the device on the window bound at
  // "Window", sets alpha testing and records the default state block
  // through the batch-setup factory context. Throws CCausalException when a
  // step fails; the context then holds nothing.
  bool DoCompile() override;
  // Releases the default state block, the depth-only colour surfaces, the
  // device and the Direct3D object (references left are logged), and
  // forgets the bound targets.
  void DoDecompile() override;
  bool DoRegister() override { return true; }
  void DoUnregister() override {}

  // Null colour targets bind the back buffer. Every entry must be a
  // render-target texture of this back end, all of one size and texel
  // type, at most as many as the device binds at once; depth data need a
  // depth-stencil surface. A rejected request changes nothing. An accepted
  // one binds on the device every time, an unchanged request too: no
  // depth buffer without a depth target (not even the automatic one the
  // device starts with), and texture stages 0 to 15 unset. An empty list
  // with a depth target binds a colour surface of the depth target's size
  // as target 0, which no fill reaches.
  bool
  SetRenderTargets(const std::vector<C2DTextureContextData *> *colorTargets,
                   C2DTextureContextData *depthTarget) override;
  // The intersection of the back buffer (when bound) or of every colour
  // target, and of the depth target when bound.
  SRenderTargetRect GetRenderTargetRect() const override;
  // Copies the back buffer (null) or level 0 of a 2D texture of this device
  // into the image, in the texel format of its surface. False, with the
  // image unchanged and nothing left alive, for other data, a surface
  // format without a texel format, or a failed step.
  bool ReadBack(CImageData &image, C2DTextureContextData *texture) override;
  // False without a device or when the device refuses; forgets the last
  // index buffer.
  bool BeginScene() override;
  bool EndScene() override;
  // Presents; a lost device is waited for (window messages dispatched, the
  // device-reset callback asked) and then made anew by compiling this
  // context again, with every context that depends on it, before the call
  // returns. False without a device, for a presentation error, a refused
  // wait, a missing window or window manager, a wait that ends with an
  // error, or a reset that made no device.
  bool Present() override;

  // Fills the surface bound at render-target index `index`; `rgba` holds
  // red in its lowest byte, then green, blue and alpha. False beyond the
  // bound surfaces and when the device refuses.
  bool FillRenderTarget(std::uint32_t index, std::uint32_t rgba);
  // An indexed triangle-list draw with the index buffer (set only when it
  // differs from the last of the scene), or a non-indexed one from vertex
  // `first` without it.
  void DrawTriangleList(const CIndexBufferContextDataD3D9 *indexBuffer,
                        std::uint32_t first, std::uint32_t triangleCount,
                        std::uint32_t minimumVertexIndex,
                        std::uint32_t vertexEnd);

  IDirect3D9 *GetDirect3D() const { return m_pDirect3D; }
  bool ClearBackBuffer(const float (&color)[4]) override;
  IDirect3DDevice9 *GetDevice() const { return m_pDevice; }
  const D3DCAPS9 &GetCaps() const { return m_Caps; }
  IDirect3DStateBlock9 *GetDefaultStateBlock() const {
    return m_pDefaultStateBlock;
  }
  const std::vector<C2DTextureContextDataD3D9 *> &GetBoundColorTargets() const {
    return m_vBoundColorTargets;
  }
  const std::vector<IDirect3DSurface9 *> &GetBoundColorSurfaces() const {
    return m_vBoundColorSurfaces;
  }
  C2DTextureContextDataD3D9 *GetBoundDepthTarget() const {
    return m_pBoundDepthTarget;
  }

private:
  struct SDeviceObjects;

  void FillPresentParameters(D3DPRESENT_PARAMETERS &parameters,
                             D3DDEVTYPE &deviceType, IDirect3D9 *direct3D);
  // The steps of a loss: the wait, then the reset; false ends presenting.
  bool WaitForLostDevice();
  // Releases the object with the reference-count message.
  template <class T> void ReleaseReported(T *&object, const char *what);
  // The colour surface that stands as target 0 for a depth-only binding of
  // that size and multisample type; made once, null when refused.
  IDirect3DSurface9 *GetDepthOnlySurface(std::uint32_t width,
                                         std::uint32_t height,
                                         D3DMULTISAMPLE_TYPE samples);

  IDirect3D9 *m_pDirect3D = nullptr;
  IDirect3DDevice9 *m_pDevice = nullptr;
  D3DCAPS9 m_Caps{};
  std::vector<C2DTextureContextDataD3D9 *> m_vBoundColorTargets;
  std::vector<IDirect3DSurface9 *> m_vBoundColorSurfaces;
  const CIndexBufferContextDataD3D9 *m_pLastIndexBuffer = nullptr;
  IDirect3DStateBlock9 *m_pDefaultStateBlock = nullptr;

  // What the last successful SetRenderTargets bound beyond the lists: the
  // depth target, whether the back buffer is bound, and the surface bound
  // as target 0 of a depth-only binding.
  C2DTextureContextDataD3D9 *m_pBoundDepthTarget = nullptr;
  bool m_bBackBufferBound = false;
  IDirect3DSurface9 *m_pBoundDepthOnlySurface = nullptr;
  std::map<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>,
           IDirect3DSurface9 *>
      m_DepthOnlySurfaces;
};

// The rectangle (0, 0, w, h) of the sizes intersected in turn: left and top
// max(value, 0), right and bottom the smaller, width and height 0 when not
// positive. Empty sizes give (0, 0, 0, 0).
SRenderTargetRect IntersectRenderTargetSizes(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &sizes);

// The context bound at the factory context's "Parent" as a
// CDeviceContextD3D9. Throws CCausalException ("Failed to compile the
// factory context at <path>.") when it is missing or of another class.
CDeviceContextD3D9 &
RequireParentDeviceContextD3D9(const CFactoryContext &context);

#endif
