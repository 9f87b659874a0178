// Executor.cpp: call names, object and stage names, and the choice of a
// device's executor.
#include "platform/src/d3d11/Executor.h"

#include "platform/src/d3d11/RecordingExecutor.h"
#include "platform/src/gl/GlExecutor.h"

#include "platform/program.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace platform::d3d11 {
namespace {

// Chooses and builds the executor a device runs on, and turns call, object and stage values into
// names for traces. The choice goes from an installed factory to the kind selected in code, then
// to the environment variable, then to OpenGL. The factory and the selected kind live in
// function-local statics, which CreateDeviceExecutor and CheckProgramDevice both consult when
// called, so a change affects executors made later. Those two functions must keep the same order,
// or the check would answer for a different executor than the device gets. The tables are indexed
// directly by enum value.
constexpr const char *kCallNames[] = {
#define GV_DEVICE_CALL(result, name, parameters, arguments) #name,
#define GV_CONTEXT_CALL(result, name, parameters, arguments) #name,
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
};
// Names and ECall values come from the same include list, so their order agrees by construction;
// the length is what remains to be compared.
static_assert(std::size(kCallNames) == std::size_t(ECall::Count),
              "one name per call");

constexpr const char *kObjectKindNames[] = {
    "Device",       // DXO_DEVICE
    "Context",      // DXO_CONTEXT
    "SwapChain",    // DXO_SWAP_CHAIN
    "Buffer",       // DXO_BUFFER
    "Texture2D",    // DXO_TEXTURE2D
    "Texture3D",    // DXO_TEXTURE3D
    "SRV",          // DXO_SHADER_RESOURCE_VIEW
    "RTV",          // DXO_RENDER_TARGET_VIEW
    "DSV",          // DXO_DEPTH_STENCIL_VIEW
    "UAV",          // DXO_UNORDERED_ACCESS_VIEW
    "VS",           // DXO_VERTEX_SHADER
    "GS",           // DXO_GEOMETRY_SHADER
    "PS",           // DXO_PIXEL_SHADER
    "CS",           // DXO_COMPUTE_SHADER
    "InputLayout",  // DXO_INPUT_LAYOUT
    "Sampler",      // DXO_SAMPLER_STATE
    "Rasterizer",   // DXO_RASTERIZER_STATE
    "DepthStencil", // DXO_DEPTH_STENCIL_STATE
    "Blend",        // DXO_BLEND_STATE
};
// Compares the length alone. Two swapped rows would still compile and give wrong names, so a new
// kind must go at its enum position.
static_assert(std::size(kObjectKindNames) == testing::DXO_COUNT,
              "one name per object kind");

constexpr const char *kStageNames[] = {
    "VS", // SS_VERTEX
    "GS", // SS_GEOMETRY
    "PS", // SS_PIXEL
    "CS", // SS_COMPUTE
};
static_assert(std::size(kStageNames) == SS_COUNT, "one name per stage");

// Adapts the GL creator to the signature of the table and passes null for the error text. A caller
// that wants the reason uses gl::CreateGlExecutor itself, as CheckProgramDevice does.
std::unique_ptr<IDeviceExecutor>
CreateGlExecutorOrNull(const SExecutorOptions &options) {
  return gl::CreateGlExecutor(nullptr, options);
}

using Creator =
    std::unique_ptr<IDeviceExecutor> (*)(const SExecutorOptions &options);
constexpr Creator kCreators[] = {
    CreateRecordingExecutor, // EK_RECORDING
    CreateGlExecutorOrNull,  // EK_GL
};
static_assert(std::size(kCreators) == EK_COUNT, "one creator per kind");

// A function-local static is built on first use, so code running during static initialization
// elsewhere can install a factory.
ExecutorFactory &Override() {
  static ExecutorFactory factory;
  return factory;
}

testing::D3DExecutor &Selected() {
  static testing::D3DExecutor selected = testing::D3DExecutor::Automatic;
  return selected;
}

// The kind GV_D3D_EXECUTOR names; Automatic when unset or unknown.
testing::D3DExecutor FromEnvironment() {
  // Read again on each call, and reached only while the selected kind is Automatic. The comparison
  // is case-sensitive: "gl" selects OpenGL, while "GL" counts as unknown.
  const char *value = std::getenv("GV_D3D_EXECUTOR");
  if (!value)
    return testing::D3DExecutor::Automatic;
  if (std::strcmp(value, "recording") == 0)
    return testing::D3DExecutor::Recording;
  if (std::strcmp(value, "gl") == 0)
    return testing::D3DExecutor::Gl;
  return testing::D3DExecutor::Automatic;
}

} // namespace

