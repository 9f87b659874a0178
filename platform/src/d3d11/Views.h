// Views.h: shader-resource, render-target, depth-stencil and
// unordered-access views. A view holds a reference on its resource and
// knows the range of subresources it covers.
#ifndef GV_PLATFORM_SRC_D3D11_VIEWS_H
#define GV_PLATFORM_SRC_D3D11_VIEWS_H

#include "platform/src/d3d11/DeviceChild.h"
#include "platform/src/d3d11/Resources.h"

namespace platform::d3d11 {

// What every view shares.
class CView {
public:
  CView(const SViewDesc &desc, HView handle, CResource *resource)
      : m_desc(desc), m_handle(handle), m_resource(resource) {
    m_resource->Interface()->AddRef();
  }
  ~CView() { m_resource->Interface()->Release(); }
  CView(const CView &) = delete;
  CView &operator=(const CView &) = delete;

  const SViewDesc &Desc() const { return m_desc; }
  HView Handle() const { return m_handle; }
  CResource &Resource() const { return *m_resource; }

  // True when both views cover a common subresource.
  bool Overlaps(const CView &other) const;

private:
  SViewDesc m_desc;
  HView m_handle;
  CResource *m_resource;
};

template <class Interface, class ApiDesc>
class TView : public TDeviceChild<Interface>, public CView {
public:
  TView(CD3D11Device *device, const SViewDesc &desc, HView handle,
        CResource *resource, const ApiDesc &apiDesc, const IID &iid)
      : TDeviceChild<Interface>(device, desc.name,
                                GV_CHILD_IIDS(IID_ID3D11View, iid)),
        CView(desc, handle, resource), m_apiDesc(apiDesc) {}
  ~TView() override;

  void STDMETHODCALLTYPE GetResource(ID3D11Resource **ppResource) override {
    if (!ppResource)
      return;
    Resource().Interface()->AddRef();
    *ppResource = Resource().Interface();
  }
  void STDMETHODCALLTYPE GetDesc(ApiDesc *desc) override {
    if (desc)
      *desc = m_apiDesc;
  }

private:
  ApiDesc m_apiDesc;
};

using CShaderResourceView =
    TView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using CRenderTargetView =
    TView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using CDepthStencilView =
    TView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using CUnorderedAccessView =
    TView<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;

// The layer's view behind an interface pointer (null for null).
inline CShaderResourceView *ViewOf(ID3D11ShaderResourceView *v) {
  return static_cast<CShaderResourceView *>(v);
}
inline CRenderTargetView *ViewOf(ID3D11RenderTargetView *v) {
  return static_cast<CRenderTargetView *>(v);
}
inline CDepthStencilView *ViewOf(ID3D11DepthStencilView *v) {
  return static_cast<CDepthStencilView *>(v);
}
inline CUnorderedAccessView *ViewOf(ID3D11UnorderedAccessView *v) {
  return static_cast<CUnorderedAccessView *>(v);
}

// Builds the executor's description of a view from the API description
// (null: the whole resource in its own format) and the API description in
// full. E_INVALIDARG when the view does not fit the resource or the device.
// For the shader-resource, render-target, depth-stencil and unordered-access
// view descriptions.
template <class ApiDesc>
HRESULT DescribeView(const CD3D11Device &device, const CResource &resource,
                     const ApiDesc *desc, SViewDesc *view, ApiDesc *full);

} // namespace platform::d3d11

#endif
