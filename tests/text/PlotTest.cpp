// PlotTest.cpp: plot domains with their size and transform, plots and
// graphs, and the axis and graph geometry with exact positions.
#include "text/Plot.h"
#include "text/AxisVertexSource.h"
#include "text/Domain.h"
#include "text/GraphVertexSource.h"

#include "framework/Constant.h"
#include "framework/CustomDataContext.h"
#include "framework/PlainParentComponent.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/support/ContextTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using ::testing::HasSubstr;

// These serve both as inputs and as expected results. Infinity equals itself, so rows compare it
// directly, but NaN is unequal to everything, itself included, so a NaN result has to be checked
// with std::isnan.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Ticks and title keep their defaults, so an axis from here adds no tick geometry until a test
// fills Ticks in.
SAxis PlotAxis(float minimum, float maximum, std::uint32_t pixels,
               bool inverted = false) {
  SAxis axis;
  axis.Minimum = minimum;
  axis.Maximum = maximum;
  axis.PixelLength = pixels;
  axis.Inverted = inverted;
  return axis;
}

// x from 0 to 1 over 300 pixels, y from 0 to 1 over 200 pixels, inverted.
std::unique_ptr<CDomain> MakeDomain(const std::string &name = "Domain") {
  auto domain = std::make_unique<CDomain>(name);
  domain->XAxis = PlotAxis(0, 1, 300);
  domain->YAxis = PlotAxis(0, 1, 200, true);
  return domain;
}

// Places domains under /Resource of the test tree and reads their data sources through contexts,
// so the values checked have gone through binding and compilation rather than a direct call of
// ComputeValue.
class PlotDomains : public imagetest::ImageTreeTest {
protected:
  // "/Resource/<name>" with its "Size" and "Transform".
  CDomain *AddDomain(std::unique_ptr<CDomain> domain) {
    // The scope stays open until the function returns, so both children and the insertion into the
    // tree fall into one update. The tree then owns the domain; the returned pointer is only
    // borrowed.
    CUpdateScope scope;
    // The two sources are added by hand because a bare domain has none. A CPlot adds them to its
    // domain itself, as PlotsAndGraphs checks.
    domain->AddChild(std::make_unique<CDomainSize>("Size"));
    domain->AddChild(std::make_unique<CDomainTransform>("Transform"));
    return imagetest::AddChildTo(*resource, std::move(domain));
  }
  // Compiles the context at the path and copies the first count components of its value. V must be
  // the exact value type of the source, and count must not exceed its components. A missing
  // context, a failed compilation or a value of another type gives an empty vector, which then
  // fails the comparison with the expected numbers.
  template <class V>
  std::vector<float> ValueOf(const std::string &path, std::uint32_t count) {
    auto *context = ContextAs<CCustomDataContext<V>>(path);
    if (!context || !testsupport::CompileFailure(context).empty())
      return {};
    const auto *value = dynamic_cast<const V *>(context->GetValue());
    std::vector<float> floats;
    for (std::uint32_t i = 0; value && i < count; ++i)
      floats.push_back((*value)[i]);
    return floats;
  }
  // The components are the pixel lengths of x and y, followed by their reciprocals.
  std::vector<float> SizeOf(const std::string &path) {
    return ValueOf<CVectorValue<4, 4>>(path, 4);
  }
  // The components are the pixels per unit of x and y, negative for an inverted axis.
  std::vector<float> TransformOf(const std::string &path) {
    return ValueOf<CVectorValue<2, 4>>(path, 2);
  }
};

