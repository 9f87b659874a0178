// Views.cpp: view ranges, overlap, and the checks that a view description
// fits its resource.
#include "platform/src/d3d11/Views.h"

#include "platform/src/d3d11/DeviceChildImpl.h"
#include "platform/src/dxgi/FormatTable.h"

namespace platform::d3d11 {
namespace {

constexpr UINT kAll = 0xFFFFFFFFu;

bool Intersect(UINT a0, UINT aCount, UINT b0, UINT bCount) {
  return std::uint64_t(a0) < std::uint64_t(b0) + bCount &&
         std::uint64_t(b0) < std::uint64_t(a0) + aCount;
}

// The format of a view: UNKNOWN takes the resource's; it must be typed
// and in the resource's family.
bool ViewFormat(const CResource &resource, DXGI_FORMAT *format) {
  if (*format == DXGI_FORMAT_UNKNOWN)
    *format = resource.Desc().format;
  return !dxgi::FormatInfo(*format).typeless &&
         dxgi::InFamily(resource.Desc().format, *format);
}

// A mip range [most, most + levels) with levels kAll meaning "to the end".
bool MipRange(const CResource &resource, UINT most, UINT levels,
              SViewDesc *view) {
  const UINT mips = resource.Desc().mipLevels;
  if (most >= mips)
    return false;
  if (levels == kAll)
    levels = mips - most;
  if (levels == 0 || std::uint64_t(most) + levels > mips)
    return false;
  view->firstMip = most;
  view->mipCount = levels;
  return true;
}

bool SliceRange(const CResource &resource, UINT first, UINT count,
                SViewDesc *view) {
  if (count == 0 || std::uint64_t(first) + count > resource.Desc().arraySize)
    return false;
  view->firstSlice = first;
  view->sliceCount = count;
  return true;
}

bool MipSlice(const CResource &resource, UINT mip, SViewDesc *view) {
  return MipRange(resource, mip, 1, view);
}

// Depth slices of a level of a volume; count kAll means "to the end".
bool DepthRange(const CResource &resource, UINT mip, UINT first, UINT count,
                SViewDesc *view) {
  const UINT depth = resource.LevelDepth(mip);
  if (first >= depth)
    return false;
  if (count == kAll)
    count = depth - first;
  if (count == 0 || std::uint64_t(first) + count > depth)
    return false;
  view->firstSlice = first;
  view->sliceCount = count;
  return true;
}

bool Is2D(const CResource &r) {
  return r.Desc().dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}
bool Is3D(const CResource &r) {
  return r.Desc().dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
}
bool Multisampled(const CResource &r) { return r.Desc().sampleCount > 1; }

} // namespace

template <class Interface, class ApiDesc> TView<Interface, ApiDesc>::~TView() {
  this->Device().Executor().DestroyView(Handle());
}

template class TView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
template class TView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
template class TView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
template class TView<ID3D11UnorderedAccessView,
                     D3D11_UNORDERED_ACCESS_VIEW_DESC>;

bool CView::Overlaps(const CView &other) const {
  if (m_resource != other.m_resource)
    return false;
  const SViewDesc &a = m_desc;
  const SViewDesc &b = other.m_desc;
  if (!Intersect(a.firstMip, a.mipCount, b.firstMip, b.mipCount))
    return false;
  // Depth slices of volumes are not told apart: any slice overlaps.
  if (m_resource->Desc().dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    return true;
  return Intersect(a.firstSlice, a.sliceCount, b.firstSlice, b.sliceCount);
}

HRESULT DescribeShaderResourceView(const CD3D11Device &device,
                                   const CResource &resource,
                                   const D3D11_SHADER_RESOURCE_VIEW_DESC *desc,
                                   SViewDesc *view,
                                   D3D11_SHADER_RESOURCE_VIEW_DESC *full) {
  const SResourceDesc &r = resource.Desc();
  if (!(r.bindFlags & D3D11_BIND_SHADER_RESOURCE) ||
      (!Is2D(resource) && !Is3D(resource)))
    return E_INVALIDARG;
  D3D11_SHADER_RESOURCE_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = r.format;
    if (Is3D(resource)) {
      d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
      d.Texture3D = {0, r.mipLevels};
    } else if (Multisampled(resource)) {
      d.ViewDimension = r.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY
                                        : D3D11_SRV_DIMENSION_TEXTURE2DMS;
      d.Texture2DMSArray = {0, r.arraySize};
    } else if (r.arraySize > 1) {
      d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
      d.Texture2DArray = {0, r.mipLevels, 0, r.arraySize};
    } else {
      d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      d.Texture2D = {0, r.mipLevels};
    }
  }
  if (!ViewFormat(resource, &d.Format))
    return E_INVALIDARG;
  if (!(device.Support(d.Format) & (D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                                    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE)))
    return E_INVALIDARG;
  view->format = d.Format;
  view->dimension = d.ViewDimension;
  bool ok = false;
  switch (d.ViewDimension) {
  case D3D11_SRV_DIMENSION_TEXTURE2D:
    ok = Is2D(resource) && !Multisampled(resource) &&
         MipRange(resource, d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels,
                  view) &&
         SliceRange(resource, 0, 1, view);
    break;
  case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
    ok = Is2D(resource) && !Multisampled(resource) &&
         MipRange(resource, d.Texture2DArray.MostDetailedMip,
                  d.Texture2DArray.MipLevels, view) &&
         SliceRange(resource, d.Texture2DArray.FirstArraySlice,
                    d.Texture2DArray.ArraySize, view);
    break;
  case D3D11_SRV_DIMENSION_TEXTURE2DMS:
    ok = Is2D(resource) && Multisampled(resource) &&
         MipSlice(resource, 0, view) && SliceRange(resource, 0, 1, view);
    break;
  case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
    ok = Is2D(resource) && Multisampled(resource) &&
         MipSlice(resource, 0, view) &&
         SliceRange(resource, d.Texture2DMSArray.FirstArraySlice,
                    d.Texture2DMSArray.ArraySize, view);
    break;
  case D3D11_SRV_DIMENSION_TEXTURE3D:
    ok = Is3D(resource) &&
         MipRange(resource, d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels,
                  view) &&
         SliceRange(resource, 0, 1, view);
    break;
  default:
    ok = false;
    break;
  }
  if (!ok)
    return E_INVALIDARG;
  *full = d;
  return S_OK;
}

HRESULT DescribeRenderTargetView(const CD3D11Device &device,
                                 const CResource &resource,
                                 const D3D11_RENDER_TARGET_VIEW_DESC *desc,
                                 SViewDesc *view,
                                 D3D11_RENDER_TARGET_VIEW_DESC *full) {
  const SResourceDesc &r = resource.Desc();
  if (!(r.bindFlags & D3D11_BIND_RENDER_TARGET) ||
      (!Is2D(resource) && !Is3D(resource)))
    return E_INVALIDARG;
  D3D11_RENDER_TARGET_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = r.format;
    if (Is3D(resource)) {
      d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
      d.Texture3D = {0, 0, kAll};
    } else if (Multisampled(resource)) {
      d.ViewDimension = r.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY
                                        : D3D11_RTV_DIMENSION_TEXTURE2DMS;
      d.Texture2DMSArray = {0, r.arraySize};
    } else if (r.arraySize > 1) {
      d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
      d.Texture2DArray = {0, 0, r.arraySize};
    } else {
      d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
      d.Texture2D = {0};
    }
  }
  if (!ViewFormat(resource, &d.Format) ||
      !(device.Support(d.Format) & D3D11_FORMAT_SUPPORT_RENDER_TARGET))
    return E_INVALIDARG;
  view->format = d.Format;
  view->dimension = d.ViewDimension;
  bool ok = false;
  switch (d.ViewDimension) {
  case D3D11_RTV_DIMENSION_TEXTURE2D:
    ok = Is2D(resource) && !Multisampled(resource) &&
         MipSlice(resource, d.Texture2D.MipSlice, view) &&
         SliceRange(resource, 0, 1, view);
    break;
  case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
    ok = Is2D(resource) && !Multisampled(resource) &&
         MipSlice(resource, d.Texture2DArray.MipSlice, view) &&
         SliceRange(resource, d.Texture2DArray.FirstArraySlice,
                    d.Texture2DArray.ArraySize, view);
    break;
  case D3D11_RTV_DIMENSION_TEXTURE2DMS:
    ok = Is2D(resource) && Multisampled(resource) &&
         MipSlice(resource, 0, view) && SliceRange(resource, 0, 1, view);
    break;
  case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
    ok = Is2D(resource) && Multisampled(resource) &&
         MipSlice(resource, 0, view) &&
         SliceRange(resource, d.Texture2DMSArray.FirstArraySlice,
                    d.Texture2DMSArray.ArraySize, view);
    break;
  case D3D11_RTV_DIMENSION_TEXTURE3D:
    ok = Is3D(resource) && MipSlice(resource, d.Texture3D.MipSlice, view) &&
         DepthRange(resource, d.Texture3D.MipSlice, d.Texture3D.FirstWSlice,
                    d.Texture3D.WSize, view);
    break;
  default:
    ok = false;
    break;
  }
  if (!ok)
    return E_INVALIDARG;
  *full = d;
  return S_OK;
}

