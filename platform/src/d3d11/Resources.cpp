// Resources.cpp: buffers, 2D textures and volume textures.
#include "platform/src/d3d11/Resources.h"

#include "platform/src/d3d11/DeviceChildImpl.h"
#include "platform/src/dxgi/FormatTable.h"

#include <bit>

namespace platform::d3d11 {
namespace {

// Checks buffer and texture descriptions against the device's limits and format support, and turns
// the accepted ones into an SResourceDesc. The Describe functions apply the rules of their kind of
// resource together with the shared usage and bind checks, and end in FinishDescription, which
// alone writes the output, so a refused description leaves it unchanged. InitialData then repacks
// the caller's data and relies on the array having been checked against that same description.
// ResourceOf leads from an API interface back to the implementing object, whose destructor gives
// its handle back to the executor.
constexpr UINT kKnownBinds =
    D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER |
    D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_SHADER_RESOURCE |
    D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET |
    D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS;
constexpr UINT kKnownCpu = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;

// Usage, CPU access and binds fit together; immutable needs initial data.
bool UsageFits(D3D11_USAGE usage, UINT binds, UINT cpu, bool hasData) {
  // Unknown bits are refused first, as the cases below test only for particular known ones.
  if ((cpu & ~kKnownCpu) || (binds & ~kKnownBinds))
    return false;
  switch (usage) {
  case D3D11_USAGE_DEFAULT:
    return cpu == 0;
  case D3D11_USAGE_IMMUTABLE:
    // Contents are fixed at creation, so they must be supplied now, and binds through which the
    // GPU would write are excluded.
    return cpu == 0 && hasData &&
           !(binds & (D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET |
                      D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS));
  case D3D11_USAGE_DYNAMIC:
    // Exactly the write flag: no CPU access and read with write are both refused.
    return cpu == D3D11_CPU_ACCESS_WRITE &&
           !(binds & (D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET |
                      D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS));
  case D3D11_USAGE_STAGING:
    // Either CPU flag will do, or both, but the pipeline cannot bind the resource.
    return binds == 0 && cpu != 0;
  }
  // Reached by a value outside the enumeration, which is refused.
  return false;
}

// The bit width is the number of halvings down to 1, the first level included: 256 gives 9, and
// 100 gives 7 (100, 50, 25, 12, 6, 3, 1).
UINT FullChain(UINT largest) { return std::bit_width(largest); }

// Binds of a texture need the matching support of its format (family).
bool TextureBindsFit(const CD3D11Device &device, DXGI_FORMAT format,
                     UINT binds) {
  const UINT support = device.ResourceSupport(format);
  // These binds belong to buffers and are refused for a texture whatever its format supports.
  if (binds & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER |
               D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_STREAM_OUTPUT))
    return false;
  if ((binds & D3D11_BIND_RENDER_TARGET) &&
      !(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET))
    return false;
  // Depth-stencil and render-target binds exclude each other, even for a format that supports
  // both.
  if ((binds & D3D11_BIND_DEPTH_STENCIL) &&
      (!(support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) ||
       (binds & D3D11_BIND_RENDER_TARGET)))
    return false;
  // A typed depth format cannot be read by shaders; its typeless family
  // can, through the shader-resource formats.
  const UINT viewSupport =
      dxgi::FormatInfo(format).typeless ? support : device.Support(format);
  // Either way of reading, load or sample, is enough.
  if ((binds & D3D11_BIND_SHADER_RESOURCE) &&
      !(viewSupport & (D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                       D3D11_FORMAT_SUPPORT_SHADER_SAMPLE)))
    return false;
  if ((binds & D3D11_BIND_UNORDERED_ACCESS) &&
      !(support & D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW))
    return false;
  return true;
}

// GENERATE_MIPS needs render-target and shader-resource binds, one sample
// and a format that can make its mips; no other misc flag is provided.
bool MiscFits(const CD3D11Device &device, DXGI_FORMAT format, UINT misc,
              UINT binds, UINT samples) {
  if (misc & ~UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS))
    return false;
  if (!(misc & D3D11_RESOURCE_MISC_GENERATE_MIPS))
    return true;
  const UINT both = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  // Comparing with `both` demands the two binds together; a plain nonzero test would accept one of
  // them.
  return (binds & both) == both && samples == 1 &&
         (device.ResourceSupport(format) & D3D11_FORMAT_SUPPORT_MIP_AUTOGEN);
}

