// GloamviewTest.cpp: the demonstration's application component: its binding
// table after the window application's, and its archive layouts.
#include "demo/Gloamview.h"
#include "demo/ShadowIntensityPlot.h"

#include "image/ImageFileOutput.h"

#include "shader/ShaderOutputCollection.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/BatchSetupContext.h"
#include "render/DeviceContext.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "application/Stream.h"

#include "framework/DataSourceContext.h"
#include "framework/NamedBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The cast succeeds only for a binding declared with this very pair of context and component
// types, or for a class derived from it, and a null binding gives false. Each instantiation is an
// ordinary function with the same signature, so its address can sit in a table row and carry the
// types along.
template <class Ctx, class Comp> bool IsTyped(const CContextBinding *binding) {
  return dynamic_cast<const CTypedBinding<Ctx, Comp> *>(binding) != nullptr;
}

// One expected row of the binding table. The row holds no index, because its position in the array
// is the index that the test compares.
struct SExpectedBinding {
  const char *Name;
  // Points at an IsTyped instantiation, which lets rows with different template types share one
  // array type.
  bool (*HasTypes)(const CContextBinding *);
  bool Optional;
  ORV_CONTEXT_STATE State;
};

using CVector3 = CConstant<CVectorValue<3, 4>>;
using CScalar = CConstant<CScalarValue<4>>;

// The order matters: row i is compared with the binding at index i, so a binding added in the
// middle shifts the rows after it. The first three rows are those the window application's table
// supplies. ShadowIntensityPlot, for example, is the 25th row and so must have index 24.
const SExpectedBinding kBindings[] = {
    {"WindowManager", IsTyped<CWindowManagerContext, CComponent>, false,
     ORVCS_DEFINED},
    {"Window", IsTyped<CWindowContextWindows, CWindow>, false, ORVCS_COMPILED},
    {"RenderTargetManager", IsTyped<CRenderTargetManagerContext, CComponent>,
     false, ORVCS_DEFINED},
    {"Device", IsTyped<CDeviceContext, CComponent>, false, ORVCS_RESOLVED},
    {"Camera", IsTyped<CCameraContext, CComponent>, false, ORVCS_COMPILED},
    {"DirectionalLightDirection", IsTyped<CDataSourceContext, CVector3>, true,
     ORVCS_DEFINED},
    {"DirectionalLightAngle",
     IsTyped<CDataSourceContext, CConstant<CVectorValue<2, 4>>>, true,
     ORVCS_DEFINED},
    {"DirectionalLightKernelSizeParameter",
     IsTyped<CDataSourceContext, CConstant<CMatrixValue<2, 2, 4>>>, true,
     ORVCS_DEFINED},
    {"PointLightPosition", IsTyped<CDataSourceContext, CVector3>, true,
     ORVCS_DEFINED},
    {"SpotLightDirection", IsTyped<CDataSourceContext, CVector3>, true,
     ORVCS_DEFINED},
    {"SpotLightPosition", IsTyped<CDataSourceContext, CVector3>, true,
     ORVCS_DEFINED},
    {"WorldSpaceBoundingBoxMin", IsTyped<CDataSourceContext, CVector3>, false,
     ORVCS_DEFINED},
    {"WorldSpaceBoundingBoxMax", IsTyped<CDataSourceContext, CVector3>, false,
     ORVCS_DEFINED},
    {"FrameRateText", IsTyped<CContext, CInputStringStream>, false,
     ORVCS_DEFINED},
    {"SettingsText", IsTyped<CContext, CInputStringStream>, false,
     ORVCS_DEFINED},
    {"MainShaderOutput",
     IsTyped<CNamedBindingContext<CShaderOutputCollection>,
             CNamedBinding<CShaderOutputCollection>>,
     false, ORVCS_DEFINED},
    {"MainBatchSetup", IsTyped<CBatchSetupContext, CBatchSetup>, false,
     ORVCS_DEFINED},
    {"ShadowMapBatchSetup", IsTyped<CBatchSetupContext, CBatchSetup>, false,
     ORVCS_DEFINED},
    {"ShadowMapBatch", IsTyped<CContext, CBatch>, false, ORVCS_DEFINED},
    {"ShadowDepthBias", IsTyped<CDataSourceContext, CScalar>, false,
     ORVCS_DEFINED},
    {"ShadowMomentBias", IsTyped<CDataSourceContext, CScalar>, false,
     ORVCS_DEFINED},
    {"ScatteringMomentBias", IsTyped<CDataSourceContext, CScalar>, false,
     ORVCS_DEFINED},
    {"ScatteringOverestimationWeight", IsTyped<CDataSourceContext, CScalar>,
     false, ORVCS_DEFINED},
    {"ShadowIntensityFactor", IsTyped<CDataSourceContext, CScalar>, false,
     ORVCS_DEFINED},
    {"ShadowIntensityPlot", IsTyped<CShadowIntensityPlotContext, CComponent>,
     true, ORVCS_DEFINED},
    {"ScreenshotFile", IsTyped<CImageFileOutputContext, CComponent>, false,
     ORVCS_DEFINED},
    {"DirectionalLightShadowMapFile",
     IsTyped<CImageFileOutputContext, CComponent>, true, ORVCS_DEFINED},
    {"SpotLightShadowMapFile", IsTyped<CImageFileOutputContext, CComponent>,
     true, ORVCS_DEFINED},
    {"Time", IsTyped<CDataSourceContext, CScalar>, false, ORVCS_DEFINED}};

