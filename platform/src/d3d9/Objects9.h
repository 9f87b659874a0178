// Objects9.h: the children of a Direct3D 9 device: textures, surfaces,
// buffers, vertex declarations, shaders and state blocks.
//
// Counting. A child has its public count (AddRef, Release) and a count of
// the bindings that the device, state blocks and containers hold on it. It
// holds a reference on its device while its public count is above 0, and
// dies when both counts are 0, so that a released object stays alive while
// it is bound, and a device dies when the program released everything, its
// bindings going with it. The surfaces of a texture's levels have no count
// of their own: they count on their texture, as the runtime's do, and the
// texture destroys them.
#ifndef GV_PLATFORM_SRC_D3D9_OBJECTS9_H
#define GV_PLATFORM_SRC_D3D9_OBJECTS9_H

#include "platform/src/d3d11/Executor.h"
#include "platform/src/d3d9/D3D9Formats.h"
#include "platform/src/d3d9/D3D9Testing.h"
#include "platform/src/d3dx9/ShaderBlob.h"

#include <d3d9.h>

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::d3d9 {

using d3d11::HLayout;
using d3d11::HResource;
using d3d11::HShader;
using d3d11::HState;
using d3d11::HView;

class CDevice9;

// The name of a child within its device, "Texture#3".
struct SName9 {
  testing::ORV_D3D9_OBJECT kind = testing::D9O_COUNT;
  UINT id = 0;
};
std::string NameText(SName9 name);

class CChild9 {
public:
  CDevice9 *Device() const { return m_device; }
  SName9 Name() const { return m_name; }
  virtual void Bind();
  virtual void Unbind();

protected:
  // `counted`: whether the child has a count of its own and holds its
  // device while it is above 0 (level surfaces count on their texture).
  CChild9(CDevice9 *device, testing::ORV_D3D9_OBJECT kind, bool counted = true);
  virtual ~CChild9();
  virtual ULONG CountUp();
  virtual ULONG CountDown();
  ULONG PublicCount() const { return m_count; }

private:
  CDevice9 *m_device;
  SName9 m_name;
  ULONG m_count = 1;
  ULONG m_bindings = 0;
  CLiveD3D9Object m_live;
};

// The COM side of a child: IUnknown over the counts, and GetDevice.
template <class Interface> class TChild9 : public Interface, public CChild9 {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return CountUp(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountDown(); }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) override;

protected:
  TChild9(CDevice9 *device, testing::ORV_D3D9_OBJECT kind,
          std::initializer_list<IID> iids, bool counted = true)
      : CChild9(device, kind, counted), m_iids(iids) {}

private:
  std::vector<IID> m_iids;
};

// A binding that holds what it points at.
template <class T> class TBound {
public:
  TBound() = default;
  TBound(const TBound &other) { Set(other.m_p); }
  TBound &operator=(const TBound &other) {
    Set(other.m_p);
    return *this;
  }
  ~TBound() { Set(nullptr); }
  void Set(T *p) {
    if (p == m_p)
      return;
    if (p)
      p->Bind();
    T *old = m_p;
    m_p = p;
    if (old)
      old->Unbind();
  }
  T *Get() const { return m_p; }
  T *operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T *m_p = nullptr;
};

// The executor memory of a texture or a surface of its own, with the views
// taken of it.
class CImage9 {
public:
  CImage9(CDevice9 &device, const SFormat9 &format, D3DFORMAT d3dFormat,
          D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
          UINT levels, UINT samples, DWORD usage, D3DPOOL pool);
  ~CImage9();
  CImage9(const CImage9 &) = delete;
  CImage9 &operator=(const CImage9 &) = delete;

  // False when the executor could not make the memory.
  bool Create(d3d11::SObjectName name);

