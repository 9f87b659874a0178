// Objects9.cpp: counting of the device's children, textures, surfaces,
// buffers, declarations, shaders and state blocks.
#include "platform/src/d3d9/Objects9.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/d3d9/Device9.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d9 {
namespace {

// The switch lists the object kinds that have a printable name. A kind outside it gives null,
// which NameText turns into an empty string instead of handing a null pointer to std::string.
const char *KindText(testing::ORV_D3D9_OBJECT kind) {
  switch (kind) {
  case testing::D9O_TEXTURE:
    return "Texture";
  case testing::D9O_VOLUME_TEXTURE:
    return "VolumeTexture";
  case testing::D9O_SURFACE:
    return "Surface";
  case testing::D9O_VERTEX_BUFFER:
    return "VertexBuffer";
  case testing::D9O_INDEX_BUFFER:
    return "IndexBuffer";
  case testing::D9O_VERTEX_DECLARATION:
    return "VertexDeclaration";
  case testing::D9O_VERTEX_SHADER:
    return "VertexShader";
  case testing::D9O_PIXEL_SHADER:
    return "PixelShader";
  case testing::D9O_STATE_BLOCK:
    return "StateBlock";
  default:
    return nullptr;
  }
}

using detail::Fails;

} // namespace

// Kind D9O_TEXTURE with id 3 gives "Texture#3". A default-constructed SName9 has the kind
// D9O_COUNT, which has no text, so it gives an empty string.
std::string NameText(SName9 name) {
  const char *kind = KindText(name.kind);
  return kind ? std::string(kind) + "#" + std::to_string(name.id)
              : std::string();
}

// ---- Counting.

CChild9::CChild9(CDevice9 *device, testing::ORV_D3D9_OBJECT kind, bool counted)
    : m_device(device), m_name{kind, device->NextId()},
      m_count(counted ? 1 : 0), m_live(kind) {
  // A counted child starts with m_count at 1, so CountUp will not see the step from 0 to 1 for
  // this first reference. The device reference that goes with it is taken here instead.
  if (counted)
    m_device->AddRef();
}

CChild9::~CChild9() = default;

// Returns the new count. A child that fell to 0 but is still bound can be handed out again, and
// that step from 0 to 1 takes the device reference which CountDown gave back.
ULONG CChild9::CountUp() {
  if (m_count++ == 0)
    m_device->AddRef();
  return m_count;
}

// Drops one public reference. At 0 the device reference goes back, and the child itself dies only
// if nothing binds it.
ULONG CChild9::CountDown() {
  // m_count is unsigned, so counting down from 0 would wrap to a huge value. An extra release
  // returns 0 and touches neither the child nor the device.
  if (m_count == 0)
    return 0;
  const ULONG count = --m_count;
  if (count == 0) {
    // The device pointer is copied first because the member is gone after `delete this`. The
    // device is released last, since destructors of children still reach its executor. That
    // release can also end the device and, with it, the bindings that keep this child alive, so no
    // member may be read afterwards.
    CDevice9 *device = m_device;
    if (m_bindings == 0)
      delete this;
    device->Release();
  }
  // Returned from the local copy, as the object may no longer exist here.
  return count;
}

void CChild9::Bind() { ++m_bindings; }

// The device is not released here: that already happened when the public count reached 0. For
// example, a texture that is created, bound once and released has counts 0 and 1. It lives on
// until this call brings the bindings to 0, and is then deleted.
void CChild9::Unbind() {
  if (--m_bindings == 0 && m_count == 0)
    delete this;
}

// Answers for IUnknown and for the interface ids that the concrete class passed to its
// constructor. The output is nulled before the search, so an unknown id leaves null behind
// E_NOINTERFACE.
template <class Interface>
HRESULT TChild9<Interface>::QueryInterface(REFIID riid, void **ppvObject) {
  if (!ppvObject)
    return E_POINTER;
  *ppvObject = nullptr;
  bool found = IsEqualGUID(riid, IID_IUnknown);
  for (const IID &iid : m_iids)
    found = found || IsEqualGUID(riid, iid);
  if (!found)
    return E_NOINTERFACE;
  // AddRef goes through the virtual CountUp, so a query on a level surface adds its reference to
  // the texture.
  this->AddRef();
  *ppvObject = static_cast<Interface *>(this);
  return S_OK;
}

template <class Interface>
HRESULT TChild9<Interface>::GetDevice(IDirect3DDevice9 **ppDevice) {
  if (!ppDevice)
    return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and must release it, apart from the one that the
  // child holds.
  Device()->AddRef();
  *ppDevice = Device();
  return D3D_OK;
}

// The bodies of QueryInterface and GetDevice are in this source file, so other translation units
// can only link to the instantiations listed here. A child over a new interface needs its own
// line.
template class TChild9<IDirect3DSurface9>;
template class TChild9<IDirect3DTexture9>;
template class TChild9<IDirect3DVolumeTexture9>;
template class TChild9<IDirect3DVertexBuffer9>;
template class TChild9<IDirect3DIndexBuffer9>;
template class TChild9<IDirect3DVertexDeclaration9>;
template class TChild9<IDirect3DVertexShader9>;
template class TChild9<IDirect3DPixelShader9>;
template class TChild9<IDirect3DStateBlock9>;

// ---- Images.

CImage9::CImage9(CDevice9 &device, const SFormat9 &format, D3DFORMAT d3dFormat,
                 D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                 UINT levels, UINT samples, DWORD usage, D3DPOOL pool)
    : locked(levels, false), m_device(device), m_format(&format),
      m_d3dFormat(d3dFormat), m_type(type), m_width(width), m_height(height),
      m_depth(depth), m_levels(levels), m_samples(samples), m_usage(usage),
      m_pool(pool), m_targetViews(levels * 2), m_depthViews(levels) {}

