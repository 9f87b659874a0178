// RecordingExecutor.h: the executor that keeps resources in main memory,
// carries out every memory operation on them, records every call, and
// leaves a validated snapshot of the bound state at every draw and
// dispatch. Presents show the back buffer in the window's X window when
// there is one.
#ifndef GV_PLATFORM_SRC_D3D11_RECORDINGEXECUTOR_H
#define GV_PLATFORM_SRC_D3D11_RECORDINGEXECUTOR_H

#include "platform/src/d3d11/Executor.h"

#include <string>
#include <vector>

namespace platform::d3d11 {

std::unique_ptr<IDeviceExecutor>
CreateRecordingExecutor(const SExecutorOptions &options = {});

// The record of `executor`; false when it is not a recording executor.
bool RecordedCalls(IDeviceExecutor &executor, std::vector<std::string> *lines);
bool RecordedDraws(IDeviceExecutor &executor,
                   std::vector<testing::SD3D11Draw> *draws);
bool ClearRecord(IDeviceExecutor &executor);
// A recording device counts the mip chains it filtered (memoryMipChains).
bool RecordingCounters(IDeviceExecutor &executor,
                       testing::SD3DExecutorCounters *counters);
bool LastPresent(IDeviceExecutor &executor,
                 testing::SD3D11PresentedImage *image);

} // namespace platform::d3d11

#endif
