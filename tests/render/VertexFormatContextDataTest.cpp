// VertexFormatContextDataTest.cpp: members of vertex format data and the
// ownership of their declarations.
#include "render/VertexFormatContextData.h"

#include <gtest/gtest.h>

namespace {

// Checks that a member name is accepted once and that declarations attach only to an existing
// member. CTestDeclaration raises a shared counter when built and lowers it when destroyed, so
// ownership stays visible after the pointer has been handed over.
class CTestDeclaration : public CParameterDeclaration {
public:
  explicit CTestDeclaration(int *liveCount) : m_pLive(liveCount) { ++*m_pLive; }
  ~CTestDeclaration() override { --*m_pLive; }
  std::string GetLanguageName() const override { return "HLSL"; }
  std::unique_ptr<CParameterDeclaration> Clone() const override {
    // Clones go through the counting constructor and are counted too.
    return std::make_unique<CTestDeclaration>(m_pLive);
  }
  int Compare(const CParameterDeclaration &) const override { return 0; }

private:
  // Not owned; the counter must outlive every declaration that points to it.
  int *m_pLive;
};

class CTestVertexFormat : public CVertexFormatContextData {
public:
  bool IsValid() const override { return true; }
};

TEST(VertexFormatContextData, AddMemberTwiceKeepsTheFirstFormat) {
  CTestVertexFormat format;
  EXPECT_TRUE(format.AddMember("Position", SVectorType(ORVST_FLOAT, 3)));
  // The format differs on purpose, to show which call won.
  EXPECT_FALSE(format.AddMember("Position", SVectorType(ORVST_HALF, 4)));
  ASSERT_EQ(format.GetMembers().size(), 1u);
  EXPECT_EQ(format.GetMembers().at("Position").Format,
            SVectorType(ORVST_FLOAT, 3));
}

TEST(VertexFormatContextData, DeclarationsAreOwnedByTheirMember) {
  int live = 0;
  {
    CTestVertexFormat format;
    ASSERT_TRUE(format.AddMember("Normal", SVectorType(ORVST_FLOAT, 3)));
    std::unique_ptr<CParameterDeclaration> declaration =
        std::make_unique<CTestDeclaration>(&live);
    // A refused declaration stays with the caller.
    EXPECT_FALSE(format.AddMemberDeclaration("Tangent", declaration));
    EXPECT_NE(declaration, nullptr);
    EXPECT_TRUE(format.AddMemberDeclaration("Normal", declaration));
    EXPECT_EQ(declaration, nullptr);
    // The pointer is null after the move, and null is refused without growing the list.
    EXPECT_FALSE(format.AddMemberDeclaration("Normal", declaration));
    EXPECT_EQ(format.GetMembers().at("Normal").Declarations.size(), 1u);

    declaration = std::make_unique<CTestDeclaration>(&live);
    EXPECT_TRUE(format.AddMemberDeclaration("Normal", declaration));
    EXPECT_EQ(live, 2);
    format.ClearMembers();
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(format.GetMembers().empty());

    ASSERT_TRUE(format.AddMember("Normal", SVectorType(ORVST_FLOAT, 3)));
    declaration = std::make_unique<CTestDeclaration>(&live);
    // This declaration is left for the format's destructor to free, unlike the two freed by
    // ClearMembers.
    ASSERT_TRUE(format.AddMemberDeclaration("Normal", declaration));
  }
  EXPECT_EQ(live, 0);
}

} // namespace
