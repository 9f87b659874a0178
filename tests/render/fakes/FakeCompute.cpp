// FakeCompute.cpp: the recording compute-task data.
#include "tests/render/fakes/FakeCompute.h"

// Logs the dispatches of fake compute-task data and counts the data objects alive, both in
// function-local statics that outlast any one test.
std::vector<SFakeDispatch> &FakeDispatchLog() {
  static std::vector<SFakeDispatch> log;
  return log;
}

CFakeComputeTaskData::CFakeComputeTaskData(CContext *shaderOutputContext)
    : ShaderOutputContext(shaderOutputContext) {
  ++Live();
}

CFakeComputeTaskData::~CFakeComputeTaskData() { --Live(); }

void CFakeComputeTaskData::Dispatch(std::uint32_t x, std::uint32_t y,
                                    std::uint32_t z) {
  // The entry keeps a plain pointer, which dangles once this data is destroyed.
  FakeDispatchLog().push_back({this, x, y, z});
}

int &CFakeComputeTaskData::Live() {
  static int live = 0;
  return live;
}
