// GlResource.cpp: GL storage of resources and byte-exact transfers.
#include "platform/src/gl/GlResource.h"

#include "platform/src/dxgi/FormatTable.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <vector>

namespace platform::gl {
namespace {

using d3d11::SResourceDesc;

// These resources are read and written by the CPU through CResourceMemory. DYNAMIC ones pass this
// test and HasGlObject too, which gives them both a memory and a GL copy.
bool LivesInMemory(const SResourceDesc &desc) {
  return desc.usage == D3D11_USAGE_STAGING ||
         desc.usage == D3D11_USAGE_DYNAMIC ||
         (desc.bindFlags & D3D11_BIND_CONSTANT_BUFFER);
}

// STAGING resources and constant buffers never reach GL.
bool HasGlObject(const SResourceDesc &desc) {
  return desc.usage != D3D11_USAGE_STAGING &&
         !(desc.bindFlags & D3D11_BIND_CONSTANT_BUFFER);
}

// Multisampling is tested before the cube flag, so a multisampled texture never becomes a cube
// map. A cube with 6 slices is a plain cube map, one with 12 a cube map array. Array size 1 gives
// the target without layers.
GLenum TextureTarget(const SResourceDesc &desc) {
  if (desc.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
    return GL_TEXTURE_3D;
  const bool cube = (desc.miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
  if (desc.sampleCount > 1)
    return desc.arraySize > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                              : GL_TEXTURE_2D_MULTISAMPLE;
  if (cube)
    return desc.arraySize > 6 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
  return desc.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

// The unit in which a format's rows are counted: one texel for plain formats, a block for
// compressed ones. BC1 has 8 bytes for 4 x 4 texels.
struct SShape {
  UINT texelBytes = 0; // bytes of one block
  UINT blockWidth = 1;
  UINT blockHeight = 1;
};

SShape ShapeOf(DXGI_FORMAT format) {
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(format);
  return {info.bitsPerBlock / 8, info.blockWidth, info.blockHeight};
}

// No level shrinks below one texel: 5 >> 3 is 0 and becomes 1.
UINT Level(UINT size, UINT mip) { return std::max(1u, size >> mip); }

// DXGI keeps depth in bits 0-23 and stencil in 24-31, GL the other way.
void SwapD24S8(void *data, std::size_t texels, bool toGl) {
  // Rotates each texel by 8 bits: 0xAABBCCDD, with stencil 0xAA, becomes 0xBBCCDDAA for GL, and
  // the other direction undoes it exactly.
  auto *p = static_cast<std::uint32_t *>(data);
  for (std::size_t i = 0; i < texels; ++i)
    p[i] = toGl ? (p[i] << 8 | p[i] >> 24) : (p[i] >> 8 | p[i] << 24);
}

// A box as GL offsets and extents of a texture subresource: slices of
// arrays and cube maps become z.
struct SRegion {
  GLint level, x, y, z;
  GLsizei width, height, depth;
};

// With 3 levels, subresource 7 is level 1 of slice 2. For anything but a volume, z comes from that
// slice and the front and back of the box are not used.
SRegion RegionOf(const SGlResource &r, UINT subresource, const D3D11_BOX &box) {
  SRegion g{};
  g.level = static_cast<GLint>(r.Mip(subresource));
  g.x = static_cast<GLint>(box.left);
  g.y = static_cast<GLint>(box.top);
  g.width = static_cast<GLsizei>(box.right - box.left);
  g.height = static_cast<GLsizei>(box.bottom - box.top);
  if (r.target == GL_TEXTURE_3D) {
    g.z = static_cast<GLint>(box.front);
    g.depth = static_cast<GLsizei>(box.back - box.front);
  } else {
    g.z = static_cast<GLint>(r.Slice(subresource));
    g.depth = 1;
  }
  return g;
}

// Tells which targets need the 3D forms of the transfer calls. Plain cube maps belong to them,
// their faces being addressed through z.
bool Layered(GLenum target) {
  return target != GL_TEXTURE_2D && target != GL_TEXTURE_2D_MULTISAMPLE;
}

// Null data makes glClearTexImage fill with zeros. New textures and those from the pool both pass
// through here, the latter still holding the texels of their former owner. GL does not clear
// compressed formats this way.
void ZeroTexture(const SGlResource &r) {
  const GLenum format = r.storage->format;
  const GLenum type = r.storage->type;
  if (r.storage->flags & GF_COMPRESSED)
    return; // only ever filled by uploads
  for (UINT mip = 0; mip < r.desc.mipLevels; ++mip)
    glClearTexImage(r.object, static_cast<GLint>(mip), format, type, nullptr);
}

bool CreateTexture(SGlResource &r, std::string *error, CGlTexturePool *pool) {
  const SResourceDesc &d = r.desc;
  const bool depthBindable = (d.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0;
  r.storage = &GlStorageFormat(d.format, depthBindable);
  if (r.storage->internal == 0) {
    *error = "format " + std::string(dxgi::FormatInfo(d.format).name) +
             " has no OpenGL storage";
    return false;
  }
  // The storage, its format, the target and the sample count have to be set before the pool is
  // asked, because EntryOf builds the key of the search from them.
  r.storageFormat = d.format;
  r.target = TextureTarget(d);
  r.samples = GlSampleCount(d.sampleCount);
  if (pool && !LivesInMemory(d) && pool->Take(r)) {
    ZeroTexture(r);
    return true;
  }
  glCreateTextures(r.target, 1, &r.object);
  const GLenum internal = r.storage->internal;
  const auto levels = static_cast<GLsizei>(d.mipLevels);
  const auto w = static_cast<GLsizei>(d.width),
             h = static_cast<GLsizei>(d.height);
  const auto layers = static_cast<GLsizei>(d.arraySize);
  switch (r.target) {
  case GL_TEXTURE_2D:
  // The six faces of a cube map are implied by its target and need no layer count. The array form
  // takes its count in faces, so two cubes pass 12.
  case GL_TEXTURE_CUBE_MAP:
    glTextureStorage2D(r.object, levels, internal, w, h);
    break;
  case GL_TEXTURE_2D_ARRAY:
  case GL_TEXTURE_CUBE_MAP_ARRAY:
    glTextureStorage3D(r.object, levels, internal, w, h, layers);
    break;
  case GL_TEXTURE_3D:
    glTextureStorage3D(r.object, levels, internal, w, h,
                       static_cast<GLsizei>(d.depth));
    break;
  case GL_TEXTURE_2D_MULTISAMPLE:
    glTextureStorage2DMultisample(r.object, r.samples, internal, w, h, GL_TRUE);
    break;
  case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    glTextureStorage3DMultisample(r.object, r.samples, internal, w, h, layers,
                                  GL_TRUE);
    break;
  default:
    break;
  }
  GLint immutable = 0;
  // A refused storage call leaves the texture without immutable storage, so this one query finds a
  // failure of whichever call ran above. The name is deleted and set to 0, and the resource then
  // counts as having no GL object.
  glGetTextureParameteriv(r.object, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
  if (!immutable) {
    glDeleteTextures(1, &r.object);
    r.object = 0;
    *error = "OpenGL refused the storage of a texture";
    return false;
  }
  ZeroTexture(r);
  return true;
}

// A buffer with main memory gets storage that can be specified again, which MirrorToGl relies on,
// and is filled there rather than from `data`. Other buffers get fixed storage, whose flag permits
// later glNamedBufferSubData calls.
void CreateBuffer(SGlResource &r, const void *data) {
  glCreateBuffers(1, &r.object);
  r.target = GL_BUFFER;
  if (r.memory) // a copy of main memory, replaced whole on each change
    glNamedBufferData(r.object, r.desc.width, nullptr, GL_STREAM_DRAW);
  else
    glNamedBufferStorage(r.object, r.desc.width, data, GL_DYNAMIC_STORAGE_BIT);
}

// Pixel-store settings for rows `rowPitch` bytes apart; false when the
// pitch is not a whole number of texels (the caller packs rows itself).
bool RowLength(const SShape &shape, UINT rowPitch, UINT height, UINT depthPitch,
               bool pack) {
  // The tests come before any setting is changed, so a false result leaves the pixel store as it
  // was. A `height` of 0 means a single slice, for which the depth pitch does not matter.
  if (shape.texelBytes == 0 || rowPitch % shape.texelBytes != 0 ||
      (height > 0 && depthPitch % rowPitch != 0))
    return false;
  // GL counts rows in texels, not bytes: a pitch of 512 with 4-byte texels is a row length of 128.
  // A depth pitch of 51200 then gives an image height of 100.
  const GLint rowLength =
      static_cast<GLint>(rowPitch / shape.texelBytes * shape.blockWidth);
  const GLint imageHeight = static_cast<GLint>(
      height > 0 && rowPitch > 0 ? depthPitch / rowPitch * shape.blockHeight
                                 : 0);
  glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT,
                imageHeight);
  return true;
}

// Row length and image height would distort the next transfer of tight rows if they stayed. The
// alignment is left at 1, which the tight paths set for themselves.
void ResetRowLength(bool pack) {
  glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(pack ? GL_PACK_IMAGE_HEIGHT : GL_UNPACK_IMAGE_HEIGHT, 0);
}

// Packs a box of rows into tight rows and slices.
std::vector<std::uint8_t> Tight(const void *data, UINT rowBytes, UINT rows,
                                UINT slices, UINT rowPitch, UINT depthPitch) {
  // Rows and row bytes are counted in blocks for compressed formats. The size is computed as
  // std::size_t from the first factor, so large volumes do not overflow 32 bits.
  std::vector<std::uint8_t> tight(std::size_t(rowBytes) * rows * slices);
  const auto *source = static_cast<const std::uint8_t *>(data);
  for (UINT z = 0; z < slices; ++z)
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(&tight[(std::size_t(z) * rows + y) * rowBytes],
                  source + std::size_t(z) * depthPitch +
                      std::size_t(y) * rowPitch,
                  rowBytes);
  return tight;
}

// `bytes` matters to compressed data alone, where GL demands the exact size of the blocks. Plain
// formats take their layout from the pixel-store settings in force.
void SubImage(const SGlResource &r, const SRegion &g, const void *data,
              std::size_t bytes) {
  const SGlFormat &f = *r.storage;
  if (f.flags & GF_COMPRESSED) {
    const auto size = static_cast<GLsizei>(bytes);
    if (Layered(r.target))
      glCompressedTextureSubImage3D(r.object, g.level, g.x, g.y, g.z, g.width,
                                    g.height, g.depth, f.internal, size, data);
    else
      glCompressedTextureSubImage2D(r.object, g.level, g.x, g.y, g.width,
                                    g.height, f.internal, size, data);
    return;
  }
  if (Layered(r.target))
    glTextureSubImage3D(r.object, g.level, g.x, g.y, g.z, g.width, g.height,
                        g.depth, f.format, f.type, data);
  else
    glTextureSubImage2D(r.object, g.level, g.x, g.y, g.width, g.height,
                        f.format, f.type, data);
}

// One call serves all targets here, as the GL read functions take z and depth for textures without
// layers too. `bytes` bounds what GL may write to `out`.
void GetSubImage(const SGlResource &r, const SRegion &g, void *out,
                 std::size_t bytes) {
  const SGlFormat &f = *r.storage;
  const auto size = static_cast<GLsizei>(bytes);
  if (f.flags & GF_COMPRESSED)
    glGetCompressedTextureSubImage(r.object, g.level, g.x, g.y, g.z, g.width,
                                   g.height, g.depth, size, out);
  else
    glGetTextureSubImage(r.object, g.level, g.x, g.y, g.z, g.width, g.height,
                         g.depth, f.format, f.type, size, out);
}

} // namespace

// Buffers are measured in bytes along x and are one high and one deep. For textures every side
// shrinks with the level, the depth of a volume included; array slices are not part of the box.
D3D11_BOX WholeBox(const SGlResource &r, UINT subresource) {
  if (r.IsBuffer())
    return {0, 0, 0, r.desc.width, 1, 1};
  const UINT mip = r.Mip(subresource);
  return {0,
          0,
          0,
          Level(r.desc.width, mip),
          Level(r.desc.height, mip),
          Level(r.desc.depth, mip)};
}

// Main memory is made and filled first, because the GL copy of a DYNAMIC resource is then mirrored
// from it. Resources in GL alone take their initial data directly.
bool CreateGlResource(const SResourceDesc &desc,
                      std::span<const d3d11::SSubresourceData> initial,
                      SGlResource *resource, std::string *error,
                      CGlTexturePool *pool) {
  SGlResource &r = *resource;
  r.desc = desc;
  // Atomic, so that resources made on several threads get different serials. The first is 1, which
  // leaves 0 for records that name no source.
  static std::atomic<std::uint64_t> serials{0};
  r.serial = ++serials;
  if (LivesInMemory(desc)) {
    r.memory = d3d11::CResourceMemory::Create(desc);
    if (!r.memory) {
      *error = "out of memory";
      return false;
    }
    r.memory->Initialize(initial);
  }
  if (!HasGlObject(desc))
    return true;
  if (r.IsBuffer()) {
    CreateBuffer(r, initial.empty() ? nullptr : initial[0].data);
    if (r.memory)
      MirrorToGl(r);
    return true;
  }
  if (!CreateTexture(r, error, pool))
    return false;
  if (r.memory) {
    MirrorToGl(r);
    return true;
  }
  // Fewer initial entries than subresources are allowed. Subresources without an entry, or with
  // null data, keep what CreateTexture left in them.
  const UINT count = std::min<UINT>(desc.mipLevels * desc.arraySize,
                                    static_cast<UINT>(initial.size()));
  for (UINT s = 0; s < count; ++s)
    if (initial[s].data)
      UploadToGl(r, s, nullptr, initial[s].data, initial[s].rowPitch,
                 initial[s].depthPitch);
  return true;
}

CGlTexturePool::~CGlTexturePool() {
  for (const SEntry &entry : m_entries)
    glDeleteTextures(1, &entry.object);
}

// Describes the texture of a resource as a pool entry, both to search for one and to store one.
// The byte count is the pool's own estimate from the format, not a figure from the driver.
CGlTexturePool::SEntry CGlTexturePool::EntryOf(const SGlResource &r) {
  const SResourceDesc &d = r.desc;
  const SShape shape = ShapeOf(r.storageFormat);
  const UINT blockWidth = std::max(1u, shape.blockWidth);
  const UINT blockHeight = std::max(1u, shape.blockHeight);
  std::uint64_t bytes = 0;
  // Each level is rounded up to whole blocks. A 1024 x 1024 texture of 4-byte texels with one
  // level is 4 MiB, and 16 MiB with 4 samples; a sample count of 0 is counted as 1.
  for (UINT mip = 0; mip < d.mipLevels; ++mip)
    bytes +=
        std::uint64_t{(Level(d.width, mip) + blockWidth - 1) / blockWidth} *
        ((Level(d.height, mip) + blockHeight - 1) / blockHeight) *
        Level(d.depth, mip) * shape.texelBytes;
  bytes *= std::max<std::uint64_t>(1, d.arraySize) *
           std::max<std::uint64_t>(1, static_cast<std::uint64_t>(r.samples));
  return SEntry{r.target, r.storage, r.samples,   d.mipLevels, d.width,
                d.height, d.depth,   d.arraySize, bytes,       r.object};
}

// Formats are compared by the address of their table row, so two rows with equal contents still
// differ. Bytes and object name are left out, as they do not describe the storage.
bool CGlTexturePool::SameStorage(const SEntry &a, const SEntry &b) {
  return a.target == b.target && a.storage == b.storage &&
         a.samples == b.samples && a.mipLevels == b.mipLevels &&
         a.width == b.width && a.height == b.height && a.depth == b.depth &&
         a.arraySize == b.arraySize;
}

// Hands over the oldest match and erases its entry, so the texture has one owner again. Its old
// texels are still there; CreateTexture zeroes it after this returns true.
bool CGlTexturePool::Take(SGlResource &r) {
  const SEntry wanted = EntryOf(r);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (SameStorage(*it, wanted)) {
      r.object = it->object;
      m_bytes -= it->bytes;
      m_entries.erase(it);
      return true;
    }
  return false;
}

bool CGlTexturePool::Keep(SGlResource &r) {
  // Compressed textures are not zeroed (uploads fill them): not kept.
  if (!r.object || r.IsBuffer() || r.memory || !r.storage ||
      (r.storage->flags & GF_COMPRESSED))
    return false;
  const SEntry entry = EntryOf(r);
  // A texture larger than the whole budget is refused before anything is let go. The loop below
  // therefore ends at the latest with an empty pool, and front() is never taken from an empty
  // vector.
  if (entry.bytes == 0 || entry.bytes > kBudget)
    return false;
  // With 200 MiB kept and 100 MiB coming, the oldest go until at most 156 MiB are left.
  while (m_bytes + entry.bytes > kBudget) {
    glDeleteTextures(1, &m_entries.front().object);
    m_bytes -= m_entries.front().bytes;
    m_entries.erase(m_entries.begin());
  }
  m_entries.push_back(entry);
  m_bytes += entry.bytes;
  // The pool owns the name from here on, and the resource must not delete it.
  r.object = 0;
  return true;
}

// The copy of the mip source is deleted in every case, even when the main texture goes to the
// pool. Names are set to 0, so a second call finds nothing to delete.
void DestroyGlResource(SGlResource &r, CGlTexturePool *pool) {
  if (r.mipSource)
    glDeleteTextures(1, &r.mipSource);
  r.mipSource = 0;
  r.mipSourceHeld = false;
  if (!r.object)
    return;
  if (pool && pool->Keep(r))
    return;
  if (r.target == GL_BUFFER)
    glDeleteBuffers(1, &r.object);
  else
    glDeleteTextures(1, &r.object);
  r.object = 0;
}

// The version in main memory decides whether anything is copied. `mirrored` starts at the largest
// 64-bit value, so the first call copies.
void MirrorToGl(SGlResource &r) {
  if (!r.object || !r.memory || r.mirrored == r.memory->Version())
    return;
  r.mirrored = r.memory->Version();
  if (r.IsBuffer()) {
    // New storage: draws still queued keep reading the old one.
    glNamedBufferData(r.object, r.desc.width, r.memory->Bytes(),
                      GL_STREAM_DRAW);
    // Buffers bypass UploadToGl and have to count the write themselves; textures are counted
    // there, once per subresource.
    ++r.version;
    return;
  }
  for (UINT s = 0; s < r.memory->SubresourceCount(); ++s) {
    const d3d11::SSubresourceLayout &l = r.memory->Layout(s);
    UploadToGl(r, s, nullptr, r.memory->Data(s), l.rowPitch, l.depthPitch);
  }
}

// Uploads straight from the caller's memory when the pixel store can describe its pitches, and
// through a tight copy otherwise. `data` points at the first byte of the box, not of the
// subresource.
void UploadToGl(SGlResource &r, UINT subresource, const D3D11_BOX *box,
                const void *data, UINT rowPitch, UINT depthPitch) {
  ++r.version;
  if (r.IsBuffer()) {
    const UINT left = box ? box->left : 0;
    const UINT right = box ? box->right : r.desc.width;
    assert(left <= right && right <= r.desc.width &&
           "an upload inside the buffer");
    glNamedBufferSubData(r.object, left, right - left, data);
    return;
  }
  const D3D11_BOX whole = WholeBox(r, subresource);
  const D3D11_BOX &b = box ? *box : whole;
  assert(b.left <= b.right && b.top <= b.bottom && b.front <= b.back &&
         "the front gives upload boxes of no negative extent");
  const SShape shape = ShapeOf(r.storageFormat);
  // Partial blocks count as whole ones: 10 texels in blocks of 4 make 3 columns, and a 2 x 2 level
  // still has one block.
  const UINT columns =
      (b.right - b.left + shape.blockWidth - 1) / shape.blockWidth;
  const UINT rows =
      (b.bottom - b.top + shape.blockHeight - 1) / shape.blockHeight;
  const UINT slices = b.back - b.front;
  const UINT rowBytes = columns * shape.texelBytes;
  const SRegion g = RegionOf(r, subresource, b);
  const bool swap = r.storage->flags & GF_SWAP_D24S8;
  const bool compressed = r.storage->flags & GF_COMPRESSED;
  // Swapped depth needs a copy because the caller's bytes must not change, and compressed data
  // needs one because its size has to be exact, without padding.
  if (!swap && !compressed &&
      RowLength(shape, rowPitch, slices > 1 ? rows : 0, depthPitch, false)) {
    SubImage(r, g, data, std::size_t(rowPitch) * rows * slices);
    ResetRowLength(false);
    return;
  }
  std::vector<std::uint8_t> tight =
      Tight(data, rowBytes, rows, slices, rowPitch, depthPitch);
  if (swap)
    SwapD24S8(tight.data(), tight.size() / 4, true);
  // No row length is set here: RowLength has failed or was not called, and earlier users have
  // reset theirs, so GL reads the rows as tight.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  SubImage(r, g, tight.data(), tight.size());
}

// The counterpart of UploadToGl with the same choice of paths. It writes nothing to the GL object
// and so leaves the version alone.
void DownloadFromGl(const SGlResource &r, UINT subresource,
                    const D3D11_BOX *box, void *out, UINT rowPitch,
                    UINT depthPitch) {
  if (r.IsBuffer()) {
    const UINT left = box ? box->left : 0;
    const UINT right = box ? box->right : r.desc.width;
    assert(left <= right && right <= r.desc.width &&
           "a read-back inside the buffer");
    glGetNamedBufferSubData(r.object, left, right - left, out);
    return;
  }
  const D3D11_BOX whole = WholeBox(r, subresource);
  const D3D11_BOX &b = box ? *box : whole;
  assert(b.left <= b.right && b.top <= b.bottom && b.front <= b.back &&
         "the front gives read-back boxes of no negative extent");
  const SShape shape = ShapeOf(r.storageFormat);
  const UINT columns =
      (b.right - b.left + shape.blockWidth - 1) / shape.blockWidth;
  const UINT rows =
      (b.bottom - b.top + shape.blockHeight - 1) / shape.blockHeight;
  const UINT slices = b.back - b.front;
  const UINT rowBytes = columns * shape.texelBytes;
  const SRegion g = RegionOf(r, subresource, b);
  const bool swap = r.storage->flags & GF_SWAP_D24S8;
  const bool compressed = r.storage->flags & GF_COMPRESSED;
  if (!swap && !compressed &&
      RowLength(shape, rowPitch, slices > 1 ? rows : 0, depthPitch, true)) {
    // The last row counts without its padding, so GL is not given room past the end of the
    // caller's data. With a pitch of 512, 400 bytes per row and 100 rows in one slice, that is 512
    // * 99 + 400 = 51088.
    const std::size_t bytes = std::size_t(depthPitch) * (slices - 1) +
                              std::size_t(rowPitch) * (rows - 1) + rowBytes;
    GetSubImage(r, g, out, bytes);
    ResetRowLength(true);
    return;
  }
  std::vector<std::uint8_t> tight(std::size_t(rowBytes) * rows * slices);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GetSubImage(r, g, tight.data(), tight.size());
  if (swap)
    SwapD24S8(tight.data(), tight.size() / 4, false);
  // Rows go to their places at the caller's pitches, and the padding between them keeps its bytes.
  auto *target = static_cast<std::uint8_t *>(out);
  for (UINT z = 0; z < slices; ++z)
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(target + std::size_t(z) * depthPitch +
                      std::size_t(y) * rowPitch,
                  &tight[(std::size_t(z) * rows + y) * rowBytes], rowBytes);
}

// The texels stay on the device and are copied without conversion, so stencil and depth bits need
// no swap. For buffers, `x` and the box are in bytes and the other coordinates are unused.
void CopyGlRegion(SGlResource &destination, UINT destinationSubresource, UINT x,
                  UINT y, UINT z, const SGlResource &source,
                  UINT sourceSubresource, const D3D11_BOX &box) {
  ++destination.version;
  if (source.IsBuffer()) {
    glCopyNamedBufferSubData(source.object, destination.object, box.left, x,
                             box.right - box.left);
    return;
  }
  const SRegion s = RegionOf(source, sourceSubresource, box);
  // The destination box has the extent of the source box, moved to x, y, z. RegionOf then turns it
  // into a level and a layer or depth offset for the destination's own target, so a volume slice
  // and an array slice can be copied to each other.
  const D3D11_BOX at{x,
                     y,
                     z,
                     x + (box.right - box.left),
                     y + (box.bottom - box.top),
                     z + (box.back - box.front)};
  const SRegion d = RegionOf(destination, destinationSubresource, at);
  glCopyImageSubData(source.object, source.target, s.level, s.x, s.y, s.z,
                     destination.object, destination.target, d.level, d.x, d.y,
                     d.z, s.width, s.height, s.depth);
}

} // namespace platform::gl
