// TypedBindingTest.cpp: the type checks, descriptions and copies of typed
// bindings, and the component bound at a binding.
#include "framework/TypedBinding.h"
#include "framework/Root.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

// CheckBoundContext reports a mismatch by throwing, so this turns both outcomes into text that can
// be compared. The catch takes CCausalException alone, and another exception would fail the test.
std::string Reason(const CContextBinding &binding, CContext *context) {
  try {
    binding.CheckBoundContext(context);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "accepted";
}

TEST(TypedBinding, ChecksContextAndComponentClasses) {
  CRoot root("R");
  CTestComponent *test = Add(root, std::make_unique<CTestComponent>("T"));
  COtherComponent *other = Add(root, std::make_unique<COtherComponent>("O"));
  CContext *testContext = ContextOf(test);
  CContext *otherContext = ContextOf(other);

  // Only the component class counts with CContext.
  const CTypedBinding<CContext, CTestComponent> byComponent(
      "B", false, ORVCS_RESOLVED, false);
  EXPECT_EQ(Reason(byComponent, testContext), "accepted");
  // This context has the wrong context class but the right component, which lets the two checks be
  // told apart.
  COtherContext foreign;
  foreign.SetComponent(test);
  EXPECT_EQ(Reason(byComponent, &foreign), "accepted");
  // The context class is the general CContext, so the refusal rests on the component, and the
  // required component class appears in parentheses in the message.
  EXPECT_EQ(Reason(byComponent, otherContext),
            "The context bound to the binding B does not match the type "
            "requirements: class CContext (class CTestComponent)\nReason: The "
            "context /O is bound, but its associated component has type class "
            "COtherComponent, which is incompatible with the required type "
            "class CTestComponent.\n");
  foreign.LowerState(ORVCS_CREATED);

  // The mirror case: CComponent as the component class sets no requirement, and the message leaves
  // it out. The optional flag does not excuse a context of the wrong class.
  const CTypedBinding<CTestContext, CComponent> byContext("C", true,
                                                          ORVCS_RESOLVED, true);
  EXPECT_EQ(Reason(byContext, testContext), "accepted");
  EXPECT_EQ(Reason(byContext, otherContext),
            "The context bound to the binding C does not match the type "
            "requirements: class CTestContext (optional)\nReason: The context "
            "/O is bound, but it has type class COtherContext, which is "
            "incompatible with the required type class CTestContext.\n");

  const CTypedBinding<CTestContext, CTestComponent> both("D", true,
                                                         ORVCS_COMPILED, false);
  const std::string wrongComponent = Reason(both, otherContext);
  // Both classes are wrong for this context, and the test fixes just the start of the message, not
  // which mismatch is named.
  EXPECT_EQ(wrongComponent.find("The context bound to the binding D"), 0u);
  // A matching component does not make up for the wrong context class. The two blanks in the
  // expected text stand around an empty path, since this context has none at this point.
  EXPECT_NE(Reason(both, &foreign)
                .find("Reason: The context  is bound, but it has type class "
                      "COtherContext"),
            std::string::npos);
}

// The description puts the context class first, then the optional mark, then the component class,
// which is dropped when it is the general CComponent.
TEST(TypedBinding, DescriptionsAndCopies) {
  const CTypedBinding<CTestContext, CTestComponent> optional(
      "A", true, ORVCS_COMPILED, true);
  EXPECT_EQ(optional.DescribeType(),
            "class CTestContext (optional) (class CTestComponent)");
  EXPECT_EQ((CTypedBinding<CTestContext, CTestComponent>("A", false,
                                                         ORVCS_COMPILED, false)
                 .DescribeType()),
            "class CTestContext (class CTestComponent)");
  EXPECT_EQ(
      (CTypedBinding<CTestContext, CComponent>("A", true, ORVCS_COMPILED, false)
           .DescribeType()),
      "class CTestContext (optional)");

  CBindingTable table;
  // This binding takes the first place in the table, so the original's index is not zero.
  // Otherwise the zero index expected of the copy would prove nothing.
  table.AddBinding(new CContextBinding("First", false, ORVCS_DEFINED, false));
  auto *original = new CTypedBinding<CTestContext, CTestComponent>(
      "Second", true, ORVCS_COMPILED, true);
  table.AddBinding(original);
  std::unique_ptr<CContextBinding> copy(original->Clone());
  // Clone is called through a pointer to the typed binding but returns the base type, so the cast
  // checks that the type requirements were not lost in copying.
  EXPECT_TRUE((
      dynamic_cast<CTypedBinding<CTestContext, CTestComponent> *>(copy.get())));
  EXPECT_EQ(copy->GetName(), "Second");
  EXPECT_TRUE(copy->IsOptional());
  EXPECT_EQ(copy->GetRequiredState(), ORVCS_COMPILED);
  EXPECT_TRUE(copy->PropagatesChanges());
  // A copy takes over the settings but not the place: it belongs to no table until it is added to
  // one, and the caller owns it.
  EXPECT_EQ(copy->GetTable(), nullptr);
  EXPECT_EQ(copy->GetIndex(), 0u);
  EXPECT_EQ(copy->DescribeType(), original->DescribeType());
}

TEST(TypedBinding, BoundComponents) {
  CRoot root("R");
  CTestComponent *a = Add(root, std::make_unique<CTestComponent>("A"));
  CTestComponent *b = Add(*a, std::make_unique<CTestComponent>("B"));
  auto *missing = new CContextBinding("Missing", true, ORVCS_RESOLVED, false);
  auto *bound = new CTypedBinding<CTestContext, CTestComponent>(
      "B", false, ORVCS_RESOLVED, false);
  // The optional binding comes first, so the bound one is not at the front and a mix-up of their
  // places would show.
  a->Bind(missing).Bind(bound);
  CContext *context = ContextOf(a);
  // Nothing is bound before the context is resolved, and asking early yields null instead of an
  // exception.
  EXPECT_EQ(bound->GetBoundComponent(context), nullptr);
  // A has no child named Missing, but that binding is optional, so resolving succeeds and leaves
  // its place empty.
  context->RaiseState(ORVCS_RESOLVED);
  EXPECT_EQ(bound->GetBoundComponent(context), b);
  EXPECT_EQ(missing->GetBoundComponent(context), nullptr);
  // A null context is a permitted argument and gives a null component.
  EXPECT_EQ(bound->GetBoundComponent(nullptr), nullptr);
}

} // namespace
