// ScalarTypeDispatchTest.cpp: runtime element type codes reach the code of
// their canonical type or pair, and codes above 16 reach nothing.
#include "texel/ScalarTypeDispatch.h"

#include <cstdint>

#include <gtest/gtest.h>

// Checks the dispatchers that turn run-time type codes into compile-time tags. The callback
// records the tags it was given, and the tests compare them with CanonicalScalarType or count the
// calls.
TEST(ScalarTypeDispatch, EveryPairReachesItsCanonicalPair) {
  for (std::uint32_t s = 0; s < kScalarTypeCount; ++s) {
    for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
      int calls = 0;
      ORV_SCALAR_TYPE reachedSource = ORVST_DOUBLE;
      ORV_SCALAR_TYPE reachedDestination = ORVST_DOUBLE;
      const bool called =
          DispatchScalarTypePair(s, d, [&](auto source, auto destination) {
            ++calls;
            reachedSource = decltype(source)::value;
            reachedDestination = decltype(destination)::value;
          });
      SCOPED_TRACE(testing::Message() << s << " into " << d);
      EXPECT_TRUE(called);
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(reachedSource,
                CanonicalScalarType(static_cast<ORV_SCALAR_TYPE>(s)));
      EXPECT_EQ(reachedDestination,
                CanonicalScalarType(static_cast<ORV_SCALAR_TYPE>(d)));
    }
  }
  // The loop takes its expectations from CanonicalScalarType, so two of its results are pinned by
  // literal here.
  EXPECT_EQ(CanonicalScalarType(ORVST_UNSIGNED_INT_10BIT),
            ORVST_UNSIGNED_SHORT);
  EXPECT_EQ(CanonicalScalarType(ORVST_UNSIGNED_INT_10BIT_NORMALIZED),
            ORVST_UNSIGNED_SHORT_NORMALIZED);
}

TEST(ScalarTypeDispatch, CodesAboveTheLastTypeCallNothing) {
  int calls = 0;
  // The parameter pack lets one callback serve the single and the pair dispatcher.
  auto count = [&](auto...) { ++calls; };
  // 17 is the first code past the end; 256 would turn into the valid code 0 if it were narrowed to
  // 8 bits.
  for (std::uint32_t bad : {17u, 255u, 256u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DispatchScalarType(bad, count));
    EXPECT_FALSE(DispatchScalarTypePair(bad, ORVST_FLOAT, count));
    EXPECT_FALSE(DispatchScalarTypePair(ORVST_FLOAT, bad, count));
    EXPECT_FALSE(DispatchScalarTypePair(bad, bad, count));
  }
  EXPECT_EQ(calls, 0);
}