// Defined out of line, which gives the interface's virtual table one home instead of a copy in
// each file that includes the header.
IContextExecutor::~IContextExecutor() = default;
IDeviceExecutor::~IDeviceExecutor() = default;

const char *CallName(ECall call) {
  return call < ECall::Count ? kCallNames[std::size_t(call)] : "?";
}

const char *ObjectKindName(testing::ORV_D3D11_OBJECT kind) {
  // DXO_COUNT is the kind of an empty SObjectName, so an unset name prints as "null".
  return kind >= 0 && kind < testing::DXO_COUNT ? kObjectKindNames[kind]
                                                : "null";
}

const char *StageName(ORV_SHADER_STAGE stage) {
  return stage < SS_COUNT ? kStageNames[stage] : "?";
}

ORV_SHADER_STAGE StageOfKind(testing::ORV_D3D11_OBJECT kind) {
  switch (kind) {
  case testing::DXO_GEOMETRY_SHADER:
    return SS_GEOMETRY;
  case testing::DXO_PIXEL_SHADER:
    return SS_PIXEL;
  case testing::DXO_COMPUTE_SHADER:
    return SS_COMPUTE;
  // The vertex shader kind has no case of its own and arrives here together with the kinds that
  // are not shaders.
  default:
    return SS_VERTEX;
  }
}

std::unique_ptr<IDeviceExecutor>
CreateExecutor(ORV_EXECUTOR_KIND kind, const SExecutorOptions &options) {
  // A kind outside the table gives null, the same answer as an executor that cannot be created.
  return kind < EK_COUNT ? kCreators[kind](options) : nullptr;
}

void SetExecutorFactory(ExecutorFactory factory) {
  // Storing an empty function makes the test of Override() false again, which brings back the
  // normal choice.
  Override() = std::move(factory);
}

std::unique_ptr<IDeviceExecutor>
CreateDeviceExecutor(const SExecutorOptions &options) {
  if (Override())
    return Override()();
  testing::D3DExecutor kind = Selected();
  if (kind == testing::D3DExecutor::Automatic)
    kind = FromEnvironment();
  switch (kind) {
  case testing::D3DExecutor::Recording:
    return CreateExecutor(EK_RECORDING, options);
  case testing::D3DExecutor::Gl:
    return CreateExecutor(EK_GL, options);
  case testing::D3DExecutor::Automatic:
    break;
  }
  // No silent fallback to an executor that draws nothing: the recording
  // executor only when it is asked for.
  return CreateExecutor(EK_GL, options);
}

} // namespace platform::d3d11

namespace platform {

bool CheckProgramDevice(std::string *reason) {
  using namespace d3d11;
  if (Override())
    return true;
  testing::D3DExecutor kind = Selected();
  if (kind == testing::D3DExecutor::Automatic)
    kind = FromEnvironment();
  if (kind == testing::D3DExecutor::Recording)
    return true;
  std::string error;
  // Builds a real GL executor as the test and destroys it at the end of the condition. On success
  // the caller's reason string is left untouched.
  if (gl::CreateGlExecutor(&error))
    return true;
  if (reason)
    *reason = "No OpenGL 4.5 context can be made (" + error +
              "): the program draws through Mesa's OpenGL (llvmpipe), "
              "whose EGL driver must be installed. GV_D3D_EXECUTOR=recording "
              "runs it without drawing.";
  return false;
}

} // namespace platform

namespace platform::testing {

void SelectD3DExecutor(D3DExecutor kind) { d3d11::Selected() = kind; }

D3DExecutor SelectedD3DExecutor() { return d3d11::Selected(); }

} // namespace platform::testing