HRESULT DescribeDepthStencilView(const CD3D11Device &device,
                                 const CResource &resource,
                                 const D3D11_DEPTH_STENCIL_VIEW_DESC *desc,
                                 SViewDesc *view,
                                 D3D11_DEPTH_STENCIL_VIEW_DESC *full) {
  const SResourceDesc &r = resource.Desc();
  if (!(r.bindFlags & D3D11_BIND_DEPTH_STENCIL) || !Is2D(resource))
    return E_INVALIDARG;
  D3D11_DEPTH_STENCIL_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = r.format;
    if (Multisampled(resource)) {
      d.ViewDimension = r.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY
                                        : D3D11_DSV_DIMENSION_TEXTURE2DMS;
      d.Texture2DMSArray = {0, r.arraySize};
    } else if (r.arraySize > 1) {
      d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
      d.Texture2DArray = {0, 0, r.arraySize};
    } else {
      d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
      d.Texture2D = {0};
    }
  }
  if (!ViewFormat(resource, &d.Format) ||
      !(device.Support(d.Format) & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) ||
      (d.Flags &
       ~UINT(D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL)))
    return E_INVALIDARG;
  view->format = d.Format;
  view->dimension = d.ViewDimension;
  view->flags = d.Flags;
  bool ok = false;
  switch (d.ViewDimension) {
  case D3D11_DSV_DIMENSION_TEXTURE2D:
    ok = !Multisampled(resource) &&
         MipSlice(resource, d.Texture2D.MipSlice, view) &&
         SliceRange(resource, 0, 1, view);
    break;
  case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
    ok = !Multisampled(resource) &&
         MipSlice(resource, d.Texture2DArray.MipSlice, view) &&
         SliceRange(resource, d.Texture2DArray.FirstArraySlice,
                    d.Texture2DArray.ArraySize, view);
    break;
  case D3D11_DSV_DIMENSION_TEXTURE2DMS:
    ok = Multisampled(resource) && MipSlice(resource, 0, view) &&
         SliceRange(resource, 0, 1, view);
    break;
  case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
    ok = Multisampled(resource) && MipSlice(resource, 0, view) &&
         SliceRange(resource, d.Texture2DMSArray.FirstArraySlice,
                    d.Texture2DMSArray.ArraySize, view);
    break;
  default:
    ok = false;
    break;
  }
  if (!ok)
    return E_INVALIDARG;
  *full = d;
  return S_OK;
}