// Tears down from the users to the memory: the device lets go of its shader views, then the views
// are destroyed, and the resource they were made of goes last. Views are made on first use, so
// empty handles are normal and skipped.
CImage9::~CImage9() {
  d3d11::IDeviceExecutor &executor = m_device.Executor();
  m_device.UnbindShaderViews();
  for (HView &view : m_shaderViews)
    if (view)
      executor.DestroyView(view);
  for (HView &view : m_targetViews)
    if (view)
      executor.DestroyView(view);
  for (HView &view : m_depthViews)
    if (view)
      executor.DestroyView(view);
  if (m_resource) {
    // The destructors here that destroy a resource, an input layout or a shader call ForgetSent
    // before the handle goes. Keep that order when adding another.
    m_device.ForgetSent();
    executor.DestroyResource(m_resource);
  }
}

// Makes the executor resource from the values given to the constructor. Until this succeeds
// m_resource is empty, and the view methods return empty handles.
bool CImage9::Create(d3d11::SObjectName name) {
  d3d11::SResourceDesc desc;
  desc.name = name;
  desc.dimension = m_type == D3DRTYPE_VOLUMETEXTURE
                       ? D3D11_RESOURCE_DIMENSION_TEXTURE3D
                       : D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  desc.width = m_width;
  desc.height = m_height;
  desc.depth = m_depth;
  desc.mipLevels = m_levels;
  // Surfaces of their own are never sampled: they take the typed format,
  // which presents read.
  desc.format = m_type != D3DRTYPE_SURFACE ? m_format->resource
                : m_format->depth          ? m_format->depthView
                                           : m_format->view;
  desc.sampleCount = m_samples;
  // System-memory and scratch images become staging resources, which the CPU can map but the
  // pipeline cannot bind. They therefore get no bind flags.
  if (Lockable()) {
    desc.usage = D3D11_USAGE_STAGING;
    desc.cpuAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
  } else {
    desc.usage = D3D11_USAGE_DEFAULT;
    if (m_format->depth) {
      desc.bindFlags |= D3D11_BIND_DEPTH_STENCIL;
      // A depth image can be sampled only if its format allows it and it is a texture. A depth
      // surface of its own gets the depth binding alone.
      if (m_format->sampledDepth && m_type == D3DRTYPE_TEXTURE)
        desc.bindFlags |= D3D11_BIND_SHADER_RESOURCE;
    } else {
      // Multisampled colour images are not given the shader-resource binding.
      if (m_samples == 1)
        desc.bindFlags |= D3D11_BIND_SHADER_RESOURCE;
      if (m_format->renderTarget && m_type != D3DRTYPE_VOLUMETEXTURE)
        desc.bindFlags |= D3D11_BIND_RENDER_TARGET;
      // Direct3D 11 accepts this flag only together with the shader-resource and render-target
      // bindings, so it relies on the two tests above.
      if (m_usage & D3DUSAGE_AUTOGENMIPMAP)
        desc.miscFlags |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
    }
  }
  m_resource = m_device.Executor().CreateResource(desc, {});
  return static_cast<bool>(m_resource);
}

D3DSURFACE_DESC CImage9::SurfaceDesc(UINT level) const {
  D3DSURFACE_DESC desc{};
  desc.Format = m_d3dFormat;
  desc.Type = D3DRTYPE_SURFACE;
  desc.Usage = m_usage;
  desc.Pool = m_pool;
  // The Direct3D 9 multisample values from 2 up equal their sample count, so 4 samples cast to
  // D3DMULTISAMPLE_4_SAMPLES. A single sample needs its own case, because the value 1 means
  // D3DMULTISAMPLE_NONMASKABLE.
  desc.MultiSampleType = m_samples > 1
                             ? static_cast<D3DMULTISAMPLE_TYPE>(m_samples)
                             : D3DMULTISAMPLE_NONE;
  desc.Width = Width(level);
  desc.Height = Height(level);
  return desc;
}

// Keeps one view for linear and one for sRGB reads, each covering all levels. The local `view` is
// a reference into m_shaderViews, so assigning it fills the cache. If creation fails the slot
// stays empty and the next call tries again.
HView CImage9::ShaderView(bool srgb) {
  // A format without an sRGB view falls back to the linear one. Both requests then share slot 0,
  // and no second view is made.
  srgb = srgb && m_format->srgbView != DXGI_FORMAT_UNKNOWN;
  HView &view = m_shaderViews[srgb ? 1 : 0];
  // Returns the cached view, or the still empty slot when the image is lockable or has no memory.
  if (view || Lockable() || !m_resource)
    return view;
  d3d11::SViewDesc desc;
  desc.name = m_device.NextExecutorName(testing::DXO_SHADER_RESOURCE_VIEW);
  desc.resource = m_resource;
  desc.format = srgb ? m_format->srgbView : m_format->view;
  desc.dimension = m_type == D3DRTYPE_VOLUMETEXTURE
                       ? D3D11_SRV_DIMENSION_TEXTURE3D
                   : m_samples > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMS
                                   : D3D11_SRV_DIMENSION_TEXTURE2D;
  // A multisampled texture has a single level in Direct3D 11.
  desc.mipCount = m_samples > 1 ? 1 : m_levels;
  if (desc.format == DXGI_FORMAT_UNKNOWN)
    return view;
  view = m_device.Executor().CreateView(desc);
  // Luminance replicates red, missing channels read 1, INTZ reads its
  // depth in every channel.
  d3d11::SSwizzle swizzle;
  // Translates the format's four letters channel by channel. For example r, r, r, 1 gives SW_R
  // three times and then SW_ONE, as any letter not listed reads as one.
  for (int i = 0; i < 4; ++i)
    switch (m_format->swizzle[i]) {
    case 'r':
      swizzle.rgba[i] = d3d11::SW_R;
      break;
    case 'g':
      swizzle.rgba[i] = d3d11::SW_G;
      break;
    case 'b':
      swizzle.rgba[i] = d3d11::SW_B;
      break;
    case 'a':
      swizzle.rgba[i] = d3d11::SW_A;
      break;
    case '0':
      swizzle.rgba[i] = d3d11::SW_ZERO;
      break;
    default:
      swizzle.rgba[i] = d3d11::SW_ONE;
    }
  // A swizzle equal to the default one is not sent, which saves a call for formats that need no
  // remapping.
  if (view && !(swizzle == d3d11::SSwizzle{}))
    m_device.Executor().SetViewSwizzle(view, swizzle);
  return view;
}

