// d3d11.h: the Direct3D 11 device, its immediate context, resources, views,
// state objects, shaders and input layouts, as far as the engine uses them.
// Values, structure layouts and GUIDs are the published ones.
#ifndef GV_PLATFORM_D3D11_H
#define GV_PLATFORM_D3D11_H

#include <d3dcommon.h>
#include <dxgi.h>
#include <objbase.h>
#include <windows.h>

#include <cstdint>

// Declares a Direct3D 11 interface in plain C++: numeric limits, flag and mode enumerations, plain
// description structures, and the abstract COM interfaces that take them. A caller fills a
// description, hands it to a creation call on ID3D11Device, and gets back a reference-counted
// child object; it then binds that object to a stage of ID3D11DeviceContext and starts work with a
// draw, a dispatch or a copy. Resources come first, then views onto them, because most stages bind
// views rather than the resource itself. The structures cross the interface by pointer as raw
// memory, so their field order, field widths and enumerator values are part of the contract, and
// the size assertions guard part of it. D3D11CreateDeviceAndSwapChain is the entry point that
// yields the first device and context.
typedef std::uint8_t UINT8;

// Goes into the SDKVersion argument of D3D11CreateDeviceAndSwapChain, which lets the runtime tell
// which header its caller was built with.
#define D3D11_SDK_VERSION 7

// Pipeline limits.
#define D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT 8
// A count, not a highest index: valid slots run from 0 to 13, and StartSlot + NumBuffers may reach
// 14 but not pass it.
#define D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT 14
#define D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT 128
#define D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT 16
#define D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT 32
#define D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT 32
// Limits unordered access slots for compute shaders as well as pixel shaders, so
// CSSetUnorderedAccessViews addresses slots 0 to 7.
#define D3D11_PS_CS_UAV_REGISTER_COUNT 8
#define D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE 16
// The longest side of a 2D texture in texels. A full mip chain from 16384 down to 1 has 15 levels,
// since 16384 is 2 to the 14th and the last 1-texel level counts too.
#define D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION 16384
#define D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION 2048
#define D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION 2048
// Counted in four-component constants of 16 bytes, not in bytes: 4096 × 16 gives 65536 bytes as
// the largest range a shader sees in one constant buffer.
#define D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT 4096
#define D3D11_REQ_MULTI_ELEMENT_STRUCTURE_SIZE_IN_BYTES 2048
// This limit and the three below count distinct state objects. Equal descriptions share one
// object, so asking again for a state that is still alive does not use up the allowance.
#define D3D11_REQ_BLEND_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_DEPTH_STENCIL_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_RASTERIZER_OBJECT_COUNT_PER_DEVICE 4096
#define D3D11_REQ_SAMPLER_OBJECT_COUNT_PER_DEVICE 4096
// Upper end of D3D11_SAMPLER_DESC::MaxAnisotropy, whose useful range with an anisotropic filter is
// 1 to 16.
#define D3D11_MAX_MAXANISOTROPY 16
#define D3D11_DEFAULT_STENCIL_READ_MASK 0xff
#define D3D11_DEFAULT_STENCIL_WRITE_MASK 0xff
// All bits set, so it cannot be mistaken for a real byte offset. It is meant for
// AlignedByteOffset: after a 12-byte position at offset 0, a following element given this value
// lands at offset 12.
#define D3D11_APPEND_ALIGNED_ELEMENT 0xffffffffu
// The largest finite float. As MaxLOD of a sampler it leaves the mip level without an upper clamp.
#define D3D11_FLOAT32_MAX 3.402823466e+38f

typedef D3D_PRIMITIVE_TOPOLOGY D3D11_PRIMITIVE_TOPOLOGY;
typedef D3D_SRV_DIMENSION D3D11_SRV_DIMENSION;
// Scissor rectangles follow the RECT convention: left and top are inside, right and bottom are
// just outside, so left 0 and right 640 cover 640 columns.
typedef RECT D3D11_RECT;