// Checks the numbers of both sources for an ordinary domain first, then for domains whose
// divisions have a zero in them.
TEST_F(PlotDomains, SizeAndTransform) {
  CDomain *domain = AddDomain(MakeDomain());
  // For 300 by 200 pixels the reciprocals are 1/300 = 0.00333333341 and 1/200 = 0.005. With ranges
  // of length 1 the transform is 300/1 and, for the inverted y axis, -200/1.
  const std::vector<float> size = SizeOf("/Resource/Domain/Size");
  EXPECT_EQ(size, (std::vector<float>{300, 200, 0.00333333341f, 0.005f}));
  EXPECT_EQ(TransformOf("/Resource/Domain/Transform"),
            (std::vector<float>{300, -200}));

  // Degenerate domains pass their values on.
  struct SRow {
    const char *Name;
    SAxis X;
    std::vector<float> Size, Transform;
  };
  // Just the x axis varies, so the y values stay at 200, 0.005 and -200. Without pixels, 1/0 gives
  // infinity and 0/2 gives a scale of 0. With an empty range, 300/0 gives infinity, and inversion
  // turns its sign.
  const SRow rows[] = {
      {"no pixels", PlotAxis(0, 2, 0), {0, 200, kInf, 0.005f}, {0, -200}},
      {"an empty range",
       PlotAxis(1, 1, 300),
       {300, 200, 0.00333333341f, 0.005f},
       {kInf, -200}},
      {"an inverted empty range",
       PlotAxis(1, 1, 300, true),
       {300, 200, 0.00333333341f, 0.005f},
       {-kInf, -200}},
  };
  // The sources read the domain when they compile: each case is a domain
  // of its own.
  int n = 0;
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    // The counter keeps the names apart, so each path leads to the domain of its own row.
    const std::string name = "Domain" + std::to_string(n++);
    auto other = MakeDomain(name);
    other->XAxis = row.X;
    AddDomain(std::move(other));
    EXPECT_EQ(SizeOf("/Resource/" + name + "/Size"), row.Size);
    EXPECT_EQ(TransformOf("/Resource/" + name + "/Transform"), row.Transform);
  }
  auto empty = MakeDomain("Empty");
  // No pixels over an empty range is 0/0, so the x scale is NaN rather than infinity.
  empty->XAxis = PlotAxis(1, 1, 0);
  AddDomain(std::move(empty));
  const std::vector<float> nan = TransformOf("/Resource/Empty/Transform");
  // ValueOf returns an empty vector on failure, so the size has to be certain before the elements
  // are read.
  ASSERT_EQ(nan.size(), 2u);
  EXPECT_TRUE(std::isnan(nan[0]));
  EXPECT_EQ(domain->XAxis.PixelLength, 300u);
}

// Covers the ways in which a source can lack its domain: no context, a context that is not
// resolved yet, and a parent of the wrong type.
TEST_F(PlotDomains, TheDataSourcesNeedADomainParent) {
  CDomain *domain = AddDomain(MakeDomain());
  auto *size = dynamic_cast<CDomainSize *>(FindChild(domain, "Size"));
  auto *transform =
      dynamic_cast<CDomainTransform *>(FindChild(domain, "Transform"));
  ASSERT_TRUE(size && transform);
  // The outputs start with recognisable values, so the checks further down can show that a refused
  // ComputeValue leaves its output as it was.
  CVectorValue<4, 4> size4{1, 2, 3, 4};
  CVectorValue<2, 4> transform2{5, 6};
  EXPECT_FALSE(size->ComputeValue(size4, nullptr));
  EXPECT_FALSE(transform->ComputeValue(transform2, nullptr));
  // A context whose "Parent" is not bound yet.
  CContext *unresolved = ContextAt("/Resource/Domain/Size");
  ASSERT_TRUE(unresolved);
  // The case depends on the context not being resolved yet. If an earlier step compiled it, its
  // parent would be bound and the refusal below would no longer be tested.
  ASSERT_LT(unresolved->GetState(), ORVCS_RESOLVED);
  EXPECT_FALSE(size->ComputeValue(size4, unresolved));
  EXPECT_EQ(size4[0], 1.0f);
  EXPECT_EQ(transform2[0], 5.0f);

  EXPECT_EQ(CDomainSize().GetName(), "DomainSize");
  EXPECT_EQ(CDomainTransform().GetName(), "DomainTransform");
  EXPECT_EQ(CDomainTransform().CreateValueType()->GetName(), "float2");
  EXPECT_EQ(CDomainSize().CreateValueType()->GetName(), "float4");
  for (const CBindingTable *table : {&CDomainSize().GetBindingTable(),
                                     &CDomainTransform().GetBindingTable()}) {
    ASSERT_EQ(table->GetBindingCount(), 1u);
    EXPECT_EQ(table->GetBinding(0)->GetName(), "Parent");
    // The parent is required in the defined state, and the binding does not pass its changes on. A
    // changed parent therefore does not reach these sources through this binding.
    EXPECT_EQ(table->GetBinding(0)->GetRequiredState(), ORVCS_DEFINED);
    EXPECT_FALSE(table->GetBinding(0)->PropagatesChanges());
    EXPECT_FALSE(table->GetBinding(0)->IsOptional());
  }

  // Under another parent the typed binding refuses.
  auto *plain = imagetest::AddChildTo(
      *resource, std::make_unique<CPlainParentComponent>("Plain"));
  {
    // Adding the sources under a parent that is no domain is accepted here; the mismatch comes up
    // when their contexts are compiled below.
    CUpdateScope scope;
    plain->AddChild(std::make_unique<CDomainSize>("Size"));
    plain->AddChild(std::make_unique<CDomainTransform>("Transform"));
  }
  for (const char *path :
       {"/Resource/Plain/Size", "/Resource/Plain/Transform"}) {
    const std::string failure = testsupport::CompileFailure(ContextAt(path));
    EXPECT_THAT(failure,
                HasSubstr("The context bound to the binding Parent does not "
                          "match the type requirements: "));
    EXPECT_THAT(failure, HasSubstr("CDomain"));
  }
}