// One view per level and colour space, made on first use. Depth formats and lockable images give
// an empty handle, as does a level out of range, which must be refused before it is used as an
// index.
HView CImage9::TargetView(UINT level, bool srgb) {
  srgb = srgb && m_format->srgbView != DXGI_FORMAT_UNKNOWN;
  if (level >= m_levels || m_format->depth || Lockable() || !m_resource)
    return {};
  // Linear and sRGB views of a level sit side by side: level 2 uses entry 4 for linear and entry 5
  // for sRGB.
  HView &view = m_targetViews[level * 2 + (srgb ? 1 : 0)];
  if (view)
    return view;
  d3d11::SViewDesc desc;
  desc.name = m_device.NextExecutorName(testing::DXO_RENDER_TARGET_VIEW);
  desc.resource = m_resource;
  desc.format = srgb ? m_format->srgbView : m_format->view;
  desc.dimension = m_samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                                 : D3D11_RTV_DIMENSION_TEXTURE2D;
  desc.firstMip = level;
  view = m_device.Executor().CreateView(desc);
  return view;
}

// The counterpart of TargetView for depth formats. There is no sRGB choice, so the level alone is
// the index.
HView CImage9::DepthView(UINT level) {
  if (level >= m_levels || !m_format->depth || !m_resource)
    return {};
  HView &view = m_depthViews[level];
  if (view)
    return view;
  d3d11::SViewDesc desc;
  desc.name = m_device.NextExecutorName(testing::DXO_DEPTH_STENCIL_VIEW);
  desc.resource = m_resource;
  desc.format = m_format->depthView;
  desc.dimension = m_samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                 : D3D11_DSV_DIMENSION_TEXTURE2D;
  desc.firstMip = level;
  view = m_device.Executor().CreateView(desc);
  return view;
}

// Maps the whole level and returns a pointer to the first block of the box. A null box means the
// whole level. Once the level is known to be valid the outputs are cleared, so later failures
// leave a null pBits.
HRESULT LockImage(CImage9 &image, UINT level, const D3DBOX *box, DWORD flags,
                  D3DLOCKED_BOX *locked) {
  if (!locked || level >= image.Levels())
    return D3DERR_INVALIDCALL;
  locked->pBits = nullptr;
  locked->RowPitch = locked->SlicePitch = 0;
  // Only system-memory and scratch images are lockable here; a lock of a
  // default-pool texture is refused as the runtime refuses it.
  if (!image.Lockable() || image.locked[level])
    return D3DERR_INVALIDCALL;
  const SFormat9 &format = image.Format();
  // D3DBOX lists Left, Top, Right, Bottom and then Front, Back, which is why the depth range comes
  // last.
  D3DBOX whole{
      0, 0, image.Width(level), image.Height(level), 0, image.Depth(level)};
  if (box) {
    // Refuses empty or inverted boxes and boxes that reach past the level. Left and Top must also
    // lie on a block boundary, since the address below counts whole blocks: with blocks of 4, a
    // Left of 8 passes and a Left of 6 does not.
    if (box->Left >= box->Right || box->Top >= box->Bottom ||
        box->Front >= box->Back || box->Right > whole.Right ||
        box->Bottom > whole.Bottom || box->Back > whole.Back ||
        box->Left % format.block || box->Top % format.block)
      return D3DERR_INVALIDCALL;
    whole = *box;
  }
  d3d11::SMapped mapped;
  // The level serves directly as the subresource index, because these images have no array slices.
  image.Device().Context().Map(
      image.Resource(), level,
      (flags & D3DLOCK_READONLY) ? D3D11_MAP_READ : D3D11_MAP_READ_WRITE,
      &mapped);
  if (!mapped.data)
    return D3DERR_INVALIDCALL;
  // Set only after the mapping succeeded. Otherwise a failed lock would leave the level marked,
  // and later locks would be refused.
  image.locked[level] = true;
  locked->RowPitch = static_cast<INT>(mapped.rowPitch);
  locked->SlicePitch = static_cast<INT>(mapped.depthPitch);
  // Whole slices, then rows of blocks, then blocks. With blocks of 4 texels and 8 bytes, a row
  // pitch of 256, Front 0, Top 4 and Left 8, the offset is 0 + 1 * 256 + 2 * 8 = 272. The casts
  // make the products std::size_t, wider than UINT on 64-bit builds.
  locked->pBits = mapped.data + std::size_t(whole.Front) * mapped.depthPitch +
                  std::size_t(whole.Top / format.block) * mapped.rowPitch +
                  std::size_t(whole.Left / format.block) * format.bytes;
  return D3D_OK;
}

// Needs a lock in place on the same level. The flag keeps Unmap from being called on a level that
// is not mapped.
HRESULT UnlockImage(CImage9 &image, UINT level) {
  if (level >= image.Levels() || !image.locked[level])
    return D3DERR_INVALIDCALL;
  image.Device().Context().Unmap(image.Resource(), level);
  image.locked[level] = false;
  return D3D_OK;
}

