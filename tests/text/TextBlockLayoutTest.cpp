// TextBlockLayoutTest.cpp: the text block layout, its float4 size and the
// parent the size needs.
#include "text/TextBlockLayout.h"

#include "framework/ContextBinding.h"
#include "framework/CustomDataContext.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/support/ContextTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using ::testing::HasSubstr;

typedef CVectorValue<4, 4> CFloat4;
typedef CCustomDataContext<CFloat4> CSizeContext;

// Turns the value into an array so that one EXPECT_EQ compares all four components exactly.
// Infinities compare equal to each other this way; a NaN would not.
std::array<float, 4> Floats(const CFloat4 &value) {
  return {value[0], value[1], value[2], value[3]};
}

class TextBlockLayouts : public imagetest::ImageTreeTest {
protected:
  // "/Resource/<name>" of the size, whose text is a string stream.
  CTextBlockLayout *AddLayout(const std::string &name, SSize size,
                              std::int32_t alignment) {
    // Stays open until the function returns, so creating the layout, adding its text and attaching
    // it all fall into one update. The resource takes ownership, and the returned pointer only
    // refers to the layout.
    CUpdateScope scope;
    auto layout = std::make_unique<CTextBlockLayout>(name, size, alignment);
    layout->AddChild(std::make_unique<CInputStringStream>("Text", "Hello"));
    return imagetest::AddChildTo(*resource, std::move(layout));
  }
};

TEST_F(TextBlockLayouts, ConstructionAndTable) {
  const CTextBlockLayout loaded;
  EXPECT_EQ(loaded.GetName(), "TextBlockLayout");
  EXPECT_EQ(loaded.TargetSize, (SSize{0, 0}));
  EXPECT_EQ(loaded.Alignment, 0);
  EXPECT_TRUE(loaded.UseAbsoluteOffset);
  EXPECT_EQ(loaded.OffsetY, 0.0f);
  // Only the constructor with arguments creates the Size child; the default one leaves the list
  // empty.
  EXPECT_TRUE(loaded.GetChildren().empty());

  const CTextBlockLayout layout("Layout", SSize{300, 200}, 1);
  EXPECT_EQ(layout.TargetSize, (SSize{300, 200}));
  EXPECT_EQ(layout.Alignment, 1);
  EXPECT_TRUE(layout.UseAbsoluteOffset);
  EXPECT_EQ(layout.OffsetY, 0.0f);
  EXPECT_EQ(imagetest::ChildNames(layout), std::vector<std::string>{"Size"});
  EXPECT_TRUE(dynamic_cast<CTextBlockLayoutSize *>(FindChild(&layout, "Size")));

  const CBindingTable &table = layout.GetBindingTable();
  EXPECT_EQ(table.GetBaseTable(), nullptr);
  ASSERT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.GetBinding(0)->GetName(), "Text");
  EXPECT_FALSE(table.GetBinding(0)->IsOptional());
  // The two bindings differ on purpose: the layout needs its text resolved and passes on its
  // changes, whereas the size asks only for a defined parent and passes on none.
  EXPECT_EQ(table.GetBinding(0)->GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(table.GetBinding(0)->PropagatesChanges());

  const CTextBlockLayoutSize size;
  EXPECT_EQ(size.GetName(), "TextBlockLayoutSize");
  EXPECT_EQ(size.CreateValueType()->GetName(), "float4");
  const CBindingTable &sizeTable = size.GetBindingTable();
  ASSERT_EQ(sizeTable.GetBindingCount(), 1u);
  EXPECT_EQ(sizeTable.GetBinding(0)->GetName(), "Parent");
  EXPECT_FALSE(sizeTable.GetBinding(0)->IsOptional());
  EXPECT_EQ(sizeTable.GetBinding(0)->GetRequiredState(), ORVCS_DEFINED);
  EXPECT_FALSE(sizeTable.GetBinding(0)->PropagatesChanges());
}