  const SFormat9 &Format() const { return *m_format; }
  D3DFORMAT D3DFormat() const { return m_d3dFormat; }
  D3DRESOURCETYPE Type() const { return m_type; }
  UINT Width(UINT level = 0) const { return std::max(1u, m_width >> level); }
  UINT Height(UINT level = 0) const { return std::max(1u, m_height >> level); }
  UINT Depth(UINT level = 0) const { return std::max(1u, m_depth >> level); }
  UINT Levels() const { return m_levels; }
  UINT Samples() const { return m_samples; }
  DWORD Usage() const { return m_usage; }
  D3DPOOL Pool() const { return m_pool; }
  HResource Resource() const { return m_resource; }
  CDevice9 &Device() const { return m_device; }
  bool Lockable() const {
    return m_pool == D3DPOOL_SYSTEMMEM || m_pool == D3DPOOL_SCRATCH;
  }
  D3DSURFACE_DESC SurfaceDesc(UINT level) const;

  // Views, made on first use.
  HView ShaderView(bool srgb);
  HView TargetView(UINT level, bool srgb);
  HView DepthView(UINT level);

  // Lock bookkeeping of each level.
  std::vector<bool> locked;

private:
  CDevice9 &m_device;
  const SFormat9 *m_format;
  D3DFORMAT m_d3dFormat;
  D3DRESOURCETYPE m_type;
  UINT m_width, m_height, m_depth, m_levels, m_samples;
  DWORD m_usage;
  D3DPOOL m_pool;
  HResource m_resource;
  HView m_shaderViews[2];
  std::vector<HView> m_targetViews; // level * 2 + srgb
  std::vector<HView> m_depthViews;
};

class CTexture9;

class CSurface9 final : public TChild9<IDirect3DSurface9> {
public:
  // A surface of its own.
  CSurface9(CDevice9 *device, std::unique_ptr<CImage9> image);
  // A level of a texture; counts on it.
  CSurface9(CDevice9 *device, CTexture9 *container, CImage9 *image, UINT level);

  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
    return D3DRTYPE_SURFACE;
  }
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC *pDesc) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT *pLockedRect,
                                     const RECT *pRect, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;

  void Bind() override;
  void Unbind() override;

  CImage9 &Image() const { return *m_image; }
  UINT Level() const { return m_level; }
  CTexture9 *Container() const { return m_container; }
  UINT Width() const { return m_image->Width(m_level); }
  UINT Height() const { return m_image->Height(m_level); }

  // Destroys a level surface (its texture does, when it dies).
  void DestroyLevel() { delete this; }

protected:
  ULONG CountUp() override;
  ULONG CountDown() override;

private:
  ~CSurface9() override = default;

  std::unique_ptr<CImage9> m_ownImage;
  CImage9 *m_image;
  CTexture9 *m_container = nullptr;
  UINT m_level = 0;
};

// What textures and volume textures share, reached from their base
// interface.
class CTextureCommon9 {
public:
  virtual ~CTextureCommon9() = default;
  virtual CImage9 &Image() = 0;
  virtual CChild9 &Child() = 0;
  void Bind() { Child().Bind(); }
  void Unbind() { Child().Unbind(); }

  // GetLevelCount: a texture whose levels the device generates shows only
  // its first.
  DWORD LevelCount();
  // GenerateMipSubLevels: the device fills the levels below the first.
  void GenerateLevels();
};

HRESULT LockImage(CImage9 &image, UINT level, const D3DBOX *box, DWORD flags,
                  D3DLOCKED_BOX *locked);
HRESULT UnlockImage(CImage9 &image, UINT level);