namespace {

// The two-dimensional form of LockImage, shared by surfaces and textures: the rectangle becomes a
// box one slice deep. The outputs are cleared first, so they are null and 0 after every failure
// past the null check.
HRESULT LockRectOf(CImage9 &image, UINT level, const RECT *rect, DWORD flags,
                   D3DLOCKED_RECT *locked) {
  if (!locked)
    return D3DERR_INVALIDCALL;
  locked->pBits = nullptr;
  locked->Pitch = 0;
  D3DBOX box{};
  if (rect) {
    // RECT is signed and D3DBOX is not, so negative left and top edges are refused before the
    // casts. A negative right or bottom turns into a huge value, which LockImage refuses as
    // outside the level.
    if (rect->left < 0 || rect->top < 0)
      return D3DERR_INVALIDCALL;
    box = {static_cast<UINT>(rect->left),
           static_cast<UINT>(rect->top),
           static_cast<UINT>(rect->right),
           static_cast<UINT>(rect->bottom),
           0,
           1};
  }
  D3DLOCKED_BOX lockedBox{};
  const HRESULT hr =
      LockImage(image, level, rect ? &box : nullptr, flags, &lockedBox);
  if (SUCCEEDED(hr)) {
    locked->Pitch = lockedBox.RowPitch;
    locked->pBits = lockedBox.pBits;
  }
  return hr;
}

} // namespace

// ---- Surfaces.

CSurface9::CSurface9(CDevice9 *device, std::unique_ptr<CImage9> image)
    : TChild9(device, testing::D9O_SURFACE,
              {IID_IDirect3DResource9, IID_IDirect3DSurface9}),
      m_ownImage(std::move(image)), m_image(m_ownImage.get()) {}

// A level surface borrows the texture's image and leaves m_ownImage empty. It is not counted, so
// it holds no device reference of its own.
CSurface9::CSurface9(CDevice9 *device, CTexture9 *container, CImage9 *image,
                     UINT level)
    : TChild9(device, testing::D9O_SURFACE,
              {IID_IDirect3DResource9, IID_IDirect3DSurface9}, false),
      m_image(image), m_container(container), m_level(level) {}

// For a level surface the number returned is the texture's count, shared by the texture and all
// its levels.
ULONG CSurface9::CountUp() {
  return m_container ? m_container->AddRefFromSurface() : CChild9::CountUp();
}

// The last release can destroy the texture, which in turn destroys this surface, so nothing may
// follow the forwarded call.
ULONG CSurface9::CountDown() {
  return m_container ? m_container->ReleaseFromSurface() : CChild9::CountDown();
}

void CSurface9::Bind() {
  // CTexture9 inherits a Bind from CChild9 and another from CTextureCommon9, so the plain call
  // would be ambiguous. The cast picks the one that counts.
  if (m_container)
    static_cast<CChild9 *>(m_container)->Bind();
  else
    CChild9::Bind();
}

void CSurface9::Unbind() {
  // As with CountDown, the texture and this surface may both be gone when the call returns.
  if (m_container)
    static_cast<CChild9 *>(m_container)->Unbind();
  else
    CChild9::Unbind();
}

HRESULT CSurface9::GetDesc(D3DSURFACE_DESC *pDesc) {
  if (!pDesc)
    return D3DERR_INVALIDCALL;
  *pDesc = m_image->SurfaceDesc(m_level);
  return D3D_OK;
}

HRESULT CSurface9::LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect,
                            DWORD Flags) {
  HRESULT hr = S_OK;
  // When Fails returns true, hr holds the result to report. The image is not touched, and the
  // output is zeroed as after a real failed lock.
  if (Fails("IDirect3DSurface9::LockRect", &hr)) {
    if (pLockedRect)
      *pLockedRect = {};
    return hr;
  }
  return LockRectOf(*m_image, m_level, pRect, Flags, pLockedRect);
}

HRESULT CSurface9::UnlockRect() { return UnlockImage(*m_image, m_level); }

// ---- Textures.

DWORD CTextureCommon9::LevelCount() {
  CImage9 &image = Image();
  // The image keeps all its levels even when 1 is reported. GetLevelDesc and GetSurfaceLevel check
  // against this smaller number, while Level and the lock functions check against the real one.
  return (image.Usage() & D3DUSAGE_AUTOGENMIPMAP) ? 1 : image.Levels();
}

void CTextureCommon9::GenerateLevels() {
  CImage9 &image = Image();
  // Does nothing for a texture without automatic levels or with only one level. An empty view is
  // skipped too.
  if ((image.Usage() & D3DUSAGE_AUTOGENMIPMAP) && image.Levels() > 1)
    if (HView view = image.ShaderView(false))
      Child().Device()->Context().GenerateMips(view);
}

// m_levels is sized through the member m_image, not the parameter, which is empty after the move.
// This works because m_image is declared before m_levels.
CTexture9::CTexture9(CDevice9 *device, std::unique_ptr<CImage9> image)
    : TChild9(device, testing::D9O_TEXTURE,
              {IID_IDirect3DResource9, IID_IDirect3DBaseTexture9,
               IID_IDirect3DTexture9}),
      m_image(std::move(image)), m_levels(m_image->Levels(), nullptr) {}

// The surfaces are deleted in the body, while the image they point to still exists; members are
// destroyed only afterwards. Levels that were never asked for are null.
CTexture9::~CTexture9() {
  for (CSurface9 *surface : m_levels)
    if (surface)
      surface->DestroyLevel();
}

HRESULT CTexture9::GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) {
  if (!pDesc || Level >= GetLevelCount())
    return D3DERR_INVALIDCALL;
  *pDesc = m_image->SurfaceDesc(Level);
  return D3D_OK;
}

