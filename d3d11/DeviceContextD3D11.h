// DeviceContextD3D11.h: CDeviceContextD3D11, the context of a Direct3D 11
// device component: it owns the device, its immediate context and the swap
// chain on the application window, binds render targets, reads textures
// back and drives the frame phases.
#ifndef GV_D3D11_DEVICECONTEXTD3D11_H
#define GV_D3D11_DEVICECONTEXTD3D11_H

#include "d3d11/TextureContextDataD3D11.h"

#include "render/DeviceContext.h"

#include <d3d11.h>

#include <array>
#include <typeinfo>
#include <vector>

class CDeviceD3D11;
class CFactoryContext;

// The Direct3D objects exist from a successful DoCompile to the next
// DoDecompile; every accessor gives null outside that span. Main thread
// only: the device is created single-threaded and nothing is locked.
class CDeviceContextD3D11 : public CDeviceContext {
public:
  CDeviceContextD3D11();
  ~CDeviceContextD3D11() override;

  // Creates the device and the swap chain on the window bound at "Window"
  // and binds the back buffer. Throws CCausalException when the component
  // is no CDeviceD3D11, the window is no Win32 window, or a Direct3D step
  // fails; the context then holds nothing.
  bool DoCompile() override;
  // Clears the device state and releases everything; a device or immediate
  // context that keeps references is reported in the log.
  void DoDecompile() override;

  // Null colour targets bind the back buffer. Every entry must be
  // 2D texture data of this back end with a render-target view, of one
  // size and texel type; depth data need a depth-stencil view. A rejected
  // request changes nothing. A request for exactly the bound targets and
  // views makes no Direct3D call; it marks them as written again. Targets
  // that shader setups left bound as inputs are unbound there first.
  bool
  SetRenderTargets(const std::vector<C2DTextureContextData *> *colorTargets,
                   C2DTextureContextData *depthTarget) override;
  // The intersection of (0, 0, width, height) of the back buffer (when
  // bound) or of every colour target, and of the depth target when bound;
  // 0 x 0 when nothing is bound.
  SRenderTargetRect GetRenderTargetRect() const override;
  // Copies level 0 of the texture's shader-resource view (null: the back
  // buffer) into the image, in the texel format of its DXGI format; packed
  // 10:10:10:2 texels are unpacked into three 16-bit words. A target
  // written since it was last sampled is prepared for sampling first (and
  // its flag cleared). False, with the image unchanged and nothing left
  // alive, for texture data of another back end or device, texture data
  // without a shader-resource view, a format whose texels the image cannot
  // hold as they are mapped, a multisampled source of a format the device
  // cannot resolve, or a failed Direct3D step.
  bool ReadBack(CImageData &image, C2DTextureContextData *texture) override;
  // False without a device; else sets the triangle-list topology.
  bool BeginScene() override;
  // Whether there is a device.
  bool EndScene() override;
  // Presents with the component's vertical sync. A removed or reset device
  // is made anew at once (this context and its dependents are decompiled
  // and compiled again before the call returns); the result is then
  // whether a device exists again. False without a device and for other
  // failures.
  bool Present() override;

  // Unbinds every colour and depth target, then binds the targets'
  // unordered-access views to compute slots 0 up, after unbinding them
  // where shader setups left them bound as inputs. Slots beyond the
  // targets keep what an earlier call bound.
  void BindUnorderedAccessViews(
      const std::vector<C2DTextureContextDataD3D11 *> &targets);
  // Clears every compute slot an earlier bind used.
  void UnbindUnorderedAccessViews();