class CTexture9 final : public TChild9<IDirect3DTexture9>,
                        public CTextureCommon9 {
public:
  CTexture9(CDevice9 *device, std::unique_ptr<CImage9> image);

  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
    return D3DRTYPE_TEXTURE;
  }
  DWORD STDMETHODCALLTYPE GetLevelCount() override { return LevelCount(); }
  void STDMETHODCALLTYPE GenerateMipSubLevels() override { GenerateLevels(); }
  HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level,
                                         D3DSURFACE_DESC *pDesc) override;
  HRESULT STDMETHODCALLTYPE
  GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) override;
  HRESULT STDMETHODCALLTYPE LockRect(UINT Level, D3DLOCKED_RECT *pLockedRect,
                                     const RECT *pRect, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override;

  CImage9 &Image() override { return *m_image; }
  CChild9 &Child() override { return *this; }
  CSurface9 *Level(UINT level);

  ULONG AddRefFromSurface() { return CountUp(); }
  ULONG ReleaseFromSurface() { return CountDown(); }

private:
  ~CTexture9() override;

  std::unique_ptr<CImage9> m_image;
  std::vector<CSurface9 *> m_levels;
};

class CVolumeTexture9 final : public TChild9<IDirect3DVolumeTexture9>,
                              public CTextureCommon9 {
public:
  CVolumeTexture9(CDevice9 *device, std::unique_ptr<CImage9> image);

  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
    return D3DRTYPE_VOLUMETEXTURE;
  }
  DWORD STDMETHODCALLTYPE GetLevelCount() override { return LevelCount(); }
  void STDMETHODCALLTYPE GenerateMipSubLevels() override { GenerateLevels(); }
  HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level,
                                         D3DVOLUME_DESC *pDesc) override;
  HRESULT STDMETHODCALLTYPE LockBox(UINT Level, D3DLOCKED_BOX *pLockedVolume,
                                    const D3DBOX *pBox, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE UnlockBox(UINT Level) override;

  CImage9 &Image() override { return *m_image; }
  CChild9 &Child() override { return *this; }

private:
  ~CVolumeTexture9() override = default;

  std::unique_ptr<CImage9> m_image;
};

// The textures behind a base-texture pointer; null for none.
CTextureCommon9 *TextureOf(IDirect3DBaseTexture9 *texture);

// The executor buffer of a vertex or index buffer. Locks hand out a copy
// of the locked range, written to the buffer when unlocked.
class CBufferMemory9 {
public:
  CBufferMemory9(CDevice9 &device, UINT size, DWORD usage, D3DPOOL pool,
                 UINT bindFlags);
  ~CBufferMemory9();
  bool Create(d3d11::SObjectName name);
  HRESULT Lock(UINT offset, UINT size, void **data, DWORD flags);
  HRESULT Unlock();
  UINT Size() const { return m_size; }
  DWORD Usage() const { return m_usage; }
  D3DPOOL Pool() const { return m_pool; }
  HResource Resource() const { return m_resource; }

private:
  CDevice9 &m_device;
  UINT m_size;
  DWORD m_usage;
  D3DPOOL m_pool;
  UINT m_bindFlags;
  HResource m_resource;
  bool m_locked = false;
  UINT m_lockOffset = 0;
  std::vector<BYTE> m_lockBytes;
};

// What vertex and index buffers share: their memory, made, locked and
// unlocked alike. `kLockCall` names Lock for failure injection.
template <class Interface> class TBuffer9 : public TChild9<Interface> {
public:
  bool Create();
  HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock,
                                 void **ppbData, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE Unlock() override { return m_memory.Unlock(); }
  CBufferMemory9 &Memory() { return m_memory; }

protected:
  TBuffer9(CDevice9 *device, testing::ORV_D3D9_OBJECT kind,
           std::initializer_list<IID> iids, const char *lockCall, UINT size,
           DWORD usage, D3DPOOL pool, UINT bindFlags);

  CBufferMemory9 m_memory;

private:
  const char *m_lockCall;
};

class CVertexBuffer9 final : public TBuffer9<IDirect3DVertexBuffer9> {
public:
  CVertexBuffer9(CDevice9 *device, UINT size, DWORD usage, D3DPOOL pool);
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
    return D3DRTYPE_VERTEXBUFFER;
  }
  HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC *pDesc) override;

private:
  ~CVertexBuffer9() override = default;
};

