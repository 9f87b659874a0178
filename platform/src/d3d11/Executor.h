// Executor.h: the one interface behind which the Direct3D 11 layer keeps
// its resource memory and does its work.
//
// The public objects (device, context, resources, views, ...) validate
// every call, count references, track bindings and answer with Windows
// error codes; then they call an executor, which trusts its arguments. The
// executor is the only code that creates, writes or reads resource memory;
// it carries out draws, dispatches, clears, copies, resolves, mips,
// map/unmap and present. It is split as a device (caps, format support,
// creation and destruction from description structs) and a context
// (bindings by slot range, work, notes). Only plain structs and opaque
// handles cross: no COM, no HRESULT.
//
// All calls come from the thread that owns the device (the main thread).
// The calls themselves are listed once, in ExecutorCalls.inc.
#ifndef GV_PLATFORM_SRC_D3D11_EXECUTOR_H
#define GV_PLATFORM_SRC_D3D11_EXECUTOR_H

#include <d3d11.h>

#include "platform/testing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform::hlsl {
struct ShaderBytecode;
}

namespace platform::d3d11 {

// An opaque handle that an executor hands out; empty is null.
template <class Tag> struct THandle {
  void *p = nullptr;
  explicit operator bool() const { return p != nullptr; }
  bool operator==(const THandle &) const = default;
};
using HResource = THandle<struct SResourceTag>;
using HView = THandle<struct SViewTag>;
using HShader = THandle<struct SShaderTag>;
using HLayout = THandle<struct SLayoutTag>;
using HState = THandle<struct SStateTag>;

// The object of type T behind an executor's handle, and the handle of an
// object. An executor whose objects share a base class names it as Base:
// its handles then hold the base's address.
template <class T, class Base = T, class Tag> T *Of(THandle<Tag> handle) {
  return static_cast<T *>(static_cast<Base *>(handle.p));
}
template <class Tag, class Base = void, class T>
THandle<Tag> HandleOf(T *object) {
  return THandle<Tag>{static_cast<Base *>(object)};
}

enum ORV_SHADER_STAGE : std::uint8_t {
  SS_VERTEX,
  SS_GEOMETRY,
  SS_PIXEL,
  SS_COMPUTE,
  SS_COUNT
};

// The slots of each binding point.
inline constexpr UINT kVertexSlots = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
inline constexpr UINT kConstantSlots =
    D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
inline constexpr UINT kResourceSlots =
    D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
inline constexpr UINT kSamplerSlots = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
inline constexpr UINT kUavSlots = D3D11_PS_CS_UAV_REGISTER_COUNT;
inline constexpr UINT kTargetSlots = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;
inline constexpr UINT kViewportSlots =
    D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;

// The last image an executor presented, as the testing interface reads it.
struct SPresent {
  bool valid = false;
  UINT width = 0, height = 0, syncInterval = 0;
  bool shown = false;
  std::vector<BYTE> rgba;

  void CopyTo(testing::SD3D11PresentedImage &image) const {
    image.width = width;
    image.height = height;
    image.syncInterval = syncInterval;
    image.shownInWindow = shown;
    image.rgba = rgba;
  }
};

// Why the runtime replaced a binding by null.
enum ORV_HAZARD : std::uint8_t {
  HZ_INPUT_BOUND_AS_OUTPUT, // a shader resource whose resource is an output
  HZ_OUTPUT_UNBINDS_INPUT,  // a shader resource whose resource became one
  HZ_TARGET_UNBINDS_UAV,    // a compute UAV whose resource became a target
  HZ_UAV_UNBINDS_TARGET,    // a target whose resource became a compute UAV
};

// The stable name of a public object: its kind and a number unique within
// its device, in creation order ("Texture2D#4").
struct SObjectName {
  testing::ORV_D3D11_OBJECT kind = testing::DXO_COUNT; // DXO_COUNT: none
  UINT id = 0;
  bool operator==(const SObjectName &) const = default;
};

struct SResourceDesc {
  SObjectName name;
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
  UINT width = 0; // bytes for buffers
  UINT height = 1;
  UINT depth = 1;
  UINT mipLevels = 1; // the real count, never 0
  UINT arraySize = 1;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  UINT sampleCount = 1;
  D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
  UINT bindFlags = 0;
  UINT cpuAccessFlags = 0;
  UINT miscFlags = 0;
};

// Initial data of one subresource, in subresource order.
struct SSubresourceData {
  const void *data = nullptr;
  UINT rowPitch = 0;
  UINT depthPitch = 0;
};

// A view of a range of a resource. For 2D textures the slices are array
// slices; for render targets and UAVs of volumes they are depth slices.
struct SViewDesc {
  SObjectName name; // the kind tells which view it is
  HResource resource;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN; // typed, never UNKNOWN
  UINT dimension = 0; // the D3D11 view dimension value of the view's kind
  UINT firstMip = 0;
  UINT mipCount = 1;
  UINT firstSlice = 0;
  UINT sliceCount = 1;
  UINT flags = 0; // D3D11_DSV_FLAG bits
};

struct SShaderDesc {
  SObjectName name; // the kind tells the stage
  const hlsl::ShaderBytecode *code = nullptr;
  const void *bytecode = nullptr;
  SIZE_T bytecodeLength = 0;
};

// Elements with resolved offsets (no D3D11_APPEND_ALIGNED_ELEMENT), and
// the vertex shader whose input signature the layout was made for.
struct SInputLayoutDesc {
  SObjectName name;
  std::span<const D3D11_INPUT_ELEMENT_DESC> elements;
  const hlsl::ShaderBytecode *code = nullptr;
};

struct SMapped {
  BYTE *data = nullptr;
  UINT rowPitch = 0;
  UINT depthPitch = 0;
};

struct SColor {
  FLOAT rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Where a channel of a shader resource view reads from: a channel of what
// the view's format reads (R24_UNORM_X8_TYPELESS reads (d, 0, 0, 1)), or a
// constant.
enum ORV_SWIZZLE : std::uint8_t {
  SW_R,
  SW_G,
  SW_B,
  SW_A,
  SW_ZERO,
  SW_ONE,
  SW_COUNT
};

// The four sources of a view's red, green, blue and alpha. Direct3D 9's
// luminance formats replicate red (SW_R, SW_R, SW_R, SW_A); its formats
// with missing channels read them as 1 (R16F as SW_R, SW_ONE, SW_ONE,
// SW_ONE).
struct SSwizzle {
  ORV_SWIZZLE rgba[4] = {SW_R, SW_G, SW_B, SW_A};
  bool operator==(const SSwizzle &) const = default;
};

// What the executor can do, combined with the feature level's limits by
// the public side.
struct SExecutorCaps {
  UINT maxTextureDimension2D = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
  UINT maxTextureDimension3D = D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION;
  UINT maxTextureArraySize = D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION;
  UINT maxSampleCount = 32;
  bool doublePrecisionShaders = true;
  bool computeShaders = true;
};

// The context side of an executor: bindings and work of the immediate
// context, in call order.
class IContextExecutor {
public:
  virtual ~IContextExecutor();

#define GV_DEVICE_CALL(result, name, parameters, arguments)
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  virtual result name parameters = 0;
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
};

// The device side of an executor. Owns its context.
class IDeviceExecutor {
public:
  virtual ~IDeviceExecutor();