// The value is width, height, 1 / width and 1 / height. A zero side gives an infinite reciprocal
// instead of an error, and 4294967295 rounds to 4294967296 because a float holds 24 significant
// bits, so its reciprocal is exactly 2 to the power -32.
TEST_F(TextBlockLayouts, TheSizeAndItsReciprocals) {
  const float inf = std::numeric_limits<float>::infinity();
  struct SRow {
    SSize Size;
    std::array<float, 4> Value;
  };
  const SRow rows[] = {
      {{300, 200}, {300.0f, 200.0f, 0.00333333341f, 0.005f}},
      {{0, 0}, {0.0f, 0.0f, inf, inf}},
      {{1, 0}, {1.0f, 0.0f, 1.0f, inf}},
      {{4294967295u, 3}, {4294967296.0f, 3.0f, 2.32830644e-10f, 1.0f / 3.0f}},
  };
  int n = 0;
  for (const SRow &row : rows) {
    SCOPED_TRACE(n);
    // Earlier layouts stay under the resource, so each row needs a name of its own; Layout0 is
    // used again after the loop.
    const std::string name = "Layout" + std::to_string(n++);
    AddLayout(name, row.Size, 0);
    auto *size = ContextAs<CSizeContext>("/Resource/" + name + "/Size");
    ASSERT_TRUE(size);
    // An empty string means that compiling succeeded. It has to come before the value is read,
    // since compiling is what produces it.
    ASSERT_EQ(testsupport::CompileFailure(size), "");
    const auto *value = dynamic_cast<const CFloat4 *>(size->GetValue());
    ASSERT_TRUE(value);
    EXPECT_EQ(Floats(*value), row.Value);
  }
  // 0.00333333341 is the float nearest 1 / 300.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(0.00333333341f), 0x3B5A740Eu);

  // The layout's own context compiles with its text bound.
  EXPECT_EQ(testsupport::CompileFailure(ContextAt("/Resource/Layout0")), "");
  // Nothing may be logged for any row, including those with infinite reciprocals.
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

TEST_F(TextBlockLayouts, TheSizeNeedsALayoutAsItsParent) {
  // Without a bound parent there is no value, and the value stays.
  AddLayout("Layout", SSize{300, 200}, 0);
  auto *layoutSize = dynamic_cast<CTextBlockLayoutSize *>(FindChild(
      dynamic_cast<CParentComponent *>(FindChild(resource, "Layout")), "Size"));
  ASSERT_TRUE(layoutSize);
  // Four distinct marker values, so a write to any component by a failing call would show.
  CFloat4 value{1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_FALSE(layoutSize->ComputeValue(value, nullptr));
  auto *size = ContextAs<CSizeContext>("/Resource/Layout/Size");
  ASSERT_TRUE(size);
  // Looking up the context does not resolve it, which this test depends on. Compiling it before
  // this point would bind the parent and defeat the next check.
  ASSERT_LT(size->GetState(), ORVCS_RESOLVED);
  EXPECT_FALSE(layoutSize->ComputeValue(value, size));
  EXPECT_EQ(Floats(value), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));

  // A parent of another class fails the typed binding.
  auto *plain = imagetest::AddChildTo(
      *resource, std::make_unique<CPlainParentComponent>("Plain"));
  {
    // The inner braces close the update before the context of the new child is looked up.
    CUpdateScope scope;
    plain->AddChild(std::make_unique<CTextBlockLayoutSize>("Size"));
  }
  auto *orphan = ContextAs<CSizeContext>("/Resource/Plain/Size");
  ASSERT_TRUE(orphan);
  const std::string failure = testsupport::CompileFailure(orphan);
  // The message has to name the required class as well as the one found, so both are checked
  // separately.
  EXPECT_THAT(failure,
              HasSubstr("The context bound to the binding Parent does not "
                        "match the type requirements: "));
  EXPECT_THAT(failure, HasSubstr("CTextBlockLayout"));
  EXPECT_THAT(failure, HasSubstr("CPlainParentComponent"));
  EXPECT_EQ(orphan->GetValue(), nullptr);
}

TEST_F(TextBlockLayouts, ALayoutWithoutTextDoesNotResolve) {
  imagetest::AddChildTo(
      *resource, std::make_unique<CTextBlockLayout>("Layout", SSize{1, 1}, 0));
  // The constructor supplies Size but no Text, and that binding is not optional, so compiling
  // fails with a message that names it.
  EXPECT_THAT(testsupport::CompileFailure(ContextAt("/Resource/Layout")),
              HasSubstr("Text"));
}

} // namespace
