// D3D11Testing.cpp: the Direct3D 11 block of the testing API.
#include "platform/src/d3d11/D3D11Testing.h"

#include "platform/src/d3d11/Device.h"
#include "platform/src/d3d11/DeviceChild.h"
#include "platform/src/d3d11/RecordingExecutor.h"
#include "platform/src/d3d11/TraceLog.h"
#include "platform/src/gl/GlContext.h"
#include "platform/src/gl/GlExecutor.h"

#include <atomic>

namespace platform::d3d11 {
namespace {

// Lets tests steer the Direct3D 11 layer and look at what it did. Setters write to one shared
// configuration, and LastD3D11CreateDeviceCall reads the last creation back from it. Live object
// counts sit apart in atomic counters, which CLiveD3D11Object raises on construction and lowers on
// destruction. Queries about a device go through ExecutorOf to its executor, and from there to the
// recording or the GL helpers; a null device gives an empty or zero answer.
std::atomic<unsigned> g_live[testing::DXO_COUNT];

// The cast is unchecked, so the device must be a CD3D11Device.
IDeviceExecutor *ExecutorOf(ID3D11Device *device) {
  return device ? &static_cast<CD3D11Device *>(device)->Executor() : nullptr;
}

} // namespace

// Built on first use, so code that runs during static initialization can already call it. The
// reference itself carries no lock.
STestingConfig &TestingConfig() {
  static STestingConfig config;
  return config;
}

CLiveD3D11Object::CLiveD3D11Object(testing::ORV_D3D11_OBJECT kind)
    : m_kind(kind) {
  ++g_live[m_kind];
}

CLiveD3D11Object::~CLiveD3D11Object() { --g_live[m_kind]; }

} // namespace platform::d3d11

namespace platform::testing {

using d3d11::TestingConfig;

// A kind outside the enumeration reads as 0 instead of indexing past the array.
unsigned LiveD3D11Objects(ORV_D3D11_OBJECT kind) {
  return kind >= 0 && kind < DXO_COUNT ? d3d11::g_live[kind].load() : 0;
}

// The counters are loaded one after another, so the sum is exact only while no other thread
// creates or destroys objects.
unsigned LiveD3D11Objects() {
  unsigned total = 0;
  for (const auto &count : d3d11::g_live)
    total += count.load();
  return total;
}

// Replaces the whole configuration, which also drops queued present results and the last creation
// call. Live object counts are kept, as they follow real lifetimes.
void ResetD3D11Testing() { TestingConfig() = d3d11::STestingConfig{}; }

void SetD3D11FeatureLevel(D3D_FEATURE_LEVEL level) {
  TestingConfig().featureLevel = level;
}

// Denied bits add up over calls: denying 0x1 and then 0x2 for a format leaves 0x3.
// ResetD3D11Testing clears them.
void DenyD3D11Format(DXGI_FORMAT format, UINT support) {
  TestingConfig().denied[format] |= support;
}

void SetD3D11DoublesSupported(bool supported) {
  TestingConfig().doubles = supported;
}

void SetD3D11QualityLevels(UINT sampleCount, UINT levels) {
  // Zero removes the entry, so the sample count is again treated as one that was not configured.
  if (levels == 0)
    TestingConfig().qualityLevels.erase(sampleCount);
  else
    TestingConfig().qualityLevels[sampleCount] = levels;
}

void QueuePresentResult(HRESULT result) {
  TestingConfig().presentResults.push_back(result);
}

void SetPresentPacing(bool on) { TestingConfig().pacing = on; }

void KeepWholeD3D11Record(bool keep) { TestingConfig().keepWholeRecord = keep; }

// On false, because no creation was recorded or call is null, nothing is written.
bool LastD3D11CreateDeviceCall(SD3D11CreateDeviceCall *call) {
  const auto &last = TestingConfig().lastCreateDevice;
  if (!last || !call)
    return false;
  *call = *last;
  return true;
}

std::uint64_t D3D11DeviceSerial(ID3D11Device *device) {
  return device ? static_cast<d3d11::CD3D11Device *>(device)->Serial() : 0;
}

std::string D3D11ObjectName(IUnknown *object) {
  // A cross cast from the interface to the naming base; null or an object without that base gives
  // null, and so an empty string.
  auto *named = dynamic_cast<d3d11::CNamedObject *>(object);
  return named ? d3d11::ObjectNameText(named->Name()) : std::string();
}

std::vector<std::string> RecordedD3D11Calls(ID3D11Device *device) {
  std::vector<std::string> lines;
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    d3d11::RecordedCalls(*executor, &lines);
  return lines;
}

void ClearD3D11Record(ID3D11Device *device) {
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    d3d11::ClearRecord(*executor);
}

std::vector<SD3D11Draw> RecordedD3D11Draws(ID3D11Device *device) {
  std::vector<SD3D11Draw> draws;
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    d3d11::RecordedDraws(*executor, &draws);
  return draws;
}

bool LastD3D11Present(ID3D11Device *device, SD3D11PresentedImage *image) {
  d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device);
  // The recording helper is asked first, and the GL one only if that has no image to give.
  return executor && image &&
         (d3d11::LastPresent(*executor, image) ||
          gl::GlLastPresent(*executor, image));
}

SD3DExecutorInfo D3DExecutorInfo(ID3D11Device *device) {
  SD3DExecutorInfo info;
  d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device);
  if (!executor)
    return info;
  // The kind follows from which helper answers: if GlRenderer declines the executor, it is
  // reported as recording.
  if (gl::GlRenderer(*executor, &info.renderer))
    info.kind = D3DExecutor::Gl;
  else
    info.kind = D3DExecutor::Recording;
  return info;
}

SD3DExecutorCounters D3DExecutorCounters(ID3D11Device *device) {
  SD3DExecutorCounters counters;
  // The recording counters are read only when GlCounters returns false; without a device the
  // result keeps its defaults.
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    if (!gl::GlCounters(*executor, &counters))
      d3d11::RecordingCounters(*executor, &counters);
  return counters;
}

std::vector<std::string> D3DExecutorDiagnostics(ID3D11Device *device) {
  std::vector<std::string> messages;
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    gl::GlDiagnostics(*executor, &messages);
  return messages;
}

void ClearD3DExecutorDiagnostics(ID3D11Device *device) {
  if (d3d11::IDeviceExecutor *executor = d3d11::ExecutorOf(device))
    gl::ClearGlDiagnostics(*executor);
}

unsigned LiveGlContexts() { return gl::CGlContext::LiveContexts(); }

} // namespace platform::testing
