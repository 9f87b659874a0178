// BatchCompileD3D9Test.cpp: batches compiled on the Direct3D 9 device: the
// batch-setup data recorded from the batch's setup, with the streams of the
// vertex format or of a bound vertex buffer collection, and the translation
// failure that ends the batch's compile.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/BufferContextDataD3D9.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "image/SamplerSetting.h"
#include "render/Batch.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/VertexBufferCollection.h"

#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeGeometrySources.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::testing::D3D9ObjectName;
using platform::testing::D9O_STATE_BLOCK;
using platform::testing::LiveD3D9Objects;

// On the device: the shader manager and pack a batch needs, the vertex
// buffers "/Engine/Buffer<i>" (Position, then TexCoord, three vertices
// each), the format "/Engine/Format" over them, and the same structures
// again in "/Engine/Other<i>" gathered by the collection
// "/Engine/Collection".
class BatchCompileD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  void SetUp() override {
    D3D9DeviceTest::SetUp();
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    CUpdateScope scope;
    CParentComponent &engine = *m_tree->Engine;
    d3d9test::AddEmptyShaderPack(engine);

    CVertexStructure position;
    position.AddMember(SVectorType(ORVST_FLOAT, 3), "Position");
    CVertexStructure texCoord;
    texCoord.AddMember(SVectorType(ORVST_FLOAT, 2), "TexCoord");
    const CVertexStructure structures[] = {position, texCoord};
    auto format = std::make_unique<CVertexFormat>("Format");
    format->AddReferenceString("Device", "/Engine/Device");
    format->SetCount(2);
    auto collection =
        std::make_unique<CVertexBufferCollection>("Collection", 2);
    for (std::uint32_t i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i);
      for (const std::string prefix : {"Buffer", "Other"}) {
        auto buffer = std::make_unique<CVertexBuffer>(prefix + n);
        buffer->AddChild(
            std::make_unique<CFakeVertexSource>("Source", structures[i], 3));
        buffer->AddReferenceString("VertexSource", "Source");
        buffer->AddReferenceString("Device", "/Engine/Device");
        engine.AddChild(std::move(buffer));
      }
      format->AddReferenceString("VertexBuffer" + n, "/Engine/Buffer" + n);
      collection->AddReferenceString("VertexBuffer" + n, "/Engine/Other" + n);
    }
    EXPECT_TRUE(
        format->AddDeclaration(CVertexDataDeclaration(0, "Position", "")));
    EXPECT_TRUE(
        format->AddDeclaration(CVertexDataDeclaration(1, "TexCoord", "")));
    engine.AddChild(std::move(format));
    engine.AddChild(std::move(collection));
  }

  // The batch goes before what it draws.
  void TearDown() override {
    {
      CUpdateScope scope;
      for (const char *name : {"Batch", "Setup"})
        if (CComponent *component = FindChild(m_tree->Engine, name)) {
          component->Detach();
          delete component;
        }
    }
    D3D9DeviceTest::TearDown();
  }

  // "/Engine/Batch" over the format, with its setup "/Engine/Setup" of the
  // settings, drawing the collection instead of the format's buffers when
  // asked.
  void AddBatch(const std::vector<CBatchSetting *> &settings,
                bool collection = false) {
    CUpdateScope scope;
    auto setup = std::make_unique<CBatchSetup>("Setup");
    for (CBatchSetting *setting : settings)
      setup->SetSetting(setting);
    m_tree->Engine->AddChild(std::move(setup));
    auto batch =
        std::make_unique<CBatch>("Batch", CComponentPath("/Engine/Format"));
    batch->AddReferenceString("Shader", "/Engine/ShaderPack");
    batch->AddReferenceString("BatchSetup", "/Engine/Setup");
    if (collection)
      batch->AddReferenceString("VertexBufferCollection", "/Engine/Collection");
    m_tree->Engine->AddChild(std::move(batch));
  }

  CBatchContext *BatchContext() {
    return dynamic_cast<CBatchContext *>(
        testsupport::FindContextAt(*m_tree->Root, "/Engine/Batch"));
  }

  // The names of the vertex buffers at the paths.
  std::vector<std::string> BufferNames(const std::vector<std::string> &paths) {
    std::vector<std::string> names;
    for (const std::string &path : paths) {
      const auto *context = dynamic_cast<CVertexBufferContext *>(
          testsupport::FindContextAt(*m_tree->Root, path));
      const auto *data =
          context ? dynamic_cast<const CVertexBufferContextDataD3D9 *>(
                        context->GetVertexBufferData())
                  : nullptr;
      names.push_back(data ? D3D9ObjectName(data->GetVertexBuffer()) : "");
    }
    return names;
  }

  // The streams of a draw made right after the batch's block is applied,
  // and the render state asked for.
  std::vector<std::string> StreamsAfterApplying(D3DRENDERSTATETYPE state,
                                                DWORD *value) {
    CBatchContext *batch = BatchContext();
    auto *data = batch ? dynamic_cast<CBatchSetupContextDataD3D9 *>(
                             batch->GetBatchSetupData())
                       : nullptr;
    if (!data) {
      ADD_FAILURE() << "no Direct3D 9 batch-setup data";
      return {};
    }
    for (UINT stream = 0; stream < 2; ++stream)
      Device()->SetStreamSource(stream, nullptr, 0, 0);
    Device()->SetVertexDeclaration(nullptr);
    EXPECT_TRUE(SUCCEEDED(data->GetStateBlock()->Apply()));
    Device()->GetRenderState(state, value);
    platform::testing::ClearD3D9Record(Device());
    Device()->BeginScene();
    Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    Device()->EndScene();
    const auto draws = platform::testing::RecordedD3D9Draws(Device());
    if (draws.empty()) {
      ADD_FAILURE() << "no draw recorded";
      return {};
    }
    return {draws.back().streams[0].buffer, draws.back().streams[1].buffer};
  }
};