  virtual const SExecutorCaps &Caps() const = 0;
  // D3D11_FORMAT_SUPPORT bits the executor can carry out for `format`.
  virtual UINT FormatSupport(DXGI_FORMAT format) const = 0;
  virtual IContextExecutor &Context() = 0;

#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  virtual result name parameters = 0;
#define GV_CONTEXT_CALL(result, name, parameters, arguments)
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
};

// Command ids of every call, in list order.
enum class ECall : std::uint16_t {
#define GV_DEVICE_CALL(result, name, parameters, arguments) name,
#define GV_CONTEXT_CALL(result, name, parameters, arguments) name,
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
  Count
};

// "CreateResource", "Draw", ...
const char *CallName(ECall call);

// The executors a device can run on, picked when the device is created.
enum ORV_EXECUTOR_KIND : std::uint8_t {
  EK_RECORDING, // resources in memory; records calls and draw snapshots
  EK_GL,        // Mesa's OpenGL through surfaceless EGL (platform/src/gl)
  EK_COUNT
};

// Rules an executor follows beside Direct3D 11's, fixed when it is made.
struct SExecutorOptions {
  // Direct3D 9's pixel centres: pixel (c, r) is covered and sampled at
  // (c, r), not at (c + 0.5, r + 0.5), and an edge through a sample point
  // takes it when it is a top or left edge. Viewports move by half a pixel
  // to the right and down; vertices and scissor rectangles stay.
  bool integerPixelCentres = false;
  // Direct3D 9 allows a depth-stencil view larger than the render targets:
  // draws then cover the intersection (the targets' size, from the top
  // left), and the recording executor sees no problem in it.
  bool depthLargerThanTargets = false;
  bool operator==(const SExecutorOptions &) const = default;
};

// Null when the executor cannot be had here (no OpenGL context).
std::unique_ptr<IDeviceExecutor>
CreateExecutor(ORV_EXECUTOR_KIND kind, const SExecutorOptions &options = {});

// For tests and benchmarks: devices created from now on take their
// executor from `factory`; an empty factory goes back to the table.
using ExecutorFactory = std::function<std::unique_ptr<IDeviceExecutor>()>;
void SetExecutorFactory(ExecutorFactory factory);
// The executor a new device gets: the factory's, else the selected kind
// (testing::SelectD3DExecutor, then GV_D3D_EXECUTOR), else GL. Null when
// GL cannot be had and recording was not asked for: a program never falls
// back to an executor that draws nothing. `options` go to the kinds of the
// table; a factory's executor is taken as the factory makes it.
std::unique_ptr<IDeviceExecutor>
CreateDeviceExecutor(const SExecutorOptions &options = {});

// Names for traces: "Texture2D", "SRV", ...; "VS", "GS", "PS", "CS".
const char *ObjectKindName(testing::ORV_D3D11_OBJECT kind);
const char *StageName(ORV_SHADER_STAGE stage);
// The stage of a shader object's kind (SS_VERTEX for any other kind).
ORV_SHADER_STAGE StageOfKind(testing::ORV_D3D11_OBJECT kind);

} // namespace platform::d3d11

#endif