// Checks what the constructors build: the definition path, the order of the children, and the data
// sources that a plot gives to its domain.
TEST_F(PlotDomains, PlotsAndGraphs) {
  auto domain = MakeDomain("Axes");
  // Taken before the move, because the plot owns the domain afterwards. The pointer shows that the
  // plot holds this same object and not a copy.
  CDomain *raw = domain.get();
  const CPlot plot("Plot", std::move(domain), CVectorValue<2, 4>{40, 60});
  EXPECT_EQ(plot.GetPath().ToString(), "/Definition/Plot/Plot");
  EXPECT_TRUE(plot.GetPath().IsAbsolute());
  EXPECT_EQ(imagetest::ChildNames(plot),
            (std::vector<std::string>{"Axes", "Origin"}));
  EXPECT_EQ(FindChild(&plot, "Axes"), raw);
  EXPECT_EQ(imagetest::ChildNames(*raw),
            (std::vector<std::string>{"Size", "Transform"}));
  EXPECT_TRUE(dynamic_cast<CDomainSize *>(FindChild(raw, "Size")));
  EXPECT_TRUE(dynamic_cast<CDomainTransform *>(FindChild(raw, "Transform")));
  // The position given to the constructor becomes a constant child named Origin, which follows the
  // domain in the child order.
  const auto *origin = dynamic_cast<const CConstant<CVectorValue<2, 4>> *>(
      FindChild(&plot, "Origin"));
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->GetCurrentValue()[0], 40.0f);
  EXPECT_EQ(origin->GetCurrentValue()[1], 60.0f);

  // Without a domain: no size, no transform.
  const CPlot bare("Bare", nullptr, CVectorValue<2, 4>{1, 2});
  EXPECT_EQ(imagetest::ChildNames(bare), std::vector<std::string>{"Origin"});
  // Any component is taken as the domain; only a parent gets the sources.
  const CPlot other("Other",
                    std::make_unique<CConstant<CVectorValue<2, 4>>>("Domain"),
                    CVectorValue<2, 4>{1, 2});
  EXPECT_EQ(imagetest::ChildNames(other),
            (std::vector<std::string>{"Domain", "Origin"}));

  // The default constructor leaves out the domain but still creates the origin, at zero.
  const CPlot loaded;
  EXPECT_EQ(loaded.GetName(), "Plot");
  EXPECT_EQ(loaded.GetPath().ToString(), "/Definition/Plot/Plot");
  EXPECT_EQ(imagetest::ChildNames(loaded), std::vector<std::string>{"Origin"});
  const auto *zero = dynamic_cast<const CConstant<CVectorValue<2, 4>> *>(
      FindChild(&loaded, "Origin"));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->GetCurrentValue()[0], 0.0f);
  EXPECT_EQ(zero->GetCurrentValue()[1], 0.0f);

  // A graph starts without children and has a definition path of its own, next to that of the
  // plot.
  const CGraph graph;
  EXPECT_EQ(graph.GetName(), "Graph");
  EXPECT_TRUE(graph.GetChildren().empty());
  EXPECT_EQ(graph.GetPath().ToString(), "/Definition/Plot/Graph");
  EXPECT_TRUE(graph.GetPath().IsAbsolute());
}