TEST(Gloamview, TableContinuesTheWindowApplicationBindings) {
  const CGloamview application;
  const CBindingTable &table = application.GetBindingTable();
  // Comparing addresses shows that an instance hands out the one static table and not a copy of
  // it.
  EXPECT_EQ(&table, &CGloamview::GetStaticBindingTable());
  EXPECT_EQ(table.GetBaseTable(), &CWindowApplication::GetStaticBindingTable());
  // Both sizes are asserted before the loop, which runs to the table's count but also indexes
  // kBindings. A longer table would otherwise read past the end of the array.
  ASSERT_EQ(std::size(kBindings), 29u);
  ASSERT_EQ(table.GetBindingCount(), 29u);
  // The count of inherited bindings, which come first: indexes 0 to 2 belong to the base table and
  // the application's own start at 3.
  EXPECT_EQ(table.GetBaseBindingCount(), 3u);
  for (std::uint32_t i = 0; i < table.GetBindingCount(); ++i) {
    const CContextBinding *binding = table.GetBinding(i);
    const SExpectedBinding &expected = kBindings[i];
    // An assertion rather than an expectation, since the following checks dereference the pointer.
    ASSERT_NE(binding, nullptr) << i;
    // Indexes run on through the inherited part without restarting, so the index equals the
    // position in the whole table.
    EXPECT_EQ(binding->GetIndex(), i);
    EXPECT_EQ(binding->GetName(), expected.Name) << i;
    EXPECT_TRUE(expected.HasTypes(binding)) << expected.Name;
    EXPECT_EQ(binding->IsOptional(), expected.Optional) << expected.Name;
    EXPECT_EQ(binding->GetRequiredState(), expected.State) << expected.Name;
    EXPECT_FALSE(binding->PropagatesChanges()) << expected.Name;
  }
  // The default constructor alone has to supply this name, as none was passed above.
  EXPECT_EQ(application.GetName(), "Application");
  EXPECT_TRUE(application.StoredSettings.empty());
  EXPECT_TRUE(application.RequiresRegistration());
}

