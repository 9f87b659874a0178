// CausalExceptionTest.cpp: the chain of causes, its text and copies.
#include "foundation/CausalException.h"

#include <gtest/gtest.h>

namespace {

// Checks that causes pile up on an exception as it travels outwards: the newest comes first in the
// formatted text, what() gives the newest message alone, and a reason line appears only where a
// reason was given.
TEST(CausalException, FormatsChainFromLastCauseToFirst) {
  CCausalException e("A", "");
  EXPECT_EQ(e.FormatCauses(), "A\n");
  EXPECT_STREQ(e.what(), "A");

  e.AddCause("B", "R");
  EXPECT_EQ(e.FormatCauses(), "B\nReason: R\nA\n");
  EXPECT_STREQ(e.what(), "B");

  CCausalException withReason("T", "Why");
  EXPECT_EQ(withReason.FormatCauses(), "T\nReason: Why\n");
}

TEST(CausalException, CopyKeepsChainAndIsIndependent) {
  CCausalException e("A", "");
  e.AddCause("B", "R");
  e.AddCause("C", "");
  CCausalException copy(e);
  EXPECT_EQ(copy.FormatCauses(), e.FormatCauses());
  EXPECT_STREQ(copy.what(), "C");

  // The chains must part here; a copy sharing one changeable chain would show D in the original
  // too.
  copy.AddCause("D", "");
  EXPECT_EQ(e.FormatCauses(), "C\nB\nReason: R\nA\n");
  EXPECT_EQ(copy.FormatCauses(), "D\nC\nB\nReason: R\nA\n");
}

TEST(CausalException, RethrownObjectKeepsAddedCauses) {
  try {
    try {
      throw CCausalException("inner", "");
    } catch (CCausalException &e) {
      e.AddCause("outer", "");
      // Rethrows the same object, which was caught by reference, so the added cause travels on
      // with it.
      throw;
    }
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "outer");
    EXPECT_EQ(dynamic_cast<const CCausalException &>(e).FormatCauses(),
              "outer\ninner\n");
  }
}

} // namespace