// Makes the surface of a level on first use and keeps it, so repeated calls give the same pointer.
// No reference is added: the texture owns the surface, and callers that pass it on must count for
// themselves.
CSurface9 *CTexture9::Level(UINT level) {
  if (level >= m_levels.size())
    return nullptr;
  if (!m_levels[level])
    m_levels[level] = new CSurface9(Device(), this, m_image.get(), level);
  return m_levels[level];
}

HRESULT CTexture9::GetSurfaceLevel(UINT Level,
                                   IDirect3DSurface9 **ppSurfaceLevel) {
  if (!ppSurfaceLevel)
    return D3DERR_INVALIDCALL;
  *ppSurfaceLevel = nullptr;
  HRESULT hr = S_OK;
  if (Fails("IDirect3DTexture9::GetSurfaceLevel", &hr))
    return hr;
  if (Level >= GetLevelCount())
    return D3DERR_INVALIDCALL;
  // The parameter Level hides the method of the same name, hence `this->`.
  CSurface9 *surface = this->Level(Level);
  // This reference lands on the texture, so a program that holds only the surface keeps the whole
  // texture alive.
  surface->AddRef();
  *ppSurfaceLevel = surface;
  return D3D_OK;
}

HRESULT CTexture9::LockRect(UINT Level, D3DLOCKED_RECT *pLockedRect,
                            const RECT *pRect, DWORD Flags) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DTexture9::LockRect", &hr)) {
    if (pLockedRect)
      *pLockedRect = {};
    return hr;
  }
  return LockRectOf(*m_image, Level, pRect, Flags, pLockedRect);
}

HRESULT CTexture9::UnlockRect(UINT Level) {
  return UnlockImage(*m_image, Level);
}

CVolumeTexture9::CVolumeTexture9(CDevice9 *device,
                                 std::unique_ptr<CImage9> image)
    : TChild9(device, testing::D9O_VOLUME_TEXTURE,
              {IID_IDirect3DResource9, IID_IDirect3DBaseTexture9,
               IID_IDirect3DVolumeTexture9}),
      m_image(std::move(image)) {}

// The braces fill the structure by position: format, type, usage, pool, then width, height and
// depth of the level.
HRESULT CVolumeTexture9::GetLevelDesc(UINT Level, D3DVOLUME_DESC *pDesc) {
  if (!pDesc || Level >= GetLevelCount())
    return D3DERR_INVALIDCALL;
  *pDesc = {m_image->D3DFormat(), D3DRTYPE_VOLUME,       m_image->Usage(),
            m_image->Pool(),      m_image->Width(Level), m_image->Height(Level),
            m_image->Depth(Level)};
  return D3D_OK;
}

HRESULT CVolumeTexture9::LockBox(UINT Level, D3DLOCKED_BOX *pLockedVolume,
                                 const D3DBOX *pBox, DWORD Flags) {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DVolumeTexture9::LockBox", &hr)) {
    if (pLockedVolume)
      *pLockedVolume = {};
    return hr;
  }
  // Goes straight to LockImage, since a volume lock is already a box. The null check on the output
  // happens there.
  return LockImage(*m_image, Level, pBox, Flags, pLockedVolume);
}

HRESULT CVolumeTexture9::UnlockBox(UINT Level) {
  return UnlockImage(*m_image, Level);
}

// IDirect3DBaseTexture9 and CTextureCommon9 are unrelated bases of the same object, so only a
// dynamic_cast can cross from one to the other. An object without the second base gives null.
CTextureCommon9 *TextureOf(IDirect3DBaseTexture9 *texture) {
  return texture ? dynamic_cast<CTextureCommon9 *>(texture) : nullptr;
}

// ---- Buffers.

CBufferMemory9::CBufferMemory9(CDevice9 &device, UINT size, DWORD usage,
                               D3DPOOL pool, UINT bindFlags)
    : m_device(device), m_size(size), m_usage(usage), m_pool(pool),
      m_bindFlags(bindFlags) {}

CBufferMemory9::~CBufferMemory9() {
  if (m_resource) {
    m_device.ForgetSent();
    m_device.Executor().DestroyResource(m_resource);
  }
}

bool CBufferMemory9::Create(d3d11::SObjectName name) {
  d3d11::SResourceDesc desc;
  desc.name = name;
  desc.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
  desc.width = m_size;
  desc.bindFlags = m_bindFlags;
  m_resource = m_device.Executor().CreateResource(desc, {});
  return static_cast<bool>(m_resource);
}

// One lock at a time for the whole buffer. A second lock would reassign m_lockBytes and could
// invalidate the pointer already handed out, so it is refused.
HRESULT CBufferMemory9::Lock(UINT offset, UINT size, void **data,
                             DWORD /*flags*/) {
  if (!data)
    return D3DERR_INVALIDCALL;
  *data = nullptr;
  // The size is compared with the space left because offset + size could wrap. With a buffer of
  // 100 bytes and offset 90, a size of 20 is refused as 20 > 10. The offset is tested first, so
  // the subtraction cannot go below 0.
  if (m_locked || offset > m_size || size > m_size - offset)
    return D3DERR_INVALIDCALL;
  // A size of 0 means the rest of the buffer. At an offset equal to the buffer's size that is an
  // empty range, which Unlock handles.
  if (size == 0)
    size = m_size - offset;
  m_lockBytes.assign(size, 0);
  m_lockOffset = offset;
  m_locked = true;
  *data = m_lockBytes.data();
  return D3D_OK;
}

