// TypeNamesTest.cpp: class names of runtime types, their order, and wide
// path joining.
#include "foundation/TypeNames.h"
#include "foundation/CausalException.h"
#include "foundation/WidePath.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Lies in the unnamed namespace and takes two arguments, so its readable name shows both the
// namespace prefix and the argument list.
template <class A, class B> struct TPairOf {};

// The runtime name carries the word "class" in front, the readable one does not. Template
// arguments are spelled out in full, including the default allocator.
TEST(TypeNames, RuntimeAndReadableClassNames) {
  EXPECT_EQ(GetRuntimeClassName(typeid(CCausalException)),
            "class CCausalException");
  EXPECT_EQ(GetReadableClassName(typeid(CCausalException)), "CCausalException");
  EXPECT_EQ(GetReadableClassName(typeid(std::vector<int>)),
            "std::vector<int, std::allocator<int> >");
  EXPECT_EQ(GetReadableClassName(typeid(TPairOf<int, unsigned long>)),
            "(anonymous namespace)::TPairOf<int, unsigned long>");
  EXPECT_EQ(GetReadableClassName(typeid(unsigned int)), "unsigned int");
}

TEST(TypeNames, CompareTypeInfos) {
  // Starts as true to show that equal types reset it to false as well as returning true.
  bool less = true;
  EXPECT_TRUE(CompareTypeInfos(less, typeid(CCausalException),
                               typeid(CCausalException)));
  EXPECT_FALSE(less);

  const std::type_info *types[] = {&typeid(int), &typeid(CCausalException),
                                   &typeid(std::string), &typeid(SCause)};
  for (const std::type_info *a : types)
    for (const std::type_info *b : types) {
      if (a == b)
        continue;
      bool ab = false, ba = false;
      EXPECT_FALSE(CompareTypeInfos(ab, *a, *b));
      EXPECT_FALSE(CompareTypeInfos(ba, *b, *a));
      // For different types exactly one direction may be less. If both or neither were, a map
      // would lose keys or its order.
      EXPECT_NE(ab, ba) << a->name() << " " << b->name();
    }
}

TEST(TypeNames, OrdersAMapKeyedByType) {
  struct Less {
    bool operator()(const std::type_info *a, const std::type_info *b) const {
      bool less = false;
      // The returned equality can be ignored, because less is false for equal types, as a map's
      // comparison requires.
      CompareTypeInfos(less, *a, *b);
      return less;
    }
  };
  std::map<const std::type_info *, int, Less> map;
  map[&typeid(int)] = 1;
  map[&typeid(float)] = 2;
  // Finds the first entry again by type and overwrites it, so two keys remain and the value
  // becomes 3.
  map[&typeid(int)] = 3;
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map[&typeid(int)], 3);
}

// A slash is inserted unless the first part is empty or already ends in one. An empty second part
// still gets it, giving "a/".
TEST(WidePath, JoinsWideTextsAsTheyAre) {
  EXPECT_EQ(JoinWidePath(L"a", L"b"), L"a/b");
  EXPECT_EQ(JoinWidePath(L"Shaders/", L"Camera.fx"), L"Shaders/Camera.fx");
  EXPECT_EQ(JoinWidePath(L"", L"b"), L"b");
  EXPECT_EQ(JoinWidePath(L"a", L""), L"a/");
  // Characters outside ASCII must pass through both parts unconverted.
  const std::wstring wide = L"Ordner\u00e4\u6587";
  EXPECT_EQ(JoinWidePath(wide, L"\u00fc.txt"), wide + L"/\u00fc.txt");
}

} // namespace
