// RecordingExecutorChoice.cpp: every test executable runs its Direct3D 11
// devices on the recording executor unless GV_D3D_EXECUTOR names one or a
// test selects another. Compiled once and its object linked into each test
// executable (through gv_test_support's interface), so that no linker drops
// it.
#include "platform/testing.h"

#include <cstdlib>

namespace {

const bool g_selected = [] {
  if (!std::getenv("GV_D3D_EXECUTOR"))
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
  return true;
}();

} // namespace