// ToPixels scales a value by pixels per unit without subtracting the minimum, so pixel 0 is the
// value 0 and not the start of the axis. The two ends are rounded to integers and ordered by
// pixel, not by value.
TEST(PlotAxes, PixelEnds) {
  struct SRow {
    const char *Name;
    SAxis Axis;
    float Half; // ToPixels(0.5)
    // On an inverted axis the maximum gives the lower pixel: 0 to 1 over 200 pixels runs from -200
    // to 0.
    std::int32_t Lower, Upper;
  };
  // For 2 to 3 over 10 pixels the scale is 10, so 0.5 maps to 5 and the ends to 20 and 30. An
  // empty range has an infinite scale, and its ends saturate at the limits of int32. With 0/0 the
  // scale is NaN, and the ends become 0.
  const SRow rows[] = {
      {"0 to 1 over 300", PlotAxis(0, 1, 300), 150, 0, 300},
      {"inverted", PlotAxis(0, 1, 200, true), -100, -200, 0},
      {"-1 to 1 over 200", PlotAxis(-1, 1, 200), 50, -100, 100},
      {"0 to 100 over 300", PlotAxis(0, 100, 300), 1.5f, 0, 300},
      {"2 to 3 over 10", PlotAxis(2, 3, 10), 5, 20, 30},
      {"an empty range", PlotAxis(1, 1, 10), kInf, INT32_MAX, INT32_MAX},
      {"an empty range, inverted", PlotAxis(1, 1, 10, true), -kInf, INT32_MIN,
       INT32_MIN},
      {"nothing at all", PlotAxis(0, 0, 0), kNaN, 0, 0},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    // Comparing with a NaN expectation would fail even for the right result, so that row takes its
    // own branch.
    if (std::isnan(row.Half))
      EXPECT_TRUE(std::isnan(row.Axis.ToPixels(0.5f)));
    else
      EXPECT_EQ(row.Axis.ToPixels(0.5f), row.Half);
    EXPECT_EQ(row.Axis.GetLowerPixel(), row.Lower);
    EXPECT_EQ(row.Axis.GetUpperPixel(), row.Upper);
  }
}

// The four bytes in memory order: R, G, B, A.
typedef std::array<std::uint8_t, 4> CColor;
const CColor kWhite{255, 255, 255, 255};
// Grid lines have the white of the axes with a lower alpha, so alpha alone tells the two colours
// apart.
const CColor kGrid{255, 255, 255, 64};

// The decoded form of a 12-byte axis vertex, compared exactly: the positions in these tests are
// whole pixels, which float holds without error.
struct SVertex {
  float X, Y;
  CColor Color;
  friend bool operator==(const SVertex &, const SVertex &) = default;
};
// Lets a failed comparison print readable vertices. Alpha is enough for the colour, since white
// and grid differ in nothing else.
std::ostream &operator<<(std::ostream &out, const SVertex &v) {
  return out << "(" << v.X << ", " << v.Y << " #" << int(v.Color[3]) << ")";
}

// Two triangles that share the edge from (x1, y0) to (x0, y1). With x0 < x1 and y0 < y1 both have
// the same winding, and the order must match the built geometry vertex for vertex.
std::vector<SVertex> PlotQuad(float x0, float y0, float x1, float y1,
                              CColor color = kWhite) {
  return {{x0, y0, color}, {x1, y0, color}, {x0, y1, color},
          {x1, y0, color}, {x1, y1, color}, {x0, y1, color}};
}

// Reads vertices of two floats and four colour bytes at a fixed stride of 12, so vertex 2 starts
// at byte 24 and its colour at byte 32. An array with another layout would be misread. Copying
// with memcpy needs no alignment of the source bytes.
std::vector<SVertex> ColoredVertices(const CVertexArray &array) {
  std::vector<SVertex> vertices(array.GetVertexCount());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const std::uint8_t *at = array.GetVertexData() + 12 * i;
    std::memcpy(&vertices[i].X, at, 4);
    std::memcpy(&vertices[i].Y, at + 4, 4);
    std::memcpy(vertices[i].Color.data(), at + 8, 4);
  }
  return vertices;
}

