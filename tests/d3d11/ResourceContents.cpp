// ResourceContents.cpp: staging copies of textures and buffers.
#include "tests/d3d11/ResourceContents.h"

#include "render/ComReference.h"

#include <cstring>

namespace d3d11test {

namespace {

// Maps subresource `index` of the staging copy and packs `rows` rows of
// `rowBytes` bytes from each of `slices` slices.
std::vector<std::uint8_t> MapAndPack(ID3D11Device *device,
                                     ID3D11Resource *staging, UINT index,
                                     unsigned rowBytes, unsigned rows,
                                     unsigned slices) {
  // Map without flags waits until the GPU has finished the copy queued before it, so no explicit
  // flush or query is needed. Failure yields an empty vector.
  CComReference<ID3D11DeviceContext> context;
  device->GetImmediateContext(context.Out());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (!context ||
      FAILED(context->Map(staging, index, D3D11_MAP_READ, 0, &mapped)))
    return {};
  // The result is tightly packed, while the mapped rows and slices lie RowPitch and DepthPitch
  // bytes apart and may carry padding. With 2 rows of 12 bytes, row 1 of slice 1 lands at byte (1
  // * 2 + 1) * 12 = 36. A row must hold at least rowBytes bytes.
  std::vector<std::uint8_t> bytes(std::size_t{rowBytes} * rows * slices);
  for (unsigned s = 0; s < slices; ++s)
    for (unsigned y = 0; y < rows; ++y)
      std::memcpy(bytes.data() + (std::size_t{s} * rows + y) * rowBytes,
                  static_cast<const std::uint8_t *>(mapped.pData) +
                      std::size_t{s} * mapped.DepthPitch +
                      std::size_t{y} * mapped.RowPitch,
                  rowBytes);
  context->Unmap(staging, index);
  return bytes;
}

// CopyResource returns no status and needs both resources to have the same type and dimensions,
// which is why callers derive the staging description from the source.
void Copy(ID3D11Device *device, ID3D11Resource *to, ID3D11Resource *from) {
  CComReference<ID3D11DeviceContext> context;
  device->GetImmediateContext(context.Out());
  context->CopyResource(to, from);
}

} // namespace

// Returns the rows of one mip level of array slice 0, since the mip number is used directly as the
// subresource index. An empty vector stands for a null argument or a failed step.
std::vector<std::uint8_t> ReadTexture2DLevel(ID3D11Device *device,
                                             ID3D11Texture2D *texture,
                                             unsigned mip, unsigned rowBytes) {
  if (!device || !texture)
    return {};
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  // Staging resources accept no bind flags, and misc flags such as mip generation depend on them,
  // so both are cleared. Size, format, mip count and array size stay as they are for CopyResource.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  CComReference<ID3D11Texture2D> staging;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, staging.Out())))
    return {};
  Copy(device, staging.Get(), texture);
  // Mip sizes halve, rounding down, but do not drop below 1: a height of 5 at mip 3 shifts to 0
  // and counts as one row.
  const unsigned rows = desc.Height >> mip ? desc.Height >> mip : 1;
  return MapAndPack(device, staging.Get(), mip, rowBytes, rows, 1);
}

std::vector<std::uint8_t> ReadTexture3DLevel(ID3D11Device *device,
                                             ID3D11Texture3D *texture,
                                             unsigned mip, unsigned rowBytes) {
  if (!device || !texture)
    return {};
  D3D11_TEXTURE3D_DESC desc{};
  texture->GetDesc(&desc);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  CComReference<ID3D11Texture3D> staging;
  if (FAILED(device->CreateTexture3D(&desc, nullptr, staging.Out())))
    return {};
  Copy(device, staging.Get(), texture);
  const unsigned rows = desc.Height >> mip ? desc.Height >> mip : 1;
  // Depth shrinks with the mip level like height does. One subresource holds the slices of a
  // level, so a single Map covers them.
  const unsigned slices = desc.Depth >> mip ? desc.Depth >> mip : 1;
  return MapAndPack(device, staging.Get(), mip, rowBytes, rows, slices);
}

std::vector<std::uint8_t> ReadBuffer(ID3D11Device *device,
                                     ID3D11Buffer *buffer) {
  if (!device || !buffer)
    return {};
  D3D11_BUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  // The buffer is read as one row of its full byte width, so the pitches play no part.
  const unsigned bytes = desc.ByteWidth;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  // The stride belongs to the structured-buffer misc flag cleared above, so it is reset with it.
  desc.StructureByteStride = 0;
  CComReference<ID3D11Buffer> staging;
  if (FAILED(device->CreateBuffer(&desc, nullptr, staging.Out())))
    return {};
  Copy(device, staging.Get(), buffer);
  return MapAndPack(device, staging.Get(), 0, bytes, 1, 1);
}

// QueryInterface adds a reference, so the caller has to release the returned texture. The result
// is null for a null view or when the resource is not a 2D texture.
ID3D11Texture2D *Texture2DOf(ID3D11View *view) {
  if (!view)
    return nullptr;
  CComReference<ID3D11Resource> resource;
  view->GetResource(resource.Out());
  ID3D11Texture2D *texture = nullptr;
  if (resource)
    resource->QueryInterface(IID_ID3D11Texture2D,
                             reinterpret_cast<void **>(&texture));
  return texture;
}

// Same ownership and null results as Texture2DOf, for 3D textures.
ID3D11Texture3D *Texture3DOf(ID3D11View *view) {
  if (!view)
    return nullptr;
  CComReference<ID3D11Resource> resource;
  view->GetResource(resource.Out());
  ID3D11Texture3D *texture = nullptr;
  if (resource)
    resource->QueryInterface(IID_ID3D11Texture3D,
                             reinterpret_cast<void **>(&texture));
  return texture;
}

// Leaves the description zeroed when there is no 2D texture behind the view; a Width of 0 tells
// this apart, as a created texture has at least 1.
D3D11_TEXTURE2D_DESC Texture2DDescOf(ID3D11View *view) {
  D3D11_TEXTURE2D_DESC desc{};
  CComReference<ID3D11Texture2D> texture(Texture2DOf(view));
  if (texture)
    texture->GetDesc(&desc);
  return desc;
}

D3D11_TEXTURE3D_DESC Texture3DDescOf(ID3D11View *view) {
  D3D11_TEXTURE3D_DESC desc{};
  CComReference<ID3D11Texture3D> texture(Texture3DOf(view));
  if (texture)
    texture->GetDesc(&desc);
  return desc;
}

// Gives null both for a null pointer and for context data of another class.
CTextureContextDataD3D11 *AsD3D11(CTextureBaseContextData *data) {
  return dynamic_cast<CTextureContextDataD3D11 *>(data);
}

} // namespace d3d11test