// Every subresource of the initial data has memory and a pitch that holds
// a row (and a slice pitch that holds a slice, for volumes).
bool InitialDataFits(const SResourceDesc &r,
                     const D3D11_SUBRESOURCE_DATA *initial) {
  // Missing data is acceptable here; UsageFits has already refused it for immutable resources.
  if (!initial)
    return true;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(r.format);
  for (UINT slice = 0; slice < r.arraySize; ++slice) {
    for (UINT mip = 0; mip < r.mipLevels; ++mip) {
      // The caller's array runs through all mips of one slice before the next slice, the same
      // order as the subresource index.
      const D3D11_SUBRESOURCE_DATA &d = initial[mip + slice * r.mipLevels];
      if (!d.pSysMem)
        return false;
      // A buffer is one run of bytes, so its pitches mean nothing and only the pointer is checked.
      if (r.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        continue;
      const UINT rows =
          dxgi::BlockCount(std::max(1u, r.height >> mip), info.blockHeight);
      const std::uint64_t rowBytes =
          std::uint64_t(
              dxgi::BlockCount(std::max(1u, r.width >> mip), info.blockWidth)) *
          dxgi::BlockBytes(info);
      // With a single row of blocks the pitch is never stepped over, so any value passes.
      if (rows > 1 && d.SysMemPitch < rowBytes)
        return false;
      const UINT depth = std::max(1u, r.depth >> mip);
      // The last row of a slice need not be padded to the full pitch: 4 rows of 200 bytes at pitch
      // 256 need 3 * 256 + 200 = 968 bytes. The arithmetic is in 64 bits, so large pitches cannot
      // wrap past the check.
      if (depth > 1 && d.SysMemSlicePitch <
                           std::uint64_t(d.SysMemPitch) * (rows - 1) + rowBytes)
        return false;
    }
  }
  return true;
}

// Usage, CPU access, binds and misc flags of a texture fit together and
// suit its format.
template <class ApiDesc>
bool TextureFlagsFit(const CD3D11Device &device, const ApiDesc &d,
                     const D3D11_SUBRESOURCE_DATA *initial, UINT samples) {
  // Serves the 2D and 3D descriptions alike, as they share these field names. `initial` is passed
  // as a bool here: only whether there is data counts, and its contents are checked in
  // FinishDescription.
  return UsageFits(d.Usage, d.BindFlags, d.CPUAccessFlags, initial) &&
         TextureBindsFit(device, d.Format, d.BindFlags) &&
         MiscFits(device, d.Format, d.MiscFlags, d.BindFlags, samples);
}

// Completes `r` with the flags every description has, checks the initial
// data against it and hands it out.
template <class ApiDesc>
HRESULT FinishDescription(const ApiDesc &d,
                          const D3D11_SUBRESOURCE_DATA *initial,
                          SResourceDesc &r, SResourceDesc *resource) {
  // The caller must already have set dimension, sizes, mip levels and format in `r`, because the
  // check of the initial data works out its rows and entries from them.
  r.usage = d.Usage;
  r.bindFlags = d.BindFlags;
  r.cpuAccessFlags = d.CPUAccessFlags;
  r.miscFlags = d.MiscFlags;
  if (!InitialDataFits(r, initial))
    return E_INVALIDARG;
  *resource = r;
  return S_OK;
}

// Tests the top level only; smaller mips may end inside a block. With 4 x 4 blocks a width of 12
// passes and 10 does not.
bool BlockAligned(DXGI_FORMAT format, UINT width, UINT height) {
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(format);
  return width % info.blockWidth == 0 && height % info.blockHeight == 0;
}

} // namespace