HRESULT CBufferMemory9::Unlock() {
  if (!m_locked)
    return D3DERR_INVALIDCALL;
  m_locked = false;
  // An empty lock is still a valid lock and unlock pair, but it has no bytes to send.
  if (m_lockBytes.empty())
    return D3D_OK;
  // Buffer boxes count bytes from left to right and are one row high and one slice deep. A lock of
  // 32 bytes at offset 64 gives left 64 and right 96.
  const D3D11_BOX box{m_lockOffset,
                      0,
                      0,
                      m_lockOffset + static_cast<UINT>(m_lockBytes.size()),
                      1,
                      1};
  // The two pitches are 0, since a buffer has no rows or slices.
  m_device.Context().UpdateSubresource(m_resource, 0, &box, m_lockBytes.data(),
                                       0, 0);
  return D3D_OK;
}

// Only the pointer lockCall is kept, so the text must outlive the buffer. The two derived classes
// pass string literals.
template <class Interface>
TBuffer9<Interface>::TBuffer9(CDevice9 *device, testing::ORV_D3D9_OBJECT kind,
                              std::initializer_list<IID> iids,
                              const char *lockCall, UINT size, DWORD usage,
                              D3DPOOL pool, UINT bindFlags)
    : TChild9<Interface>(device, kind, iids),
      m_memory(*device, size, usage, pool, bindFlags), m_lockCall(lockCall) {}

template <class Interface> bool TBuffer9<Interface>::Create() {
  return m_memory.Create(this->Device()->NextExecutorName(testing::DXO_BUFFER));
}

template <class Interface>
HRESULT TBuffer9<Interface>::Lock(UINT OffsetToLock, UINT SizeToLock,
                                  void **ppbData, DWORD Flags) {
  HRESULT hr = S_OK;
  // The name given at construction lets this one body serve both buffer kinds and still be told
  // apart by Fails.
  if (Fails(m_lockCall, &hr)) {
    if (ppbData)
      *ppbData = nullptr;
    return hr;
  }
  return m_memory.Lock(OffsetToLock, SizeToLock, ppbData, Flags);
}

// As with TChild9, the member bodies are in this source file, so both buffer interfaces are
// instantiated here for other translation units.
template class TBuffer9<IDirect3DVertexBuffer9>;
template class TBuffer9<IDirect3DIndexBuffer9>;

CVertexBuffer9::CVertexBuffer9(CDevice9 *device, UINT size, DWORD usage,
                               D3DPOOL pool)
    : TBuffer9(device, testing::D9O_VERTEX_BUFFER,
               {IID_IDirect3DResource9, IID_IDirect3DVertexBuffer9},
               "IDirect3DVertexBuffer9::Lock", size, usage, pool,
               D3D11_BIND_VERTEX_BUFFER) {}

// The last field is the FVF code, which is reported as 0.
HRESULT CVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC *pDesc) {
  if (!pDesc)
    return D3DERR_INVALIDCALL;
  *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_memory.Usage(),
            m_memory.Pool(),   m_memory.Size(),       0};
  return D3D_OK;
}

CIndexBuffer9::CIndexBuffer9(CDevice9 *device, UINT size, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : TBuffer9(device, testing::D9O_INDEX_BUFFER,
               {IID_IDirect3DResource9, IID_IDirect3DIndexBuffer9},
               "IDirect3DIndexBuffer9::Lock", size, usage, pool,
               D3D11_BIND_INDEX_BUFFER),
      m_format(format) {}

HRESULT CIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC *pDesc) {
  if (!pDesc)
    return D3DERR_INVALIDCALL;
  *pDesc = {m_format, D3DRTYPE_INDEXBUFFER, m_memory.Usage(), m_memory.Pool(),
            m_memory.Size()};
  return D3D_OK;
}

// ---- Vertex declarations.

namespace {

// A row of kDeclTypes, which is indexed by the D3DDECLTYPE value, so the rows must keep that
// order: D3DDECLTYPE_FLOAT3 is 2 and finds the 12-byte row. `bytes` is the size of one element.
// D3DDECLTYPE_UNUSED, 17, lies past the last row.
struct SDeclType {
  DXGI_FORMAT format;
  UINT bytes;
};

// UBYTE4, SHORT2 and SHORT4 read integers as floats, which no DXGI format
// does: they are fed as integers, which only integer inputs read.
constexpr SDeclType kDeclTypes[] = {
    {DXGI_FORMAT_R32_FLOAT, 4},          {DXGI_FORMAT_R32G32_FLOAT, 8},
    {DXGI_FORMAT_R32G32B32_FLOAT, 12},   {DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
    {DXGI_FORMAT_B8G8R8A8_UNORM, 4},     {DXGI_FORMAT_R8G8B8A8_UINT, 4},
    {DXGI_FORMAT_R16G16_SINT, 4},        {DXGI_FORMAT_R16G16B16A16_SINT, 8},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4},     {DXGI_FORMAT_R16G16_SNORM, 4},
    {DXGI_FORMAT_R16G16B16A16_SNORM, 8}, {DXGI_FORMAT_R16G16_UNORM, 4},
    {DXGI_FORMAT_R16G16B16A16_UNORM, 8}, {DXGI_FORMAT_R10G10B10A2_UINT, 4},
    {DXGI_FORMAT_R10G10B10A2_UNORM, 4},  {DXGI_FORMAT_R16G16_FLOAT, 4},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 8},
};

} // namespace

