// ModelsOnDataTest.cpp: a static, a tweened and a skinned model (vertex
// animation modes 0, 1 and 2) loaded into the default engine tree whose
// function libraries come from data/Shaders compile their material and
// plain batches with nothing logged and draw, on the recording executor
// (every draw validated) and on the GL executor (translated, linked and
// drawn).
#include "tests/data/support/ComposedLibraries.h"
#include "tests/data/support/ExecutorTreeTest.h"

#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/model/LoaderFixtures.h"

#include "framework/Context.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The skinned fixture with three weights per vertex (four influences, the
// fourth 1 minus their sum), as the skinning library takes them.
std::string ThreeWeightSkinnedText() {
  std::string text = loadertest::kSkinnedText;
  for (const auto &[from, to] :
       {std::pair<std::string, std::string>{"weights 2", "weights 3"},
        {"weights 1 0 bones", "weights 1 0 0 bones"},
        {"weights 0.5 0.5 bones", "weights 0.5 0.5 0 bones"},
        {"weights 0.25 0.75 bones", "weights 0.25 0.5 0.25 bones"}}) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
      text.replace(at, from.size(), to);
  }
  return text;
}

class ModelsOnData : public datatest::ExecutorTreeTest {
protected:
  void TearDown() override {
    if (data.pRoot)
      librarytest::DeleteTree(data);
    ExecutorTreeTest::TearDown();
  }

  std::string Raise(const std::string &path) {
    return librarytest::RaiseAt(data, path, ORVCS_COMPILED);
  }

  CApplicationData data;
};

TEST_P(ModelsOnData, StaticTweenedAndSkinnedModelsCompileAndDraw) {
  const std::filesystem::path libraries =
      datatest::ComposeLibraries(std::filesystem::current_path() / "Composed");
  librarytest::PrepareWorkingDirectory(std::filesystem::current_path(),
                                       libraries);
  NewMessages();
  {
    CUpdateScope scope;
    librarytest::BuildTree(data);
    librarytest::AddStandardShaderInstances(*data.pRoot);
    loadertest::LoadAndPlace(
        data, "Crate", loadertest::WriteModel(loadertest::kStaticText), -2.0f);
    loadertest::LoadAndPlace(data, "Tweener",
                             loadertest::WriteModel(loadertest::kTweenedText),
                             0.0f);
    loadertest::LoadAndPlace(
        data, "Walker", loadertest::WriteModel(ThreeWeightSkinnedText()), 2.0f);
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});

  for (const char *model : {"Crate", "Tweener", "Walker"}) {
    SCOPED_TRACE(model);
    const std::string root = "/World/DefaultRoom/" + std::string(model);
    for (const char *batch :
         {"/Batch/Subset0/Part0/LOD0/Frame0", "/PlainBatch/Part0/LOD0/Frame0"})
      EXPECT_EQ(Raise(root + batch), "") << batch;
  }
  for (const char *path : librarytest::kStandardShaderOutputs)
    EXPECT_EQ(Raise(path), "") << path;
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});

  ID3D11Device *device = librarytest::NativeDeviceOf(data);
  apptest::CTestWindowApplicationContext *application =
      librarytest::ApplicationContextOf(data);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(application, nullptr);
  platform::testing::ClearD3D11Record(device);
  const unsigned before = platform::testing::D3DExecutorCounters(device).draws;
  EXPECT_TRUE(application->RenderFrame());
  // The shader check's seven draws and one material batch of each model.
  if (GetParam()) {
    EXPECT_EQ(platform::testing::D3DExecutorCounters(device).draws - before,
              10u);
    for (const std::string &diagnostic :
         platform::testing::D3DExecutorDiagnostics(device))
      if (diagnostic.find("may not be portable") == std::string::npos)
        ADD_FAILURE() << diagnostic;
  } else {
    const auto draws = platform::testing::RecordedD3D11Draws(device);
    EXPECT_EQ(draws.size(), 10u);
    for (const auto &draw : draws)
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Executors, ModelsOnData, ::testing::Bool(),
                         datatest::ExecutorName);

} // namespace
