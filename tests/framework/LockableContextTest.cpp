// LockableContextTest.cpp: locks that compile a context while they are held.
#include "framework/LockableContext.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

// The component owns these counters and its context writes to them through a reference, so a test
// can read the counts, or switch Fail, after the context has been created.
struct SCounts {
  int Compile = 0;
  int Decompile = 0;
  bool Fail = false;
};

class CCountingLockable : public CLockableContext {
public:
  explicit CCountingLockable(SCounts &counts) : m_counts(counts) {}
  bool DoCompile() override {
    // Counted before the throw, so a failed attempt counts as well.
    ++m_counts.Compile;
    if (m_counts.Fail)
      throw CCausalException("Cannot compile.", "Test.");
    return true;
  }
  void DoDecompile() override { ++m_counts.Decompile; }

private:
  SCounts &m_counts;
};

class CLockableComponent : public CPlainParentComponent {
public:
  explicit CLockableComponent(const std::string &name)
      : CPlainParentComponent(name) {}
  // ContextOf(file) has to yield this type; the dynamic_cast in SetUp depends on it being a
  // CLockableContext.
  CContext *CreateContext() override { return new CCountingLockable(Counts); }
  SCounts Counts;
};

class LockableContexts : public ::testing::Test {
protected:
  void SetUp() override {
    root = std::make_unique<CRoot>("Root");
    file = Add(*root, std::make_unique<CLockableComponent>("File"));
    context = dynamic_cast<CLockableContext *>(ContextOf(file));
    ASSERT_TRUE(context);
  }
  std::unique_ptr<CRoot> root;
  CLockableComponent *file = nullptr;
  CLockableContext *context = nullptr;
};

TEST_F(LockableContexts, TheLastUnlockDropsTheCompiledData) {
  EXPECT_FALSE(context->HasAutomaticCompilation());
  // Not compiled as a dependency of others.
  CTestComponent *user = Add(*root, std::make_unique<CTestComponent>("User"));
  // The user asks for File in the resolved state only, so bringing the user to the
  // dependencies-compiled state stops File at resolved with a compile count of 0.
  user->Bind("File", false, ORVCS_RESOLVED);
  user->AddReferenceString("File", "Parent/File");
  ContextOf(user)->RaiseState(ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_EQ(file->Counts.Compile, 0);

  context->Lock();
  context->Lock();
  EXPECT_GE(context->GetState(), ORVCS_COMPILED);
  EXPECT_TRUE(context->HasAutomaticCompilation());
  EXPECT_EQ(file->Counts.Compile, 1);
  EXPECT_EQ(context->Unlock(), 1u);
  EXPECT_GE(context->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(context->Unlock(), 0u);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);
  EXPECT_FALSE(context->HasAutomaticCompilation());
  EXPECT_EQ(file->Counts.Decompile, 1);

  // Without a lock nothing changes.
  context->RaiseState(ORVCS_COMPILED);
  // This compilation came from RaiseState, not from a lock. Unlock at a count of zero returns 0
  // instead of wrapping around, and leaves the compiled state alone.
  EXPECT_EQ(context->Unlock(), 0u);
  EXPECT_EQ(context->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(file->Counts.Decompile, 1);
}

TEST_F(LockableContexts, AFailedFirstLockThrowsBothCausesAndStaysUnlocked) {
  // Must be set before the first Lock, because a context that is already compiled would not call
  // DoCompile again.
  file->Counts.Fail = true;
  try {
    context->Lock();
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    const std::string text = exception.FormatCauses();
    const std::string enable =
        "Failed to enable automatic compilation for the context at /File.\n"
        "Reason: Compilation of the context has failed.\n";
    const std::string lock =
        "Failed to acquire a lock on the context at /File.\nReason: Locks are "
        "implemented by temporarily enabling automatic compilation.\n";
    // The causes are listed from the outermost inward: the lock message has to open the text,
    // while the message about automatic compilation may stand anywhere in it.
    EXPECT_EQ(text.find(lock), 0u) << text;
    EXPECT_NE(text.find(enable), std::string::npos) << text;
  }
  EXPECT_EQ(context->GetLockCount(), 0u);
  EXPECT_FALSE(context->HasAutomaticCompilation());
  EXPECT_LT(context->GetState(), ORVCS_COMPILED);

  // A later lock compiles again.
  file->Counts.Fail = false;
  context->Lock();
  // One failed attempt plus this successful one gives 2.
  EXPECT_EQ(file->Counts.Compile, 2);
  EXPECT_EQ(context->Unlock(), 0u);
}

} // namespace
