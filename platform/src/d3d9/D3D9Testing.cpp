// D3D9Testing.cpp: the Direct3D 9 block of the testing API.
#include "platform/src/d3d9/D3D9Testing.h"

#include "platform/src/d3d11/RecordingExecutor.h"
#include "platform/src/d3d9/Device9.h"
#include "platform/src/d3d9/Objects9.h"
#include "platform/src/gl/GlExecutor.h"

#include <atomic>
#include <cstring>

namespace platform::d3d9 {
namespace {

// One counter per object kind, indexed by the enum value and zero at start-up. They are kept
// outside STesting9, so resetting the configuration leaves them alone.
std::atomic<unsigned> g_live[testing::D9O_COUNT];

// An unchecked downcast: the pointer must be null or come from this layer's CreateDevice.
CDevice9 *DeviceOf(IDirect3DDevice9 *device) {
  return static_cast<CDevice9 *>(device);
}

} // namespace

// Built on first use; the reference stays good because a reset assigns over the same object.
STesting9 &Testing9() {
  static STesting9 testing;
  return testing;
}

// A mask of all ones refuses the format even for usage 0, which a plain AND could not catch. A
// mask of D3DUSAGE_RENDERTARGET refuses render targets but still lets usage 0 through.
bool Refused9(D3DFORMAT format, DWORD usage) {
  const auto &refused = Testing9().refused;
  auto it = refused.find(format);
  if (it == refused.end())
    return false;
  return it->second == 0xFFFFFFFFu || (it->second & usage) != 0;
}

// The kind indexes g_live without a check, so it must be below D9O_COUNT. The destructor takes the
// same counter down again.
CLiveD3D9Object::CLiveD3D9Object(testing::ORV_D3D9_OBJECT kind) : m_kind(kind) {
  ++g_live[m_kind];
}

CLiveD3D9Object::~CLiveD3D9Object() { --g_live[m_kind]; }

} // namespace platform::d3d9

