// GloamviewDirect3D9Test.cpp: the demonstration's tree on the Direct3D 9
// device (fixture libraries, the fixture model as the Harbour, recording
// executor, headless window), stepped frame by frame: a shadow technique
// that the device cannot set up gives way to hard shadows, so that the
// frame draws what a hard-shadow frame draws, and the options stay as the
// user selected them.
#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/model/LoaderFixtures.h"

#include "framework/ParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace gloamviewdirect3d9test {

namespace fs = std::filesystem;

const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kWarning =
    "The selected shadow technique cannot run on this device";

class GloamviewDirect3D9 : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_pShared = demotest::NewGloamviewTree([] {
      std::ofstream("ShadowSettings.cfg") << "backend = 0\n";
      fs::create_directories("models");
      std::ofstream("models/Harbour.orv", std::ios::binary)
          << loadertest::WriteModel(loadertest::kStaticText);
    });
  }
  static void TearDownTestSuite() {
    delete s_pShared;
    s_pShared = nullptr;
  }

  static CGloamviewContext *Context() {
    return dynamic_cast<CGloamviewContext *>(
        librarytest::ContextAt(s_pShared->Data, "/Engine/Application"));
  }
  static CGloamviewSettingManager &Settings() {
    return *Context()->GetSettingManager();
  }
  static CParentComponent *At(const char *path) {
    return dynamic_cast<CParentComponent *>(ResolveComponentPath(
        s_pShared->Data.pRoot.get(), CComponentPath(path)));
  }
  // The definition the light's shadow-map library is an instance of.
  static std::string LibraryPath() {
    const auto *library = dynamic_cast<const CPathInstantiator *>(
        FindChild(At(kLight), "ShadowMapLibrary"));
    return library ? library->GetPath().ToString() : "none";
  }
  static bool HasResolve() {
    return FindChild(At(kShadowMap), "ShadowMapResolve") != nullptr;
  }
  // One frame, and the model's draws in it (the indexed ones: into the
  // shadow map and into the scene; the HUD's texts and quads are not
  // indexed), each its call with the counts. A problem of any draw fails
  // the test.
  static std::vector<std::string> Frame() {
    IDirect3DDevice9 *device = librarytest::NativeDeviceD3D9Of(s_pShared->Data);
    EXPECT_NE(device, nullptr);
    if (!device)
      return {};
    platform::testing::ClearD3D9Record(device);
    EXPECT_TRUE(Context()->Step());
    std::vector<std::string> calls;
    for (const platform::testing::SD3D9Draw &draw :
         platform::testing::RecordedD3D9Draws(device)) {
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
      if (draw.call.rfind("DrawIndexedPrimitive", 0) == 0)
        calls.push_back(draw.call);
    }
    return calls;
  }
  static std::size_t Warnings() {
    std::size_t count = 0;
    for (const std::string &line : s_pShared->NewReports())
      count += line.find(kWarning) != std::string::npos ? 1 : 0;
    return count;
  }

  static librarytest::SSharedTree *s_pShared;
};

librarytest::SSharedTree *GloamviewDirect3D9::s_pShared = nullptr;

// The start state ("Hamburger 4 moments", whose resolve reads a
// multisampled texture), "Variance" (the same) and the techniques that
// filter in compute tasks, which leave the scene's batches without their
// shadow map, are drawn as hard shadows, each with one warning; "Hard" and
// "PCF" are built as selected.
TEST_F(GloamviewDirect3D9, TechniquesTheDeviceCannotRunGiveWayToHardShadows) {
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  const std::string hard = "/Definition/Shadow/HardShadowMapLibrary";
  const std::uint32_t kDefault = 5;
  ASSERT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), kDefault);

  // The tree's own configuration, met by the first frame.
  const std::vector<std::string> start = Frame();
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(LibraryPath(), hard);
  EXPECT_FALSE(HasResolve());
  EXPECT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), kDefault);

  const auto select = [](std::uint32_t technique) {
    CUpdateScope frame;
    ASSERT_TRUE(
        Settings().SelectOption(Settings().ShadowTechnique, technique, true));
  };
  select(0);
  const std::vector<std::string> hardFrame = Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_EQ(LibraryPath(), hard);
  EXPECT_EQ(start, hardFrame);
  EXPECT_EQ(hardFrame.size(), 2u);

  // Option index: 2 Variance, 8 Variance soft, 9 4 moment soft.
  for (std::uint32_t technique : {2u, 8u, 9u}) {
    SCOPED_TRACE("technique option " + std::to_string(technique));
    select(technique);
    EXPECT_EQ(Frame(), hardFrame);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(LibraryPath(), hard);
    EXPECT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), technique);
    // Later frames stay as they are, without a further warning.
    EXPECT_EQ(Frame(), hardFrame);
    EXPECT_EQ(Warnings(), 0u);
  }

  select(1);
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_NE(LibraryPath().find("PCFShadowMapLibrary"), std::string::npos)
      << LibraryPath();
}

} // namespace gloamviewdirect3d9test
