// GlResource.h: where a Direct3D resource of the OpenGL executor lives,
// and the transfers between its GL object and main memory.
//
// DEFAULT and IMMUTABLE resources live in GL: a texture with immutable
// storage, zeroed at creation, or a buffer. STAGING resources and constant
// buffers live in main memory only (CResourceMemory, with the layer's
// padded pitches), and so do DYNAMIC ones, which keep a GL copy that is
// brought up to date before a draw reads it. Transfers move the bytes of
// the DXGI layout unchanged (GlFormats.h), depth and stencil included.
//
// All functions need the owning device's context to be current.
#ifndef GV_PLATFORM_SRC_GL_GLRESOURCE_H
#define GV_PLATFORM_SRC_GL_GLRESOURCE_H

#include "platform/src/d3d11/Executor.h"
#include "platform/src/d3d11/ResourceMemory.h"
#include "platform/src/gl/GlApi.h"
#include "platform/src/gl/GlFormats.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::gl {

// GL renders 1 or 4 samples: 2 and 8 are backed by 4.
inline GLsizei GlSampleCount(UINT d3dSamples) {
  return d3dSamples <= 1 ? 0 : 4;
}

struct SGlResource {
  d3d11::SResourceDesc desc;
  // Main memory: the resource itself for STAGING, DYNAMIC and constant
  // buffers.
  std::unique_ptr<d3d11::CResourceMemory> memory;
  // Main memory that mips of formats GL cannot filter are made in, kept
  // from one GenerateMips to the next, so that its pages are not allocated
  // and faulted in again each time.
  std::unique_ptr<d3d11::CResourceMemory> mipStaging;
  GLuint object = 0; // texture or buffer name; 0 without a GL object
  GLenum target = 0; // texture target, or GL_BUFFER
  DXGI_FORMAT storageFormat = DXGI_FORMAT_UNKNOWN;
  const SGlFormat *storage = nullptr;         // textures
  GLsizei samples = 0;                        // of a multisample texture
  std::uint64_t mirrored = ~std::uint64_t(0); // memory version in GL
  std::uint64_t version = 0;                  // counts writes to the GL object
  std::uint64_t serial = 0; // tells resources apart, unlike their addresses

  // What the GL object holds from its last derived write, which a repeat
  // with nothing written in between may skip: the mips made from a view's
  // top level, or a resolve into it (source serial, its version, the
  // subresources and the format). `version` is this resource's after it.
  struct SDerived {
    std::uint64_t version = ~std::uint64_t(0);
    std::uint64_t source = 0, sourceVersion = 0;
    UINT first = 0, count = 0, firstSlice = 0, slices = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    bool operator==(const SDerived &) const = default;
  };
  SDerived mips, resolve;
  // Mips asked for and not made yet (`version` as at the request): they are
  // made before anything reads a level they cover or writes the resource.
  SDerived pendingMips;
  bool mipsPending = false;
  // A copy of the pending mips' top level, kept when a draw or clear wrote
  // that level before anything read the mips: they are made from it when
  // something reads them, and dropped with them when mips are asked for
  // again. The texture stays for the next copy (its level's size).
  GLuint mipSource = 0;
  UINT mipSourceWidth = 0, mipSourceHeight = 0;
  bool mipSourceHeld = false;
  // A clear of a depth-stencil view (view: the executor's view object) not
  // carried out yet, of depth and/or stencil.
  struct SDepthClear {
    const void *view = nullptr;
    bool depth = false, stencil = false;
    float depthValue = 0.0f;
    std::uint8_t stencilValue = 0;
  };
  SDepthClear depthClear;

  bool IsBuffer() const {
    return desc.dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
  }
  bool InGl() const { return object != 0; }
  UINT Mip(UINT subresource) const { return subresource % desc.mipLevels; }
  UINT Slice(UINT subresource) const { return subresource / desc.mipLevels; }
};

// The textures of destroyed resources that live in GL alone, kept for the
// next resource of the same storage (target, format, mips, size, samples):
// renderers make their targets anew whenever their configuration changes,
// and new storage costs an allocation that Mesa fills with zeros and the
// kernel faults in page by page. A texture given out again is zeroed as a
// new one is. Up to kBudget bytes are kept, the oldest let go first.
// Needs the owning device's context current, destruction included.
class CGlTexturePool {
public:
  static constexpr std::uint64_t kBudget = 256u << 20;

  CGlTexturePool() = default;
  CGlTexturePool(const CGlTexturePool &) = delete;
  CGlTexturePool &operator=(const CGlTexturePool &) = delete;
  ~CGlTexturePool();

  // Gives `resource` (described, with its storage format chosen) a kept
  // texture of its storage; false when none is kept.
  bool Take(SGlResource &resource);
  // Takes the texture of `resource`, which then has none; false when the
  // resource's texture is not one to keep.
  bool Keep(SGlResource &resource);

private:
  struct SEntry {
    GLenum target;
    const SGlFormat *storage;
    GLsizei samples;
    UINT mipLevels, width, height, depth, arraySize;
    std::uint64_t bytes;
    GLuint object;
  };
  static SEntry EntryOf(const SGlResource &resource);
  static bool SameStorage(const SEntry &a, const SEntry &b);

  std::vector<SEntry> m_entries; // oldest first
  std::uint64_t m_bytes = 0;
};

// Makes the GL object and/or main memory of `desc` with its initial data,
// a texture from `pool` when it keeps one of the storage. False, with a
// reason, when GL refused (format, size).
bool CreateGlResource(const d3d11::SResourceDesc &desc,
                      std::span<const d3d11::SSubresourceData> initial,
                      SGlResource *resource, std::string *error,
                      CGlTexturePool *pool = nullptr);
// Deletes the GL object, or gives its texture to `pool` to keep.
void DestroyGlResource(SGlResource &resource, CGlTexturePool *pool = nullptr);

// Copies main memory to the GL object when it changed since the last copy.
void MirrorToGl(SGlResource &resource);

// Writes bytes of the DXGI layout into subresource `subresource` of the GL
// object, in `box` (null: all of it; texels, bytes for buffers).
void UploadToGl(SGlResource &resource, UINT subresource, const D3D11_BOX *box,
                const void *data, UINT rowPitch, UINT depthPitch);

// Reads `box` (null: all) of subresource `subresource` of the GL object
// into `out`, rows `rowPitch` and slices `depthPitch` apart.
void DownloadFromGl(const SGlResource &resource, UINT subresource,
                    const D3D11_BOX *box, void *out, UINT rowPitch,
                    UINT depthPitch);

// Copies a region between two GL objects: glCopyImageSubData for textures
// of one size class, glCopyNamedBufferSubData for buffers.
void CopyGlRegion(SGlResource &destination, UINT destinationSubresource, UINT x,
                  UINT y, UINT z, const SGlResource &source,
                  UINT sourceSubresource, const D3D11_BOX &box);

// The full box of a subresource.
D3D11_BOX WholeBox(const SGlResource &resource, UINT subresource);

} // namespace platform::gl

#endif
