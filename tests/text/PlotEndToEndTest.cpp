// PlotEndToEndTest.cpp: a plot through stand-ins of the plot and graph
// definitions on the fake device: axis, graph and label geometry over
// DejaVu Sans, recompiled when the domain is announced changed, and the
// failures of a graph with too many samples and of a label that is not
// UTF-8.
#include "text/AxisLabelGlyphLayout.h"
#include "text/AxisVertexSource.h"
#include "text/Domain.h"
#include "text/GraphVertexSource.h"
#include "text/Plot.h"
#include "text/TextVertexSource.h"

#include "framework/Constant.h"
#include "framework/ContextLookup.h"
#include "framework/CustomDataContext.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"

#include "tests/support/ContextTree.h"
#include "tests/text/GlyphTextureTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::EndsWith;

// The samples of an axis as the graph takes them.
std::uint32_t SampleCount(float lo, float hi, float count) {
  const float step = (hi - lo) / count;
  std::uint32_t samples = 0;
  for (float x = lo; x <= hi; x += step)
    ++samples;
  return samples;
}

STick Tick(float value, const std::string &label, bool gridLine) {
  STick tick;
  tick.Value = value;
  tick.Label = label;
  tick.GridLine = gridLine;
  return tick;
}

class PlotEndToEnd : public texttest::GlyphTextureTreeTest {
protected:
  void SetUp() override {
    GlyphTextureTreeTest::SetUp();
    AddGlyphTexture("Glyphs");
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto *folder = imagetest::AddChildTo(
        *definitions, std::make_unique<CPlainParentComponent>("Plot"));
    auto *plot = imagetest::AddChildTo(
        *folder, std::make_unique<CPlainParentComponent>("Plot"));
    auto axes = std::make_unique<CAxisVertexSource>("AxisVertexSource");
    axes->AddReferenceString("Domain", "Parent/Domain");
    plot->AddChild(std::move(axes));
    auto graph = std::make_unique<CGraphVertexSource>("GraphVertexSource", 1.5f,
                                                      1.0f, true);
    graph->AddReferenceString("Domain", "Parent/Domain");
    plot->AddChild(std::move(graph));
    auto labels = std::make_unique<CAxisLabelGlyphLayout>("AxisLabels");
    labels->AddReferenceString("Domain", "Parent/Domain");
    labels->AddReferenceString("GlyphTexture", "/Engine/Glyphs");
    plot->AddChild(std::move(labels));
    auto text = std::make_unique<CTextVertexSource>("LabelVertices");
    text->AddReferenceString("GlyphLayout", "Parent/AxisLabels");
    plot->AddChild(std::move(text));
    // The graph reaches its plot as "Plot".
    auto *graphDefinition = imagetest::AddChildTo(
        *folder, std::make_unique<CPlainParentComponent>("Graph"));
    graphDefinition->AddReferenceString("Plot", "Parent");
    root->AddChild(std::move(definitions));

    auto domain = std::make_unique<CDomain>("Domain");
    domain->XAxis.PixelLength = 300;
    domain->XAxis.Maximum = 1.0f;
    domain->XAxis.Ticks = {Tick(0.5f, "0.5", true)};
    domain->XAxis.Title = "x";
    domain->YAxis.PixelLength = 200;
    domain->YAxis.Maximum = 1.0f;
    domain->YAxis.Inverted = true;
    domain->YAxis.Ticks = {Tick(0.5f, "half", false)};
    domain->YAxis.Title = "y";
    this->domain = domain.get();
    auto *world = imagetest::AddChildTo(
        *root, std::make_unique<CPlainParentComponent>("World"));
    auto instance = std::make_unique<CPlot>("Plot", std::move(domain),
                                            CVectorValue<2, 4>{10, 20});
    instance->AddChild(std::make_unique<CGraph>("Curve"));
    world->AddChild(std::move(instance));
  }

  // The vertex count of the source's array while it is locked, or the
  // failure of the lock.
  std::string Count(const std::string &source) {
    auto *context = ContextAs<CVertexSourceContext>("/World/Plot/" + source);
    if (!context)
      return "no context";
    const std::string failure = imagetest::LockFailure(context);
    if (!failure.empty())
      return failure;
    context->Lock();
    const std::string count =
        std::to_string(context->GetVertexArray()->GetVertexCount());
    context->Unlock();
    return count;
  }

  CDomain *domain = nullptr;
};

