// StandardShadersOnDataTest.cpp: the standard shaders of the default engine
// tree compile and draw from the function libraries of data/Shaders on the
// Direct3D 11 back end, on the recording and the GL executor, and on the
// Direct3D 9 back end, where they draw again after a device loss. The
// shadow library and the rest of the medium library come from the library
// tests' stand-ins until their own files exist: a folder holds
// data/Shaders, the stand-in Shadow.fx and the stand-in medium functions
// that data/Shaders lacks.
#include "tests/data/support/ComposedLibraries.h"
#include "tests/data/support/ExecutorTreeTest.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace datatest;

using StandardShadersOnData = ExecutorTreeTest;

TEST_P(StandardShadersOnData, CompileAndDrawFromTheDataLibraries) {
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  librarytest::CheckStandardShaders(data, libraries, Log());
  librarytest::DeleteTree(data);
}

// The Direct3D 9 tree: every composed path of the engine objects, the
// resources and the view resolves, the standard shaders compile and draw;
// after a loss of the device in a frame's presentation the next frame
// draws with objects of the new device only.
TEST_P(StandardShadersOnData, CompileAndDrawOnDirect3D9AndAfterADeviceLoss) {
  namespace pt = platform::testing;
  pt::ResetD3D9Testing();
  const std::filesystem::path libraries =
      ComposeLibraries(std::filesystem::current_path() / "Composed");
  CApplicationData data;
  data.bDirect3D11 = false;
  librarytest::CheckStandardShaders(data, libraries, Log());
  ASSERT_NE(data.pRoot, nullptr);
  for (const librarytest::SResolveFailure &failure :
       librarytest::ResolveEngineResourcesAndView(data))
    ADD_FAILURE() << failure;

  IDirect3DDevice9 *lost = librarytest::NativeDeviceD3D9Of(data);
  auto *application = librarytest::ApplicationContextOf(data);
  ASSERT_NE(lost, nullptr);
  ASSERT_NE(application, nullptr);
  const unsigned created = pt::D3D9DevicesCreated();
  pt::ScriptD3D9CooperativeLevel(0, D3D_OK);
  pt::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(application->RenderFrame());
  EXPECT_EQ(pt::D3D9DevicesCreated(), created + 1);
  IDirect3DDevice9 *device = librarytest::NativeDeviceD3D9Of(data);
  ASSERT_NE(device, nullptr);
  pt::ClearD3D9Record(device);
  EXPECT_TRUE(application->RenderFrame());
  const std::vector<pt::SD3D9Draw> draws = pt::RecordedD3D9Draws(device);
  EXPECT_EQ(draws.size(), 7u);
  for (const pt::SD3D9Draw &draw : draws) {
    EXPECT_TRUE(draw.carriedOut && !draw.dropped) << draw.call;
    EXPECT_NE(draw.vertexShader, "") << draw.call;
    EXPECT_NE(draw.pixelShader, "") << draw.call;
    for (const std::string &problem : draw.problems)
      ADD_FAILURE() << draw.call << ": " << problem;
  }
  EXPECT_EQ(librarytest::Reports(Log().Messages()), std::vector<std::string>{});
  librarytest::DeleteTree(data);
  pt::ResetD3D9Testing();
}

INSTANTIATE_TEST_SUITE_P(Executors, StandardShadersOnData, ::testing::Bool(),
                         ExecutorName);

} // namespace