  ID3D11Device *GetDevice() const { return m_pDevice; }
  bool ClearBackBuffer(const float (&color)[4]) override;
  ID3D11DeviceContext *GetImmediateContext() const {
    return m_pImmediateContext;
  }
  // The swap chain whose back buffer is bound while IsBackBufferBound.
  IDXGISwapChain *GetSwapChain() const { return m_pSwapChain; }
  D3D_FEATURE_LEVEL GetFeatureLevel() const { return m_featureLevel; }
  // Whether shaders may use double-precision arithmetic.
  bool SupportsDoubles() const { return m_bDoublePrecision; }
  // Whether the last successful SetRenderTargets bound the back buffer.
  bool IsBackBufferBound() const { return m_bBackBufferBound; }
  // The view of the swap chain's back buffer; null without a device.
  ID3D11RenderTargetView *GetBackBufferView() const {
    return m_pBackBufferView;
  }
  // The colour targets the last successful SetRenderTargets bound, all
  // 2D texture data of this back end (empty with the back buffer), and its
  // depth target (null without one).
  const std::vector<C2DTextureContextData *> &GetBoundColorTargets() const {
    return m_vBoundColorTargets;
  }
  C2DTextureContextData *GetBoundDepthTarget() const {
    return m_pBoundDepthTarget;
  }

private:
  struct SDeviceObjects;

  // The steps of DoCompile; each throws its failure.
  CDeviceD3D11 &RequireDeviceComponent() const;
  HWND RequireWindowHandle() const;
  void CreateDeviceAndSwapChain(const CDeviceD3D11 &component, HWND window,
                                SDeviceObjects &objects);
  void CreateBackBufferView(SDeviceObjects &objects) const;
  // Sets the back-buffer size from the swap chain.
  void ReadBackBufferSize(SDeviceObjects &objects);

  // The data as texture data of this back end, or null. Remembers the
  // last class that was, so that the frame path mostly avoids a
  // dynamic_cast (and, inline, a call).
  C2DTextureContextDataD3D11 *AsOwnTexture(C2DTextureContextData *data) const {
    // Data of a class seen before derive from C2DTextureContextDataD3D11,
    // so the static cast is sound; any other class takes the checked way.
    if (data && &typeid(*data) == m_pOwnTextureType)
      return static_cast<C2DTextureContextDataD3D11 *>(data);
    return AsOwnTextureChecked(data);
  }
  // AsOwnTexture for data of a class not seen before.
  C2DTextureContextDataD3D11 *
  AsOwnTextureChecked(C2DTextureContextData *data) const;
  // Whether the request names exactly the bound targets and views.
  bool IsBound(const std::vector<C2DTextureContextData *> *colorTargets,
               C2DTextureContextData *depthTarget) const;
  // Forgets what SetRenderTargets bound.
  void ForgetBoundTargets();
  // Releases the device object with the reference-count message.
  template <class T> void ReleaseReported(T *&object, const char *what);

  ID3D11Device *m_pDevice = nullptr;
  ID3D11DeviceContext *m_pImmediateContext = nullptr;
  IDXGISwapChain *m_pSwapChain = nullptr;
  D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_9_1;
  bool m_bDoublePrecision = false;
  ID3D11RenderTargetView *m_pBackBufferView = nullptr;

  // What the last successful SetRenderTargets bound: the colour targets
  // (empty with the back buffer), the depth target, and the views the
  // device holds bound, which are alive for as long as they stay bound.
  bool m_bBackBufferBound = false;
  std::vector<C2DTextureContextData *> m_vBoundColorTargets;
  C2DTextureContextData *m_pBoundDepthTarget = nullptr;
  std::array<ID3D11RenderTargetView *, kMaxColorTargets> m_boundViews{};
  ID3D11DepthStencilView *m_pBoundDepthView = nullptr;

  // The most derived class of the last data AsOwnTexture accepted.
  mutable const std::type_info *m_pOwnTextureType = nullptr;

  // Scratch slots of BindUnorderedAccessViews; keeps its capacity.
  std::vector<ID3D11UnorderedAccessView *> m_vUnorderedAccessSlots;
};

// The context bound at the factory context's "Parent" as a
// CDeviceContextD3D11. Throws CCausalException ("Failed to compile the
// factory context at <path>.") when it is missing or of another class.
CDeviceContextD3D11 &RequireParentDeviceContext(const CFactoryContext &context);

#endif
