// ResourceMemory.h: the bytes of one resource in their documented layout,
// and the operations that read and write them (initial data, updates,
// copies, clears, resolves, mips, mapping and read-back for present).
//
// Layout: subresource mip + slice * mipLevels. Each subresource holds its
// depth slices one DepthPitch apart and its rows of blocks one RowPitch
// apart; RowPitch is the row's size rounded up to 256 bytes. A texel of a
// multisampled texture holds its samples one after the other. Buffers are
// one subresource of ByteWidth bytes.
#ifndef GV_PLATFORM_SRC_D3D11_RESOURCEMEMORY_H
#define GV_PLATFORM_SRC_D3D11_RESOURCEMEMORY_H

#include "platform/src/d3d11/Executor.h"

#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::d3d11 {

struct SSubresourceLayout {
  std::size_t offset = 0; // from the start of the memory
  UINT width = 0;         // texels of this level (bytes for buffers)
  UINT height = 0;
  UINT depth = 0;
  UINT blockRows = 0; // rows of blocks
  UINT rowBytes = 0;  // bytes of one row of blocks, samples included
  UINT rowPitch = 0;
  UINT depthPitch = 0;
};

// The byte pattern of memory handed out by WRITE_DISCARD.
inline constexpr BYTE kDiscardPattern = 0xCD;

// Returns the zeroed memory of a resource to where it came from.
struct SZeroedRelease {
  std::size_t size = 0;
  void operator()(BYTE *bytes) const;
};

class CResourceMemory {
public:
  // Null when the memory cannot be had or exceeds 2 GiB.
  static std::unique_ptr<CResourceMemory> Create(const SResourceDesc &desc);

  const SResourceDesc &Desc() const { return m_desc; }
  UINT SubresourceCount() const { return static_cast<UINT>(m_layouts.size()); }
  const SSubresourceLayout &Layout(UINT subresource) const {
    assert(subresource < m_layouts.size() &&
           "the front checks subresource indices");
    return m_layouts[subresource];
  }
  BYTE *Data(UINT subresource) {
    return m_memory.get() + m_layouts[subresource].offset;
  }
  const BYTE *Data(UINT subresource) const {
    return m_memory.get() + m_layouts[subresource].offset;
  }
  std::size_t Size() const { return m_size; }
  const BYTE *Bytes() const { return m_memory.get(); }
  // Counts writes, so that what was derived from the contents can be kept.
  std::uint64_t Version() const { return m_version; }

  void Initialize(std::span<const SSubresourceData> initial);
  void Update(UINT subresource, const D3D11_BOX *box, const void *data,
              UINT rowPitch, UINT depthPitch);
  void Discard(UINT subresource);
  void Touch() { ++m_version; }

  // Same dimensions and block size: a copy of every byte.
  void CopyFrom(const CResourceMemory &source);
  void CopyRegion(UINT subresource, UINT x, UINT y, UINT z,
                  const CResourceMemory &source, UINT sourceSubresource,
                  const D3D11_BOX *box);

  // Writes `color` in `format` to every sample of the view's range.
  void ClearColor(const SViewDesc &view, const SColor &color);
  // `flags`: D3D11_CLEAR_DEPTH, D3D11_CLEAR_STENCIL.
  void ClearDepthStencil(const SViewDesc &view, UINT flags, FLOAT depth,
                         UINT8 stencil);
  // Averages the samples of `source` into this single-sample subresource.
  void ResolveFrom(UINT subresource, const CResourceMemory &source,
                   UINT sourceSubresource, DXGI_FORMAT format);
  // Rebuilds the levels after the view's most detailed one, each from the
  // level above by averaging 2 x 2 (x 2) texels.
  void GenerateMips(const SViewDesc &view);
  // Subresource 0 resolved and converted to R8G8B8A8_UNORM rows of width
  // * 4 bytes. False for a format without a codec.
  bool ReadRgba8(std::vector<BYTE> *rgba) const;

private:
  CResourceMemory() = default;

  // The subresources a view covers and, per subresource, the depth slices.
  template <class F> void ForEachViewSubresource(const SViewDesc &view, F &&f);

  SResourceDesc m_desc;
  std::vector<SSubresourceLayout> m_layouts;
  std::unique_ptr<BYTE[], SZeroedRelease> m_memory;
  std::size_t m_size = 0;
  std::uint64_t m_version = 0;
};

} // namespace platform::d3d11

#endif
