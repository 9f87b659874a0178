// ImageTest.cpp: the image base classes: the file resource over images and
// the lock-driven life of an image context's data.
#include "image/Image.h"

#include "image/FileImageContext.h"

#include "tests/image/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace {

using imagetest::AddChildTo;

// Produces a 2 x 1 image on each compile and counts the compiles.
class CCountingImageContext : public CImageContext {
public:
  bool DoCompile() override {
    ++Compiles;
    m_pImageData = new CImageData();
    m_pImageData->Resize(SSize{2, 1}, SVectorType(3, 4));
    return true;
  }
  // Resetting the pointer keeps a second call harmless and lets the test see that the data is
  // gone.
  void DoDecompile() override {
    delete m_pImageData;
    m_pImageData = nullptr;
  }
  int Compiles = 0;
};

class CCountingImage : public CImage {
public:
  explicit CCountingImage(const std::string &name) : CImage(name) {}
  // Supplies the counting context that the test later finds by its path.
  CContext *CreateContext() override { return new CCountingImageContext(); }
};

class Images : public imagetest::ImageTreeTest {};

TEST_F(Images, AFileResourceWithoutPathHasOnlyItsBaseReference) {
  CFileImage *empty = nullptr;
  CFileImage *withFile = nullptr;
  {
    CUpdateScope scope;
    empty = AddChildTo(*resource, std::make_unique<CFileImage>("Empty", ""));
    withFile =
        AddChildTo(*resource, std::make_unique<CFileImage>("Full", "a.png"));
  }
  EXPECT_EQ(FindChild(empty, "File"), nullptr);
  EXPECT_TRUE(FindChild(empty, "Base0"));

  // The cast fails on null as well as on another type, so one assertion covers both before file is
  // used.
  auto *file = dynamic_cast<CFileStream<1> *>(FindChild(withFile, "File"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetFilePath(), boost::filesystem::path("a.png"));
  EXPECT_TRUE(FindChild(file, "Base0"));
  EXPECT_TRUE(FindChild(withFile, "Base0"));

  // Compared by address below: the instance has to hand out the one static table, not an equal
  // copy.
  const auto &table = CFileResource<CImage, 1>::GetStaticBindingTable();
  EXPECT_EQ(&withFile->GetBindingTable(), &table);
  EXPECT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.File.GetName(), "File");
  EXPECT_FALSE(table.File.IsOptional());
  EXPECT_EQ(table.File.GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(table.File.PropagatesChanges());
  EXPECT_TRUE(ContextAs<CFileImageContext>("/Resource/Full"));
}

TEST_F(Images, ALockedImageCompilesOnceAndKeepsItsDataUntilTheLastUnlock) {
  {
    CUpdateScope scope;
    AddChildTo(*resource, std::make_unique<CCountingImage>("Counting"));
  }
  auto *context = ContextAs<CCountingImageContext>("/Resource/Counting");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->GetImageData(), nullptr);
  EXPECT_LT(context->GetState(), ORVCS_COMPILED);

  // Two locks must cause a single compile. Unlock returns the locks still held, so the first call
  // gives 1 and keeps the data, and the second gives 0 and releases it.
  context->Lock();
  context->Lock();
  EXPECT_EQ(context->Compiles, 1);
  ASSERT_TRUE(context->GetImageData());
  EXPECT_EQ(context->GetImageData()->GetByteSize(), 8u);
  EXPECT_EQ(context->Unlock(), 1u);
  EXPECT_TRUE(context->GetImageData());
  EXPECT_EQ(context->Unlock(), 0u);
  EXPECT_EQ(context->GetImageData(), nullptr);
  EXPECT_EQ(context->GetState(), ORVCS_RESOLVED);

  // The context went back to resolved and not further, so a new lock compiles again and the count
  // rises to 2.
  context->Lock();
  EXPECT_EQ(context->Compiles, 2);
  context->Unlock();
}

TEST_F(Images, AFileImageContextWithoutDataDecompilesQuietly) {
  CFileImageContext context;
  context.DoDecompile();
  EXPECT_EQ(context.GetImageData(), nullptr);
  EXPECT_EQ(Log().Messages(), std::vector<std::string>{});
}

} // namespace