const char *UsageSemantic(BYTE usage) {
  // The position in the array is the D3DDECLUSAGE value, so the order must not change: 5 is
  // TEXCOORD and 10 is COLOR.
  static const char *const names[] = {
      "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",     "PSIZE",
      "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
      "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  return usage < std::size(names) ? names[usage] : nullptr;
}

CVertexDeclaration9::CVertexDeclaration9(
    CDevice9 *device, std::vector<D3DVERTEXELEMENT9> elements)
    : TChild9(device, testing::D9O_VERTEX_DECLARATION,
              {IID_IDirect3DVertexDeclaration9}),
      m_elements(std::move(elements)) {
  // Elements are expected with a Type that has a row in kDeclTypes and a Stream below 16, the size
  // of m_extent. Neither is checked here.
  for (const D3DVERTEXELEMENT9 &e : m_elements) {
    m_streams |= 1u << e.Stream;
    // The furthest end wins, whatever order the elements come in. A three-float position at offset
    // 0 and a two-float coordinate at offset 12 in one stream give 12 and then 20.
    m_extent[e.Stream] =
        std::max<UINT>(m_extent[e.Stream], e.Offset + kDeclTypes[e.Type].bytes);
  }
}

CVertexDeclaration9::~CVertexDeclaration9() {
  Device()->ForgetSent();
  // An entry can hold an empty handle, because Layout also stores the result of a failed creation.
  for (auto &entry : m_layouts)
    if (entry.second)
      Device()->Executor().DestroyInputLayout(entry.second);
}

// With a null pElement only the count is returned, so a caller can ask for the size first. There
// is no capacity parameter: the array must have room for the count, which includes the end
// element.
HRESULT CVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9 *pElement,
                                            UINT *pNumElements) {
  if (!pNumElements)
    return D3DERR_INVALIDCALL;
  const UINT count = static_cast<UINT>(m_elements.size()) + 1;
  if (pElement) {
    std::copy(m_elements.begin(), m_elements.end(), pElement);
    pElement[count - 1] = D3DDECL_END();
  }
  *pNumElements = count;
  return D3D_OK;
}

// Looks in three places, cheapest first: the layout found last, the map by shader id, and finally
// a new layout from the executor. The layout depends on the shader because it is made against that
// shader's code.
HLayout CVertexDeclaration9::Layout(CVertexShader9 &shader) {
  const UINT key = shader.Name().id;
  if (key == m_lastShader)
    return m_lastLayout;
  auto it = m_layouts.find(key);
  if (it != m_layouts.end()) {
    m_lastShader = key;
    m_lastLayout = it->second;
    return it->second;
  }
  std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
  for (const D3DVERTEXELEMENT9 &e : m_elements) {
    D3D11_INPUT_ELEMENT_DESC d{};
    // The names are static strings, so the pointer stays valid for the executor call. The index
    // comes separately, so TEXCOORD with index 1 stands for TEXCOORD1.
    d.SemanticName = UsageSemantic(e.Usage);
    d.SemanticIndex = e.UsageIndex;
    d.Format = kDeclTypes[e.Type].format;
    d.InputSlot = e.Stream;
    d.AlignedByteOffset = e.Offset;
    d.InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
    elements.push_back(d);
  }
  d3d11::SInputLayoutDesc desc;
  desc.name = Device()->NextExecutorName(testing::DXO_INPUT_LAYOUT);
  desc.elements = elements;
  desc.code = &shader.Core().Code();
  const HLayout layout = Device()->Executor().CreateInputLayout(desc);
  // An empty layout is stored as well, so a pair the executor cannot feed is not tried again. The
  // last-used pair is left alone here and is filled by the map lookup of the next call.
  m_layouts.emplace(key, layout);
  return layout;
}

// ---- Shaders.

CShaderCore9::CShaderCore9(CDevice9 &device, d3dx9::ShaderBlob blob,
                           std::vector<BYTE> function)
    : m_device(device), m_blob(std::move(blob)),
      m_function(std::move(function)) {}

CShaderCore9::~CShaderCore9() {
  if (m_constants) {
    m_device.ForgetSent();
    m_device.Executor().DestroyResource(m_constants);
  }
  if (m_shader) {
    m_device.ForgetSent();
    m_device.Executor().DestroyShader(m_shader);
  }
}

// Makes the shader first, then a constant buffer if the shader reads one. False means that one of
// the two could not be made; the destructor releases whatever exists.
bool CShaderCore9::Create(d3d11::SObjectName name,
                          d3d11::SObjectName bufferName) {
  d3d11::SShaderDesc desc;
  desc.name = name;
  desc.code = &m_blob.code;
  m_shader = m_device.Executor().CreateShader(desc);
  if (!m_shader)
    return false;
  // "$Globals" is the name the HLSL compiler gives to the buffer of constants declared outside any
  // cbuffer. Its bind point and its size are found in two separate lists.
  for (const hlsl::BoundResource &r : m_blob.code.resources)
    if (r.kind == hlsl::ResourceKind::ConstantBuffer && r.name == "$Globals")
      m_constantSlot = r.bindPoint;
  for (const hlsl::ConstantBufferInfo &b : m_blob.code.constantBuffers)
    if (b.name == "$Globals")
      m_constantSize = b.size;
  // A shader without such constants is complete without a buffer, and m_constants stays empty.
  if (m_constantSize == 0)
    return true;
  d3d11::SResourceDesc buffer;
  buffer.name = bufferName;
  buffer.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
  // Direct3D 11 wants constant buffer widths in multiples of 16, so the size is rounded up: 20
  // gives 35 / 16 * 16 = 32, and 16 stays 16. m_constantSize keeps the unrounded value.
  buffer.width = (m_constantSize + 15) / 16 * 16;
  buffer.bindFlags = D3D11_BIND_CONSTANT_BUFFER;
  m_constants = m_device.Executor().CreateResource(buffer, {});
  return static_cast<bool>(m_constants);
}

CVertexShader9::CVertexShader9(CDevice9 *device, d3dx9::ShaderBlob blob,
                               std::vector<BYTE> function)
    : TChild9(device, testing::D9O_VERTEX_SHADER, {IID_IDirect3DVertexShader9}),
      m_core(*device, std::move(blob), std::move(function)) {}

CVertexShader9::~CVertexShader9() = default;

