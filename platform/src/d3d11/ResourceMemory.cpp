// ResourceMemory.cpp: layouts and memory operations of resources held in
// main memory.
#include "platform/src/d3d11/ResourceMemory.h"

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/dxgi/FormatTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace platform::d3d11 {
namespace {

using detail::SFloat4;
using dxgi::FormatInfo;
using dxgi::SFormatInfo;

// Lays out a resource's subresources in one zeroed allocation and carries out updates, copies,
// clears, resolves and mip filtering on its bytes. Create fixes the layout table once; the other
// operations find a row in it as offset + z * depthPitch + y * rowPitch and expect ranges that lie
// inside, checked by asserts at most. Updates and copies move raw blocks, whereas resolves, mips
// and read-back decode rows to floats through the channel codec and encode the result. The writing
// operations raise m_version, by which data derived from the contents can be seen to be stale.
constexpr UINT kRowAlignment = 256;

// Integer division drops the remainder: 260 aligned to 256 gives 515 / 256 * 256 = 512, and 256
// stays 256. The sum must not wrap, so Create bounds the row size before it calls this.
UINT AlignUp(UINT value, UINT alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The block size of a format for the layout; buffers and unknown formats
// count in bytes.
struct SBlock {
  UINT width = 1;
  UINT height = 1;
  UINT bytes = 1;
};

SBlock BlockOf(const SResourceDesc &desc) {
  if (desc.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    return {};
  const SFormatInfo &info = FormatInfo(desc.format);
  // Fewer than 8 bits would divide to zero bytes per block, so such formats take the default block
  // of one byte.
  if (info.bitsPerBlock < 8)
    return {};
  return {info.blockWidth, info.blockHeight, info.bitsPerBlock / 8};
}

// Resources from this size on are mapped from the system: their pages read
// as zero and cost nothing until first written, so a target never drawn to
// or a buffer never filled is not paid for. Smaller ones come from the heap.
constexpr std::size_t kMappedSize = std::size_t(256) << 10;

// Returns null on failure. The size test must stay the same as in SZeroedRelease, since mapped
// pages cannot go to free nor heap memory to munmap.
BYTE *AllocateZeroed(std::size_t size) {
  if (size >= kMappedSize) {
    void *bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null; Create tests for null.
    return bytes == MAP_FAILED ? nullptr : static_cast<BYTE *>(bytes);
  }
  // calloc may return null for zero bytes, which would look like a failed allocation, so at least
  // one byte is asked for.
  return static_cast<BYTE *>(std::calloc(std::max<std::size_t>(size, 1), 1));
}

float Average(float sum, unsigned count) {
  return sum / static_cast<float>(count);
}

// Writes the bits `mask` of `value` into each of `count` texels of type T,
// keeping their other bits.
template <class T>
void FillTexels(BYTE *texels, std::size_t count, std::uint64_t value,
                std::uint64_t mask) {
  const auto v = static_cast<T>(value);
  const auto m = static_cast<T>(mask);
  // Every bit is replaced, so the old texels need not be read. The cast back to T matters for
  // 16-bit texels: ~ promotes to int and gives -1, which would not equal a mask of 0xFFFF.
  if (m == static_cast<T>(~T(0))) {
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(texels + i * sizeof(T), &v, sizeof v);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    T t;
    std::memcpy(&t, texels + i * sizeof(T), sizeof t);
    // The value is ORed in unmasked, so it must have no bits outside the mask. With mask
    // 0xFF000000 and value 0x80000000, a texel 0x12345678 becomes 0x80345678.
    t = static_cast<T>((t & ~m) | v);
    std::memcpy(texels + i * sizeof(T), &t, sizeof t);
  }
}

} // namespace

// Builds the layouts first and allocates once the total is known. Slices run in the outer loop and
// mips in the inner one, so the position at which a layout is pushed is its subresource index, mip
// + slice * mipLevels. Each failure returns null, and the half-built object is freed with its
// unique_ptr.
std::unique_ptr<CResourceMemory>
CResourceMemory::Create(const SResourceDesc &desc) {
  std::unique_ptr<CResourceMemory> memory(new (std::nothrow) CResourceMemory);
  if (!memory)
    return nullptr;
  memory->m_desc = desc;
  std::size_t total = 0;
  if (desc.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    SSubresourceLayout l;
    l.width = desc.width;
    l.height = l.depth = l.blockRows = 1;
    // The pitch of a buffer is not rounded up: the allocation is exactly its width in bytes.
    l.rowBytes = l.rowPitch = l.depthPitch = desc.width;
    memory->m_layouts.push_back(l);
    total = desc.width;
  } else {
    const SBlock block = BlockOf(desc);
    for (UINT slice = 0; slice < desc.arraySize; ++slice) {
      for (UINT mip = 0; mip < desc.mipLevels; ++mip) {
        SSubresourceLayout l;
        l.offset = total;
        // The shorter sides reach zero before the longest one does: a 256 x 16 texture has 8 x 1
        // texels at mip 5, where 16 >> 5 alone would give 0.
        l.width = std::max(1u, desc.width >> mip);
        l.height = std::max(1u, desc.height >> mip);
        l.depth = std::max(1u, desc.depth >> mip);
        l.blockRows = dxgi::BlockCount(l.height, block.height);
        // Samples widen the row, as they lie side by side within a texel: 100 texels of 4 bytes
        // with 4 samples make 1600 bytes, and the pitch becomes 1792. The product is taken in 64
        // bits because it can exceed a UINT.
        const std::uint64_t rowBytes =
            std::uint64_t(dxgi::BlockCount(l.width, block.width)) *
            block.bytes * desc.sampleCount;
        // The bound is itself a multiple of 256, so AlignUp can neither wrap nor give a pitch
        // above it.
        if (rowBytes > 0x7FFFFF00u)
          return nullptr;
        l.rowBytes = static_cast<UINT>(rowBytes);
        l.rowPitch = AlignUp(l.rowBytes, kRowAlignment);
        const std::uint64_t depthPitch =
            std::uint64_t(l.rowPitch) * l.blockRows;
        // The slice pitch is stored as a UINT, so a larger one is refused rather than cut off.
        if (depthPitch > 0xFFFFFFFFu)
          return nullptr;
        l.depthPitch = static_cast<UINT>(depthPitch);
        total += std::size_t(l.depthPitch) * l.depth;
        memory->m_layouts.push_back(l);
      }
    }
  }
  // The runtime's largest resource.
  constexpr std::size_t kLargest = std::size_t(2048) << 20;
  // Tested before anything is allocated; a total of exactly 2 GiB still passes.
  if (total > kLargest)
    return nullptr;
  // The deleter keeps the total, because release needs it both to choose between munmap and free
  // and as the length to unmap.
  memory->m_memory = std::unique_ptr<BYTE[], SZeroedRelease>(
      AllocateZeroed(total), SZeroedRelease{total});
  if (!memory->m_memory)
    return nullptr;
  memory->m_size = total;
  return memory;
}

void SZeroedRelease::operator()(BYTE *bytes) const {
  if (size >= kMappedSize)
    munmap(bytes, size);
  else
    std::free(bytes);
}

// Takes subresources in index order and stops at the shorter of the two counts: surplus entries
// are ignored, and subresources without an entry keep their zeros. An empty span writes nothing
// and leaves the version as it was.
void CResourceMemory::Initialize(std::span<const SSubresourceData> initial) {
  const UINT count =
      std::min<UINT>(SubresourceCount(), static_cast<UINT>(initial.size()));
  for (UINT s = 0; s < count; ++s)
    Update(s, nullptr, initial[s].data, initial[s].rowPitch,
           initial[s].depthPitch);
}

// Writes `data` into the box, or into the whole subresource when `box` is null. `data` points at
// the first byte of the box, not of the subresource, so the source offsets start from zero while
// the destination ones start from x0, y0 and z0. The pitches describe the source only and need not
// equal those of the layout.
void CResourceMemory::Update(UINT subresource, const D3D11_BOX *box,
                             const void *data, UINT rowPitch, UINT depthPitch) {
  ++m_version;
  const SSubresourceLayout &l = Layout(subresource);
  const auto *source = static_cast<const BYTE *>(data);
  if (m_desc.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    // Buffers use only the left and right of a box, as byte offsets; the pitches play no part.
    const UINT left = box ? box->left : 0;
    const UINT right = box ? box->right : l.width;
    assert(left <= right && right <= l.width && "an update inside the buffer");
    std::memcpy(Data(subresource) + left, source, right - left);
    return;
  }
  const SBlock block = BlockOf(m_desc);
  // The samples of a texel move together, so one step in x spans all of them.
  const UINT bytes = block.bytes * m_desc.sampleCount;
  // Box edges are in texels and the loops below count blocks: with blocks 4 texels wide, left 8
  // and right 16 become blocks 2 up to, but not including, 4.
  const UINT x0 = box ? box->left / block.width : 0;
  const UINT x1 = box ? dxgi::BlockCount(box->right, block.width)
                      : dxgi::BlockCount(l.width, block.width);
  const UINT y0 = box ? box->top / block.height : 0;
  const UINT y1 =
      box ? dxgi::BlockCount(box->bottom, block.height) : l.blockRows;
  const UINT z0 = box ? box->front : 0;
  const UINT z1 = box ? box->back : l.depth;
  // The order of the edges matters as much as the upper limits: x1 - x0 is unsigned, and a
  // reversed box would wrap to a huge length.
  assert(x0 <= x1 && std::size_t(x1) * bytes <= l.rowBytes && y0 <= y1 &&
         y1 <= l.blockRows && z0 <= z1 && z1 <= l.depth &&
         "an update box inside the subresource");
  const std::size_t length = std::size_t(x1 - x0) * bytes;
  for (UINT z = z0; z < z1; ++z)
    for (UINT y = y0; y < y1; ++y)
      std::memcpy(Data(subresource) + std::size_t(z) * l.depthPitch +
                      std::size_t(y) * l.rowPitch + std::size_t(x0) * bytes,
                  source + std::size_t(z - z0) * depthPitch +
                      std::size_t(y - y0) * rowPitch,
                  length);
}

// Overwrites every depth slice and the padding between rows too, so nothing of the old contents
// remains in the subresource.
void CResourceMemory::Discard(UINT subresource) {
  ++m_version;
  const SSubresourceLayout &l = Layout(subresource);
  std::memset(Data(subresource), kDiscardPattern,
              std::size_t(l.depthPitch) * l.depth);
}

// Copies the allocation as one block, padding included, which is right only when both layouts
// agree. The smaller size bounds the copy but does not translate between layouts. The source must
// be another resource, since memcpy does not allow overlap.
void CResourceMemory::CopyFrom(const CResourceMemory &source) {
  ++m_version;
  std::memcpy(m_memory.get(), source.m_memory.get(),
              std::min(m_size, source.m_size));
}

// Copies a box, or the whole source subresource when `box` is null, to (x, y, z). The block size
// and sample count of this resource are applied to the source as well, so both must agree in them,
// though their formats may differ. Rows are found through each side's own pitches, so the two
// levels may differ in size.
void CResourceMemory::CopyRegion(UINT subresource, UINT x, UINT y, UINT z,
                                 const CResourceMemory &source,
                                 UINT sourceSubresource, const D3D11_BOX *box) {
  ++m_version;
  const SSubresourceLayout &d = Layout(subresource);
  const SSubresourceLayout &s = source.Layout(sourceSubresource);
  if (m_desc.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    const UINT left = box ? box->left : 0;
    const UINT right = box ? box->right : s.width;
    // The sum is taken as size_t, so that a large x cannot wrap past the check.
    assert(left <= right && right <= s.width &&
           std::size_t(x) + (right - left) <= d.width &&
           "a copy inside both buffers");
    // memmove, because a buffer may be copied onto itself with ranges that overlap.
    std::memmove(Data(subresource) + x, source.Data(sourceSubresource) + left,
                 right - left);
    return;
  }
  const SBlock block = BlockOf(m_desc);
  const UINT bytes = block.bytes * m_desc.sampleCount;
  const UINT x0 = box ? box->left / block.width : 0;
  const UINT x1 = box ? dxgi::BlockCount(box->right, block.width)
                      : dxgi::BlockCount(s.width, block.width);
  const UINT y0 = box ? box->top / block.height : 0;
  const UINT y1 =
      box ? dxgi::BlockCount(box->bottom, block.height) : s.blockRows;
  const UINT z0 = box ? box->front : 0;
  const UINT z1 = box ? box->back : s.depth;
  // The target position is turned into blocks like the box: with blocks 4 texels wide, a box from
  // 4 to 12 copied to x = 8 moves blocks 1 and 2 to blocks 2 and 3.
  const UINT dx = x / block.width;
  const UINT dy = y / block.height;
  assert(x0 <= x1 && y0 <= y1 && z0 <= z1 && y1 <= s.blockRows &&
         z1 <= s.depth && dy + (y1 - y0) <= d.blockRows &&
         z + (z1 - z0) <= d.depth &&
         std::size_t(dx + (x1 - x0)) * bytes <= d.rowBytes &&
         "a copy box inside the source and, moved, inside the destination");
  const std::size_t length = std::size_t(x1 - x0) * bytes;
  for (UINT k = 0; k < z1 - z0; ++k)
    for (UINT j = 0; j < y1 - y0; ++j)
      std::memmove(
          Data(subresource) + std::size_t(z + k) * d.depthPitch +
              std::size_t(dy + j) * d.rowPitch + std::size_t(dx) * bytes,
          source.Data(sourceSubresource) + std::size_t(z0 + k) * s.depthPitch +
              std::size_t(y0 + j) * s.rowPitch + std::size_t(x0) * bytes,
          length);
}

// Calls f(subresource, first depth slice, slice count). The slices of a volume lie inside one
// subresource, so it gets one call per mip, with the mip as index; array slices are subresources
// of their own and get one call each.
template <class F>
void CResourceMemory::ForEachViewSubresource(const SViewDesc &view, F &&f) {
  const bool volume = m_desc.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  for (UINT mip = view.firstMip; mip < view.firstMip + view.mipCount; ++mip) {
    if (volume) {
      const UINT depth = m_layouts[mip].depth;
      // A shader-resource view takes in the full depth of a volume; for other views the slice
      // range counts.
      const bool slicedView =
          view.name.kind != testing::DXO_SHADER_RESOURCE_VIEW;
      // Depth shrinks with each mip while the view's range stays the same, so it is cut to the
      // level: at depth 2, a view of 4 slices from slice 1 covers just slice 1. Limiting `first`
      // also keeps depth - first from wrapping.
      const UINT first = slicedView ? std::min(view.firstSlice, depth) : 0;
      const UINT count =
          slicedView ? std::min(view.sliceCount, depth - first) : depth;
      f(mip, first, count);
      continue;
    }
    for (UINT slice = view.firstSlice;
         slice < view.firstSlice + view.sliceCount; ++slice)
      f(mip + slice * m_desc.mipLevels, 0u, 1u);
  }
}

// Encodes the color once in the view's format, which may differ from the resource's, fills one row
// with it and copies that row to the others.
void CResourceMemory::ClearColor(const SViewDesc &view, const SColor &color) {
  const SFormatInfo &info = FormatInfo(view.format);
  const UINT texelBytes = info.bitsPerBlock / 8;
  // Formats without a channel layout or with blocks wider than one texel are left untouched, and
  // the version does not move.
  if (info.layout.count == 0 || texelBytes == 0 || info.blockWidth != 1)
    return;
  ++m_version;
  BYTE texel[16];
  const SFloat4 value{color.rgba[0], color.rgba[1], color.rgba[2],
                      color.rgba[3]};
  detail::EncodeChannelRow(info.layout, &value, 1, texel);
  ForEachViewSubresource(view, [&](UINT sub, UINT z0, UINT zCount) {
    const SSubresourceLayout &l = m_layouts[sub];
    BYTE *first = Data(sub) + std::size_t(z0) * l.depthPitch;
    // rowBytes includes the samples, so each sample is written: 100 texels with 4 samples take 400
    // steps.
    for (UINT offset = 0; offset + texelBytes <= l.rowBytes;
         offset += texelBytes)
      std::memcpy(first + offset, texel, texelBytes);
    for (UINT z = 0; z < zCount; ++z)
      for (UINT y = 0; y < l.blockRows; ++y) {
        BYTE *row =
            first + std::size_t(z) * l.depthPitch + std::size_t(y) * l.rowPitch;
        // The first row is the source of the copies, and memcpy onto itself is not allowed.
        if (row != first)
          std::memcpy(row, first, l.rowBytes);
      }
  });
}

// Turns the flags and the view's format into one value and one mask per texel, then applies them
// to the view's subresources. The version rises even when the format or flags leave nothing to
// write.
void CResourceMemory::ClearDepthStencil(const SViewDesc &view, UINT flags,
                                        FLOAT depth, UINT8 stencil) {
  ++m_version;
  // Depth is clamped to [0, 1]; NaN gives 0.
  const float d = depth > 0.0f ? std::min(depth, 1.0f) : 0.0f;
  const bool writeDepth = flags & D3D11_CLEAR_DEPTH;
  const bool writeStencil = flags & D3D11_CLEAR_STENCIL;
  // The texel's bits the clear writes, and their value.
  std::uint64_t value = 0, mask = 0;
  std::uint32_t floatBits = 0;
  // The float formats store the bit pattern of the depth, not a converted number.
  std::memcpy(&floatBits, &d, 4);
  switch (view.format) {
  case DXGI_FORMAT_D32_FLOAT:
  case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    if (writeDepth)
      value = floatBits, mask = 0xFFFFFFFFu;
    // Stencil sits in bits 32 to 39. The 24 bits above it never enter the mask, so this format
    // always takes the path that keeps bits.
    if (writeStencil && view.format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT)
      value |= std::uint64_t(stencil) << 32, mask |= std::uint64_t(0xFF) << 32;
    break;
  case DXGI_FORMAT_D16_UNORM:
    // Adding 0.5 before the cut rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768.
    if (writeDepth)
      value = static_cast<std::uint16_t>(d * 65535.0f + 0.5f), mask = 0xFFFF;
    break;
  case DXGI_FORMAT_D24_UNORM_S8_UINT:
    // Computed in double, because a float cannot hold 16777215.5: depth 1 would round up to
    // 16777216, which needs a 25th bit and would spill into the stencil.
    if (writeDepth)
      value =
          static_cast<std::uint32_t>(static_cast<double>(d) * 16777215.0 + 0.5),
      mask = 0x00FFFFFFu;
    // Stencil is the top byte: depth 1 and stencil 0x80 together give 0x80FFFFFF with a full
    // 32-bit mask, whereas stencil alone leaves the low 24 bits as they were.
    if (writeStencil)
      value |= std::uint64_t(stencil) << 24, mask |= 0xFF000000u;
    break;
  default:
    break;
  }
  const UINT texelBytes = FormatInfo(view.format).bitsPerBlock / 8;
  if (mask == 0 || texelBytes == 0)
    return;
  auto fill = [&](BYTE *row, std::size_t count) {
    switch (texelBytes) {
    case 2:
      FillTexels<std::uint16_t>(row, count, value, mask);
      break;
    case 4:
      FillTexels<std::uint32_t>(row, count, value, mask);
      break;
    default:
      FillTexels<std::uint64_t>(row, count, value, mask);
      break;
    }
  };
  // Every bit of the texel written: the first row filled and copied to the
  // others; otherwise each row keeps the bits left alone.
  const bool whole =
      mask == (texelBytes >= 8 ? ~std::uint64_t(0)
                               : (std::uint64_t(1) << (8 * texelBytes)) - 1);
  // The slice range is ignored, as volumes cannot be bound as depth-stencil (DescribeTexture3D
  // refuses it) and each subresource here is one slice deep.
  ForEachViewSubresource(view, [&](UINT sub, UINT, UINT) {
    const SSubresourceLayout &l = m_layouts[sub];
    const std::size_t count = l.rowBytes / texelBytes;
    BYTE *first = Data(sub);
    for (UINT y = 0; y < l.blockRows; ++y) {
      BYTE *row = first + std::size_t(y) * l.rowPitch;
      // Row 0 has to go through `fill` first, since the later rows are copied from it.
      if (whole && y > 0)
        std::memcpy(row, first, count * texelBytes);
      else
        fill(row, count);
    }
  });
}

// Reads both sides in `format`, row by row, over the size they have in common. Only the first
// depth slice is handled. A format without a channel layout leaves the destination and its version
// alone.
void CResourceMemory::ResolveFrom(UINT subresource,
                                  const CResourceMemory &source,
                                  UINT sourceSubresource, DXGI_FORMAT format) {
  const SFormatInfo &info = FormatInfo(format);
  if (info.layout.count == 0)
    return;
  ++m_version;
  const SSubresourceLayout &d = m_layouts[subresource];
  const SSubresourceLayout &s = source.m_layouts[sourceSubresource];
  const UINT samples = source.m_desc.sampleCount;
  const UINT width = std::min(d.width, s.width);
  std::vector<SFloat4> decoded(std::size_t(width) * samples);
  std::vector<SFloat4> averaged(width);
  for (UINT y = 0; y < std::min(d.height, s.height); ++y) {
    detail::DecodeChannelRow(info.layout,
                             source.Data(sourceSubresource) +
                                 std::size_t(y) * s.rowPitch,
                             decoded.size(), decoded.data());
    for (UINT x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (UINT k = 0; k < samples; ++k) {
        // Sample k of texel x is entry x * samples + k: with 4 samples, sample 1 of texel 3 is
        // entry 13.
        const SFloat4 &p = decoded[std::size_t(x) * samples + k];
        r += p.r;
        g += p.g;
        b += p.b;
        a += p.a;
      }
      averaged[x] = {Average(r, samples), Average(g, samples),
                     Average(b, samples), Average(a, samples)};
    }
    BYTE *row = Data(subresource) + std::size_t(y) * d.rowPitch;
    detail::EncodeChannelRow(info.layout, averaged.data(), width, row);
  }
}

// Goes down the chain in order, since each level is read from the one just written; the view's
// first level is only read. Formats without a channel layout or with blocks wider than one texel
// are skipped.
void CResourceMemory::GenerateMips(const SViewDesc &view) {
  const SFormatInfo &info = FormatInfo(view.format);
  if (info.layout.count == 0 || info.blockWidth != 1)
    return;
  ++m_version;
  const bool volume = m_desc.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  // A volume has a single chain, and its depth slices are walked by the z loop, so the view's
  // slice range is not used for it.
  const UINT slices = volume ? 1 : view.sliceCount;
  const UINT firstSlice = volume ? 0 : view.firstSlice;
  // Each texel below averages at most two slices of two rows above: only
  // those rows are decoded, into `above` (row (k - 2z) * 2 + j - 2y), so
  // that a large level costs no copy of itself in floats.
  std::vector<SFloat4> above, below;
  for (UINT slice = firstSlice; slice < firstSlice + slices; ++slice) {
    for (UINT mip = view.firstMip + 1; mip < view.firstMip + view.mipCount;
         ++mip) {
      const UINT src = mip - 1 + slice * m_desc.mipLevels;
      const UINT dst = mip + slice * m_desc.mipLevels;
      const SSubresourceLayout &s = m_layouts[src];
      const SSubresourceLayout &d = m_layouts[dst];
      // Room for two slices of two rows each; the first row of the second slice is row 2.
      above.resize(std::size_t(4) * s.width);
      below.resize(d.width);
      for (UINT z = 0; z < d.depth; ++z) {
        // The limits matter where a side of the level above is already 1: only one slice or row is
        // averaged then. With an odd side the last one goes unread: 5 rows make 2, from rows 0 to
        // 3.
        const UINT zEnd = std::min(2 * z + 2, s.depth);
        for (UINT y = 0; y < d.height; ++y) {
          const UINT yEnd = std::min(2 * y + 2, s.height);
          BYTE *row = Data(dst) + std::size_t(z) * d.depthPitch +
                      std::size_t(y) * d.rowPitch;
          // Two whole rows of even width, in one pass where the layout has
          // one: the same sums as below, in the same order.
          if (d.depth == 1 && s.depth == 1 && 2 * d.width == s.width &&
              2 * y + 2 <= s.height &&
              detail::AverageRowPairs(
                  info.layout, Data(src) + std::size_t(2 * y) * s.rowPitch,
                  Data(src) + std::size_t(2 * y + 1) * s.rowPitch, d.width,
                  row))
            continue;
          for (UINT k = 2 * z; k < zEnd; ++k)
            for (UINT j = 2 * y; j < yEnd; ++j)
              detail::DecodeChannelRow(
                  info.layout,
                  Data(src) + std::size_t(k) * s.depthPitch +
                      std::size_t(j) * s.rowPitch,
                  s.width,
                  above.data() +
                      std::size_t((k - 2 * z) * 2 + j - 2 * y) * s.width);
          if (d.depth == 1 && s.depth == 1 && 2 * d.width == s.width &&
              2 * y + 2 <= s.height) {
            // Two whole rows of even width: the same sums, in the same
            // order, without the bounds of the general loop.
            const SFloat4 *upper = above.data();
            const SFloat4 *lower = upper + s.width;
            for (UINT x = 0; x < d.width; ++x) {
              const SFloat4 &p0 = upper[2 * x], &p1 = upper[2 * x + 1];
              const SFloat4 &p2 = lower[2 * x], &p3 = lower[2 * x + 1];
              // The leading 0.0f stands for the zero the general loop starts from: without it,
              // four values of -0.0 would give -0.0 here and +0.0 there.
              below[x] = {Average(((0.0f + p0.r) + p1.r + p2.r) + p3.r, 4),
                          Average(((0.0f + p0.g) + p1.g + p2.g) + p3.g, 4),
                          Average(((0.0f + p0.b) + p1.b + p2.b) + p3.b, 4),
                          Average(((0.0f + p0.a) + p1.a + p2.a) + p3.a, 4)};
            }
          } else {
            for (UINT x = 0; x < d.width; ++x) {
              float r = 0, g = 0, b = 0, a = 0;
              // Counts the texels that exist, so the divisor fits the edges: 8 inside a volume, 4
              // in a 2D level, 2 once one side of that is down to 1.
              unsigned n = 0;
              for (UINT k = 2 * z; k < zEnd; ++k)
                for (UINT j = 2 * y; j < yEnd; ++j)
                  for (UINT i = 2 * x; i < std::min(2 * x + 2, s.width); ++i) {
                    const SFloat4 &p =
                        above[std::size_t((k - 2 * z) * 2 + j - 2 * y) *
                                  s.width +
                              i];
                    r += p.r;
                    g += p.g;
                    b += p.b;
                    a += p.a;
                    ++n;
                  }
              below[x] = {Average(r, n), Average(g, n), Average(b, n),
                          Average(a, n)};
            }
          }
          // The next level decodes these encoded bytes, so it starts from values already rounded
          // to the format.
          detail::EncodeChannelRow(info.layout, below.data(), d.width, row);
        }
      }
    }
  }
}

// Writes mip 0 of the first slice as tightly packed rows, averaging the samples of each texel. On
// false, `rgba` has not been touched.
bool CResourceMemory::ReadRgba8(std::vector<BYTE> *rgba) const {
  const SFormatInfo &info = FormatInfo(m_desc.format);
  if (info.layout.count == 0 || m_layouts.empty())
    return false;
  const SSubresourceLayout &l = m_layouts[0];
  const UINT samples = m_desc.sampleCount;
  rgba->resize(std::size_t(l.width) * l.height * 4);
  // The bytes are already in the target format, so only the padding is dropped: at 100 texels a
  // row is 400 bytes in the output but 512 apart in memory.
  if (m_desc.format == DXGI_FORMAT_R8G8B8A8_UNORM && samples == 1) {
    for (UINT y = 0; y < l.height; ++y)
      std::memcpy(rgba->data() + std::size_t(y) * l.width * 4,
                  Data(0) + std::size_t(y) * l.rowPitch,
                  std::size_t(l.width) * 4);
    return true;
  }
  const detail::SChannelLayout &out =
      FormatInfo(DXGI_FORMAT_R8G8B8A8_UNORM).layout;
  std::vector<SFloat4> decoded(std::size_t(l.width) * samples);
  std::vector<SFloat4> pixels(l.width);
  for (UINT y = 0; y < l.height; ++y) {
    detail::DecodeChannelRow(info.layout, Data(0) + std::size_t(y) * l.rowPitch,
                             decoded.size(), decoded.data());
    for (UINT x = 0; x < l.width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (UINT k = 0; k < samples; ++k) {
        const SFloat4 &p = decoded[std::size_t(x) * samples + k];
        r += p.r;
        g += p.g;
        b += p.b;
        a += p.a;
      }
      // With one sample the average is the texel itself, so this path also serves plain format
      // conversion.
      pixels[x] = {Average(r, samples), Average(g, samples),
                   Average(b, samples), Average(a, samples)};
    }
    detail::EncodeChannelRow(out, pixels.data(), l.width,
                             rgba->data() + std::size_t(y) * l.width * 4);
  }
  return true;
}

} // namespace platform::d3d11