class CIndexBuffer9 final : public TBuffer9<IDirect3DIndexBuffer9> {
public:
  CIndexBuffer9(CDevice9 *device, UINT size, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
    return D3DRTYPE_INDEXBUFFER;
  }
  HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC *pDesc) override;
  D3DFORMAT Format() const { return m_format; }
  UINT IndexBytes() const { return m_format == D3DFMT_INDEX32 ? 4 : 2; }

private:
  ~CIndexBuffer9() override = default;
  D3DFORMAT m_format;
};

class CVertexShader9;

class CVertexDeclaration9 final : public TChild9<IDirect3DVertexDeclaration9> {
public:
  CVertexDeclaration9(CDevice9 *device,
                      std::vector<D3DVERTEXELEMENT9> elements);
  HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9 *pElement,
                                           UINT *pNumElements) override;

  // Without the end element.
  const std::vector<D3DVERTEXELEMENT9> &Elements() const { return m_elements; }
  // The streams the elements read, as bits.
  UINT Streams() const { return m_streams; }
  // Bytes of a vertex that the elements of `stream` reach.
  UINT Extent(UINT stream) const { return m_extent[stream]; }
  // The input layout for `shader`, made on first use; null when the
  // executor cannot feed it.
  HLayout Layout(CVertexShader9 &shader);

private:
  ~CVertexDeclaration9() override;

  std::vector<D3DVERTEXELEMENT9> m_elements;
  UINT m_streams = 0;
  std::array<UINT, 16> m_extent{};
  std::map<UINT, HLayout> m_layouts;
  // The layout found last, and the id of its shader (0 for none).
  UINT m_lastShader = 0;
  HLayout m_lastLayout;
};

// The semantic name of a declaration usage ("TEXCOORD"); null for none.
const char *UsageSemantic(BYTE usage);

// A vertex or pixel shader: the blob, its executor shader, and the
// constant buffer the register files are assembled into.
class CShaderCore9 {
public:
  CShaderCore9(CDevice9 &device, d3dx9::ShaderBlob blob,
               std::vector<BYTE> function);
  ~CShaderCore9();
  bool Create(d3d11::SObjectName name, d3d11::SObjectName bufferName);

  const d3dx9::ShaderBlob &Blob() const { return m_blob; }
  const hlsl::ShaderBytecode &Code() const { return m_blob.code; }
  HShader Shader() const { return m_shader; }
  HResource Constants() const { return m_constants; }
  UINT ConstantSlot() const { return m_constantSlot; }
  UINT ConstantSize() const { return m_constantSize; }
  const std::vector<BYTE> &Function() const { return m_function; }
  // Bytes last sent to the constant buffer, assembled from the register
  // files of the stage's version `sentVersion`.
  std::vector<BYTE> sent;
  bool sentValid = false;
  std::uint64_t sentVersion = 0;

private:
  CDevice9 &m_device;
  d3dx9::ShaderBlob m_blob;
  std::vector<BYTE> m_function;
  HShader m_shader;
  HResource m_constants;
  UINT m_constantSlot = 0;
  UINT m_constantSize = 0;
};

class CVertexShader9 final : public TChild9<IDirect3DVertexShader9> {
public:
  CVertexShader9(CDevice9 *device, d3dx9::ShaderBlob blob,
                 std::vector<BYTE> function);
  bool Create();
  HRESULT STDMETHODCALLTYPE GetFunction(void *pData,
                                        UINT *pSizeOfData) override;
  CShaderCore9 &Core() { return m_core; }

private:
  ~CVertexShader9() override;
  CShaderCore9 m_core;
};

class CPixelShader9 final : public TChild9<IDirect3DPixelShader9> {
public:
  CPixelShader9(CDevice9 *device, d3dx9::ShaderBlob blob,
                std::vector<BYTE> function);
  bool Create();
  HRESULT STDMETHODCALLTYPE GetFunction(void *pData,
                                        UINT *pSizeOfData) override;
  CShaderCore9 &Core() { return m_core; }

private:
  ~CPixelShader9() override = default;
  CShaderCore9 m_core;
};