HRESULT DescribeUnorderedAccessView(
    const CD3D11Device &device, const CResource &resource,
    const D3D11_UNORDERED_ACCESS_VIEW_DESC *desc, SViewDesc *view,
    D3D11_UNORDERED_ACCESS_VIEW_DESC *full) {
  const SResourceDesc &r = resource.Desc();
  if (!(r.bindFlags & D3D11_BIND_UNORDERED_ACCESS) ||
      (!Is2D(resource) && !Is3D(resource)) || Multisampled(resource))
    return E_INVALIDARG;
  D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = r.format;
    if (Is3D(resource)) {
      d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
      d.Texture3D = {0, 0, kAll};
    } else if (r.arraySize > 1) {
      d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
      d.Texture2DArray = {0, 0, r.arraySize};
    } else {
      d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
      d.Texture2D = {0};
    }
  }
  if (!ViewFormat(resource, &d.Format) ||
      !(device.Support(d.Format) &
        D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW))
    return E_INVALIDARG;
  view->format = d.Format;
  view->dimension = d.ViewDimension;
  bool ok = false;
  switch (d.ViewDimension) {
  case D3D11_UAV_DIMENSION_TEXTURE2D:
    ok = Is2D(resource) && MipSlice(resource, d.Texture2D.MipSlice, view) &&
         SliceRange(resource, 0, 1, view);
    break;
  case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
    ok = Is2D(resource) &&
         MipSlice(resource, d.Texture2DArray.MipSlice, view) &&
         SliceRange(resource, d.Texture2DArray.FirstArraySlice,
                    d.Texture2DArray.ArraySize, view);
    break;
  case D3D11_UAV_DIMENSION_TEXTURE3D:
    ok = Is3D(resource) && MipSlice(resource, d.Texture3D.MipSlice, view) &&
         DepthRange(resource, d.Texture3D.MipSlice, d.Texture3D.FirstWSlice,
                    d.Texture3D.WSize, view);
    break;
  default:
    ok = false;
    break;
  }
  if (!ok)
    return E_INVALIDARG;
  *full = d;
  return S_OK;
}

} // namespace platform::d3d11