HRESULT DescribeBuffer(const CD3D11Device &device,
                       const D3D11_BUFFER_DESC *desc,
                       const D3D11_SUBRESOURCE_DATA *initial,
                       SResourceDesc *resource) {
  (void)device;
  // A zero width is refused here, so later steps can count on at least one byte.
  if (!desc || desc->ByteWidth == 0 ||
      !UsageFits(desc->Usage, desc->BindFlags, desc->CPUAccessFlags, initial))
    return E_INVALIDARG;
  if (desc->BindFlags & D3D11_BIND_DEPTH_STENCIL)
    return E_INVALIDARG;
  // A constant buffer takes no other bind. Its size is a whole number of 16-byte elements, and the
  // limit counts elements, hence the factor 16: 4096 elements, or 65536 bytes.
  if (desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
    if (desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER ||
        desc->ByteWidth % 16 != 0 ||
        desc->ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16)
      return E_INVALIDARG;
  }
  const UINT allowedMisc = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS |
                           D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS |
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
  if (desc->MiscFlags & ~allowedMisc)
    return E_INVALIDARG;
  // The zero test has to come before the remainder, which would otherwise divide by zero. The
  // stride must be a multiple of 4 and divide the width evenly: 48 bytes fit a stride of 12 as 4
  // elements, but not one of 20.
  if ((desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) &&
      (desc->StructureByteStride == 0 || desc->StructureByteStride % 4 != 0 ||
       desc->ByteWidth % desc->StructureByteStride != 0))
    return E_INVALIDARG;
  SResourceDesc r;
  r.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
  r.width = desc->ByteWidth;
  return FinishDescription(*desc, initial, r, resource);
}

// Sizes and format support are settled before the sample, usage and bind rules. The resulting
// description always holds an explicit number of levels, even when the caller passed 0.
HRESULT DescribeTexture2D(const CD3D11Device &device,
                          const D3D11_TEXTURE2D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *initial,
                          SResourceDesc *resource) {
  if (!desc)
    return E_INVALIDARG;
  const D3D11_TEXTURE2D_DESC &d = *desc;
  const UINT maxSize = device.MaxTextureDimension2D();
  if (d.Width == 0 || d.Height == 0 || d.Width > maxSize ||
      d.Height > maxSize || d.ArraySize == 0 ||
      d.ArraySize > device.MaxArraySize())
    return E_INVALIDARG;
  if (!(device.ResourceSupport(d.Format) & D3D11_FORMAT_SUPPORT_TEXTURE2D) ||
      !BlockAligned(d.Format, d.Width, d.Height))
    return E_INVALIDARG;
  const UINT fullChain = FullChain(std::max(d.Width, d.Height));
  // A count of 0 passes, as it asks for the full chain and is replaced by it below.
  if (d.MipLevels > fullChain)
    return E_INVALIDARG;
  const UINT samples = d.SampleDesc.Count;
  // The quality must be below the number of levels, so a sample count with zero levels is refused
  // even at quality 0.
  if (samples == 0 ||
      d.SampleDesc.Quality >= device.QualityLevels(d.Format, samples))
    return E_INVALIDARG;
  // Multisampled textures have one level, default usage and a render-target or depth-stencil bind.
  // They take neither unordered access nor initial data, so their contents can only come from
  // later operations.
  if (samples > 1) {
    const UINT outputs = D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL;
    if (d.MipLevels != 1 || d.Usage != D3D11_USAGE_DEFAULT ||
        !(d.BindFlags & outputs) ||
        (d.BindFlags & D3D11_BIND_UNORDERED_ACCESS) || initial ||
        !(device.ResourceSupport(d.Format) &
          D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET))
      return E_INVALIDARG;
  }
  if (!TextureFlagsFit(device, d, initial, samples))
    return E_INVALIDARG;
  SResourceDesc r;
  r.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  r.width = d.Width;
  r.height = d.Height;
  r.mipLevels = d.MipLevels ? d.MipLevels : fullChain;
  r.arraySize = d.ArraySize;
  r.format = d.Format;
  r.sampleCount = samples;
  return FinishDescription(d, initial, r, resource);
}

