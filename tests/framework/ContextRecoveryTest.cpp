// ContextRecoveryTest.cpp: a context that needs registration and binds a
// chain of contexts comes back to ORVCS_REGISTERED once a context at the end
// of the chain is back, whether it went away and came back in one update
// scope or in two.
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::LoggedText;

// How the last context of the chain goes away and comes back.
enum EEdit { kRename, kDeleteAndAdd, kMove };

const char *EditName(EEdit edit) {
  switch (edit) {
  case kRename:
    return "renamed";
  case kDeleteAndAdd:
    return "deleted and added";
  case kMove:
    return "moved";
  }
  return "";
}

// "/Dev" needs registration and binds its child "L1" (ORVCS_COMPILED
// required); each "Li" binds its child "Li+1", the last one its child "K".
class ContextRecovery : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("R");
  }
  void TearDown() override {
    root.reset();
    EXPECT_EQ(GetUpdateManager().GetIndexSize(), 0u);
    LogCaptureTest::TearDown();
  }

  // The chain of `levels` contexts between Dev and K (0: Dev binds K),
  // registered.
  void Build(int levels) {
    dev = Add(*root, std::make_unique<CTestComponent>("Dev", true));
    chain.clear();
    CTestComponent *at = dev;
    for (int i = 1; i <= levels; ++i) {
      const std::string name = "L" + std::to_string(i);
      at->Bind(name, false, ORVCS_COMPILED);
      at = Add(*at, std::make_unique<CTestComponent>(name));
      chain.push_back(at);
    }
    at->Bind("K", false, ORVCS_COMPILED);
    k = Add(*at, std::make_unique<CTestComponent>("K"));
    ASSERT_EQ(ContextOf(dev)->RaiseState(ORVCS_REGISTERED), ORVCS_REGISTERED);
  }
  CTestComponent *Last() { return chain.empty() ? dev : chain.back(); }

  void Away(EEdit edit) {
    switch (edit) {
    case kRename:
      EXPECT_TRUE(k->SetName("Away"));
      break;
    case kDeleteAndAdd:
      delete k;
      k = nullptr;
      break;
    case kMove:
      EXPECT_TRUE(k->SetParent(root.get()));
      break;
    }
  }
  void Back(EEdit edit) {
    switch (edit) {
    case kRename:
      EXPECT_TRUE(k->SetName("K"));
      break;
    case kDeleteAndAdd:
      k = Add(*Last(), std::make_unique<CTestComponent>("K"));
      break;
    case kMove:
      EXPECT_TRUE(k->SetParent(Last()));
      break;
    }
  }

  void ExpectRecovered() {
    EXPECT_EQ(ContextOf(dev)->GetState(), ORVCS_REGISTERED);
    for (CTestComponent *level : chain)
      EXPECT_GE(ContextOf(level)->GetState(), ORVCS_COMPILED)
          << level->GetName();
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
  }

  std::unique_ptr<CRoot> root;
  CTestComponent *dev = nullptr;
  std::vector<CTestComponent *> chain;
  CTestComponent *k = nullptr;
};

// Away and back inside one scope: the outermost close finds the tree whole.
TEST_F(ContextRecovery, ChainsComeBackWhenTheTreeIsWholeAtTheClose) {
  for (int levels : {1, 2}) {
    for (EEdit edit : {kRename, kDeleteAndAdd, kMove}) {
      SCOPED_TRACE("K " + std::to_string(levels + 1) + " levels away, " +
                   EditName(edit));
      Build(levels);
      {
        CUpdateScope scope;
        Away(edit);
        Back(edit);
      }
      ExpectRecovered();
      EXPECT_EQ(LoggedText(Log()), "");
      root->DeleteAllChildren();
    }
  }
}

// Away in one scope, whose close fails to compile Dev, and back in the next:
// that close raises Dev again through the chain.
TEST_F(ContextRecovery, ChainsComeBackAtTheCloseAfterTheTreeIsWholeAgain) {
  for (int levels : {1, 2}) {
    for (EEdit edit : {kRename, kDeleteAndAdd, kMove}) {
      SCOPED_TRACE("K " + std::to_string(levels + 1) + " levels away, " +
                   EditName(edit));
      Build(levels);
      const std::string before = LoggedText(Log());
      Away(edit);
      EXPECT_LT(ContextOf(dev)->GetState(), ORVCS_COMPILED);
      // One warning: Dev failed to compile.
      const std::string warning = LoggedText(Log()).substr(before.size());
      EXPECT_EQ(warning.rfind("* Warning: Failed to compile the context at "
                              "path /Dev.\n",
                              0),
                0u)
          << warning;
      EXPECT_EQ(warning.find("* Warning", 1), std::string::npos) << warning;
      Back(edit);
      ExpectRecovered();
      EXPECT_EQ(LoggedText(Log()).size(), before.size() + warning.size());
      root->DeleteAllChildren();
    }
  }
}

// Dev binds K directly: it fails to resolve with the same warning as
// always, waits at ORVCS_DEFINED and comes back when K does.
TEST_F(ContextRecovery, OneLevelBehavesAsBefore) {
  for (EEdit edit : {kRename, kDeleteAndAdd, kMove}) {
    SCOPED_TRACE(EditName(edit));
    Build(0);
    const std::string before = LoggedText(Log());
    Away(edit);
    EXPECT_EQ(ContextOf(dev)->GetState(), ORVCS_DEFINED);
    EXPECT_EQ(LoggedText(Log()).substr(before.size()),
              "* Warning: Failed to resolve the context at /Dev.\n"
              "A binding for the context at /Dev could not be resolved.\n"
              "Reason: No context is bound at K.\n\n");
    const std::string away = LoggedText(Log());
    Back(edit);
    ExpectRecovered();
    EXPECT_EQ(LoggedText(Log()), away);
    root->DeleteAllChildren();
  }
}

} // namespace

// Dev needs K only among its dependencies (B binds it); K fails to compile,
// so Dev's dependencies fail and Dev stays compiled, unregistered. When K
// resolves again (its bound L is replaced) and now compiles, the close of
// that scope brings Dev to ORVCS_REGISTERED.
TEST_F(ContextRecovery, ADependencyThatCompilesAgainRegistersTheBinder) {
  bool compiles = false;
  dev = Add(*root, std::make_unique<CTestComponent>("Dev", true));
  dev->Bind("B", false, ORVCS_RESOLVED);
  CTestComponent *b = Add(*dev, std::make_unique<CTestComponent>("B"));
  b->Bind("K", false, ORVCS_COMPILED);
  {
    CUpdateScope scope;
    k = Add(*b, std::make_unique<CTestComponent>("K"));
    k->Bind("L", false, ORVCS_RESOLVED);
    k->OnCompile = [&compiles](CTestContext &) { return compiles; };
    Add(*k, std::make_unique<CTestComponent>("L"));
  }
  EXPECT_EQ(ContextOf(dev)->GetState(), ORVCS_COMPILED);
  EXPECT_NE(LoggedText(Log()).find("Dependencies of the context at /Dev could "
                                   "not be compiled."),
            std::string::npos)
      << LoggedText(Log());
  {
    CUpdateScope scope;
    compiles = true;
    delete FindChild(k, "L");
    Add(*k, std::make_unique<CTestComponent>("L"));
  }
  EXPECT_EQ(ContextOf(dev)->GetState(), ORVCS_REGISTERED);
  EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
  root->DeleteAllChildren();
}