// Without a collection the batch draws the format's own buffers; the
// setup's settings are in the block.
TEST_F(BatchCompileD3D9, StreamsComeFromTheVertexFormatWithoutACollection) {
  AddBatch({new CCullingSetting(ORVCUL_NONE)});
  ASSERT_EQ(testsupport::CompileFailure(BatchContext()), "");
  DWORD cull = 0;
  EXPECT_EQ(StreamsAfterApplying(D3DRS_CULLMODE, &cull),
            BufferNames({"/Engine/Buffer0", "/Engine/Buffer1"}));
  EXPECT_EQ(cull, DWORD{D3DCULL_NONE});
}

TEST_F(BatchCompileD3D9, ABoundCollectionGivesTheStreams) {
  AddBatch({new CSurfaceRemovalSetting(ORVDT_GREATER_EQUAL, false)}, true);
  ASSERT_EQ(testsupport::CompileFailure(BatchContext()), "");
  DWORD function = 0;
  EXPECT_EQ(StreamsAfterApplying(D3DRS_ZFUNC, &function),
            BufferNames({"/Engine/Other0", "/Engine/Other1"}));
  EXPECT_EQ(function, DWORD{D3DCMP_GREATEREQUAL});
}

// A setting the back end cannot translate (Direct3D 9 has no comparison
// samplers) ends the batch's compile with the translation text and leaves
// no state block behind.
TEST_F(BatchCompileD3D9, AComparisonSettingFailsTheBatchCompile) {
  AddBatch({new CCullingSetting(ORVCUL_NONE),
            new CTextureThresholdSetting(ORVTT_GREATER_EQUAL)});
  const unsigned blocks = LiveD3D9Objects(D9O_STATE_BLOCK);
  CBatchContext *batch = BatchContext();
  ASSERT_NE(batch, nullptr);
  const std::string causes = testsupport::CompileFailure(batch);
  const std::string expected =
      "Failed to compile the batch context at /Engine/Batch.\nReason: The "
      "backend-specific factory was not able to translate all batch settings "
      "to backend-specific representations.\n";
  ASSERT_GE(causes.size(), expected.size()) << causes;
  EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
  EXPECT_LT(batch->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(batch->GetBatchSetupData(), nullptr);
  EXPECT_EQ(LiveD3D9Objects(D9O_STATE_BLOCK), blocks);
}

} // namespace
