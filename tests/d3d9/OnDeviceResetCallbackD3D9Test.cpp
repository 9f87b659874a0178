// OnDeviceResetCallbackD3D9Test.cpp: the device-reset callback: its answer
// before and after the application is asked to quit, its context, its
// binding and its archive layout.
#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "application/Application.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/TypeNames.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testsupport::AddChildTo;
using testsupport::ContextOf;

using ResetContext = CCallbackContext<DeviceResetFunction>;

// The root with an application and, beside it, a callback whose
// "Application" reference leads to the component at `target`.
class OnDeviceResetCallback : public ::testing::Test {
protected:
  // Builds the whole tree inside one update scope that ends on return, so the tests ask for
  // contexts only afterwards. The root owns what is added; `application` and `callback` are plain
  // pointers into it. A target of "/Application" gives a working callback, "/Plain" one whose
  // reference leads to the wrong type.
  void Build(const std::string &target) {
    CUpdateScope scope;
    AddChildTo(root, std::make_unique<CWindowManager>());
    auto made = std::make_unique<CApplication>();
    made->AddReferenceString("WindowManager", "/WindowManager");
    application = AddChildTo(root, std::move(made));
    AddChildTo(root, std::make_unique<CPlainParentComponent>("Plain"));
    auto reset = std::make_unique<COnDeviceResetCallbackD3D9>();
    reset->AddReferenceString("Application", target);
    callback = AddChildTo(root, std::move(reset));
  }

  // The result of the callable and the wait it leaves, for each pair of
  // flags.
  void ExpectAnswer(const CContext &context, bool expected) {
    // The answer has to depend on the application alone, so all four pairs of flags must give the
    // same result.
    for (const bool lost : {false, true})
      for (const bool reset : {false, true}) {
        // The callable takes the wait by reference, so it is set anew for each pair; a value
        // changed in one pass cannot carry over into the next.
        DWORD wait = 16;
        EXPECT_EQ(callback->GetCallable()(wait, context, lost, reset), expected)
            << lost << reset;
        EXPECT_EQ(wait, 16u);
      }
  }

  CRoot root{"Root"};
  // Both pointers stay null until Build has run; tests that make their own component leave them
  // so.
  CApplication *application = nullptr;
  COnDeviceResetCallbackD3D9 *callback = nullptr;
};

TEST_F(OnDeviceResetCallback, GoesOnUntilTheApplicationQuits) {
  Build("/Application");
  EXPECT_EQ(callback->GetName(), "OnDeviceReset");
  EXPECT_EQ(callback->GetCallable(),
            &COnDeviceResetCallbackD3D9::ContinueUnlessQuitting);
  auto *context = dynamic_cast<ResetContext *>(ContextOf(callback));
  ASSERT_TRUE(context);
  // Raised before the callable is asked, so that the answers below are taken with the application
  // bound.
  ASSERT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED);
  EXPECT_EQ(context->GetCallable(),
            &COnDeviceResetCallbackD3D9::ContinueUnlessQuitting);
  ExpectAnswer(*context, true);

  auto *app = dynamic_cast<CApplicationContext *>(ContextOf(application));
  ASSERT_TRUE(app);
  // The same context and callable are asked again after the request. A quit state remembered at
  // binding time would still answer true here, so this shows that it is read at each call.
  app->RequestQuit();
  ExpectAnswer(*context, false);
}

// Nothing bound at "Application": no application to quit.
TEST_F(OnDeviceResetCallback, GoesOnWithoutABoundApplication) {
  // This component has no parent and no reference, so the static function is called directly with
  // a context that has nothing bound and must still answer true.
  COnDeviceResetCallbackD3D9 detached;
  const testsupport::ReleasedContext<> context(detached.CreateContext());
  // A wait other than the 16 used elsewhere would expose a callable that writes 16 itself.
  DWORD wait = 7;
  EXPECT_TRUE(COnDeviceResetCallbackD3D9::ContinueUnlessQuitting(wait, *context,
                                                                 true, false));
  EXPECT_EQ(wait, 7u);
}

TEST_F(OnDeviceResetCallback, BindingTableHoldsTheApplication) {
  const auto &table = COnDeviceResetCallbackD3D9::GetStaticBindingTable();
  COnDeviceResetCallbackD3D9 component;
  // Comparing addresses shows that an instance hands out the one static table and not a copy.
  EXPECT_EQ(&component.GetBindingTable(), &table);
  // Without a base table the numbering starts here, which is why Application has index 0 and the
  // count is 1.
  EXPECT_EQ(table.GetBaseTable(), nullptr);
  ASSERT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.Application.GetIndex(), 0u);
  EXPECT_EQ(table.Application.GetName(), "Application");
  // The binding is mandatory although the callable itself copes with a missing application.
  EXPECT_FALSE(table.Application.IsOptional());
  EXPECT_EQ(table.Application.GetRequiredState(), ORVCS_DEFINED);
  EXPECT_FALSE(component.RequiresRegistration());
  EXPECT_FALSE(component.IsDefinitionParent());
}

