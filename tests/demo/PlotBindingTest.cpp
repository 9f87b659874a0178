// PlotBindingTest.cpp: the application component's context binds a plot at
// "/View/ShadowIntensityPlot" and resolves without one.
#include "demo/Gloamview.h"
#include "demo/ShadowIntensityPlot.h"

#include "framework/UpdateManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/demo/support/DemoApplicationTree.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Adds nothing to the headless fixture and only gives the suite its own name.
class PlotBinding : public apptest::HeadlessTest {};

// Builds a new tree for each pass and compares the slot of the plot's binding, which is filled in
// one pass and null in the other.
TEST_F(PlotBinding, PlotAtItsPathIsBoundAndNoPlotLeavesTheBindingEmpty) {
  for (const bool withPlot : {false, true}) {
    SCOPED_TRACE(withPlot ? "with a plot" : "without a plot");
    apptest::SRenderTree tree;
    demotest::AddDemoApplication(tree, withPlot);
    CContext *context = testsupport::FindContextAt(*tree.Root, "/Engine/Demo");
    ASSERT_NE(context, nullptr);
    // Being optional, the absent plot must not keep the context from reaching the resolved state.
    // The log text is printed on failure.
    ASSERT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED) << LogText();
    const std::vector<CContext *> &bound = context->GetBoundContexts();
    // The size is the same in both passes: an unbound optional binding keeps a null slot, so a
    // binding's index stays valid as an index into this list.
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
    // Time is not optional, so its slot has to be filled with or without a plot.
    EXPECT_NE(bound[table.Time.GetIndex()], nullptr);
    CUpdateScope scope;
    tree.Root->DeleteAllChildren();
  }
}

} // namespace