// Appends the parts in the order given, which matters because the geometry is compared as one
// sequence.
std::vector<SVertex> Join(std::initializer_list<std::vector<SVertex>> parts) {
  std::vector<SVertex> all;
  for (const std::vector<SVertex> &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Pins the order of the geometry: both arrowheads, the x line, the x ticks, each followed by its
// grid line if it has one, then the y line and the y ticks in the same way.
TEST(PlotAxes, AxisGeometry) {
  // The x arrowhead of the domain's x axis, then the y arrowhead (its
  // first two vertices swapped by the inverted axis).
  const std::vector<SVertex> arrows = {{300, 5, kWhite},   {300, -5, kWhite},
                                       {310, 0, kWhite},   {5, -200, kWhite},
                                       {-5, -200, kWhite}, {0, -210, kWhite}};
  // GridLine is left at its default, which the row with a plain tick relies on to get no grid
  // quad.
  STick tick;
  tick.Value = 0.5f;
  STick grid = tick;
  grid.GridLine = true;

  struct SRow {
    const char *Name;
    SAxis X, Y;
    std::vector<SVertex> Expected;
  };
  // On 300 pixels the tick at 0.5 lies at 150, so its quad covers 149 to 151 and reaches 5 pixels
  // to both sides of the axis. Its grid line has the same width but runs between the pixel ends of
  // the other axis.
  SAxis xTick = PlotAxis(0, 1, 300);
  xTick.Ticks = {tick};
  SAxis xGrid = PlotAxis(0, 1, 300);
  xGrid.Ticks = {grid};
  SAxis yGrid = PlotAxis(0, 1, 200, true);
  yGrid.Ticks = {grid};
  // The arrow sits at the end where the maximum lies, with its tip 10 pixels further out: 300 to
  // 310, or -300 to -310 when inverted. The base vertices swap with the direction, so the triangle
  // keeps its winding. The axis lines pass through pixel 0, so an x axis from -1 to 1 crosses the
  // y line.
  const SRow rows[] = {
      {"no ticks", PlotAxis(0, 1, 300), PlotAxis(0, 1, 200, true),
       Join({arrows, PlotQuad(0, -1, 300, 1), PlotQuad(-1, -200, 1, 0)})},
      {"a tick", xTick, PlotAxis(0, 1, 200, true),
       Join({arrows, PlotQuad(0, -1, 300, 1), PlotQuad(149, -5, 151, 5),
             PlotQuad(-1, -200, 1, 0)})},
      {"a tick with a grid line", xGrid, PlotAxis(0, 1, 200, true),
       Join({arrows, PlotQuad(0, -1, 300, 1), PlotQuad(149, -5, 151, 5),
             PlotQuad(149, -200, 151, 0, kGrid), PlotQuad(-1, -200, 1, 0)})},
      {"a y tick with a grid line", PlotAxis(0, 1, 300), yGrid,
       Join({arrows, PlotQuad(0, -1, 300, 1), PlotQuad(-1, -200, 1, 0),
             PlotQuad(-5, -101, 5, -99), PlotQuad(0, -101, 300, -99, kGrid)})},
      {"an x axis across the origin", PlotAxis(-1, 1, 200),
       PlotAxis(0, 1, 200, true),
       Join({{{100, 5, kWhite},
              {100, -5, kWhite},
              {110, 0, kWhite},
              {5, -200, kWhite},
              {-5, -200, kWhite},
              {0, -210, kWhite}},
             PlotQuad(-100, -1, 100, 1),
             PlotQuad(-1, -200, 1, 0)})},
      {"an inverted x axis", PlotAxis(0, 1, 300, true), PlotAxis(0, 1, 200),
       Join({{{-300, -5, kWhite},
              {-300, 5, kWhite},
              {-310, 0, kWhite},
              {-5, 200, kWhite},
              {5, 200, kWhite},
              {0, 210, kWhite}},
             PlotQuad(-300, -1, 0, 1),
             PlotQuad(-1, 0, 1, 200)})},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    CDomain domain;
    domain.XAxis = row.X;
    domain.YAxis = row.Y;
    CVertexArray array;
    BuildAxisVertices(domain, array);
    // Checked before decoding, because ColoredVertices takes the stride of 12 for granted.
    EXPECT_EQ(array.GetVertexStructure().GetStride(), 12u);
    EXPECT_EQ(ColoredVertices(array), row.Expected);
  }
  // The bytes of a grid vertex in memory: R, G, B, A.
  const std::array<SColoredVertex, 6> quad =
      MakeAxisQuad(true, 1, 2, 3, 4, kGridWhite);
  std::uint8_t bytes[12];
  std::memcpy(bytes, &quad[4], 12);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes + 8, bytes + 12),
            (std::vector<std::uint8_t>{255, 255, 255, 64}));
  EXPECT_EQ(quad[4].X, 4.0f);
  EXPECT_EQ(quad[4].Y, 2.0f);
}

