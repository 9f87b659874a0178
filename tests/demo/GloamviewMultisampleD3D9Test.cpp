// GloamviewMultisampleD3D9Test.cpp: the demonstration's tree on Direct3D 9
// (the program's libraries, the fixture model as the Harbour, the GL executor,
// headless window) with "multisample_count = 4" in its configuration.
// Direct3D 9 reads the scene's depth only from a texture of one sample, so
// the tree takes one sample, says so once, and its frames draw.
#include "demo/GloamviewContext.h"

#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/model/LoaderFixtures.h"
#include "tests/support/SourceTree.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Searched for as part of a log line, so it has to match the logged wording exactly.
const char *const kWarning = "Direct3D 9 cannot read a multisampled depth "
                             "buffer; antialiasing is off.";

class GloamviewMultisampleD3D9 : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Selected before the tree exists, so that the device it creates later already uses this
    // executor.
    pt::SelectD3DExecutor(pt::D3DExecutor::Gl);
    s_pShared = demotest::NewGloamviewTree([] {
      // The unnamed stream is destroyed at the end of the statement, which closes the file before
      // the next step runs.
      std::ofstream("ShadowSettings.cfg")
          << "backend = 0\nmultisample_count = 4\n"
             "output_width = 320\noutput_height = 180\n";
      librarytest::PrepareWorkingDirectory(
          fs::current_path(), testsupport::SourcePath("data/Shaders").string());
      fs::create_directories("models");
      // Binary mode keeps the model's bytes free of newline translation.
      std::ofstream("models/Harbour.orv", std::ios::binary)
          << loadertest::WriteModel(loadertest::kStaticText);
    });
  }
  static void TearDownTestSuite() {
    delete s_pShared;
    s_pShared = nullptr;
    // Put back after the tree is gone, so that later suites in the same process don't inherit the
    // GL executor.
    pt::SelectD3DExecutor(pt::D3DExecutor::Recording);
  }

  // The log lines so far that hold the text.
  static std::size_t Logged(const std::string &text) {
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    std::size_t count = 0;
    for (const std::string &line : s_pShared->Log->Messages())
      count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  static librarytest::SSharedTree *s_pShared;
};

librarytest::SSharedTree *GloamviewMultisampleD3D9::s_pShared = nullptr;

TEST_F(GloamviewMultisampleD3D9, DrawsWithOneSampleAndOneWarning) {
  // RaiseAt returns the failure text, so an empty string means that the application compiled.
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  auto *context = dynamic_cast<CGloamviewContext *>(
      librarytest::ContextAt(s_pShared->Data, "/Engine/Application"));
  ASSERT_NE(context, nullptr);
  IDirect3DDevice9 *device = librarytest::NativeDeviceD3D9Of(s_pShared->Data);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(pt::D3D9ExecutorInfo(device).kind, pt::D3DExecutor::Gl);
  D3DPRESENT_PARAMETERS parameters{};
  ASSERT_TRUE(pt::D3D9PresentParameters(device, &parameters));
  // The configuration asks for four samples; the device must have been created with none.
  EXPECT_EQ(parameters.MultiSampleType, D3DMULTISAMPLE_NONE);

  std::size_t draws = 0;
  for (int frame = 0; frame < 3; ++frame) {
    // Cleared before each step, so that draws is the sum of three separate frames and counts no
    // draw twice.
    pt::ClearD3D9Record(device);
    ASSERT_TRUE(context->Step());
    for (const pt::SD3D9Draw &draw : pt::RecordedD3D9Draws(device))
      draws += draw.carriedOut ? 1 : 0;
  }
  EXPECT_GT(draws, 0u);

  pt::SD3D11PresentedImage image;
  ASSERT_TRUE(pt::LastD3D9Present(device, &image));
  std::size_t lit = 0;
  // Walks whole RGBA pixels and leaves alpha out, since an opaque black pixel (0, 0, 0, 255) must
  // not count as lit, while (0, 1, 0, 255) does.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    lit += image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2] ? 1 : 0;
  EXPECT_GT(lit, 0u) << "a black frame of " << image.width << " x "
                     << image.height;

  // Checked after three frames, so a warning repeated per frame would raise the count above one.
  EXPECT_EQ(Logged(kWarning), 1u);
  EXPECT_EQ(Logged("The frames draw nothing"), 0u);
}

} // namespace
