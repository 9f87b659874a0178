// StringTest.cpp: CString converts to and from std::string and orders bytes
// as unsigned characters.
#include "persistence/String.h"

#include <gtest/gtest.h>

TEST(String, WrapsStandardString) {
  const std::string text = "SLight";
  CString name = text;
  EXPECT_EQ(name, "SLight");
  EXPECT_EQ(name.GetStandardString(), text);
  const std::string back = name;
  EXPECT_EQ(back, text);
  name += "[2]";
  EXPECT_EQ(name.size(), 9u);
  EXPECT_TRUE(CString().empty());

  // Byte-wise order with unsigned bytes: a prefix first, 0xE9 after 'z'.
  EXPECT_LT(CString("Light"), CString("Lights"));
  EXPECT_LT(CString("z"), CString("\xE9"));
}