// Tick values that have no int32 pixel of their own must still give a quad, without overflow when
// the pixel is widened by one to each side.
TEST(PlotAxes, TicksAtTheEndsOfInt32) {
  // A tick far outside the range: its pixel saturates and q + 1 stays in
  // range.
  CDomain domain;
  domain.XAxis = PlotAxis(0, 1, 300);
  domain.YAxis = PlotAxis(0, 1, 200);
  STick far;
  // 1e30 times 300 pixels is far above the int32 range.
  far.Value = 1e30f;
  STick nan;
  nan.Value = kNaN;
  domain.XAxis.Ticks = {far, nan};
  CVertexArray array;
  BuildAxisVertices(domain, array);
  const std::vector<SVertex> vertices = ColoredVertices(array);
  // Six arrowhead vertices, then six each for the x line, the far tick, the NaN tick and the y
  // line. The far tick therefore starts at index 12 and the NaN tick at 18.
  ASSERT_EQ(vertices.size(), 30u);
  // As floats, INT32_MAX - 1 and INT32_MAX both round to 2147483648, so this tick's quad has no
  // width.
  EXPECT_EQ(vertices[12].X, static_cast<float>(INT32_MAX - 1));
  EXPECT_EQ(vertices[13].X, static_cast<float>(INT32_MAX));
  EXPECT_EQ(vertices[18].X, -1.0f); // NaN gives 0
}

// Two floats laid out like the 8-byte graph vertex, so a whole array can be copied in one piece. X
// is in units of the axis, not pixels; Offset is half the line thickness, with its sign telling
// the side.
struct SGraphVertex {
  float X, Offset;
  friend bool operator==(const SGraphVertex &, const SGraphVertex &) = default;
};
std::ostream &operator<<(std::ostream &out, const SGraphVertex &v) {
  return out << "(" << v.X << ", " << v.Offset << ")";
}

// The copy is sized by the array's bytes, so its stride has to be 8 or the vector would be
// overrun.
std::vector<SGraphVertex> GraphVertices(const CVertexArray &array) {
  std::vector<SGraphVertex> vertices(array.GetVertexCount());
  // An empty vector may have a null data pointer, which memcpy does not accept even for zero
  // bytes.
  if (!vertices.empty())
    std::memcpy(vertices.data(), array.GetVertexData(), array.GetByteSize());
  return vertices;
}

