// UpdateScopeTest.cpp: nesting of update scopes on the update manager.
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(UpdateScope, NestsAndClosesWhileUnwinding) {
  CUpdateManager &manager = GetUpdateManager();
  EXPECT_EQ(&manager, &GetUpdateManager());
  ASSERT_EQ(manager.GetNesting(), 0u);
  {
    CUpdateScope outer;
    EXPECT_EQ(manager.GetNesting(), 1u);
    {
      CUpdateScope inner;
      EXPECT_EQ(manager.GetNesting(), 2u);
    }
    EXPECT_EQ(manager.GetNesting(), 1u);
  }
  EXPECT_EQ(manager.GetNesting(), 0u);
  EXPECT_FALSE(manager.IsProcessing());

  EXPECT_THROW(
      {
        CUpdateScope scope;
        throw std::runtime_error("unwind");
      },
      std::runtime_error);
  EXPECT_EQ(manager.GetNesting(), 0u);

  // Closing a scope that was never opened is ignored.
  manager.ProcessUpdateTasks();
  EXPECT_EQ(manager.GetNesting(), 0u);
  manager.OpenScope();
  EXPECT_EQ(manager.GetNesting(), 1u);
  manager.ProcessUpdateTasks();
  EXPECT_EQ(manager.GetNesting(), 0u);
}

} // namespace
