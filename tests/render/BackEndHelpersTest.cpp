// BackEndHelpersTest.cpp: COM release, ATL exceptions, case conversion,
// lookup by name and texture data sizes.
#include "render/BackEndHelpers.h"
#include "render/TextureContextData.h"

#include "tests/render/fakes/CountingComObject.h"

#include <atlexcept.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The object lives on the stack and only counts its releases. The helper does not null the
// caller's pointer, so callers must not take a non-null pointer as a sign that the reference is
// still held.
TEST(BackEndHelpers, ReleaseComObjectReleasesOnceAndLeavesThePointer) {
  CCountingComObject object;
  CCountingComObject *pointer = &object;
  ReleaseComObject(&pointer);
  EXPECT_EQ(object.m_Releases, 1);
  EXPECT_EQ(pointer, &object);

  // Null is accepted at both levels: a pointer that is null, and no pointer at all. The latter
  // needs the template argument spelled out, since nullptr gives nothing to deduce it from.
  CCountingComObject *null = nullptr;
  ReleaseComObject(&null);
  ReleaseComObject<CCountingComObject>(nullptr);
}

TEST(BackEndHelpers, ThrowAtlExceptionCarriesTheResult) {
  try {
    ThrowAtlException(E_FAIL);
    FAIL() << "no exception";
  } catch (const CAtlException &exception) {
    EXPECT_EQ(exception.m_hr, E_FAIL);
    EXPECT_EQ(static_cast<HRESULT>(exception), E_FAIL);
  }
}

TEST(BackEndHelpers, CaseConversion) {
  std::string profile = "vs_5_0";
  ToUpperInPlace(profile);
  EXPECT_EQ(profile, "VS_5_0");
  // Mixed case, a digit and an underscore: only the letters may change.
  std::string semantic = "TexCoord_1";
  ToLowerInPlace(semantic);
  EXPECT_EQ(semantic, "texcoord_1");
}

struct SNamed {
  std::string name;
  int id;
  const std::string &GetName() const { return name; }
};

TEST(BackEndHelpers, FindByNameGivesTheFirstExactMatchOrTheEnd) {
  // The ids tell equal names apart: the first "Pixel" must win over the second, "pixel" must not
  // match it, and the prefix "Pix" must find nothing.
  const std::vector<SNamed> stages = {
      {"Vertex", 0}, {"Pixel", 1}, {"Pixel", 2}, {"pixel", 3}};
  EXPECT_EQ(FindByName(stages.begin(), stages.end(), "Pixel")->id, 1);
  EXPECT_EQ(FindByName(stages.begin(), stages.end(), "pixel")->id, 3);
  EXPECT_EQ(FindByName(stages.begin(), stages.end(), "Pix"), stages.end());
  // An empty range returns its own end, which here equals begin.
  EXPECT_EQ(FindByName(stages.begin(), stages.begin(), "Vertex"),
            stages.begin());
}

TEST(BackEndHelpers, IncludeBuffersKeepCopies) {
  CIncludeBufferList list;
  {
    // The source string is changed and then destroyed, so the check on the first entry passes only
    // if the list owns a copy.
    std::string text = "float4 a;";
    AppendIncludeBuffer(list, text);
    text = "changed";
  }
  // Empty text still takes up an entry, hence the size of 2.
  AppendIncludeBuffer(list, "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front(), "float4 a;");
  DestroyStringList(list);
  EXPECT_TRUE(list.empty());
}

class CTestTexture2D : public C2DTextureContextData {
public:
  bool IsValid() const override { return true; }
};
class CTestTexture3D : public C3DTextureContextData {
public:
  bool IsValid() const override { return true; }
};

TEST(TextureContextData, TexelCountAndInitialTexelType) {
  CTestTexture2D texture2D;
  EXPECT_EQ(texture2D.GetTexelCount(), 0u);
  EXPECT_EQ(texture2D.TexelType.Category, ORVTC_COLOR);
  EXPECT_FALSE(texture2D.TexelType.IsSpecified());
  texture2D.Resolution = {16, 8};
  EXPECT_EQ(texture2D.GetTexelCount(), 128u);

  CTestTexture3D texture3D;
  texture3D.Width = 8;
  texture3D.Height = 8;
  texture3D.Depth = 4;
  // 8 * 8 * 4 = 256, so the depth counts as a full factor.
  EXPECT_EQ(texture3D.GetTexelCount(), 256u);
  EXPECT_FALSE(texture3D.TexelType.IsSpecified());
}

} // namespace