// The flag selects triangles, six vertices per segment, or lines, two per segment. Either way,
// neighbouring segments repeat the sample they share.
TEST(PlotGraphs, Sampling) {
  CVertexArray array;
  ASSERT_TRUE(BuildGraphVertices(PlotAxis(0, 1, 4), 3.0f, 1.0f, true, array));
  EXPECT_EQ(array.GetVertexStructure().GetStride(), 8u);
  std::vector<SGraphVertex> band;
  // One sample per pixel over 4 pixels gives a step of 1/4, so five samples and four segments.
  // Quarters are exact in float, so the sums can be compared for equality.
  const float samples[] = {0, 0.25f, 0.5f, 0.75f, 1};
  for (int i = 0; i < 4; ++i) {
    const float x0 = samples[i], x1 = samples[i + 1];
    // The thickness of 3 becomes offsets of 1.5 and -1.5. The first triangle has two vertices on
    // the upper side, the second two on the lower side.
    for (const SGraphVertex v : {SGraphVertex{x0, 1.5f},
                                 {x1, 1.5f},
                                 {x0, -1.5f},
                                 {x0, -1.5f},
                                 {x1, 1.5f},
                                 {x1, -1.5f}})
      band.push_back(v);
  }
  EXPECT_EQ(GraphVertices(array), band);

  ASSERT_TRUE(BuildGraphVertices(PlotAxis(0, 1, 4), 3.0f, 1.0f, false, array));
  // As lines, the vertices stay on the upper offset alone, and inner samples appear twice: as the
  // end of one segment and the start of the next.
  EXPECT_EQ(GraphVertices(array), (std::vector<SGraphVertex>{{0, 1.5f},
                                                             {0.25f, 1.5f},
                                                             {0.25f, 1.5f},
                                                             {0.5f, 1.5f},
                                                             {0.5f, 1.5f},
                                                             {0.75f, 1.5f},
                                                             {0.75f, 1.5f},
                                                             {1, 1.5f}}));

  // Minimum above Maximum: the same samples.
  ASSERT_TRUE(BuildGraphVertices(PlotAxis(1, 0, 4), 3.0f, 1.0f, false, array));
  EXPECT_EQ(array.GetVertexCount(), 8u);
  // Sampling starts at the smaller bound, so swapping the bounds does not reverse the graph.
  EXPECT_EQ(GraphVertices(array).front(), (SGraphVertex{0, 1.5f}));

  // Repeated additions: 0.1 steps over 10 samples per pixel end just
  // below 1, not at lo + 10 x step.
  ASSERT_TRUE(BuildGraphVertices(PlotAxis(0, 1, 1), 2.0f, 10.0f, false, array));
  std::vector<SGraphVertex> tenths = GraphVertices(array);
  // The expected x is accumulated just as the samples are. Multiplying an index by 0.1 could
  // differ in the last bit and break the exact comparison.
  float x = 0.0f;
  // Steps by two because each segment starts at an even index.
  for (std::size_t i = 0; i < tenths.size(); i += 2) {
    EXPECT_EQ(tenths[i].X, x);
    x += 0.1f;
  }
}

// Sampling that cannot produce a segment counts as success with an empty array. False is kept for
// requests above the sample limit.
TEST(PlotGraphs, DegenerateSamplingEndsWithoutSegments) {
  struct SRow {
    const char *Name;
    SAxis X;
    float SamplePerPixel;
  };
  // These inputs give steps that are zero, negative, infinite or NaN, or too small to move x. Near
  // 1e7 floats are 1 apart, so adding a step of 0.000001 returns the same x and a plain loop would
  // not end.
  const SRow rows[] = {
      {"no samples per pixel", PlotAxis(0, 1, 4), 0.0f},
      {"negative samples", PlotAxis(0, 1, 4), -1.0f},
      {"NaN samples", PlotAxis(0, 1, 4), kNaN},
      {"infinite samples", PlotAxis(0, 1, 4), kInf},
      {"no pixels", PlotAxis(0, 1, 0), 1.0f},
      {"an empty range", PlotAxis(1, 1, 4), 1.0f},
      {"an infinite bound", PlotAxis(0, kInf, 4), 1.0f},
      {"a NaN bound", PlotAxis(kNaN, 1, 4), 1.0f},
      {"a step below the spacing of x", PlotAxis(1e7f, 1e7f + 1, 1000000),
       1.0f},
  };
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.Name);
    for (const bool triangles : {true, false}) {
      CVertexArray array;
      ASSERT_TRUE(BuildGraphVertices(row.X, 3.0f, row.SamplePerPixel, triangles,
                                     array));
      EXPECT_EQ(array.GetVertexCount(), 0u);
      // The vertex structure is set even when there are no vertices, so the layout can be read
      // from an empty array too.
      EXPECT_EQ(array.GetVertexStructure().GetStride(), 8u);
    }
  }
  // The widest sampling that is allowed, and one sample more.
  CVertexArray array;
  EXPECT_TRUE(
      BuildGraphVertices(PlotAxis(0, 1, 1024), 1.0f, 1024.0f, false, array));
  // 1024 pixels times 1024 samples is 1048576, the limit itself, which is still accepted. The
  // segments have two vertices each, hence the factor 2.
  EXPECT_GE(array.GetVertexCount(), 2u * 1048576u);
  // One more sample per pixel asks for 1024 x 1025 = 1049600, which is above the limit, so the
  // build is refused.
  EXPECT_FALSE(
      BuildGraphVertices(PlotAxis(0, 1, 1024), 1.0f, 1025.0f, false, array));
}

} // namespace