bool CVertexShader9::Create() {
  // The buffer name is drawn before it is known whether the shader needs a constant buffer.
  return m_core.Create(Device()->NextExecutorName(testing::DXO_VERTEX_SHADER),
                       Device()->NextExecutorName(testing::DXO_BUFFER));
}

// Meant for two calls: with a null pData it returns only the size, then the caller passes memory
// of that size.
HRESULT CVertexShader9::GetFunction(void *pData, UINT *pSizeOfData) {
  if (!pSizeOfData)
    return D3DERR_INVALIDCALL;
  const auto &f = m_core.Function();
  if (pData) {
    // Too small a buffer is refused before anything is copied, and the caller's size is left as it
    // was.
    if (*pSizeOfData < f.size())
      return D3DERR_INVALIDCALL;
    std::memcpy(pData, f.data(), f.size());
  }
  *pSizeOfData = static_cast<UINT>(f.size());
  return D3D_OK;
}

CPixelShader9::CPixelShader9(CDevice9 *device, d3dx9::ShaderBlob blob,
                             std::vector<BYTE> function)
    : TChild9(device, testing::D9O_PIXEL_SHADER, {IID_IDirect3DPixelShader9}),
      m_core(*device, std::move(blob), std::move(function)) {}

bool CPixelShader9::Create() {
  return m_core.Create(Device()->NextExecutorName(testing::DXO_PIXEL_SHADER),
                       Device()->NextExecutorName(testing::DXO_BUFFER));
}

// Follows the same size-then-data protocol as CVertexShader9::GetFunction.
HRESULT CPixelShader9::GetFunction(void *pData, UINT *pSizeOfData) {
  if (!pSizeOfData)
    return D3DERR_INVALIDCALL;
  const auto &f = m_core.Function();
  if (pData) {
    if (*pSizeOfData < f.size())
      return D3DERR_INVALIDCALL;
    std::memcpy(pData, f.data(), f.size());
  }
  *pSizeOfData = static_cast<UINT>(f.size());
  return D3D_OK;
}

// ---- State blocks.

namespace {

// Removes earlier entries that share a key with a later one. Walking backwards meets the last
// setting of a key first and skips the rest. With (7,1), (9,2), (7,3) it keeps (7,3) and (9,2),
// and the reversal makes that (9,2), (7,3).
template <class List, class Key> void KeepLast(List &list, Key key) {
  List kept;
  // decltype does not evaluate its operand, so naming list.front() is harmless even for an empty
  // list.
  std::vector<decltype(key(list.front()))> seen;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const auto k = key(*it);
    if (std::find(seen.begin(), seen.end(), k) != seen.end())
      continue;
    seen.push_back(k);
    kept.push_back(*it);
  }
  std::reverse(kept.begin(), kept.end());
  // For lists of bound objects, `kept` holds bindings of its own until the function returns, so
  // the survivors never drop to zero while the list is replaced.
  list = kept;
}

} // namespace

// Turns the raw recording into the form that is applied. The groups and sampler slots are rebuilt
// from nothing, so their appliedAt marks start again at the unset value.
void SRecorded9::Compact() {
  if (!renderStates.empty())
    KeepLast(renderStates, [](const auto &p) { return p.first; });
  // Groups are runs of neighbouring entries, which needs ascending states. Duplicates are already
  // gone, so the values never decide the order.
  std::sort(renderStates.begin(), renderStates.end());
  renderGroups.clear();
  for (UINT i = 0; i < renderStates.size(); ++i) {
    // Sixteen states share a group. States 7, 14 and 19 fall into groups 0, 0 and 1, giving the
    // ranges 0 to 2 and 2 to 3, with the end not included.
    const UINT group = renderStates[i].first / kRenderStateGroup9;
    if (renderGroups.empty() || renderGroups.back().group != group)
      renderGroups.push_back({group, i, i});
    renderGroups.back().end = i + 1;
  }
  // The key joins slot and type into one number: slot 2 with type 5 gives 133. Types stay below
  // 64, so two different pairs cannot collide.
  if (!samplerStates.empty())
    KeepLast(samplerStates,
             [](const SSampler &s) { return s.slot * 64 + s.type; });
  if (!textures.empty())
    KeepLast(textures, [](const auto &p) { return p.first; });
  if (!streams.empty())
    KeepLast(streams, [](const auto &p) { return p.first; });
  samplerSlots.clear();
  for (const SSampler &s : samplerStates) {
    auto it =
        std::find_if(samplerSlots.begin(), samplerSlots.end(),
                     [&](const SSamplerSlot &e) { return e.slot == s.slot; });
    if (it == samplerSlots.end()) {
      // The values start at zero, and only those whose bit is set in the mask carry a recorded
      // setting.
      samplerSlots.push_back({s.slot, 0, {}});
      // push_back may move the storage and invalidate `it`, so the iterator is taken again from
      // the new end.
      it = samplerSlots.end() - 1;
    }
    // The type is both a bit number and an index into values, so it must be below kSamplerStates9.
    // Types 5 and 6 in one slot give the mask 32 + 64 = 96.
    it->mask |= 1u << s.type;
    it->values[s.type] = s.value;
  }
}

CStateBlock9::CStateBlock9(CDevice9 *device,
                           std::unique_ptr<SRecorded9> recorded)
    : TChild9(device, testing::D9O_STATE_BLOCK, {IID_IDirect3DStateBlock9}),
      m_recorded(std::move(recorded)) {}

HRESULT CStateBlock9::Apply() {
  HRESULT hr = S_OK;
  if (Fails("IDirect3DStateBlock9::Apply", &hr))
    return hr;
  // The recording is passed by reference and stays with the block, so the same block can be
  // applied again.
  Device()->ApplyRecorded(*m_recorded);
  return D3D_OK;
}

} // namespace platform::d3d9