TEST_F(PlotEndToEnd, ThePlotCompilesItsGeometry) {
  // Arrowheads, the x line, tick and grid line, the y line and tick.
  EXPECT_EQ(Count("AxisVertexSource"), "36");
  EXPECT_EQ(Count("GraphVertexSource"),
            std::to_string(6 * (SampleCount(0, 1, 300) - 1)));
  // "0.5", "half", "x" and "y": nine glyphs.
  EXPECT_EQ(Count("LabelVertices"), "54");

  // The labels over DejaVu Sans: the x tick label centred on x 150 with
  // its baseline 8 + 15 below the axis.
  auto *labels =
      ContextAs<CAxisLabelGlyphLayoutContext>("/World/Plot/AxisLabels");
  auto *texture = ContextAs<CGlyphTextureContext>("/Engine/Glyphs");
  ASSERT_TRUE(labels && texture);
  labels->Lock();
  const std::shared_ptr<const CGlyphImageMetaData> meta =
      texture->GetMetaData();
  ASSERT_TRUE(meta);
  ASSERT_EQ(labels->Glyphs.size(), 9u);
  const SGlyph &zero = meta->Glyphs[labels->Glyphs[0].Glyph];
  const SGlyph &five = meta->Glyphs[labels->Glyphs[2].Glyph];
  EXPECT_EQ(&zero, meta->FindGlyph('0'));
  EXPECT_EQ(labels->Glyphs[0].Y, 23.0f);
  const float left = labels->Glyphs[0].X - zero.OriginX;
  const float right =
      labels->Glyphs[2].X - five.OriginX + static_cast<float>(five.Width);
  EXPECT_NEAR((left + right) / 2.0f, 150.0f, 0.5f);
  // The y title reads upwards.
  EXPECT_EQ(labels->Glyphs[8].Orientation, 1u);
  labels->Unlock();

  // The graph under the plot reaches the domain's transform.
  CContext *plotReference =
      FindChildContext(ContextAt("/World/Plot/Curve"), "Plot", true, nullptr);
  ASSERT_TRUE(plotReference);
  CContext *plot = DereferenceContext(plotReference, true, nullptr);
  ASSERT_TRUE(plot);
  auto *transform = dynamic_cast<CCustomDataContext<CVectorValue<2, 4>> *>(
      FindChildContext(FindChildContext(plot, "Domain", true, nullptr),
                       "Transform", true, nullptr));
  ASSERT_TRUE(transform);
  ASSERT_EQ(testsupport::CompileFailure(transform), "");
  const auto *value =
      dynamic_cast<const CVectorValue<2, 4> *>(transform->GetValue());
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)[0], 300.0f);
  EXPECT_EQ((*value)[1], -200.0f);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(PlotEndToEnd, AnnouncedChangesRecompileTheSources) {
  // Held compiled while the domain changes.
  auto *axes = ContextAs<CVertexSourceContext>("/World/Plot/AxisVertexSource");
  auto *graph =
      ContextAs<CVertexSourceContext>("/World/Plot/GraphVertexSource");
  auto *labels = ContextAs<CGlyphLayoutContext>("/World/Plot/AxisLabels");
  ASSERT_TRUE(axes && graph && labels);
  axes->Lock();
  graph->Lock();
  labels->Lock();
  {
    CUpdateScope scope;
    domain->YAxis.Ticks.push_back(Tick(0.25f, "quarter", true));
    domain->XAxis.PixelLength = 100;
    domain->MarkChanged();
  }
  EXPECT_EQ(axes->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(graph->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(labels->GetState(), ORVCS_RESOLVED);
  axes->Unlock();
  graph->Unlock();
  labels->Unlock();

  // Two quads more for the new tick and its grid line.
  EXPECT_EQ(Count("AxisVertexSource"), "48");
  EXPECT_EQ(Count("GraphVertexSource"),
            std::to_string(6 * (SampleCount(0, 1, 100) - 1)));
  EXPECT_EQ(Count("LabelVertices"), std::to_string(6 * (9 + 7)));
}

TEST_F(PlotEndToEnd, FailuresOfTheSources) {
  // Too many samples: no array, an error naming the context.
  auto *graph = dynamic_cast<CGraphVertexSource *>(
      FindChild(dynamic_cast<CParentComponent *>(
                    FindChild(dynamic_cast<CParentComponent *>(FindChild(
                                  dynamic_cast<CParentComponent *>(
                                      FindChild(root.get(), "Definition")),
                                  "Plot")),
                              "Plot")),
                "GraphVertexSource"));
  ASSERT_TRUE(graph);
  graph->SamplePerPixel = 4000.0f;
  graph->MarkChanged();
  EXPECT_THAT(Count("GraphVertexSource"),
              EndsWith("Failed to compile the graph vertex source context at "
                       "/World/Plot/GraphVertexSource.\nReason: The graph "
                       "would need more than 1048576 samples.\n"));
  EXPECT_EQ(ContextAs<CVertexSourceContext>("/World/Plot/GraphVertexSource")
                ->GetVertexArray(),
            nullptr);

  // A label that is not UTF-8: no records, an error naming the context.
  domain->XAxis.Title = "\xFFx";
  domain->MarkChanged();
  auto *labels = ContextAs<CGlyphLayoutContext>("/World/Plot/AxisLabels");
  ASSERT_TRUE(labels);
  EXPECT_THAT(imagetest::LockFailure(labels),
              EndsWith("Failed to compile the axis label glyph layout context "
                       "at /World/Plot/AxisLabels.\nReason: The following "
                       "exception occurred:\nbad conversion\n"));
  EXPECT_TRUE(labels->Glyphs.empty());
}

} // namespace
