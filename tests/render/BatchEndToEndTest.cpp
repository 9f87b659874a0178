// BatchEndToEndTest.cpp: a material batch set over two models of test
// batches on a Direct3D 9-like device: each frame gathers the chosen level
// of detail and frame of every part in subset order, and every chosen batch
// carries the render states its setups give it.
#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/MaterialBatchSet.h"
#include "render/ModelBatchSet.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeBatchSetupFactories.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::ContextOf;

std::unique_ptr<CBatchSetup> MakeSetup(const std::string &name,
                                       std::vector<CBatchSetting *> settings) {
  auto setup = std::make_unique<CBatchSetup>(name);
  for (CBatchSetting *setting : settings)
    setup->SetSetting(setting);
  return setup;
}

// "/Engine" holds a Direct3D 9-like device with its scaffold; "/Scene" the
// index constants, a shared setup and the material batch set "Material"
// (culling of front faces, additive blending) over "ModelA" (subset 1,
// no culling) and "ModelB" (subset 0). Each model has two parts of two
// levels of detail of two frames. ModelA/Part1/LOD1/Frame1 has its own
// setup (depth test "greater") linked to the shared one (no colour
// writes).
class BatchEndToEndTest : public testing::Test {
protected:
  BatchEndToEndTest() : m_root("Root") {
    // One update scope spans the whole build, so the tree and its references are complete when it
    // ends.
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    CPlainParentComponent *engineRaw = engine.get();
    m_root.AddChild(std::move(engine));
    // Has to be filled before MakeModel runs, because every batch made there is given this
    // scaffold.
    m_scaffold = AddFakeBatchScaffold(
        *engineRaw,
        MakeFakeDevice<CFakeD3D9BatchSetupFactoryContext>("Device"));

    auto scene = std::make_unique<CPlainParentComponent>("Scene");
    auto lod = std::make_unique<CConstant<CScalarValue<1>>>("LODIndex");
    auto frame = std::make_unique<CConstant<CScalarValue<1>>>("FrameIndex");
    // Taken before ownership moves into the tree; the test changes the choice of each frame
    // through these pointers.
    m_pLODIndex = lod.get();
    m_pFrameIndex = frame.get();
    scene->AddChild(std::move(lod));
    scene->AddChild(std::move(frame));
    scene->AddChild(MakeSetup("Shared", {new CColorOutputSetting(false)}));

    auto material = std::make_unique<CModelMaterialBatchSet>("Material");
    // Set on the material, these states reach the batches of both models unless a setup further
    // down replaces them.
    material->AddChild(
        MakeSetup("BatchSetup", {new CCullingSetting(ORVCUL_FRONT),
                                 new CAlphaBlendingSetting(ORVBLM_ADD)}));
    // ModelA is added first but has the higher subset index, so gathering in tree order would fail
    // the test.
    material->AddChild(MakeModel("ModelA", 1, true));
    material->AddChild(MakeModel("ModelB", 0, false));
    m_pMaterial = material.get();
    scene->AddChild(std::move(material));
    m_root.AddChild(std::move(scene));

    // The path resolves only now that the scene hangs below the root. The cast is unchecked, so
    // the path must match the names MakeModel gives.
    auto *special = static_cast<CParentComponent *>(
        At("/Scene/Material/ModelA/Part1/LOD1/Frame1"));
    auto setup =
        MakeSetup("BatchSetup", {new CSurfaceRemovalSetting(ORVDT_GREATER)});
    // The count of 1 goes with the single numbered reference, "BatchSetup0". Through it the batch
    // also takes on the shared setup's colour setting.
    setup->SetCount(1);
    setup->AddReferenceString("BatchSetup0", "/Scene/Shared");
    special->AddChild(std::move(setup));
  }

  std::unique_ptr<CModelBatchSet>
  MakeModel(const std::string &name, std::int32_t subset, bool withoutCulling) {
    // Each level names its parent as superset, which forms the chain from batch to material. Two
    // parts of two levels of two frames make 8 batches per model.
    auto model = std::make_unique<CModelBatchSet>(name);
    model->AddReferenceString("Superset", "Parent");
    CScalarValue<1> index;
    index.Get() = subset;
    // Held once per model and read by all of its batches through a relative path.
    model->AddChild(
        std::make_unique<CDefine<CScalarValue<1>>>("SubsetIndex", index));
    if (withoutCulling)
      model->AddChild(
          MakeSetup("BatchSetup", {new CCullingSetting(ORVCUL_NONE)}));
    for (int p = 0; p < 2; ++p) {
      auto part =
          std::make_unique<CModelPartBatchSet>(2, "Part" + std::to_string(p));
      part->AddReferenceString("Superset", "Parent");
      // An absolute path, so all parts of both models follow the same constant and switch
      // together.
      part->AddReferenceString("LODIndex", "/Scene/LODIndex");
      for (int l = 0; l < 2; ++l) {
        auto lod =
            std::make_unique<CModelLODBatchSet>(2, "LOD" + std::to_string(l));
        lod->AddReferenceString("Superset", "Parent");
        lod->AddReferenceString("FrameIndex", "/Scene/FrameIndex");
        for (int f = 0; f < 2; ++f) {
          auto batch =
              MakeFakeBatch("Frame" + std::to_string(f), m_scaffold, "");
          batch->AddReferenceString("Superset", "Parent");
          // The three steps up from a batch lead to its level of detail, its part and its model,
          // whose SubsetIndex is meant. Another level in the tree needs another step here.
          batch->AddReferenceString("SubsetIndex",
                                    "Parent/Parent/Parent/SubsetIndex");
          lod->AddChild(std::move(batch));
        }
        part->AddChild(std::move(lod));
      }
      model->AddChild(std::move(part));
    }
    return model;
  }

