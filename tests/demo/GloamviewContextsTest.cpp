// GloamviewContextsTest.cpp: the demonstration's additions to the default
// tree resolve once the start-up scope has made their contexts, on the
// library tests' fixture libraries and the recording Direct3D 11 device.
#include "demo/Gloamview.h"
#include "demo/GloamviewData.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"

#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class GloamviewContexts : public librarytest::DefaultTreeTest {};

// The light, the medium and the material-shader outputs hold function
// instances whose inputs come from the shader that reads them: their
// wiring is checked as components in GloamviewDataTest.cpp.
TEST_F(GloamviewContexts, AdditionsResolve) {
  // Any font serves the HUD; the fixture's stands in for "Symbola.ttf".
  std::filesystem::copy_file("Fonts/DejaVuSans.ttf", "Fonts/Symbola.ttf");
  CGloamviewData data;
  {
    CUpdateScope scope;
    data.BuildComponentTree();
    ASSERT_NE(data.pRoot, nullptr);
    librarytest::DeclareCPUFunctions(*data.pRoot);
  }
  for (const char *path :
       {"/View/GlyphTexture", "/View/FrameRateText", "/View/SettingsText",
        "/View/Sprite", "/View/Renderer/Scene", "/Resource/ScreenImage",
        "/Resource/ScreenshotFile", "/Resource/DirectionalLightShadowMapImage",
        "/Resource/DirectionalLightShadowMapFile",
        "/Engine/RenderTargetManager", "/Engine/ShadowDepthBias",
        "/World/DefaultRoom/Camera",
        "/World/DefaultRoom/DirectionalLightShadowMap"}) {
    CComponent *component =
        ResolveComponentPath(data.pRoot.get(), CComponentPath(path));
    ASSERT_NE(component, nullptr) << path;
    // The filters' helpers for depth sources, which no technique here
    // reads, resolve nothing on a colour source (as in the library's shadow
    // tests).
    for (const librarytest::SResolveFailure &failure :
         librarytest::WithoutUnreadSourceHelpers(
             librarytest::ResolveCheck(*component)))
      ADD_FAILURE() << failure;
  }
  // Nothing but the model files, which this folder does not hold, is
  // reported by the build and the contexts it made.
  for (const std::string &report : librarytest::Reports(NewMessages()))
    EXPECT_EQ(report.rfind("* Warning: Failed to open the model file", 0), 0u)
        << report;
  // The application component compiles, and its plot binding, which this
  // tree does not serve, stays empty.
  EXPECT_EQ(librarytest::RaiseAt(data, "/Engine/Application", ORVCS_COMPILED),
            "");
  if (CContext *application =
          librarytest::ContextAt(data, "/Engine/Application")) {
    const std::vector<CContext *> &bound = application->GetBoundContexts();
    ASSERT_EQ(bound.size(), 29u);
    EXPECT_EQ(bound[CGloamview::GetStaticBindingTable()
                        .ShadowIntensityPlot.GetIndex()],
              nullptr);
  }
  librarytest::DeleteTree(data);
}

} // namespace
