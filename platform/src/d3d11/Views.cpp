// Views.cpp: view ranges, overlap, and the checks that a view description
// fits its resource.
#include "platform/src/d3d11/Views.h"

#include "platform/src/d3d11/DeviceChildImpl.h"
#include "platform/src/dxgi/FormatTable.h"

#include <type_traits>

namespace platform::d3d11 {
namespace {

// As a mip or depth-slice count it asks for everything from the first one to the end. The range
// checks replace it with a real count before a view is filled.
constexpr UINT kAll = 0xFFFFFFFFu;

// The ranges are half-open, so neighbours do not meet: 0 with count 2 and 2 with count 1 fail on 2
// < 2. Sums are made in 64 bits so that a large start plus count cannot wrap. Counts should be at
// least 1, since an empty range inside another one would pass.
bool Intersect(UINT a0, UINT aCount, UINT b0, UINT bCount) {
  return std::uint64_t(a0) < std::uint64_t(b0) + bCount &&
         std::uint64_t(b0) < std::uint64_t(a0) + aCount;
}

// The format of a view: UNKNOWN takes the resource's; it must be typed
// and in the resource's family.
bool ViewFormat(const CResource &resource, DXGI_FORMAT *format) {
  // The resolved format is written back for the caller to use. A typeless resource passes its own
  // format on here and is then refused below, so its views have to name a typed format.
  if (*format == DXGI_FORMAT_UNKNOWN)
    *format = resource.Desc().format;
  return !dxgi::FormatInfo(*format).typeless &&
         dxgi::InFamily(resource.Desc().format, *format);
}

// A mip range [most, most + levels) with levels kAll meaning "to the end".
bool MipRange(const CResource &resource, UINT most, UINT levels,
              SViewDesc *view) {
  const UINT mips = resource.Desc().mipLevels;
  // Tested first so that the subtraction below cannot wrap.
  if (most >= mips)
    return false;
  // With 5 mips and a first mip of 2, kAll becomes 3. An explicit count of 4 would be refused
  // below, as 2 + 4 is more than 5.
  if (levels == kAll)
    levels = mips - most;
  if (levels == 0 || std::uint64_t(most) + levels > mips)
    return false;
  view->firstMip = most;
  view->mipCount = levels;
  return true;
}

// The count is taken as given, with no kAll step. Shader views of volumes come here too, with the
// default slice 0 and count 1, so a volume's array size has to be at least 1.
bool SliceRange(const CResource &resource, UINT first, UINT count,
                SViewDesc *view) {
  if (count == 0 || std::uint64_t(first) + count > resource.Desc().arraySize)
    return false;
  view->firstSlice = first;
  view->sliceCount = count;
  return true;
}

// Depth slices of a level of a volume; count kAll means "to the end".
bool DepthRange(const CResource &resource, UINT mip, UINT first, UINT count,
                SViewDesc *view) {
  // The depth depends on the level, so the mip must have been checked already; FitRange calls
  // MipRange first.
  const UINT depth = resource.LevelDepth(mip);
  if (first >= depth)
    return false;
  // With a depth of 8 and a first slice of 6, kAll becomes 2. The test above keeps the subtraction
  // from wrapping.
  if (count == kAll)
    count = depth - first;
  if (count == 0 || std::uint64_t(first) + count > depth)
    return false;
  // Depth slices share the fields of array slices, so their meaning depends on the resource's
  // dimension.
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

// The resources a view dimension fits.
enum ORV_VIEW_SHAPE {
  VSH_NONE, // an unknown dimension: fits nothing
  VSH_TEXTURE2D,
  VSH_TEXTURE2DMS,
  VSH_TEXTURE3D,
};

// The subresources that a view's dimension and fields name: mips
// [MostDetailedMip, + MipLevels), and array slices [First, + Count), or with
// Depth the depth slices of level MostDetailedMip of a volume.
struct SViewRange {
  // The defaults let RangeOf name just the fields a dimension has. An empty initializer keeps
  // VSH_NONE and is therefore refused, while {VSH_TEXTURE2D, 3} means mip 3 of slice 0.
  ORV_VIEW_SHAPE Shape = VSH_NONE;
  UINT MostDetailedMip = 0;
  UINT MipLevels = 1;
  UINT First = 0;
  UINT Count = 1;
  // Picks DepthRange over SliceRange in FitRange, so First and Count are measured against the
  // level's depth instead of the array size.
  bool Depth = false;
};

// The description holds a union, so the dimension decides which member may be read. The overloads
// turn the four API descriptions into one form that FitRange can check.
SViewRange RangeOf(const D3D11_SHADER_RESOURCE_VIEW_DESC &d) {
  switch (d.ViewDimension) {
  // No slice fields here, so on an array this dimension views slice 0 alone.
  case D3D11_SRV_DIMENSION_TEXTURE2D:
    return {VSH_TEXTURE2D, d.Texture2D.MostDetailedMip, d.Texture2D.MipLevels};
  case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
    return {VSH_TEXTURE2D, d.Texture2DArray.MostDetailedMip,
            d.Texture2DArray.MipLevels, d.Texture2DArray.FirstArraySlice,
            d.Texture2DArray.ArraySize};
  case D3D11_SRV_DIMENSION_TEXTURE2DMS:
    // Multisampled dimensions have no mip fields; the defaults stand for mip 0 and one level.
    return {VSH_TEXTURE2DMS};
  case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
    return {VSH_TEXTURE2DMS, 0, 1, d.Texture2DMSArray.FirstArraySlice,
            d.Texture2DMSArray.ArraySize};
  // A shader view of a volume takes in its full depth and has no slice fields. Depth stays false,
  // and the view records slice 0 with count 1, which is not its real extent.
  case D3D11_SRV_DIMENSION_TEXTURE3D:
    return {VSH_TEXTURE3D, d.Texture3D.MostDetailedMip, d.Texture3D.MipLevels};
  // Dimensions without a case, such as buffers, 1D textures and cubes, end here and make
  // DescribeView fail.
  default:
    return {};
  }
}

// A render target view covers one mip level, so the count is 1 in each case.
SViewRange RangeOf(const D3D11_RENDER_TARGET_VIEW_DESC &d) {
  switch (d.ViewDimension) {
  case D3D11_RTV_DIMENSION_TEXTURE2D:
    return {VSH_TEXTURE2D, d.Texture2D.MipSlice};
  case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
    return {VSH_TEXTURE2D, d.Texture2DArray.MipSlice, 1,
            d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize};
  case D3D11_RTV_DIMENSION_TEXTURE2DMS:
    return {VSH_TEXTURE2DMS};
  case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
    return {VSH_TEXTURE2DMS, 0, 1, d.Texture2DMSArray.FirstArraySlice,
            d.Texture2DMSArray.ArraySize};
  // Here the slices are W slices of the chosen level, hence the true at the end.
  case D3D11_RTV_DIMENSION_TEXTURE3D:
    return {VSH_TEXTURE3D,           d.Texture3D.MipSlice, 1,
            d.Texture3D.FirstWSlice, d.Texture3D.WSize,    true};
  default:
    return {};
  }
}

// Without a volume case, since the API has no such depth-stencil dimension.
SViewRange RangeOf(const D3D11_DEPTH_STENCIL_VIEW_DESC &d) {
  switch (d.ViewDimension) {
  case D3D11_DSV_DIMENSION_TEXTURE2D:
    return {VSH_TEXTURE2D, d.Texture2D.MipSlice};
  case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
    return {VSH_TEXTURE2D, d.Texture2DArray.MipSlice, 1,
            d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize};
  case D3D11_DSV_DIMENSION_TEXTURE2DMS:
    return {VSH_TEXTURE2DMS};
  case D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY:
    return {VSH_TEXTURE2DMS, 0, 1, d.Texture2DMSArray.FirstArraySlice,
            d.Texture2DMSArray.ArraySize};
  default:
    return {};
  }
}

// The API's buffer and 1D dimensions fall to the default and are refused. There is no multisampled
// case.
SViewRange RangeOf(const D3D11_UNORDERED_ACCESS_VIEW_DESC &d) {
  switch (d.ViewDimension) {
  case D3D11_UAV_DIMENSION_TEXTURE2D:
    return {VSH_TEXTURE2D, d.Texture2D.MipSlice};
  case D3D11_UAV_DIMENSION_TEXTURE2DARRAY:
    return {VSH_TEXTURE2D, d.Texture2DArray.MipSlice, 1,
            d.Texture2DArray.FirstArraySlice, d.Texture2DArray.ArraySize};
  case D3D11_UAV_DIMENSION_TEXTURE3D:
    return {VSH_TEXTURE3D,           d.Texture3D.MipSlice, 1,
            d.Texture3D.FirstWSlice, d.Texture3D.WSize,    true};
  default:
    return {};
  }
}

// Whether the range fits the resource; sets the view's mips and slices.
bool FitRange(const CResource &resource, const SViewRange &range,
              SViewDesc *view) {
  // Stays false unless the dimension suits the resource, so a multisampled dimension on a
  // single-sample texture is refused, and the reverse as well.
  bool shape = false;
  switch (range.Shape) {
  case VSH_TEXTURE2D:
    shape = Is2D(resource) && !Multisampled(resource);
    break;
  case VSH_TEXTURE2DMS:
    shape = Is2D(resource) && Multisampled(resource);
    break;
  case VSH_TEXTURE3D:
    shape = Is3D(resource);
    break;
  case VSH_NONE:
    break;
  }
  // The order matters: DepthRange asks for the depth of a level that MipRange must first have
  // found to exist. When the slices fail, the view already holds the new mips, so a caller must
  // not use it after false.
  return shape &&
         MipRange(resource, range.MostDetailedMip, range.MipLevels, view) &&
         (range.Depth ? DepthRange(resource, range.MostDetailedMip, range.First,
                                   range.Count, view)
                      : SliceRange(resource, range.First, range.Count, view));
}

// The view of the whole resource in its own format, for a null description:
// its volume, its array of (multisampled) 2D textures, or its 2D texture.
void WholeResource(const SResourceDesc &r, bool is3D,
                   D3D11_SHADER_RESOURCE_VIEW_DESC *d) {
  if (is3D) {
    d->ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
    d->Texture3D = {0, r.mipLevels};
  } else if (r.sampleCount > 1) {
    d->ViewDimension = r.arraySize > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY
                                       : D3D11_SRV_DIMENSION_TEXTURE2DMS;
    // Also written for the non-array dimension, whose union member carries no data; RangeOf does
    // not read it in that case.
    d->Texture2DMSArray = {0, r.arraySize};
  } else if (r.arraySize > 1) {
    // A single-slice texture gets the plain 2D dimension below, so the full description names an
    // array only when there is more than one slice.
    d->ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
    d->Texture2DArray = {0, r.mipLevels, 0, r.arraySize};
  } else {
    d->ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    d->Texture2D = {0, r.mipLevels};
  }
}

void WholeResource(const SResourceDesc &r, bool is3D,
                   D3D11_RENDER_TARGET_VIEW_DESC *d) {
  if (is3D) {
    d->ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
    // Mip 0 with every depth slice: DepthRange turns kAll into the real count, so a volume 16 deep
    // gives 16 slices.
    d->Texture3D = {0, 0, kAll};
  } else if (r.sampleCount > 1) {
    d->ViewDimension = r.arraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY
                                       : D3D11_RTV_DIMENSION_TEXTURE2DMS;
    d->Texture2DMSArray = {0, r.arraySize};
  } else if (r.arraySize > 1) {
    d->ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // Mip 0 alone, then the first slice and the slice count. Lower mips of a target need an
    // explicit description.
    d->Texture2DArray = {0, 0, r.arraySize};
  } else {
    d->ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    d->Texture2D = {0};
  }
}

// Depth-stencil views have 2D textures only.
void WholeResource(const SResourceDesc &r, bool,
                   D3D11_DEPTH_STENCIL_VIEW_DESC *d) {
  // The unused flag keeps the signature equal to the other overloads, so DescribeView can call
  // them all alike. Volumes have been refused by the rules before this runs.
  if (r.sampleCount > 1) {
    d->ViewDimension = r.arraySize > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY
                                       : D3D11_DSV_DIMENSION_TEXTURE2DMS;
    d->Texture2DMSArray = {0, r.arraySize};
  } else if (r.arraySize > 1) {
    d->ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
    d->Texture2DArray = {0, 0, r.arraySize};
  } else {
    d->ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    d->Texture2D = {0};
  }
}

// Unordered-access views have no multisampled resources.
void WholeResource(const SResourceDesc &r, bool is3D,
                   D3D11_UNORDERED_ACCESS_VIEW_DESC *d) {
  // The sample count is not looked at, because DescribeView has already refused multisampled
  // resources for this kind of view.
  if (is3D) {
    d->ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
    d->Texture3D = {0, 0, kAll};
  } else if (r.arraySize > 1) {
    d->ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
    d->Texture2DArray = {0, 0, r.arraySize};
  } else {
    d->ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    d->Texture2D = {0};
  }
}

// What each kind of view asks of its resource and format.
struct SViewRules {
  UINT BindFlag;      // the resource must have it
  UINT FormatSupport; // the format must have one of these
  bool Volumes;       // 3D textures as well as 2D ones
  bool Multisampled;  // multisampled resources too
};

// The general form is all zero. A description type without rules of its own would fail the bind
// flag test in DescribeView for any resource.
template <class ApiDesc> constexpr SViewRules kRules{};
// Either loading or sampling is enough, because the support bits are tested as a mask for any
// match.
template <>
constexpr SViewRules kRules<D3D11_SHADER_RESOURCE_VIEW_DESC>{
    D3D11_BIND_SHADER_RESOURCE,
    D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE, true,
    true};
template <>
constexpr SViewRules kRules<D3D11_RENDER_TARGET_VIEW_DESC>{
    D3D11_BIND_RENDER_TARGET, D3D11_FORMAT_SUPPORT_RENDER_TARGET, true, true};
template <>
constexpr SViewRules kRules<D3D11_DEPTH_STENCIL_VIEW_DESC>{
    D3D11_BIND_DEPTH_STENCIL, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL, false, true};
template <>
constexpr SViewRules kRules<D3D11_UNORDERED_ACCESS_VIEW_DESC>{
    D3D11_BIND_UNORDERED_ACCESS,
    D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW, true, false};

} // namespace

// Runs before the base classes are torn down, so the device and the handle can still be reached
// here. The executor's view goes away together with the API object.
template <class Interface, class ApiDesc> TView<Interface, ApiDesc>::~TView() {
  this->Device().Executor().DestroyView(Handle());
}

// The destructor is defined in this source, so other sources link against these instantiations. A
// new kind of view needs its own line here.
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
  // Views must share a mip to overlap. One on mip 0 and one on mip 1 of a texture are apart even
  // when their slices are the same.
  if (!Intersect(a.firstMip, a.mipCount, b.firstMip, b.mipCount))
    return false;
  // Depth slices of volumes are not told apart: any slice overlaps.
  if (m_resource->Desc().dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    return true;
  // Array slices can be compared exactly. The same test would be wrong for volumes: a shader view
  // stored as slice 0 with count 1 would seem apart from a target on slice 5, though it reads the
  // full depth.
  return Intersect(a.firstSlice, a.sliceCount, b.firstSlice, b.sliceCount);
}

// Checks run from the resource to the format to the range. On success the view has its format,
// dimension, mips and slices, and the full description is set; the view's name and resource are
// left to the caller. On failure the full description is untouched, but the view may be partly
// filled.
template <class ApiDesc>
HRESULT DescribeView(const CD3D11Device &device, const CResource &resource,
                     const ApiDesc *desc, SViewDesc *view, ApiDesc *full) {
  constexpr SViewRules rules = kRules<ApiDesc>;
  const SResourceDesc &r = resource.Desc();
  // Buffers and 1D textures fail here for each kind of view, being neither 2D nor 3D.
  if (!(r.bindFlags & rules.BindFlag) ||
      !(Is2D(resource) || (rules.Volumes && Is3D(resource))) ||
      (!rules.Multisampled && Multisampled(resource)))
    return E_INVALIDARG;
  // A local copy, because resolving an unknown format changes it and the caller's description is
  // const.
  ApiDesc d{};
  if (desc) {
    d = *desc;
  } else {
    d.Format = r.format;
    WholeResource(r, Is3D(resource), &d);
  }
  // ViewFormat goes first because it replaces an unknown format, and the support query needs the
  // real one. One matching support bit is enough.
  if (!ViewFormat(resource, &d.Format) ||
      !(device.Support(d.Format) & rules.FormatSupport))
    return E_INVALIDARG;
  view->format = d.Format;
  view->dimension = d.ViewDimension;
  // The other description types have no Flags member, so an ordinary if would not compile for
  // them.
  if constexpr (std::is_same_v<ApiDesc, D3D11_DEPTH_STENCIL_VIEW_DESC>) {
    // Refuses bits outside the two read-only flags. These are 1 and 2, so values 0 to 3 pass and 4
    // does not.
    if (d.Flags &
        ~UINT(D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL))
      return E_INVALIDARG;
    view->flags = d.Flags;
  }
  // A kAll count is resolved in the view only. The description copied out afterwards keeps kAll as
  // it was, though its format has been resolved.
  if (!FitRange(resource, RangeOf(d), view))
    return E_INVALIDARG;
  *full = d;
  return S_OK;
}

// The template's body is in this source alone, so callers elsewhere link against these four
// instantiations, one for each description type that has rules.
template HRESULT DescribeView(const CD3D11Device &, const CResource &,
                              const D3D11_SHADER_RESOURCE_VIEW_DESC *,
                              SViewDesc *, D3D11_SHADER_RESOURCE_VIEW_DESC *);
template HRESULT DescribeView(const CD3D11Device &, const CResource &,
                              const D3D11_RENDER_TARGET_VIEW_DESC *,
                              SViewDesc *, D3D11_RENDER_TARGET_VIEW_DESC *);
template HRESULT DescribeView(const CD3D11Device &, const CResource &,
                              const D3D11_DEPTH_STENCIL_VIEW_DESC *,
                              SViewDesc *, D3D11_DEPTH_STENCIL_VIEW_DESC *);
template HRESULT DescribeView(const CD3D11Device &, const CResource &,
                              const D3D11_UNORDERED_ACCESS_VIEW_DESC *,
                              SViewDesc *, D3D11_UNORDERED_ACCESS_VIEW_DESC *);

} // namespace platform::d3d11