namespace platform::testing {

using d3d9::Testing9;

unsigned LiveD3D9Objects(ORV_D3D9_OBJECT kind) {
  return kind >= 0 && kind < D9O_COUNT ? d3d9::g_live[kind].load() : 0;
}

// The counters are read one after another, so the sum is no snapshot if objects come and go
// meanwhile.
unsigned LiveD3D9Objects() {
  unsigned total = 0;
  for (const auto &count : d3d9::g_live)
    total += count.load();
  return total;
}

// Also clears the queued present results, the loss script and the count of created devices.
void ResetD3D9Testing() { Testing9() = d3d9::STesting9{}; }

// MakeCaps9 reads these when it runs, and a device keeps the caps it was created with, so set them
// before CreateDevice.
void SetD3D9ShaderVersions(DWORD vertexShaderVersion,
                           DWORD pixelShaderVersion) {
  Testing9().vertexShaderVersion = vertexShaderVersion;
  Testing9().pixelShaderVersion = pixelShaderVersion;
}

void SetD3D9SimultaneousTargets(DWORD count) {
  Testing9().simultaneousTargets = count;
}

// Bits add up over several calls. Usage 0 adds an entry that refuses nothing; pass all ones to
// refuse the format outright.
void RefuseD3D9Format(D3DFORMAT format, DWORD usage) {
  Testing9().refused[format] |= usage;
}

// The readers test whether the key exists, not the value stored with it.
void AnswerD3D9NoAutoGen(D3DFORMAT format) {
  Testing9().noAutoGen[format] = true;
}

void SetD3D9RoundToPowersOfTwo(bool on) { Testing9().roundToPowersOfTwo = on; }

// Present takes one result from the front per call; a queued D3D_OK lets that present go ahead.
void QueueD3D9PresentResult(HRESULT result) {
  Testing9().presentResults.push_back(result);
}

// This alone loses no device: a queued D3DERR_DEVICELOST does that, and TestCooperativeLevel then
// plays the script.
void ScriptD3D9CooperativeLevel(unsigned lostAnswers, HRESULT then) {
  Testing9().lossScripted = true;
  Testing9().lostAnswers = lostAnswers;
  Testing9().afterLoss = then;
}

unsigned D3D9DevicesCreated() { return Testing9().devicesCreated; }

void KeepWholeD3D9Record(bool keep) { Testing9().keepWholeRecord = keep; }

// Copies one level into texels with no padding between rows. levelCount is filled in before the
// level is checked, so it is valid even when a bad level makes the call return false.
bool ReadD3D9TextureLevel(IDirect3DBaseTexture9 *texture, UINT level,
                          std::vector<BYTE> *texels, UINT *levelCount) {
  d3d9::CTextureCommon9 *common = d3d9::TextureOf(texture);
  if (!common || !texels)
    return false;
  d3d9::CImage9 &image = common->Image();
  if (levelCount)
    *levelCount = image.Levels();
  const d3d9::SFormat9 &format = image.Format();
  // Compressed formats are refused because the copy below takes one row of bytes per row of
  // texels.
  if (level >= image.Levels() || image.locked[level] || format.block != 1)
    return false;
  d3d11::SMapped mapped;
  image.Device().Context().Map(image.Resource(), level, D3D11_MAP_READ,
                               &mapped);
  if (!mapped.data)
    return false;
  const std::size_t row = std::size_t{image.Width(level)} * format.bytes;
  const UINT rows = image.Height(level);
  const UINT slices = image.Depth(level);
  texels->resize(row * rows * slices);
  // The mapped pitches may be larger than the packed row, so source and destination offsets are
  // computed separately and rows are copied one at a time.
  for (UINT z = 0; z < slices; ++z)
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(texels->data() + (std::size_t{z} * rows + y) * row,
                  mapped.data + std::size_t{z} * mapped.depthPitch +
                      std::size_t{y} * mapped.rowPitch,
                  row);
  image.Device().Context().Unmap(image.Resource(), level);
  return true;
}

bool D3D9PresentParameters(IDirect3DDevice9 *device,
                           D3DPRESENT_PARAMETERS *parameters) {
  if (!device || !parameters)
    return false;
  *parameters = d3d9::DeviceOf(device)->PresentParameters();
  return true;
}

// The dynamic_cast yields null both for a null object and for one that is no CChild9; either gives
// an empty string.
std::string D3D9ObjectName(IUnknown *object) {
  auto *child = dynamic_cast<d3d9::CChild9 *>(object);
  return child ? d3d9::NameText(child->Name()) : std::string();
}

std::vector<SD3D9Draw> RecordedD3D9Draws(IDirect3DDevice9 *device) {
  std::vector<SD3D9Draw> draws;
  if (device)
    d3d9::DeviceOf(device)->Record().Snapshots(&draws);
  return draws;
}

void ClearD3D9Record(IDirect3DDevice9 *device) {
  if (device)
    d3d9::DeviceOf(device)->Record().Clear();
}

std::vector<std::string> RecordedD3D9ExecutorCalls(IDirect3DDevice9 *device) {
  std::vector<std::string> lines;
  if (device)
    d3d11::RecordedCalls(d3d9::DeviceOf(device)->Executor(), &lines);
  return lines;
}

std::vector<SD3D11Draw> RecordedD3D9ExecutorDraws(IDirect3DDevice9 *device) {
  std::vector<SD3D11Draw> draws;
  if (device)
    d3d11::RecordedDraws(d3d9::DeviceOf(device)->Executor(), &draws);
  return draws;
}

SD3DExecutorInfo D3D9ExecutorInfo(IDirect3DDevice9 *device) {
  SD3DExecutorInfo info;
  if (!device)
    return info;
  d3d11::IDeviceExecutor &executor = d3d9::DeviceOf(device)->Executor();
  // GlRenderer tells whether the executor is the GL one and fills in the renderer text on the way;
  // otherwise the kind is Recording.
  info.kind = gl::GlRenderer(executor, &info.renderer) ? D3DExecutor::Gl
                                                       : D3DExecutor::Recording;
  return info;
}

std::vector<std::string> D3D9ExecutorDiagnostics(IDirect3DDevice9 *device) {
  std::vector<std::string> messages;
  if (device)
    gl::GlDiagnostics(d3d9::DeviceOf(device)->Executor(), &messages);
  return messages;
}

bool LastD3D9Present(IDirect3DDevice9 *device, SD3D11PresentedImage *image) {
  if (!device || !image)
    return false;
  d3d11::IDeviceExecutor &executor = d3d9::DeviceOf(device)->Executor();
  // The recording executor is asked first; the GL one is asked if that has no image to give.
  return d3d11::LastPresent(executor, image) ||
         gl::GlLastPresent(executor, image);
}

} // namespace platform::testing
