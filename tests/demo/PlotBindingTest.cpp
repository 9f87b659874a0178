// PlotBindingTest.cpp: the application component's context binds a plot at
// "/View/ShadowIntensityPlot" and resolves without one.
#include "demo/Gloamview.h"
#include "demo/ShadowIntensityPlot.h"

#include "library/CameraDefinition.h"

#include "image/ImageFileOutput.h"

#include "shader/ShaderOutputCollection.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"

#include "application/Stream.h"

#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// "/Stand" holds one component of each kind the non-optional bindings of
// the application component accept; "/Engine/Demo" refers to them.
void AddDemoApplication(apptest::SRenderTree &tree, bool withPlot) {
  CUpdateScope scope;
  auto stand = std::make_unique<CPlainParentComponent>("Stand");
  stand->AddChild(std::make_unique<CCameraDefinition>("Camera"));
  stand->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>("Corner"));
  stand->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Scalar"));
  stand->AddChild(std::make_unique<CInputStringStream>("Text", "0 ms"));
  stand->AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "Output", "Default", ""));
  stand->AddChild(std::make_unique<CBatchSetup>("BatchSetup"));
  stand->AddChild(
      std::make_unique<CBatch>("Batch", CComponentPath("/Stand/Format")));
  stand->AddChild(std::make_unique<CImageFileOutput>("File"));
  tree.Root->AddChild(std::move(stand));

  auto demo = std::make_unique<CGloamview>("Demo");
  const std::pair<const char *, const char *> references[] = {
      {"WindowManager", "/Engine/WindowManager"},
      {"Window", "/Engine/Window"},
      {"RenderTargetManager", "/Engine/RenderTargetManager"},
      {"Device", "/Engine/Device"},
      {"Camera", "/Stand/Camera"},
      {"WorldSpaceBoundingBoxMin", "/Stand/Corner"},
      {"WorldSpaceBoundingBoxMax", "/Stand/Corner"},
      {"FrameRateText", "/Stand/Text"},
      {"SettingsText", "/Stand/Text"},
      {"MainShaderOutput", "/Stand/Output"},
      {"MainBatchSetup", "/Stand/BatchSetup"},
      {"ShadowMapBatchSetup", "/Stand/BatchSetup"},
      {"ShadowMapBatch", "/Stand/Batch"},
      {"ShadowDepthBias", "/Stand/Scalar"},
      {"ShadowMomentBias", "/Stand/Scalar"},
      {"ScatteringMomentBias", "/Stand/Scalar"},
      {"ScatteringOverestimationWeight", "/Stand/Scalar"},
      {"ShadowIntensityFactor", "/Stand/Scalar"},
      {"ShadowIntensityPlot", "/View/ShadowIntensityPlot"},
      {"ScreenshotFile", "/Stand/File"}};
  for (const auto &[name, target] : references)
    demo->AddReferenceString(name, target);
  demo->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Time"));
  tree.Engine->AddChild(std::move(demo));

  if (withPlot) {
    auto view = std::make_unique<CPlainParentComponent>("View");
    view->AddChild(std::make_unique<CShadowIntensityPlot>());
    tree.Root->AddChild(std::move(view));
  }
}

class PlotBinding : public apptest::HeadlessTest {};

TEST_F(PlotBinding, PlotAtItsPathIsBoundAndNoPlotLeavesTheBindingEmpty) {
  for (const bool withPlot : {false, true}) {
    SCOPED_TRACE(withPlot ? "with a plot" : "without a plot");
    apptest::SRenderTree tree;
    AddDemoApplication(tree, withPlot);
    CContext *context = testsupport::FindContextAt(*tree.Root, "/Engine/Demo");
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED) << LogText();
    const std::vector<CContext *> &bound = context->GetBoundContexts();
    ASSERT_EQ(bound.size(), 29u);
    const CGloamview::CGloamviewTable &table =
        CGloamview::GetStaticBindingTable();
    CContext *plot = bound[table.ShadowIntensityPlot.GetIndex()];
    if (withPlot) {
      EXPECT_NE(dynamic_cast<CShadowIntensityPlotContext *>(plot), nullptr);
    } else {
      EXPECT_EQ(plot, nullptr);
    }
    // The other optional bindings find nothing in this tree.
    for (const CContextBinding *binding :
         {static_cast<const CContextBinding *>(&table.PointLightPosition),
          static_cast<const CContextBinding *>(&table.SpotLightShadowMapFile),
          static_cast<const CContextBinding *>(
              &table.DirectionalLightDirection)})
      EXPECT_EQ(bound[binding->GetIndex()], nullptr) << binding->GetName();
    EXPECT_NE(bound[table.Time.GetIndex()], nullptr);
    CUpdateScope scope;
    tree.Root->DeleteAllChildren();
  }
}

} // namespace