  CComponent *At(const std::string &path) {
    return ResolveComponentPath(&m_root, CComponentPath(path));
  }

  // Owns the whole tree; the raw pointers below point into it and are valid only while it lives.
  CRoot m_root;
  SFakeBatchScaffold m_scaffold;
  CConstant<CScalarValue<1>> *m_pLODIndex = nullptr;
  CConstant<CScalarValue<1>> *m_pFrameIndex = nullptr;
  CModelMaterialBatchSet *m_pMaterial = nullptr;
};

TEST_F(BatchEndToEndTest, FramesGatherChosenBatchesWithTheirEffectiveStates) {
  // Registers everything before the first frame; an empty string means that no error was reported.
  ASSERT_EQ(RegisterBatchSets(m_pMaterial), "");
  auto *factory = dynamic_cast<CFakeBatchSetupFactoryBase *>(
      ContextOf(At(m_scaffold.DevicePath + "/BatchSetupFactory")));
  ASSERT_NE(factory, nullptr);
  const std::size_t compiled = factory->Requests.size();
  // 2 models * 2 parts * 2 levels * 2 frames = 16: every batch asks for its setup up front, though
  // a frame draws only 4 of them.
  EXPECT_EQ(compiled, 16u);

  const std::string special = "/Scene/Material/ModelA/Part1/LOD1/Frame1";
  struct SFrame {
    std::int32_t LOD;
    std::int32_t Frame;
  };
  // Only the choice {1, 1} includes the batch with its own setup. The choice after it keeps the
  // level but changes the frame, so the special states must be gone again.
  for (const SFrame &frame : {SFrame{0, 0}, SFrame{1, 1}, SFrame{1, 0}}) {
    const std::string choice = "/LOD" + std::to_string(frame.LOD) + "/Frame" +
                               std::to_string(frame.Frame);
    SCOPED_TRACE(choice);
    CScalarValue<1> value;
    value.Get() = frame.LOD;
    m_pLODIndex->SetValue(value);
    value.Get() = frame.Frame;
    m_pFrameIndex->SetValue(value);

    std::vector<CBatchContext *> batches;
    // Gathers from the material context after both constants have changed, with no new
    // registration in between.
    static_cast<CBatchSetContext *>(ContextOf(m_pMaterial))
        ->CollectBatches(batches);
    // One batch for each of the two parts of the two models.
    ASSERT_EQ(batches.size(), 4u);
    // Subset 0 (ModelB) first; within one subset the order is open.
    const std::string prefix = "/Scene/Material/Model";
    for (std::size_t group = 0; group < 2; ++group) {
      const std::string model = prefix + (group == 0 ? "B" : "A");
      // Compared as sets, so either order of the two parts passes, while a batch from the wrong
      // model or choice does not.
      const std::set<std::string> expected = {model + "/Part0" + choice,
                                              model + "/Part1" + choice};
      const std::set<std::string> got = {
          batches[2 * group]->GetPathString(),
          batches[2 * group + 1]->GetPathString()};
      EXPECT_EQ(got, expected);
    }

    for (CBatchContext *batch : batches) {
      const std::string path = batch->GetPathString();
      SCOPED_TRACE(path);
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      const bool inA = path.rfind(prefix + "A", 0) == 0;
      auto *data =
          dynamic_cast<const CFakeBatchSetupData *>(batch->GetBatchSetupData());
      ASSERT_NE(data, nullptr);
      ASSERT_NE(data->Get<CCullingSetting>(), nullptr);
      // ModelA's own setup replaces the material's culling; ModelB has none and keeps front
      // culling.
      EXPECT_EQ(data->Get<CCullingSetting>()->Mode,
                inA ? ORVCUL_NONE : ORVCUL_FRONT);
      // ModelA's setup names only culling, so replacing one setting must not drop the material's
      // blending.
      EXPECT_EQ(data->Get<CAlphaBlendingSetting>()->BlendMode, ORVBLM_ADD);
      // Only the special batch is given a depth test in this fixture; the others are expected to
      // fall back to "less".
      EXPECT_EQ(data->Get<CSurfaceRemovalSetting>()->Mode,
                path == special ? ORVDT_GREATER : ORVDT_LESS);
      // Colour writes are off only where the shared setup is linked, which shows that the link
      // works beside the batch's own setting and the inherited ones.
      EXPECT_EQ(data->Get<CColorOutputSetting>()->WriteColor, path != special);
      EXPECT_EQ(batch->GetDevice(), ContextOf(m_scaffold.Device));
    }
  }
  // Choosing anew compiled nothing.
  EXPECT_EQ(factory->Requests.size(), compiled);
}

} // namespace