// Bits to be combined with | into the Flags argument at device creation. A SINGLETHREADED device
// drops the runtime's locking, so the application must then keep its device calls from
// overlapping.
enum D3D11_CREATE_DEVICE_FLAG {
  D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
  D3D11_CREATE_DEVICE_DEBUG = 0x2,
  D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
  D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
  D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

// Usage decides who may touch the memory, and it ties in with the CPU access flags: IMMUTABLE
// needs its initial data at creation because nothing can write it later, DYNAMIC goes with CPU
// write access, and STAGING cannot be bound to the pipeline and serves for copies and CPU reads. A
// zeroed description means DEFAULT.
enum D3D11_USAGE {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

// Bits for the BindFlags fields. A resource can be bound or viewed only in the roles named here at
// creation, so a texture that is rendered to and later sampled needs RENDER_TARGET |
// SHADER_RESOURCE, which is 0x28. CONSTANT_BUFFER does not combine with the other roles.
enum D3D11_BIND_FLAG {
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_STREAM_OUTPUT = 0x10,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
  D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

// Zero in CPUAccessFlags means the CPU cannot map the resource. The map type asked for later has
// to agree with these bits; READ belongs to staging resources.
enum D3D11_CPU_ACCESS_FLAG {
  D3D11_CPU_ACCESS_WRITE = 0x10000,
  D3D11_CPU_ACCESS_READ = 0x20000,
};

// Extra properties fixed at creation. GENERATE_MIPS also needs both the render-target and
// shader-resource bind bits, TEXTURECUBE needs array slices in groups of six, and a buffer is
// either raw-viewable or structured, not both.
enum D3D11_RESOURCE_MISC_FLAG {
  D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
  D3D11_RESOURCE_MISC_SHARED = 0x2,
  D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
  D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
  D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
  D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
};

// The answer of ID3D11Resource::GetType. It tells a holder of the base interface which concrete
// resource interface to ask for.
enum D3D11_RESOURCE_DIMENSION {
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
  D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// WRITE_DISCARD hands out fresh memory with undefined contents, so the caller must rewrite
// everything it needs. WRITE_NO_OVERWRITE keeps the contents, and in return the caller promises
// not to touch parts the GPU may still be reading. The values start at 1, so a zeroed map type is
// invalid.
enum D3D11_MAP {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Makes Map return an error at once when the GPU still uses the resource, instead of blocking;
// callers that pass it must be ready for Map to fail and try again later.
enum D3D11_MAP_FLAG {
  D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000,
};

// Chooses the planes ClearDepthStencilView resets. With only DEPTH given, the stencil values stay
// as they were; 0x3 clears both.
enum D3D11_CLEAR_FLAG {
  D3D11_CLEAR_DEPTH = 0x1,
  D3D11_CLEAR_STENCIL = 0x2,
};

// One bit per use of a format, as stored in the mask by CheckFormatSupport. Test a needed set with
// an equality check: (mask & need) == need, because a nonzero result alone proves just one of the
// bits.
enum D3D11_FORMAT_SUPPORT {
  D3D11_FORMAT_SUPPORT_BUFFER = 0x1,
  D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2,
  D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER = 0x4,
  D3D11_FORMAT_SUPPORT_SO_BUFFER = 0x8,
  D3D11_FORMAT_SUPPORT_TEXTURE1D = 0x10,
  D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20,
  D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40,
  D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80,
  D3D11_FORMAT_SUPPORT_SHADER_LOAD = 0x100,
  D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200,
  D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON = 0x400,
  D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_MONO_TEXT = 0x800,
  D3D11_FORMAT_SUPPORT_MIP = 0x1000,
  D3D11_FORMAT_SUPPORT_MIP_AUTOGEN = 0x2000,
  D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000,
  D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000,
  D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000,
  D3D11_FORMAT_SUPPORT_CPU_LOCKABLE = 0x20000,
  D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE = 0x40000,
  D3D11_FORMAT_SUPPORT_DISPLAY = 0x80000,
  D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT = 0x100000,
  D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET = 0x200000,
  D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD = 0x400000,
  D3D11_FORMAT_SUPPORT_SHADER_GATHER = 0x800000,
  D3D11_FORMAT_SUPPORT_BACK_BUFFER_CAST = 0x1000000,
  D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW = 0x2000000,
  D3D11_FORMAT_SUPPORT_SHADER_GATHER_COMPARISON = 0x4000000,
};

// Each value goes with its own structure in CheckFeatureSupport, so the feature and the type of
// the buffer passed have to be changed together.
enum D3D11_FEATURE {
  D3D11_FEATURE_THREADING = 0,
  D3D11_FEATURE_DOUBLES = 1,
  D3D11_FEATURE_FORMAT_SUPPORT = 2,
  D3D11_FEATURE_FORMAT_SUPPORT2 = 3,
  D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS = 4,
};

// A single 4-byte BOOL, which is the size CheckFeatureSupport expects for D3D11_FEATURE_DOUBLES.
struct D3D11_FEATURE_DATA_DOUBLES {
  BOOL DoublePrecisionFloatShaderOps;
};

// ---------------------------------------------------------------------------
// Resource descriptions.

struct D3D11_BUFFER_DESC {
  // In bytes, not elements. For a constant buffer it has to be a multiple of 16, so 20 bytes of
  // constants are rounded up to 32.
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  // Bytes per element, meaningful with D3D11_RESOURCE_MISC_BUFFER_STRUCTURED: then it is a
  // multiple of 4, at most 2048.
  UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  // Each level halves both sides, rounding down but not below 1. A 256 × 128 texture therefore has
  // 9 levels in its full chain, set by the longer side.
  UINT MipLevels; // 0: the full chain
  // Number of slices, 1 for an ordinary texture and 6 for a single cube map. Zero is invalid, so
  // clearing the structure is not enough.
  UINT ArraySize;
  DXGI_FORMAT Format;
  // A Count of 1 means no multisampling. A zeroed description leaves 0 here, which creation
  // rejects. A multisampled texture has a single mip level.
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

struct D3D11_TEXTURE3D_DESC {
  UINT Width;
  UINT Height;
  // Depth halves from level to level like the other two sides. The depth slices of a level all
  // belong to one subresource, so for a 3D texture the subresource index is simply the mip level.
  UINT Depth;
  UINT MipLevels; // 0: the full chain
  DXGI_FORMAT Format;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// Initial data of one subresource (mip level + array slice × levels).
struct D3D11_SUBRESOURCE_DATA {
  const void *pSysMem;
  // Bytes from one row to the next. For block-compressed formats a row means a row of blocks: a
  // 256-texel-wide image in 8-byte blocks of 4 × 4 texels has 64 blocks, so the pitch is 512.
  UINT SysMemPitch;
  // Bytes from one depth slice to the next; it matters for 3D textures only.
  UINT SysMemSlicePitch;
};

// Filled by Map and valid until the matching Unmap. RowPitch may be larger than the bytes a row of
// texels needs, so copy row by row and step by RowPitch instead of copying the image as one block.
struct D3D11_MAPPED_SUBRESOURCE {
  void *pData;
  UINT RowPitch;
  UINT DepthPitch;
};

// A half-open range: right, bottom and back are the first texels outside. Left 4 and right 12
// cover 8 columns, and equal ends make an empty box. For a buffer, left and right are byte offsets
// while top and front are 0 and bottom and back are 1.
struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

// Position and size are in pixels of the render target, with y growing downward. MinDepth and
// MaxDepth lie between 0 and 1; a zeroed viewport has no area and squeezes all depth to 0.
struct D3D11_VIEWPORT {
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

// Mip levels vary fastest: all levels of slice 0 come first, then all of slice 1. Mip 2 of slice 3
// in a texture with 10 levels is 2 + 3 × 10 = 32. MipLevels must be the real count from GetDesc;
// passing the 0 used to request a full chain would drop the slice from the result.
inline UINT D3D11CalcSubresource(UINT MipSlice, UINT ArraySlice,
                                 UINT MipLevels) {
  return MipSlice + ArraySlice * MipLevels;
}

// ---------------------------------------------------------------------------
// View descriptions. A MipLevels of (UINT)-1 means every level from
// MostDetailedMip on.

struct D3D11_BUFFER_SRV {
  // Both names share the same four bytes, so setting one sets the other. The unit is elements of
  // the view, not bytes: with a 16-byte element, FirstElement 2 starts at byte 32.
  union {
    UINT FirstElement;
    UINT ElementOffset;
  };
  union {
    UINT NumElements;
    UINT ElementWidth;
  };
};

struct D3D11_TEX2D_SRV {
  // The view's own level 0. A shader that samples level 0 through a view with MostDetailedMip 2
  // reads level 2 of the texture.
  UINT MostDetailedMip;
  UINT MipLevels;
};

struct D3D11_TEX2D_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT FirstArraySlice;
  UINT ArraySize;
};

// Multisampled textures have no mip chain, so there is nothing to choose. The placeholder gives
// the structure a named field and need not be set.
struct D3D11_TEX2DMS_SRV {
  UINT UnusedField_NothingToDefine;
};

struct D3D11_TEX2DMS_ARRAY_SRV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_TEX3D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};

// ViewDimension says which union member is read, so it must match both the member filled in and
// how the resource was created. The largest member has four UINTs, which gives 4 + 4 + 16 = 24
// bytes.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_SRV Buffer;
    D3D11_TEX2D_SRV Texture2D;
    D3D11_TEX2D_ARRAY_SRV Texture2DArray;
    D3D11_TEX2DMS_SRV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_SRV Texture2DMSArray;
    D3D11_TEX3D_SRV Texture3D;
  };
};

// The numbers are specific to render-target views. D3D11_DSV_DIMENSION has no buffer entry and is
// shifted by one, so TEXTURE2D is 4 here and 3 there; do not cast between the two.
enum D3D11_RTV_DIMENSION {
  D3D11_RTV_DIMENSION_UNKNOWN = 0,
  D3D11_RTV_DIMENSION_BUFFER = 1,
  D3D11_RTV_DIMENSION_TEXTURE1D = 2,
  D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
  D3D11_RTV_DIMENSION_TEXTURE2D = 4,
  D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
  D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
  D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

struct D3D11_BUFFER_RTV {
  union {
    UINT FirstElement;
    UINT ElementOffset;
  };
  union {
    UINT NumElements;
    UINT ElementWidth;
  };
};

// One level and no count: rendering writes a single mip level at a time, so filling a chain by
// hand takes a view per level.
struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_TEX2DMS_RTV {
  UINT UnusedField_NothingToDefine;
};

struct D3D11_TEX2DMS_ARRAY_RTV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

// FirstWSlice and WSize count depth slices of the chosen mip level, not of level 0. A texture 32
// deep has just 8 slices at MipSlice 2.
struct D3D11_TEX3D_RTV {
  UINT MipSlice;
  UINT FirstWSlice;
  UINT WSize; // (UINT)-1: every slice from FirstWSlice on
};

// Works like the shader-resource description, with ViewDimension naming the union member in use.
// Three UINTs at most follow the two header fields, hence 20 bytes.
struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_RTV Buffer;
    D3D11_TEX2D_RTV Texture2D;
    D3D11_TEX2D_ARRAY_RTV Texture2DArray;
    D3D11_TEX2DMS_RTV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
    D3D11_TEX3D_RTV Texture3D;
  };
};

enum D3D11_DSV_DIMENSION {
  D3D11_DSV_DIMENSION_UNKNOWN = 0,
  D3D11_DSV_DIMENSION_TEXTURE1D = 1,
  D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
  D3D11_DSV_DIMENSION_TEXTURE2D = 3,
  D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
  D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
  D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// Read-only bits promise that draws through the view will not write that plane. In Direct3D 11
// this is what allows a depth buffer to be tested against and read by a shader at the same time.
enum D3D11_DSV_FLAG {
  D3D11_DSV_READ_ONLY_DEPTH = 0x1,
  D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

struct D3D11_TEX2D_DSV {
  UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_DSV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_TEX2DMS_DSV {
  UINT UnusedField_NothingToDefine;
};

struct D3D11_TEX2DMS_ARRAY_DSV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

// Flags stands before the union, unlike in the other view descriptions, so this structure is 4
// bytes longer than the render-target one. Flags must be 0 or D3D11_DSV_FLAG bits; leaving it
// uninitialised can make creation fail.
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_DSV_DIMENSION ViewDimension;
  UINT Flags;
  union {
    D3D11_TEX2D_DSV Texture2D;
    D3D11_TEX2D_ARRAY_DSV Texture2DArray;
    D3D11_TEX2DMS_DSV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_DSV Texture2DMSArray;
  };
};

// The jump from 5 to 8 is deliberate numbering: it keeps TEXTURE3D at the value it has in
// D3D11_RTV_DIMENSION, whose 6 and 7 are the multisampled kinds.
enum D3D11_UAV_DIMENSION {
  D3D11_UAV_DIMENSION_UNKNOWN = 0,
  D3D11_UAV_DIMENSION_BUFFER = 1,
  D3D11_UAV_DIMENSION_TEXTURE1D = 2,
  D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3,
  D3D11_UAV_DIMENSION_TEXTURE2D = 4,
  D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};

// Range in elements, with plain fields where the shader-resource and render-target forms use
// unions. Flags is a bit mask and is 0 for an ordinary typed or structured view.
struct D3D11_BUFFER_UAV {
  UINT FirstElement;
  UINT NumElements;
  UINT Flags;
};

struct D3D11_TEX2D_UAV {
  UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_UAV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_TEX3D_UAV {
  UINT MipSlice;
  UINT FirstWSlice;
  UINT WSize; // (UINT)-1: every slice from FirstWSlice on
};

// The same pattern of format, dimension and selected union member. For a structured buffer the
// format is DXGI_FORMAT_UNKNOWN, since the element size comes from the buffer's stride.
struct D3D11_UNORDERED_ACCESS_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_UAV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_UAV Buffer;
    D3D11_TEX2D_UAV Texture2D;
    D3D11_TEX2D_ARRAY_UAV Texture2DArray;
    D3D11_TEX3D_UAV Texture3D;
  };
};

// ---------------------------------------------------------------------------
// Input layouts.

enum D3D11_INPUT_CLASSIFICATION {
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

struct D3D11_INPUT_ELEMENT_DESC {
  // The name without its number: the shader input TEXCOORD1 is matched by "TEXCOORD" with
  // SemanticIndex 1. Matching ignores case.
  LPCSTR SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset; // D3D11_APPEND_ALIGNED_ELEMENT: after the last
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  // Must be 0 for per-vertex elements. For per-instance elements a value of 2 lets two instances
  // share one set of data before the buffer advances.
  UINT InstanceDataStepRate;
};

// ---------------------------------------------------------------------------
// State objects.

enum D3D11_FILTER {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
  D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
  D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
  D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
  D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  D3D11_FILTER_ANISOTROPIC = 0x55,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
  D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
  D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
  D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5,
};

// No enumerator is 0, so a sampler description that was merely zeroed is invalid until all three
// address modes are set.
enum D3D11_TEXTURE_ADDRESS_MODE {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// The new value is on the left: LESS passes when the incoming depth is less than the stored one.
// For stencil, the reference value takes the left side. Values start at 1, so a zeroed field is
// invalid.
enum D3D11_COMPARISON_FUNC {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  // Used by the anisotropic filters and ignored by the others.
  UINT MaxAnisotropy;
  // Takes effect with the comparison filters, where each fetched texel is compared with a
  // reference value before the results are blended.
  D3D11_COMPARISON_FUNC ComparisonFunc;
  // Returned for coordinates outside the texture on axes set to D3D11_TEXTURE_ADDRESS_BORDER; the
  // order is red, green, blue, alpha.
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  // Must not be below MinLOD. Zeroing both pins sampling to the view's most detailed level, which
  // silently turns mipmapping off.
  FLOAT MaxLOD;
};

enum D3D11_FILL_MODE {
  D3D11_FILL_WIREFRAME = 2,
  D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE {
  D3D11_CULL_NONE = 1,
  D3D11_CULL_FRONT = 2,
  D3D11_CULL_BACK = 3,
};

// A zeroed description is invalid because neither FillMode nor CullMode has an enumerator 0.
// Beware of DepthClipEnable as well: the default state has it on, so it must be set explicitly to
// keep near and far clipping.
struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  // Decides which winding is the front, and thereby which triangles CULL_BACK removes. Flipping it
  // has the same visible effect on culling as exchanging CULL_FRONT and CULL_BACK.
  BOOL FrontCounterClockwise;
  INT DepthBias;
  FLOAT DepthBiasClamp;
  FLOAT SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  // Scissor rectangles set on the context have no effect while this is FALSE.
  BOOL ScissorEnable;
  BOOL MultisampleEnable;
  BOOL AntialiasedLineEnable;
};

// ZERO keeps the depth test but leaves the buffer unchanged, the usual choice for transparent
// surfaces drawn after opaque ones.
enum D3D11_DEPTH_WRITE_MASK {
  D3D11_DEPTH_WRITE_MASK_ZERO = 0,
  D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The SAT forms stop at the ends of the 8-bit range, the plain ones wrap: from 255, INCR_SAT stays
// at 255 while INCR gives 0. REPLACE writes the reference value given to OMSetDepthStencilState.
enum D3D11_STENCIL_OP {
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};

// Exactly one of the three operations applies to a sample: stencil test failed, stencil passed but
// depth failed, or both passed. StencilFunc compares the reference with the stored value after
// both have been masked.
struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};

struct D3D11_DEPTH_STENCIL_DESC {
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  // The two one-byte masks are followed by two bytes of padding before FrontFace. Code that hashes
  // or compares descriptions byte by byte must zero the structure first, or equal states may look
  // different.
  UINT8 StencilReadMask;
  UINT8 StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// Factors that multiply source and destination before D3D11_BLEND_OP joins them. With SRC_ALPHA
// and INV_SRC_ALPHA, a source of 1.0 at alpha 0.25 over 0.5 gives 0.25 + 0.375 = 0.625. The COLOR
// factors are not valid in the alpha fields, and there are no values 12 and 13.
enum D3D11_BLEND {
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
  D3D11_BLEND_SRC1_COLOR = 16,
  D3D11_BLEND_INV_SRC1_COLOR = 17,
  D3D11_BLEND_SRC1_ALPHA = 18,
  D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// SUBTRACT is source minus destination and REV_SUBTRACT the other way round. MIN and MAX compare
// the unscaled colours, so the blend factors have no influence on them.
enum D3D11_BLEND_OP {
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};

// One bit per channel, and ALL is 1 + 2 + 4 + 8 = 15. A mask of 0 writes no colour at all, which
// is what a zeroed blend description gives.
enum D3D11_COLOR_WRITE_ENABLE {
  D3D11_COLOR_WRITE_ENABLE_RED = 1,
  D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
  D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
  D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
  D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// Seven 4-byte fields and one byte make 29 bytes, padded to 32. The three trailing bytes are
// indeterminate unless the structure was zeroed, which matters to bytewise comparison.
struct D3D11_RENDER_TARGET_BLEND_DESC {
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  UINT8 RenderTargetWriteMask;
};

struct D3D11_BLEND_DESC {
  BOOL AlphaToCoverageEnable;
  // While FALSE, entry 0 of RenderTarget governs all targets and entries 1 to 7 are ignored.
  BOOL IndependentBlendEnable;
  // One entry per possible render target; the 8 has to agree with
  // D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT.
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// These checks stop the build when a field is added, dropped or changed in width. They do not
// notice two equally sized fields trading places, so order still needs care.
static_assert(sizeof(D3D11_TEXTURE2D_DESC) == 44, "D3D11_TEXTURE2D_DESC");
static_assert(sizeof(D3D11_TEXTURE3D_DESC) == 36, "D3D11_TEXTURE3D_DESC");
static_assert(sizeof(D3D11_BUFFER_DESC) == 24, "D3D11_BUFFER_DESC");
static_assert(sizeof(D3D11_SAMPLER_DESC) == 52, "D3D11_SAMPLER_DESC");
// One 8-byte pointer and six 4-byte fields give 32. This assertion and the two on pointer-carrying
// structures below hold with 64-bit pointers; a 32-bit build would get 28 here and stop.
static_assert(sizeof(D3D11_INPUT_ELEMENT_DESC) == 32,
              "D3D11_INPUT_ELEMENT_DESC");
static_assert(sizeof(D3D11_VIEWPORT) == 24, "D3D11_VIEWPORT");
// 8 + 4 + 4 bytes, with the pointer first so that no padding arises.
static_assert(sizeof(D3D11_SUBRESOURCE_DATA) == 16, "D3D11_SUBRESOURCE_DATA");
static_assert(sizeof(D3D11_MAPPED_SUBRESOURCE) == 16,
              "D3D11_MAPPED_SUBRESOURCE");
static_assert(sizeof(D3D11_BOX) == 24, "D3D11_BOX");
static_assert(sizeof(D3D11_SHADER_RESOURCE_VIEW_DESC) == 24,
              "D3D11_SHADER_RESOURCE_VIEW_DESC");
static_assert(sizeof(D3D11_RENDER_TARGET_VIEW_DESC) == 20,
              "D3D11_RENDER_TARGET_VIEW_DESC");
static_assert(sizeof(D3D11_DEPTH_STENCIL_VIEW_DESC) == 24,
              "D3D11_DEPTH_STENCIL_VIEW_DESC");
static_assert(sizeof(D3D11_UNORDERED_ACCESS_VIEW_DESC) == 20,
              "D3D11_UNORDERED_ACCESS_VIEW_DESC");
static_assert(sizeof(D3D11_RASTERIZER_DESC) == 40, "D3D11_RASTERIZER_DESC");
// Four 4-byte fields, two mask bytes with two of padding, and two 16-byte faces: 16 + 4 + 32 = 52.
static_assert(sizeof(D3D11_DEPTH_STENCIL_DESC) == 52,
              "D3D11_DEPTH_STENCIL_DESC");
// Two BOOLs and eight entries of 32 bytes: 8 + 256 = 264.
static_assert(sizeof(D3D11_BLEND_DESC) == 264, "D3D11_BLEND_DESC");

// ---------------------------------------------------------------------------
// Interfaces.

// clang-format off
// {db6f6ddb-ac77-4e88-8253-819df9bbf140}
inline constexpr IID IID_ID3D11Device = {
    0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}};
// {c0bfa96c-e089-44fb-8eaf-26f8796190da}
inline constexpr IID IID_ID3D11DeviceContext = {
    0xc0bfa96c, 0xe089, 0x44fb, {0x8e, 0xaf, 0x26, 0xf8, 0x79, 0x61, 0x90, 0xda}};
// {1841e5c8-16b0-489b-bcc8-44cfb0d5deae}
inline constexpr IID IID_ID3D11DeviceChild = {
    0x1841e5c8, 0x16b0, 0x489b, {0xbc, 0xc8, 0x44, 0xcf, 0xb0, 0xd5, 0xde, 0xae}};
// {dc8e63f3-d12b-4952-b47b-5e45026a862d}
inline constexpr IID IID_ID3D11Resource = {
    0xdc8e63f3, 0xd12b, 0x4952, {0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d}};
// {48570b85-d1ee-4fcd-a250-eb350722b037}
inline constexpr IID IID_ID3D11Buffer = {
    0x48570b85, 0xd1ee, 0x4fcd, {0xa2, 0x50, 0xeb, 0x35, 0x07, 0x22, 0xb0, 0x37}};
// {6f15aaf2-d208-4e89-9ab4-489535d34f9c}
inline constexpr IID IID_ID3D11Texture2D = {
    0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};
// {037e866e-f56d-4357-a8af-9dabbe6e250e}
inline constexpr IID IID_ID3D11Texture3D = {
    0x037e866e, 0xf56d, 0x4357, {0xa8, 0xaf, 0x9d, 0xab, 0xbe, 0x6e, 0x25, 0x0e}};
// {839d1216-bb2e-412b-b7f4-a9dbebe08ed1}
inline constexpr IID IID_ID3D11View = {
    0x839d1216, 0xbb2e, 0x412b, {0xb7, 0xf4, 0xa9, 0xdb, 0xeb, 0xe0, 0x8e, 0xd1}};
// {b0e06fe0-8192-4e1a-b1ca-36d7414710b2}
inline constexpr IID IID_ID3D11ShaderResourceView = {
    0xb0e06fe0, 0x8192, 0x4e1a, {0xb1, 0xca, 0x36, 0xd7, 0x41, 0x47, 0x10, 0xb2}};
// {dfdba067-0b8d-4865-875b-d7b4516cc164}
inline constexpr IID IID_ID3D11RenderTargetView = {
    0xdfdba067, 0x0b8d, 0x4865, {0x87, 0x5b, 0xd7, 0xb4, 0x51, 0x6c, 0xc1, 0x64}};
// {9fdac92a-1876-48c3-afad-25b94f84a9b6}
inline constexpr IID IID_ID3D11DepthStencilView = {
    0x9fdac92a, 0x1876, 0x48c3, {0xaf, 0xad, 0x25, 0xb9, 0x4f, 0x84, 0xa9, 0xb6}};
// {28acf509-7f5c-48f6-8611-f316010a6380}
inline constexpr IID IID_ID3D11UnorderedAccessView = {
    0x28acf509, 0x7f5c, 0x48f6, {0x86, 0x11, 0xf3, 0x16, 0x01, 0x0a, 0x63, 0x80}};
// {3b301d64-d678-4289-8897-22f8928b72f3}
inline constexpr IID IID_ID3D11VertexShader = {
    0x3b301d64, 0xd678, 0x4289, {0x88, 0x97, 0x22, 0xf8, 0x92, 0x8b, 0x72, 0xf3}};
// {38325b96-effb-4022-ba02-2e795b70275c}
inline constexpr IID IID_ID3D11GeometryShader = {
    0x38325b96, 0xeffb, 0x4022, {0xba, 0x02, 0x2e, 0x79, 0x5b, 0x70, 0x27, 0x5c}};
// {ea82e40d-51dc-4f33-93d4-db7c9125ae8c}
inline constexpr IID IID_ID3D11PixelShader = {
    0xea82e40d, 0x51dc, 0x4f33, {0x93, 0xd4, 0xdb, 0x7c, 0x91, 0x25, 0xae, 0x8c}};
// {4f5b196e-c2bd-495e-bd01-1fded38e4969}
inline constexpr IID IID_ID3D11ComputeShader = {
    0x4f5b196e, 0xc2bd, 0x495e, {0xbd, 0x01, 0x1f, 0xde, 0xd3, 0x8e, 0x49, 0x69}};
// {e4819ddc-4cf0-4025-bd26-5de82a3e07b7}
inline constexpr IID IID_ID3D11InputLayout = {
    0xe4819ddc, 0x4cf0, 0x4025, {0xbd, 0x26, 0x5d, 0xe8, 0x2a, 0x3e, 0x07, 0xb7}};
// {da6fea51-564c-4487-9810-f0d0f9b4e3a5}
inline constexpr IID IID_ID3D11SamplerState = {
    0xda6fea51, 0x564c, 0x4487, {0x98, 0x10, 0xf0, 0xd0, 0xf9, 0xb4, 0xe3, 0xa5}};
// {9bb4ab81-ab1a-4d8f-b506-fc04200b6ee7}
inline constexpr IID IID_ID3D11RasterizerState = {
    0x9bb4ab81, 0xab1a, 0x4d8f, {0xb5, 0x06, 0xfc, 0x04, 0x20, 0x0b, 0x6e, 0xe7}};
// {03823efb-8d8f-4e1c-9aa2-f64bb2cbfdf1}
inline constexpr IID IID_ID3D11DepthStencilState = {
    0x03823efb, 0x8d8f, 0x4e1c, {0x9a, 0xa2, 0xf6, 0x4b, 0xb2, 0xcb, 0xfd, 0xf1}};
// {75b68faa-347d-4159-8f45-a0640f01cd9a}
inline constexpr IID IID_ID3D11BlendState = {
    0x75b68faa, 0x347d, 0x4159, {0x8f, 0x45, 0xa0, 0x64, 0x0f, 0x01, 0xcd, 0x9a}};
// clang-format on

class ID3D11Device;

// Everything a device creates. Each child holds a reference on its device.
class ID3D11DeviceChild : public IUnknown {
public:
  // The device, with one more reference.
  virtual void STDMETHODCALLTYPE GetDevice(ID3D11Device **ppDevice) = 0;

protected:
  // Protected, so deleting through the interface pointer does not compile, and non-virtual, so it
  // adds no entry to the virtual table. Making it virtual would shift the slots of the methods
  // that derived interfaces declare.
  ~ID3D11DeviceChild() = default;
};

// An interface that adds nothing to its base, and one that adds GetDesc.
// Interfaces are not deleted through their pointers: Release ends them.
#define GV_D3D11_INTERFACE(Name, Base)                                         \
  class Name : public Base {                                                   \
  protected:                                                                   \
    ~Name() = default;                                                         \
  }
// The generated GetDesc is the first virtual method after those of Base. Use a trailing semicolon
// at each use, since the expansion ends at the closing brace.
#define GV_D3D11_DESC_INTERFACE(Name, Base, Desc)                              \
  class Name : public Base {                                                   \
  public:                                                                      \
    virtual void STDMETHODCALLTYPE GetDesc(Desc *pDesc) = 0;                   \
                                                                               \
  protected:                                                                   \
    ~Name() = default;                                                         \
  }

// The common base lets copy, map and view-creation calls accept buffers and textures alike.
// GetType reports the concrete kind.
class ID3D11Resource : public ID3D11DeviceChild {
public:
  virtual void STDMETHODCALLTYPE
  GetType(D3D11_RESOURCE_DIMENSION *pResourceDimension) = 0;

protected:
  ~ID3D11Resource() = default;
};

// ByteWidth from this description is the way to learn a buffer's size from the object alone.
GV_D3D11_DESC_INTERFACE(ID3D11Buffer, ID3D11Resource, D3D11_BUFFER_DESC);
// GetDesc gives the real MipLevels, also when 0 was asked for.
GV_D3D11_DESC_INTERFACE(ID3D11Texture2D, ID3D11Resource, D3D11_TEXTURE2D_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11Texture3D, ID3D11Resource, D3D11_TEXTURE3D_DESC);

// A view holds a reference on its resource.
class ID3D11View : public ID3D11DeviceChild {
public:
  // The resource, with one more reference; the same pointer every time.
  virtual void STDMETHODCALLTYPE GetResource(ID3D11Resource **ppResource) = 0;

protected:
  ~ID3D11View() = default;
};

GV_D3D11_DESC_INTERFACE(ID3D11ShaderResourceView, ID3D11View,
                        D3D11_SHADER_RESOURCE_VIEW_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11RenderTargetView, ID3D11View,
                        D3D11_RENDER_TARGET_VIEW_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11DepthStencilView, ID3D11View,
                        D3D11_DEPTH_STENCIL_VIEW_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11UnorderedAccessView, ID3D11View,
                        D3D11_UNORDERED_ACCESS_VIEW_DESC);

// The shader interfaces add no methods, but being separate types they keep a shader from being
// bound to the wrong stage: passing a pixel shader to VSSetShader does not compile.
GV_D3D11_INTERFACE(ID3D11VertexShader, ID3D11DeviceChild);
GV_D3D11_INTERFACE(ID3D11GeometryShader, ID3D11DeviceChild);
GV_D3D11_INTERFACE(ID3D11PixelShader, ID3D11DeviceChild);
GV_D3D11_INTERFACE(ID3D11ComputeShader, ID3D11DeviceChild);
// Dynamic shader linkage is not provided: creation takes a null linkage
// and binding takes no class instances.
GV_D3D11_INTERFACE(ID3D11ClassLinkage, ID3D11DeviceChild);
GV_D3D11_INTERFACE(ID3D11ClassInstance, ID3D11DeviceChild);
GV_D3D11_INTERFACE(ID3D11InputLayout, ID3D11DeviceChild);

// The state objects expose their description but no setter. To change one value, read the
// description, alter the copy and create another state from it.
GV_D3D11_DESC_INTERFACE(ID3D11SamplerState, ID3D11DeviceChild,
                        D3D11_SAMPLER_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11RasterizerState, ID3D11DeviceChild,
                        D3D11_RASTERIZER_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11DepthStencilState, ID3D11DeviceChild,
                        D3D11_DEPTH_STENCIL_DESC);
GV_D3D11_DESC_INTERFACE(ID3D11BlendState, ID3D11DeviceChild, D3D11_BLEND_DESC);

#undef GV_D3D11_INTERFACE
#undef GV_D3D11_DESC_INTERFACE

// The immediate context. Calls with invalid arguments are dropped, as the
// runtime drops them. Binding a resource as an output unbinds it from
// shader-resource slots; binding as input what is bound as output binds
// null. Slots outside a call's range keep their bindings; bindings hold a
// reference on what they bind until they change or ClearState runs.
class ID3D11DeviceContext : public ID3D11DeviceChild {
public:
  // Fills slots StartSlot to StartSlot + NumBuffers - 1 from the array. StartSlot 12 with 2
  // buffers reaches the last slot, 13; with 3 it would exceed the limit and be dropped. A null
  // array entry empties its slot.
  virtual void STDMETHODCALLTYPE
  VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                       ID3D11Buffer *const *ppConstantBuffers) = 0;
  // To sample a texture that was just rendered to, first replace it through OMSetRenderTargets and
  // then call this. In the other order the texture is still bound as output and the slot receives
  // null.
  virtual void STDMETHODCALLTYPE PSSetShaderResources(
      UINT StartSlot, UINT NumViews,
      ID3D11ShaderResourceView *const *ppShaderResourceViews) = 0;
  // A null shader unbinds the stage, which suits depth-only passes. As linkage is not provided,
  // pass null and 0 for the class instances.
  virtual void STDMETHODCALLTYPE PSSetShader(
      ID3D11PixelShader *pPixelShader,
      ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE
  PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                ID3D11SamplerState *const *ppSamplers) = 0;
  virtual void STDMETHODCALLTYPE VSSetShader(
      ID3D11VertexShader *pVertexShader,
      ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) = 0;
  // StartIndexLocation counts indices, not bytes. BaseVertexLocation is added to each index before
  // the vertex is fetched: index 5 with base 100 reads vertex 105. It is signed, so it may also
  // move backward.
  virtual void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount,
                                             UINT StartIndexLocation,
                                             INT BaseVertexLocation) = 0;
  // Takes vertices in sequence from StartVertexLocation without using the index buffer.
  virtual void STDMETHODCALLTYPE Draw(UINT VertexCount,
                                      UINT StartVertexLocation) = 0;
  // Check the result before using the pointer, since Map can fail. Each successful call must be
  // paired with Unmap for the same subresource before the GPU uses it.
  virtual HRESULT STDMETHODCALLTYPE
  Map(ID3D11Resource *pResource, UINT Subresource, D3D11_MAP MapType,
      UINT MapFlags, D3D11_MAPPED_SUBRESOURCE *pMappedResource) = 0;
  // Ends the access that Map opened; the pointer from Map is invalid afterwards.
  virtual void STDMETHODCALLTYPE Unmap(ID3D11Resource *pResource,
                                       UINT Subresource) = 0;
  virtual void STDMETHODCALLTYPE
  PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                       ID3D11Buffer *const *ppConstantBuffers) = 0;
  virtual void STDMETHODCALLTYPE
  IASetInputLayout(ID3D11InputLayout *pInputLayout) = 0;
  // The three arrays run in parallel with NumBuffers entries each. Strides and offsets are in
  // bytes, and the stride is given here because the input layout holds only the offsets within a
  // vertex.
  virtual void STDMETHODCALLTYPE IASetVertexBuffers(
      UINT StartSlot, UINT NumBuffers, ID3D11Buffer *const *ppVertexBuffers,
      const UINT *pStrides, const UINT *pOffsets) = 0;
  // Format is R16_UINT or R32_UINT and must match how the indices were written. Offset is in
  // bytes, whereas StartIndexLocation of DrawIndexed counts indices on top of it.
  virtual void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer *pIndexBuffer,
                                                  DXGI_FORMAT Format,
                                                  UINT Offset) = 0;
  virtual void STDMETHODCALLTYPE
  GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                       ID3D11Buffer *const *ppConstantBuffers) = 0;
  // A null shader switches the geometry stage off. Do so after a pass that used one, or later
  // draws will still run through it.
  virtual void STDMETHODCALLTYPE GSSetShader(
      ID3D11GeometryShader *pShader,
      ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE
  IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) = 0;
  virtual void STDMETHODCALLTYPE VSSetShaderResources(
      UINT StartSlot, UINT NumViews,
      ID3D11ShaderResourceView *const *ppShaderResourceViews) = 0;
  virtual void STDMETHODCALLTYPE
  VSSetSamplers(UINT StartSlot, UINT NumSamplers,
                ID3D11SamplerState *const *ppSamplers) = 0;
  virtual void STDMETHODCALLTYPE GSSetShaderResources(
      UINT StartSlot, UINT NumViews,
      ID3D11ShaderResourceView *const *ppShaderResourceViews) = 0;
  virtual void STDMETHODCALLTYPE
  GSSetSamplers(UINT StartSlot, UINT NumSamplers,
                ID3D11SamplerState *const *ppSamplers) = 0;
  // Views and depth buffer are set together, so a call that passes null for the depth-stencil view
  // also unbinds the depth buffer. Bound targets need matching sizes and sample counts.
  virtual void STDMETHODCALLTYPE OMSetRenderTargets(
      UINT NumViews, ID3D11RenderTargetView *const *ppRenderTargetViews,
      ID3D11DepthStencilView *pDepthStencilView) = 0;
  // A null BlendFactor means (1, 1, 1, 1).
  virtual void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState *pBlendState,
                                                 const FLOAT BlendFactor[4],
                                                 UINT SampleMask) = 0;
  // StencilRef belongs to the binding and not to the state object, so one state can serve several
  // reference values.
  virtual void STDMETHODCALLTYPE OMSetDepthStencilState(
      ID3D11DepthStencilState *pDepthStencilState, UINT StencilRef) = 0;
  // Counts thread groups, not threads. For a 1920 × 1080 image and groups of 8 × 8, pass 240, 135
  // and 1, rounding up when the division leaves a rest. A zero in one dimension runs nothing.
  virtual void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX,
                                          UINT ThreadGroupCountY,
                                          UINT ThreadGroupCountZ) = 0;
  virtual void STDMETHODCALLTYPE
  RSSetState(ID3D11RasterizerState *pRasterizerState) = 0;
  virtual void STDMETHODCALLTYPE
  RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT *pViewports) = 0;
  // Takes effect while the bound rasterizer state has ScissorEnable set.
  virtual void STDMETHODCALLTYPE
  RSSetScissorRects(UINT NumRects, const D3D11_RECT *pRects) = 0;
  // Copies without scaling; the size comes from the source box, and the destination is given by
  // its corner alone. A null box takes the whole source subresource, an empty one copies nothing.
  virtual void STDMETHODCALLTYPE CopySubresourceRegion(
      ID3D11Resource *pDstResource, UINT DstSubresource, UINT DstX, UINT DstY,
      UINT DstZ, ID3D11Resource *pSrcResource, UINT SrcSubresource,
      const D3D11_BOX *pSrcBox) = 0;
  // Needs two different resources of the same type and size with compatible formats. For a part of
  // a resource or unequal sizes use CopySubresourceRegion.
  virtual void STDMETHODCALLTYPE CopyResource(ID3D11Resource *pDstResource,
                                              ID3D11Resource *pSrcResource) = 0;
  // The pitches describe the caller's memory at pSrcData, not the destination. pSrcData points to
  // the first texel for the box, so it is not offset by the box's position. A null box updates the
  // whole subresource.
  virtual void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource *pDstResource,
                                                   UINT DstSubresource,
                                                   const D3D11_BOX *pDstBox,
                                                   const void *pSrcData,
                                                   UINT SrcRowPitch,
                                                   UINT SrcDepthPitch) = 0;
  // Clears everything the view covers, regardless of viewport and scissor rectangles.
  virtual void STDMETHODCALLTYPE ClearRenderTargetView(
      ID3D11RenderTargetView *pRenderTargetView, const FLOAT ColorRGBA[4]) = 0;
  virtual void STDMETHODCALLTYPE
  ClearDepthStencilView(ID3D11DepthStencilView *pDepthStencilView,
                        UINT ClearFlags, FLOAT Depth, UINT8 Stencil) = 0;
  // Fills the lower levels from the view's most detailed one. The texture needs
  // D3D11_RESOURCE_MISC_GENERATE_MIPS, and level 0 has to be written first.
  virtual void STDMETHODCALLTYPE
  GenerateMips(ID3D11ShaderResourceView *pShaderResourceView) = 0;
  // Turns a multisampled source into a single-sampled destination. Format says how to read the
  // samples when the resources were created typeless.
  virtual void STDMETHODCALLTYPE
  ResolveSubresource(ID3D11Resource *pDstResource, UINT DstSubresource,
                     ID3D11Resource *pSrcResource, UINT SrcSubresource,
                     DXGI_FORMAT Format) = 0;
  virtual void STDMETHODCALLTYPE CSSetShaderResources(
      UINT StartSlot, UINT NumViews,
      ID3D11ShaderResourceView *const *ppShaderResourceViews) = 0;
  // Unbind an output here, with a null entry, before reading the same resource through a
  // shader-resource slot; otherwise that slot receives null. The initial counts concern append and
  // counter buffers, where -1 keeps the current counter.
  virtual void STDMETHODCALLTYPE CSSetUnorderedAccessViews(
      UINT StartSlot, UINT NumUAVs,
      ID3D11UnorderedAccessView *const *ppUnorderedAccessViews,
      const UINT *pUAVInitialCounts) = 0;
  virtual void STDMETHODCALLTYPE CSSetShader(
      ID3D11ComputeShader *pComputeShader,
      ID3D11ClassInstance *const *ppClassInstances, UINT NumClassInstances) = 0;
  virtual void STDMETHODCALLTYPE
  CSSetSamplers(UINT StartSlot, UINT NumSamplers,
                ID3D11SamplerState *const *ppSamplers) = 0;
  virtual void STDMETHODCALLTYPE
  CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                       ID3D11Buffer *const *ppConstantBuffers) = 0;
  // Unbinds everything and restores the default state.
  virtual void STDMETHODCALLTYPE ClearState() = 0;