TEST_F(OnDeviceResetCallback, AnotherContextAtApplicationIsRefused) {
  Build("/Plain");
  CContext *context = ContextOf(callback);
  ASSERT_TRUE(context);
  // The type name and the path are taken at run time, so the test fixes only the wording around
  // them; searching for the text lets the failure carry more before and after it.
  const std::string required = GetRuntimeClassName(typeid(CApplicationContext));
  const std::string failure = testsupport::CompileFailure(context);
  EXPECT_NE(failure.find("The context bound to the binding Application does "
                         "not match the type requirements: " +
                         required + "\nReason: The context " +
                         ContextOf(FindChild(&root, "Plain"))->GetPathString() +
                         " is bound, but it has type class CContext, which is "
                         "incompatible with the required type " +
                         required + ".\n"),
            std::string::npos)
      << failure;
  // The refused binding must also hold the context back, not just produce a message.
  EXPECT_LT(context->GetState(), ORVCS_RESOLVED);
}

// The context compiles only for a callback of its signature and registers
// without doing anything.
TEST_F(OnDeviceResetCallback, ContextCompilesOnlyForItsCallbacks) {
  Build("/Application");
  auto *context = dynamic_cast<ResetContext *>(ContextOf(callback));
  ASSERT_TRUE(context);
  EXPECT_EQ(testsupport::CompileFailure(context), "");
  EXPECT_GE(context->GetState(), ORVCS_COMPILED);
  EXPECT_TRUE(context->DoRegister());

  // With no component set there is nothing to take a callable from: compiling fails and the
  // callable stays null.
  ResetContext unset;
  EXPECT_FALSE(unset.DoCompile());
  EXPECT_EQ(unset.GetCallable(), nullptr);
  // Declared before the context that points to it, so it is destroyed after that context.
  CPlainParentComponent other("Other");
  const testsupport::ReleasedContext<ResetContext> wrong(new ResetContext());
  // Setting a component of another class succeeds; it is DoCompile that turns it down.
  ASSERT_TRUE(wrong->SetComponent(&other));
  EXPECT_FALSE(wrong->DoCompile());
  EXPECT_EQ(wrong->GetCallable(), nullptr);
  // Registering succeeds even after the failed compile, since it does not depend on the callable.
  EXPECT_TRUE(wrong->DoRegister());
  // The counterpart to the refusal: a second context, made by hand for the callback already in the
  // tree, compiles.
  const testsupport::ReleasedContext<ResetContext> right(new ResetContext());
  ASSERT_TRUE(right->SetComponent(callback));
  EXPECT_TRUE(right->DoCompile());
  EXPECT_TRUE(right->DoRegister());
}

// The callable is not stored: a loaded callback has it from its
// constructor.
TEST_F(OnDeviceResetCallback, ArchivesKeepNameAndCallable) {
  COnDeviceResetCallbackD3D9 original;
  // The path leads nowhere in this test. The reference is archived as a child component, so it
  // need not resolve.
  original.AddReferenceString("Application", "/Engine/Application");
  // The callback part, the parent part, the component part with the name;
  // nothing after the parent part.
  const std::string xml = archivetest::WriteXml(&original);
  // The three nested parts open first and the name sits in the innermost. The count of 1 is the
  // Application reference, and the last string allows nothing between the closing tags, so a newly
  // stored field after the parent part would fail here.
  EXPECT_TRUE(archivetest::InOrder(
      xml, {"<Component", "<BaseType", "<BaseType", "<BaseType",
            "OnDeviceReset", "</BaseType>", "<ChildCount>1</ChildCount>",
            "</BaseType>\n\t</BaseType>\n</Component>"}));
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(original)) {
    // The cast shows that loading made the callback class itself and not one of its bases.
    auto *read = dynamic_cast<COnDeviceResetCallbackD3D9 *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "OnDeviceReset");
    EXPECT_EQ(read->GetCallable(),
              &COnDeviceResetCallbackD3D9::ContinueUnlessQuitting);
    EXPECT_TRUE(FindChild(read, "Application"));
  }
  // The default made for loading.
  const COnDeviceResetCallbackD3D9 loaded;
  EXPECT_EQ(loaded.GetName(), "OnDeviceReset");
  EXPECT_EQ(loaded.GetCallable(),
            &COnDeviceResetCallbackD3D9::ContinueUnlessQuitting);
}

} // namespace
