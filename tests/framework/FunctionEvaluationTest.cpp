// FunctionEvaluationTest.cpp: invalidation of evaluation records along their
// dependents.
#include "framework/FunctionEvaluation.h"

#include <gtest/gtest.h>

namespace {

TEST(FunctionEvaluation, ClearingStopsAtRecordsAlreadyOutOfDate) {
  // A -> B -> C, with B already out of date: C keeps its flag.
  SFunctionEvaluation a, b, c;
  a.DependentSet.insert(&b);
  b.DependentSet.insert(&c);
  a.Evaluated = true;
  c.Evaluated = true;
  ClearMarkRecursive(&a);
  EXPECT_FALSE(a.Evaluated);
  EXPECT_FALSE(b.Evaluated);
  EXPECT_TRUE(c.Evaluated);

  // All up to date: the whole chain is cleared.
  a.Evaluated = b.Evaluated = c.Evaluated = true;
  ClearMarkRecursive(&a);
  EXPECT_FALSE(b.Evaluated);
  EXPECT_FALSE(c.Evaluated);
  ClearMarkRecursive(nullptr);
}

TEST(FunctionEvaluation, SharedAndCyclicDependentsEndTheWalk) {
  // A feeds B and C, both feed D; D depends on A again.
  SFunctionEvaluation a, b, c, d;
  a.DependentSet = {&b, &c};
  b.DependentSet = {&d};
  c.DependentSet = {&d};
  d.DependentSet = {&a};
  for (SFunctionEvaluation *record : {&a, &b, &c, &d})
    record->Evaluated = true;
  ClearMarkRecursive(&b);
  for (SFunctionEvaluation *record : {&a, &b, &c, &d})
    EXPECT_FALSE(record->Evaluated);
}

} // namespace