protected:
  ~ID3D11DeviceContext() = default;
};

// The device. Creation calls answer E_INVALIDARG and give no object for an
// invalid description; a null out-pointer only validates (S_FALSE). Equal
// state descriptions give the same state object. After the device was
// removed, creations answer the removal code.
class ID3D11Device : public IUnknown {
public:
  // pInitialData may be null, leaving the contents undefined, except for an IMMUTABLE buffer,
  // which must be given its data here.
  virtual HRESULT STDMETHODCALLTYPE CreateBuffer(
      const D3D11_BUFFER_DESC *pDesc,
      const D3D11_SUBRESOURCE_DATA *pInitialData, ID3D11Buffer **ppBuffer) = 0;
  // pInitialData is an array with one entry per subresource in D3D11CalcSubresource order, not a
  // single structure. A cube map with 3 levels needs 6 × 3 = 18 entries; a shorter array would be
  // read past its end.
  virtual HRESULT STDMETHODCALLTYPE
  CreateTexture2D(const D3D11_TEXTURE2D_DESC *pDesc,
                  const D3D11_SUBRESOURCE_DATA *pInitialData,
                  ID3D11Texture2D **ppTexture2D) = 0;
  // Initial data takes one entry per mip level, and here SysMemSlicePitch must be set as well.
  virtual HRESULT STDMETHODCALLTYPE
  CreateTexture3D(const D3D11_TEXTURE3D_DESC *pDesc,
                  const D3D11_SUBRESOURCE_DATA *pInitialData,
                  ID3D11Texture3D **ppTexture3D) = 0;
  // A null description views the whole resource in its own format. That does not work for typeless
  // resources, where a typed format has to be named.
  virtual HRESULT STDMETHODCALLTYPE CreateShaderResourceView(
      ID3D11Resource *pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC *pDesc,
      ID3D11ShaderResourceView **ppSRView) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(
      ID3D11Resource *pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC *pDesc,
      ID3D11UnorderedAccessView **ppUAView) = 0;
  // The resource must have been created with the render-target bind bit; the other view calls have
  // the same tie to their own bits.
  virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetView(
      ID3D11Resource *pResource, const D3D11_RENDER_TARGET_VIEW_DESC *pDesc,
      ID3D11RenderTargetView **ppRTView) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilView(
      ID3D11Resource *pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC *pDesc,
      ID3D11DepthStencilView **ppDepthStencilView) = 0;
  // Every input of the shader's signature that is not a system value needs
  // an element of the same semantic whose format suits the input's type.
  virtual HRESULT STDMETHODCALLTYPE CreateInputLayout(
      const D3D11_INPUT_ELEMENT_DESC *pInputElementDescs, UINT NumElements,
      const void *pShaderBytecodeWithInputSignature, SIZE_T BytecodeLength,
      ID3D11InputLayout **ppInputLayout) = 0;
  // Takes compiled bytecode and its length in bytes. Keep the vertex shader's bytecode until
  // CreateInputLayout has run, because that call needs the input signature stored in it.
  virtual HRESULT STDMETHODCALLTYPE
  CreateVertexShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                     ID3D11ClassLinkage *pClassLinkage,
                     ID3D11VertexShader **ppVertexShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateGeometryShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                       ID3D11ClassLinkage *pClassLinkage,
                       ID3D11GeometryShader **ppGeometryShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(
      const void *pShaderBytecode, SIZE_T BytecodeLength,
      ID3D11ClassLinkage *pClassLinkage, ID3D11PixelShader **ppPixelShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateComputeShader(const void *pShaderBytecode, SIZE_T BytecodeLength,
                      ID3D11ClassLinkage *pClassLinkage,
                      ID3D11ComputeShader **ppComputeShader) = 0;
  // Although equal descriptions yield the same object, each successful call hands the caller a
  // reference, so each needs its own Release. The same goes for the three state creations below.
  virtual HRESULT STDMETHODCALLTYPE
  CreateBlendState(const D3D11_BLEND_DESC *pBlendStateDesc,
                   ID3D11BlendState **ppBlendState) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC *pDepthStencilDesc,
                          ID3D11DepthStencilState **ppDepthStencilState) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateRasterizerState(const D3D11_RASTERIZER_DESC *pRasterizerDesc,
                        ID3D11RasterizerState **ppRasterizerState) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateSamplerState(const D3D11_SAMPLER_DESC *pSamplerDesc,
                     ID3D11SamplerState **ppSamplerState) = 0;
  // E_FAIL, with *pFormatSupport 0, for a format the device cannot use.
  virtual HRESULT STDMETHODCALLTYPE
  CheckFormatSupport(DXGI_FORMAT Format, UINT *pFormatSupport) = 0;
  // 0 levels for an unsupported count.
  virtual HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(
      DXGI_FORMAT Format, UINT SampleCount, UINT *pNumQualityLevels) = 0;
  // Answers D3D11_FEATURE_DOUBLES with a 4-byte structure; E_INVALIDARG for
  // another size or feature.
  virtual HRESULT STDMETHODCALLTYPE
  CheckFeatureSupport(D3D11_FEATURE Feature, void *pFeatureSupportData,
                      UINT FeatureSupportDataSize) = 0;
  // The level chosen at creation, the same value that pFeatureLevel receives; it bounds the shader
  // models and limits available.
  virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() = 0;
  virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
  // S_OK, or the code with which the device was removed.
  virtual HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() = 0;
  // Hands out a reference the caller must release. The device has one immediate context, so state
  // set through one pointer is seen through the others.
  virtual void STDMETHODCALLTYPE
  GetImmediateContext(ID3D11DeviceContext **ppImmediateContext) = 0;

protected:
  ~ID3D11Device() = default;
};

// Creates a device, its immediate context and, when pSwapChainDesc is not
// null, a swap chain on pSwapChainDesc->OutputWindow. Every out-pointer may
// be null; on failure the interface out-pointers are set to null and the
// feature level to 0. A width or height of 0 takes the window's client
// size. pAdapter must be null (the default adapter).
HRESULT WINAPI D3D11CreateDeviceAndSwapChain(
    IDXGIAdapter *pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software,
    UINT Flags, const D3D_FEATURE_LEVEL *pFeatureLevels, UINT FeatureLevels,
    UINT SDKVersion, const DXGI_SWAP_CHAIN_DESC *pSwapChainDesc,
    IDXGISwapChain **ppSwapChain, ID3D11Device **ppDevice,
    D3D_FEATURE_LEVEL *pFeatureLevel, ID3D11DeviceContext **ppImmediateContext);

#endif
