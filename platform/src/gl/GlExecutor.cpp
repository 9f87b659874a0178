// GlExecutor.cpp: making the OpenGL executor, and what the test interface
// asks of it.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl {

namespace glexec {

// Builds the OpenGL executor and answers queries about one through the plain IDeviceExecutor
// interface. Each query goes through GlDeviceOf, whose pointer cast gives null for another kind of
// executor; the query then returns false and leaves its output untouched. Results are copied out,
// so they don't follow later calls.
CGlDevice *GlDeviceOf(IDeviceExecutor &executor) {
  return dynamic_cast<CGlDevice *>(&executor);
}

} // namespace glexec

using namespace d3d11;
using namespace glexec;

std::unique_ptr<IDeviceExecutor>
CreateGlExecutor(std::string *error, const SExecutorOptions &options) {
  auto shared = std::make_unique<SDeviceShared>();
  SDeviceShared *sink = shared.get();
  std::string reason;
  // The callback keeps a raw pointer to the shared block. Moving the unique_ptr into the device
  // below leaves the block at the same address, so messages from context creation onwards land in
  // one list.
  std::unique_ptr<CGlContext> gl = CGlContext::Create(
      [sink](const std::string &message) {
        sink->diagnostics.push_back(message);
      },
      &reason);
  if (!gl) {
    if (error)
      *error = reason;
    return nullptr;
  }
  return std::make_unique<CGlDevice>(std::move(shared), std::move(gl), options);
}

bool IsGlExecutor(IDeviceExecutor &executor) {
  return GlDeviceOf(executor) != nullptr;
}

bool GlRenderer(IDeviceExecutor &executor, std::string *renderer) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *renderer = device->Renderer();
  return true;
}

bool GlCounters(IDeviceExecutor &executor,
                testing::SD3DExecutorCounters *counters) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *counters = device->Shared().counters;
  return true;
}

bool GlDiagnostics(IDeviceExecutor &executor,
                   std::vector<std::string> *messages) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  *messages = device->Shared().diagnostics;
  return true;
}

bool ClearGlDiagnostics(IDeviceExecutor &executor) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  // Empties only the messages; the counters beside them keep their values.
  device->Shared().diagnostics.clear();
  return true;
}

bool GlLastPresent(IDeviceExecutor &executor,
                   testing::SD3D11PresentedImage *image) {
  CGlDevice *device = GlDeviceOf(executor);
  if (!device)
    return false;
  const SPresent &p = device->GlContext().LastPresent();
  // An invalid present with a nonzero width, say 640, still gets copied and returns true.
  if (!p.valid && p.width == 0)
    return false;
  p.CopyTo(*image);
  return true;
}

} // namespace platform::gl