TEST(Gloamview, ArchivesKeepTheStoredSettings) {
  CGloamview application("Application");
  // The values mix zero, a repeated negative number and positive ones, so a layout that lost
  // signs, order or duplicates would fail the comparison.
  application.StoredSettings = {0, 3, -1, 7, -1};
  // A lambda called on the spot builds the list, so that it can be const although the move-only
  // pointers have to be added one by one. It holds four copies: through text, XML and binary
  // archives, and through CloneComponent.
  const std::vector<std::unique_ptr<CComponent>> copies = [&] {
    std::vector<std::unique_ptr<CComponent>> list;
    list.push_back(testsupport::ReadText(testsupport::WriteText(&application)));
    list.push_back(testsupport::ReadXml(testsupport::WriteXml(&application)));
    list.push_back(
        testsupport::ReadBinary(testsupport::WriteBinary(&application)));
    list.emplace_back(CloneComponent(&application));
    return list;
  }();
  for (const std::unique_ptr<CComponent> &copy : copies) {
    // The copies arrive as plain components, so the cast also checks that the concrete class was
    // restored and not just its base.
    auto *read = dynamic_cast<CGloamview *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Application");
    EXPECT_EQ(read->StoredSettings, application.StoredSettings);
  }
}

TEST(ShadowIntensityPlot, TableHasTheThreeBindings) {
  const CShadowIntensityPlot plot;
  const CBindingTable &table = plot.GetBindingTable();
  // With no base table the plot's own bindings start at index 0, which the fixed indexes below
  // rely on.
  EXPECT_EQ(table.GetBaseTable(), nullptr);
  ASSERT_EQ(table.GetBindingCount(), 3u);
  const CContextBinding *window = table.GetBinding(0);
  const CContextBinding *cursor = table.GetBinding(1);
  const CContextBinding *renderer = table.GetBinding(2);
  EXPECT_EQ(window->GetName(), "Window");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument in two.
  EXPECT_TRUE((IsTyped<CWindowContextWindows, CWindow>(window)));
  EXPECT_EQ(cursor->GetName(), "iCursorPosition");
  EXPECT_TRUE((IsTyped<CContext, CConstant<CVectorValue<2, 1>>>(cursor)));
  EXPECT_EQ(renderer->GetName(), "SceneRenderer");
  EXPECT_TRUE((IsTyped<CRendererContext, CComponent>(renderer)));
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(table.GetBinding(i)->IsOptional());
    EXPECT_EQ(table.GetBinding(i)->GetRequiredState(), ORVCS_DEFINED);
  }
}

TEST(ShadowIntensityPlot, ApplicationBindingAcceptsOnlyThePlotContext) {
  CRoot root("Root");
  {
    // The block ends the update scope before the contexts are looked up below.
    CUpdateScope scope;
    auto view = std::make_unique<CPlainParentComponent>("View");
    // No name is passed, so the lookup by "/View/ShadowIntensityPlot" also depends on the
    // component's default name.
    view->AddChild(std::make_unique<CShadowIntensityPlot>());
    view->AddChild(std::make_unique<CPlainParentComponent>("Other"));
    root.AddChild(std::move(view));
  }
  CContext *plot =
      testsupport::FindContextAt(root, "/View/ShadowIntensityPlot");
  CContext *other = testsupport::FindContextAt(root, "/View/Other");
  // A cast of null gives null, so this one check covers both a failed lookup and a context of the
  // wrong type.
  ASSERT_NE(dynamic_cast<CShadowIntensityPlotContext *>(plot), nullptr);
  ASSERT_NE(other, nullptr);
  const CContextBinding &binding =
      CGloamview::GetStaticBindingTable().ShadowIntensityPlot;
  // The same binding is tried with both siblings, so the type of the context is what decides: the
  // plot's passes and the plain parent's throws.
  EXPECT_NO_THROW(binding.CheckBoundContext(plot));
  EXPECT_THROW(binding.CheckBoundContext(other), CCausalException);
  // Its own context compiles without bindings of its own to prepare.
  CShadowIntensityPlot free;
  // This context is made straight from a component that was never added to the tree. The component
  // is declared first and is therefore destroyed after the context that was created from it.
  testsupport::ReleasedContext<> context(free.CreateContext());
  EXPECT_TRUE(context->DoCompile());
  // Declared after the root, so it is destroyed before it and the update that deletes the children
  // ends while the root still exists. The plot and other pointers must not be used after the
  // deletion.
  CUpdateScope scope;
  root.DeleteAllChildren();
}

} // namespace
