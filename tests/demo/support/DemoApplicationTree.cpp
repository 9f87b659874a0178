// DemoApplicationTree.cpp: the demonstration's application component with
// its stand-ins.
#include "tests/demo/support/DemoApplicationTree.h"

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

#include <memory>

namespace demotest {

// Builds a "Stand" folder of placeholder components under the root, then the application component
// under the engine with reference strings pointing at them, and on request a "View" folder with
// the plot. One update scope opened first spans all of it, so the references can name components
// that are added later, as the plot is. The returned pointer does not own the component: the tree
// does, and the pointer is valid only as long as the tree keeps it.
CGloamview *AddDemoApplication(apptest::SRenderTree &tree, bool withPlot,
                               const std::vector<SReference> &extra) {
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
  const SReference references[] = {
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
  for (const auto &[name, target] : extra)
    demo->AddReferenceString(name, target);
  demo->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Time"));
  // Taken before the move below, which leaves the unique pointer empty.
  CGloamview *raw = demo.get();
  tree.Engine->AddChild(std::move(demo));

  // Without the plot, the "ShadowIntensityPlot" reference above is still present but this function
  // puts nothing at its path.
  if (withPlot) {
    auto view = std::make_unique<CPlainParentComponent>("View");
    view->AddChild(std::make_unique<CShadowIntensityPlot>());
    tree.Root->AddChild(std::move(view));
  }
  return raw;
}

} // namespace demotest