// Samplers: 16 of the pixel stage, the displacement-map sampler and the
// four of the vertex stage, by slot.
inline constexpr UINT kSamplerSlots9 = 21;
inline constexpr UINT kSamplerStates9 = 14;
inline constexpr UINT kRenderStates9 = 256;
inline constexpr UINT kRenderStateGroup9 = 16;
inline constexpr UINT kVertexFloats9 = 256;
inline constexpr UINT kPixelFloats9 = 224;
inline constexpr UINT kIntRegisters9 = 16;
inline constexpr UINT kBoolRegisters9 = 16;

// The slot of a sampler index; kSamplerSlots9 for an index that names
// none.
inline UINT SamplerSlot(DWORD sampler) {
  if (sampler < 16)
    return sampler;
  if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
    return 16 + (sampler - D3DDMAPSAMPLER);
  return kSamplerSlots9;
}
inline DWORD SamplerIndex(UINT slot) {
  return slot < 16 ? slot : D3DDMAPSAMPLER + (slot - 16);
}

struct SStream9 {
  TBound<CVertexBuffer9> buffer;
  UINT offset = 0;
  UINT stride = 0;
};

// What a state block recorded: the states and objects set while it was
// recorded, and their values.
struct SRecorded9 {
  std::vector<std::pair<DWORD, DWORD>> renderStates;
  // The render states again, in order of state and cut into groups of
  // kRenderStateGroup9 states (made by Compact): a group whose states the
  // device has not changed since the block set them is passed over.
  struct SStateGroup {
    UINT group;
    UINT begin, end; // in renderStates
    mutable std::uint64_t appliedAt = ~std::uint64_t(0);
  };
  std::vector<SStateGroup> renderGroups;
  struct SSampler {
    UINT slot;
    DWORD type;
    DWORD value;
  };
  std::vector<SSampler> samplerStates;
  // The sampler states again, by slot (made by Compact): the types set as
  // bits of `mask` and their values, applied a slot at a time.
  struct SSamplerSlot {
    UINT slot;
    UINT mask;
    DWORD values[kSamplerStates9];
    // The device's count of changes of the slot's states right after the
    // block set them: while it stands, the slot holds the block's values.
    mutable std::uint64_t appliedAt = ~std::uint64_t(0);
  };
  std::vector<SSamplerSlot> samplerSlots;
  std::vector<std::pair<UINT, TBound<CTextureCommon9>>> textures; // by slot
  bool vertexShaderSet = false, pixelShaderSet = false;
  bool declarationSet = false, indicesSet = false;
  TBound<CVertexShader9> vertexShader;
  TBound<CPixelShader9> pixelShader;
  TBound<CVertexDeclaration9> declaration;
  TBound<CIndexBuffer9> indices;
  std::vector<std::pair<UINT, SStream9>> streams;
  // Registers: stage (0 vertex, 1 pixel), first register, values.
  struct SFloats {
    UINT stage, start;
    std::vector<float> values;
  };
  struct SInts {
    UINT stage, start;
    std::vector<int> values;
  };
  struct SBools {
    UINT stage, start;
    std::vector<BOOL> values;
  };
  std::vector<SFloats> floats;
  std::vector<SInts> ints;
  std::vector<SBools> bools;
  bool viewportSet = false, scissorSet = false;
  D3DVIEWPORT9 viewport{};
  RECT scissor{};

  // Keeps the last value of each render and sampler state only.
  void Compact();
};

class CStateBlock9 final : public TChild9<IDirect3DStateBlock9> {
public:
  CStateBlock9(CDevice9 *device, std::unique_ptr<SRecorded9> recorded);
  HRESULT STDMETHODCALLTYPE Apply() override;

private:
  ~CStateBlock9() override = default;
  std::unique_ptr<SRecorded9> m_recorded;
};

} // namespace platform::d3d9

#endif