// Follows DescribeTexture2D without array size and samples, which keep the defaults of
// SResourceDesc.
HRESULT DescribeTexture3D(const CD3D11Device &device,
                          const D3D11_TEXTURE3D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *initial,
                          SResourceDesc *resource) {
  if (!desc)
    return E_INVALIDARG;
  const D3D11_TEXTURE3D_DESC &d = *desc;
  const UINT maxSize = device.MaxTextureDimension3D();
  if (d.Width == 0 || d.Height == 0 || d.Depth == 0 || d.Width > maxSize ||
      d.Height > maxSize || d.Depth > maxSize)
    return E_INVALIDARG;
  if (!(device.ResourceSupport(d.Format) & D3D11_FORMAT_SUPPORT_TEXTURE3D) ||
      !BlockAligned(d.Format, d.Width, d.Height))
    return E_INVALIDARG;
  // Depth counts towards the chain too: 16 x 16 x 64 has 7 levels, set by the 64.
  const UINT fullChain = FullChain(std::max({d.Width, d.Height, d.Depth}));
  // Refusing depth-stencil binds here is what lets CResourceMemory::ClearDepthStencil treat each
  // subresource as one slice.
  if (d.MipLevels > fullChain || (d.BindFlags & D3D11_BIND_DEPTH_STENCIL))
    return E_INVALIDARG;
  if (!TextureFlagsFit(device, d, initial, 1))
    return E_INVALIDARG;
  SResourceDesc r;
  r.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  r.width = d.Width;
  r.height = d.Height;
  r.depth = d.Depth;
  r.mipLevels = d.MipLevels ? d.MipLevels : fullChain;
  r.format = d.Format;
  return FinishDescription(d, initial, r, resource);
}

// Gives one entry per subresource in index order, or an empty vector when there is no data. The
// array must hold mipLevels * arraySize entries, as InitialDataFits has checked. Only pointers and
// pitches are taken over, so the caller's memory must stay valid until the contents are copied.
std::vector<SSubresourceData>
InitialData(const SResourceDesc &resource,
            const D3D11_SUBRESOURCE_DATA *initial) {
  std::vector<SSubresourceData> data;
  if (!initial)
    return data;
  const UINT count = resource.mipLevels * resource.arraySize;
  data.reserve(count);
  for (UINT i = 0; i < count; ++i)
    data.push_back({initial[i].pSysMem, initial[i].SysMemPitch,
                    initial[i].SysMemSlicePitch});
  return data;
}

// Asks the object for its dimension, casts to the matching interface and from there down to the
// class behind it. The static_casts check nothing, so the interface must belong to an object of
// this implementation. Null, 1D textures and unknown dimensions give null.
CResource *ResourceOf(ID3D11Resource *resource) {
  if (!resource)
    return nullptr;
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
  resource->GetType(&dimension);
  switch (dimension) {
  case D3D11_RESOURCE_DIMENSION_BUFFER:
    return static_cast<CBuffer *>(static_cast<ID3D11Buffer *>(resource));
  case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
    return static_cast<CTexture2D *>(static_cast<ID3D11Texture2D *>(resource));
  case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
    return static_cast<CTexture3D *>(static_cast<ID3D11Texture3D *>(resource));
  case D3D11_RESOURCE_DIMENSION_UNKNOWN:
  case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
    return nullptr;
  }
  return nullptr;
}

// Ends the resource in the executor together with its API object. The device and its executor must
// therefore still exist when the last resource goes.
template <class ApiInterface, class ApiDesc, D3D11_RESOURCE_DIMENSION Dimension,
          const IID &Iid>
TResource<ApiInterface, ApiDesc, Dimension, Iid>::~TResource() {
  this->Device().Executor().DestroyResource(Handle());
}

// The destructor is defined in this source file, so it has to be instantiated here for the three
// resource kinds; other sources that destroy them link against these.
template class TResource<ID3D11Buffer, D3D11_BUFFER_DESC,
                         D3D11_RESOURCE_DIMENSION_BUFFER, IID_ID3D11Buffer>;
template class TResource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC,
                         D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                         IID_ID3D11Texture2D>;
template class TResource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC,
                         D3D11_RESOURCE_DIMENSION_TEXTURE3D,
                         IID_ID3D11Texture3D>;

} // namespace platform::d3d11
