// ModelLoaderEndToEndTest.cpp: a static and a skinned model loaded into the
// real default engine tree (Direct3D 11 on the recording executor), placed
// in the room, compiled and drawn.

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/model/LoaderFixtures.h"

#include "model/AnimationImage.h"

#include "image/2DTexture.h"

#include "render/TextureContextData.h"

#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/CustomDataContext.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loadertest {
namespace {

using Lines = std::vector<std::string>;

// The skinned fixture with one weight per vertex, which the test
// libraries' skinning function takes.
std::string OneWeightSkinnedText() {
  std::string text = kSkinnedText;
  for (const auto &[from, to] :
       {std::pair<std::string, std::string>{"weights 2", "weights 1"},
        {"weights 1 0 bones", "weights 1 bones"},
        {"weights 0.5 0.5 bones", "weights 0.5 bones"},
        {"weights 0.25 0.75 bones", "weights 0.25 bones"}})
    text.replace(text.find(from), from.size(), to);
  return text;
}

class ModelLoaderEndToEnd : public librarytest::DefaultTreeTest {
protected:
  void TearDown() override {
    if (data.pRoot)
      librarytest::DeleteTree(data);
    DefaultTreeTest::TearDown();
  }

  std::string Raise(const std::string &path, ORV_CONTEXT_STATE state) {
    return librarytest::RaiseAt(data, path, state);
  }

  // The draws of one frame, each checked for validation problems. From the
  // second frame on, the shader check's effect leaves the scene target's
  // views bound as shader input into the next frame, which the runtime
  // reports as a hazard at the frame's first draw, with or without models;
  // that report alone is let pass.
  std::size_t DrawFrame(bool laterFrame = false) {
    ID3D11Device *device = librarytest::NativeDeviceOf(data);
    apptest::CTestWindowApplicationContext *application =
        librarytest::ApplicationContextOf(data);
    if (!device || !application) {
      ADD_FAILURE() << "no device or application";
      return 0;
    }
    platform::testing::ClearD3D11Record(device);
    EXPECT_TRUE(application->RenderFrame());
    const std::vector<platform::testing::SD3D11Draw> draws =
        platform::testing::RecordedD3D11Draws(device);
    for (const platform::testing::SD3D11Draw &draw : draws)
      for (const std::string &problem : draw.problems)
        if (!laterFrame ||
            problem.find("was unbound as input when bound as output "
                         "(runtime hazard)") == std::string::npos)
          ADD_FAILURE() << draw.call << ": " << problem;
    return draws.size();
  }

  CApplicationData data;
};

TEST_F(ModelLoaderEndToEnd, LoadedModelsCompileAndDraw) {
  {
    CUpdateScope scope;
    librarytest::BuildTree(data);
    librarytest::AddStandardShaderInstances(*data.pRoot);
    loadertest::LoadAndPlace(data, "Crate", WriteModel(kStaticText), -1.0f);
    loadertest::LoadAndPlace(data, "Walker", WriteModel(OneWeightSkinnedText()),
                             1.0f);
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});

  for (const char *model : {"Crate", "Walker"}) {
    SCOPED_TRACE(model);
    // The room's model refers to the definition's mesh instance and
    // skeleton.
    const std::string frame =
        "/Definition/" + std::string(model) + "/Model/Mesh/Part0/LOD0/Frame0";
    for (const char *part :
         {"", "/VertexBuffer", "/IndexBuffer", "/IndexSetCollection",
          "/IndexSetCollection/Subset0"})
      EXPECT_EQ(Raise(frame + part, ORVCS_COMPILED), "") << part;
  }

  // Two rows per bone, four floats a texel; the time range of the keys.
  const std::string skeleton = "/Definition/Walker/Model/Skeleton/";
  EXPECT_EQ(Raise(skeleton + "AnimationTexture", ORVCS_COMPILED), "");
  const auto *texture = dynamic_cast<C2DTextureContext *>(
      librarytest::ContextAt(data, skeleton + "AnimationTexture"));
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->GetContextData(), nullptr);
  EXPECT_EQ(texture->GetContextData()->Resolution.Height, 6u);
  auto *image = dynamic_cast<CAnimationImageContext *>(
      librarytest::ContextAt(data, skeleton + "AnimationImage"));
  ASSERT_NE(image, nullptr);
  image->Lock();
  ASSERT_NE(image->GetImageData(), nullptr);
  EXPECT_EQ(image->GetImageData()->Format.ToWord(), 0x040F);
  EXPECT_EQ(image->GetImageData()->Size.Height, 6u);
  image->Unlock();
  const std::string range = skeleton + "AnimationImage/AnimationImageTimeRange";
  EXPECT_EQ(Raise(range, ORVCS_COMPILED), "");
  const auto *rangeContext =
      dynamic_cast<CCustomDataContext<CVectorValue<3, 4>> *>(
          librarytest::ContextAt(data, range));
  ASSERT_NE(rangeContext, nullptr);
  const CVectorValue<3, 4> &times = rangeContext->GetComputedValue();
  EXPECT_EQ(times[0], 0.0f);
  EXPECT_EQ(times[1], 100.0f);
  EXPECT_FLOAT_EQ(times[2], 0.01f);

  // The shader check: both models' material batches and plain batches.
  for (const char *model : {"Crate", "Walker"}) {
    SCOPED_TRACE(model);
    const std::string root = "/World/DefaultRoom/" + std::string(model);
    for (const char *batch :
         {"/Batch/Subset0/Part0/LOD0/Frame0", "/PlainBatch/Part0/LOD0/Frame0"})
      EXPECT_EQ(Raise(root + batch, ORVCS_COMPILED), "") << batch;
  }
  for (const char *path : librarytest::kStandardShaderOutputs)
    EXPECT_EQ(Raise(path, ORVCS_COMPILED), "") << path;
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});

  // The shader check's own seven draws and one of each model's material.
  EXPECT_EQ(DrawFrame(), 9u);

  // A level of detail the models do not have draws nothing of them.
  for (const char *model : {"Crate", "Walker"}) {
    auto *lod = dynamic_cast<CConstant<CScalarValue<1>> *>(ResolveComponentPath(
        data.pRoot.get(), CComponentPath("/Definition/" + std::string(model) +
                                         "/Model/LODIndex")));
    ASSERT_NE(lod, nullptr);
    CUpdateScope scope;
    lod->SetValue(CScalarValue<1>(5));
  }
  EXPECT_EQ(DrawFrame(true), 7u);
  EXPECT_EQ(librarytest::Reports(NewMessages()), Lines{});
}

} // namespace
} // namespace loadertest
