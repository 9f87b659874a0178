// GloamviewDirect3D9Test.cpp: the demonstration's tree on each back end
// (fixture libraries, the fixture model as the Harbour, recording executor,
// headless window), stepped frame by frame. On Direct3D 9 a shadow
// technique that the device cannot set up gives way to hard shadows, so
// that the frame draws what a hard-shadow frame draws, and the options stay
// as the user selected them; on Direct3D 11 a failure outside the shadow
// chain, a material whose texture is missing, leaves every technique as
// selected.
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

// The tree on one back end with the fixture model as the Harbour; on
// Direct3D 11 its material names a texture the data do not hold.
template <bool kDirect3D11> class GloamviewOnBackEnd : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_pShared = demotest::NewGloamviewTree([] {
      std::ofstream("ShadowSettings.cfg")
          << "backend = " << (kDirect3D11 ? 1 : 0) << "\n";
      fs::create_directories("models");
      std::string text = loadertest::kStaticText;
      if (kDirect3D11) {
        const std::string power = "power 1\n";
        text.insert(text.find(power) + power.size(),
                    "texture 0 op 4 set 0 \"Missing.png\"\n");
      }
      std::ofstream("models/Harbour.orv", std::ios::binary)
          << loadertest::WriteModel(text);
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
    if (kDirect3D11) {
      EXPECT_TRUE(Context()->Step());
      return {};
    }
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
  // Deletes the tree as the program does at its exit; the log lines that
  // say that a device was released while objects made from it remained.
  static std::vector<std::string> ReferencesLeftAtTheEnd() {
    librarytest::DeleteTree(s_pShared->Data);
    std::vector<std::string> left;
    for (const std::string &line : s_pShared->Log->Messages())
      if (line.find("references remain") != std::string::npos)
        left.push_back(line);
    return left;
  }
  static void Select(std::uint32_t technique) {
    CUpdateScope frame;
    ASSERT_TRUE(
        Settings().SelectOption(Settings().ShadowTechnique, technique, true));
  }

  static librarytest::SSharedTree *s_pShared;
};

template <bool kDirect3D11>
librarytest::SSharedTree *GloamviewOnBackEnd<kDirect3D11>::s_pShared = nullptr;

using GloamviewDirect3D9 = GloamviewOnBackEnd<false>;
using GloamviewDirect3D11 = GloamviewOnBackEnd<true>;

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

  Select(0);
  const std::vector<std::string> hardFrame = Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_EQ(LibraryPath(), hard);
  EXPECT_EQ(start, hardFrame);
  EXPECT_EQ(hardFrame.size(), 2u);

  // Option index: 2 Variance, 8 Variance soft, 9 4 moment soft.
  for (std::uint32_t technique : {2u, 8u, 9u}) {
    SCOPED_TRACE("technique option " + std::to_string(technique));
    Select(technique);
    EXPECT_EQ(Frame(), hardFrame);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(LibraryPath(), hard);
    EXPECT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), technique);
    // Later frames stay as they are, without a further warning.
    EXPECT_EQ(Frame(), hardFrame);
    EXPECT_EQ(Warnings(), 0u);
  }

  Select(1);
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_NE(LibraryPath().find("PCFShadowMapLibrary"), std::string::npos)
      << LibraryPath();
}

// The missing texture fails the Harbour's scene batch and reports itself;
// the shadow chains compile, so "Hamburger 4 moments" stays at the start
// and "PCF" when selected, each without the fallback's warning.
TEST_F(GloamviewDirect3D11, AFailureOutsideTheShadowChainKeepsTheTechnique) {
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  const std::uint32_t kDefault = 5;
  ASSERT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), kDefault);
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  bool missing = false;
  for (const std::string &line : s_pShared->Log->Messages())
    missing = missing || line.find("Missing.png") != std::string::npos;
  EXPECT_TRUE(missing);
  EXPECT_NE(LibraryPath().find("_4MomentOptimizedUnbounded"), std::string::npos)
      << LibraryPath();
  EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(),
            ORVSMT_HAMBURGER_4_MOMENTS);

  Select(1);
  Frame();
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_NE(LibraryPath().find("PCFShadowMapLibrary"), std::string::npos)
      << LibraryPath();
  EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(), ORVSMT_PCF);
}

// Last in each suite: the device goes after every object made from it.
TEST_F(GloamviewDirect3D9, TheDeviceIsReleasedLast) {
  EXPECT_EQ(ReferencesLeftAtTheEnd(), std::vector<std::string>{});
}
TEST_F(GloamviewDirect3D11, TheDeviceIsReleasedLast) {
  EXPECT_EQ(ReferencesLeftAtTheEnd(), std::vector<std::string>{});
}

} // namespace gloamviewdirect3d9test
