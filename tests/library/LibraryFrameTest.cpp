// LibraryFrameTest.cpp: the camera in a frame of the renderer on the test
// device, and a shader pack of the transformation and light libraries
// compiled with the platform's HLSL compiler.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"
#include "tests/support/ContextTree.h"

#include "library/Camera.h"
#include "library/LightLibrary.h"
#include "library/TransformationLibrary.h"

#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"

#include "render/BatchSet.h"
#include "render/ConstantManager.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"
#include "render/ShaderOutput.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using Float3 = CVectorValue<3, 4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

// Fixture with one camera at /World/Camera on top of the host tree of the base class. The tests
// differ in how far they go: one runs a renderer frame, the other compiles a shader pack beside
// the camera.
class LibraryFrame : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    // The scope spans the edit of the tree and closes with SetUp, so a test body starts after the
    // update has ended.
    CUpdateScope scope;
    CMatrix4x4 position;
    // Row 3 holds the translation, as the frame test shows when it reads the camera position back
    // as (4, 5, 6).
    position.m[3][0] = 4.0f;
    position.m[3][1] = 5.0f;
    position.m[3][2] = 6.0f;
    m_camera = testsupport::AddChildTo(
        *Host().World, std::make_unique<CCamera>("Camera", position,
                                                 std::numbers::pi_v<float> / 2,
                                                 1.0f, 1.0f, 100000.0f));
  }

  CRoot &Root() { return Host().Root; }

  // Not owned: the unique_ptr went into the world, so this pointer is good only while the camera
  // stays in the tree.
  CCamera *m_camera = nullptr;
};

// The matrix held by a constant, or null. dynamic_cast passes a null pointer through, so the
// result of a failed FindChild can go straight in; a constant of another type or size gives null
// as well.
const Float4x4 *MatrixOf(CComponent *constant) {
  auto *source = dynamic_cast<CConstant<Float4x4> *>(constant);
  return source ? dynamic_cast<const Float4x4 *>(source->GetValue()) : nullptr;
}

} // namespace

// One frame with "Camera" bound copies the camera's two matrices into the
// manager unchanged; the manager's camera position follows them.
TEST_F(LibraryFrame, FrameCopiesTheCameraIntoTheConstantManager) {
  CPlainParentComponent &engine = *Host().Engine;
  CRenderer *renderer = nullptr;
  functiontest::CReader *reader = nullptr;
  {
    // One scope covers all additions, and no context is asked for until it has closed.
    CUpdateScope scope;
    // The host's TNL output collection, with no output: the frame draws
    // nothing.
    engine.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
        "Binding", "Default", "/Definition/ShaderOutputCollection/TNLOutput"));
    auto sets = std::make_unique<CSimpleBatchSet>("Sets");
    sets->AddReferenceString("Device", "/Engine/Device");
    engine.AddChild(std::move(sets));
    auto rendering = std::make_unique<CRenderer>("Renderer");
    rendering->AddReferenceString("Device", "/Engine/Device");
    rendering->AddReferenceString("BatchSet", "/Engine/Sets");
    rendering->AddReferenceString("ShaderOutputBinding", "/Engine/Binding");
    rendering->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
    rendering->AddReferenceString("Camera", "/World/Camera");
    renderer = testsupport::AddChildTo(engine, std::move(rendering));
    // The workload reference is what ties the render target manager to the renderer. Without it,
    // raising the manager's state below would have no path to the renderer.
    Host().RenderTargetManager->SetCount(1);
    Host().RenderTargetManager->AddReferenceString("Workload0",
                                                   "/Engine/Renderer");
    // The reader gives the test a way to the value: after the frame, its source is the context
    // behind this path.
    reader = testsupport::AddChildTo(
        engine,
        std::make_unique<functiontest::CReader>(
            "Reader", "/Engine/ConstantManager/WorldSpaceCameraPosition"));
  }
  // As the application's registration does for the manager it binds: the
  // manager and everything it depends on are compiled, the camera too.
  CContext *manager = testsupport::ContextOf(Host().RenderTargetManager);
  ASSERT_NE(manager, nullptr);
  // Only the manager is raised by hand. The renderer is reached through Workload0, and the camera
  // through the renderer's own reference.
  ASSERT_EQ(manager->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  auto *context =
      dynamic_cast<CRendererContext *>(testsupport::ContextOf(renderer));
  ASSERT_NE(context, nullptr);
  // The renderer was not raised directly, so this state shows that compiling the dependencies got
  // as far as it. Execute needs a compiled context.
  ASSERT_GE(context->GetState(), ORVCS_COMPILED);
  // This call is the frame. The comparisons below read what it leaves in the constant manager, so
  // they must come after it.
  ASSERT_TRUE(context->Execute());

  CConstantManager *constants = Host().ConstantManager;
  // The same child name exists under the manager and under the camera, so one loop looks up both
  // sides of each copy.
  for (const char *name : {"ViewToWorldSpace", "ViewToProjectionSpace"}) {
    const Float4x4 *copied = MatrixOf(FindChild(constants, name));
    const Float4x4 *held = MatrixOf(FindChild(m_camera, name));
    ASSERT_NE(copied, nullptr) << name;
    ASSERT_NE(held, nullptr) << name;
    // The values are compared as text, which also puts both matrices into the failure message.
    EXPECT_EQ(copied->ToString(), held->ToString()) << name;
  }
  const CDataSourceContext *source = reader->GetSource();
  ASSERT_NE(source, nullptr);
  // The value is traced from the fixture: row 3 of the camera's position matrix is (4, 5, 6), the
  // frame copies ViewToWorldSpace to the manager, and the manager's WorldSpaceCameraPosition
  // yields the same three numbers.
  const auto *position = dynamic_cast<const Float3 *>(source->GetValue());
  ASSERT_NE(position, nullptr);
  EXPECT_EQ((*position)[0], 4.0f);
  EXPECT_EQ((*position)[1], 5.0f);
  EXPECT_EQ((*position)[2], 6.0f);
  // Each logged message becomes a failure of its own, so the text is shown and not just a count.
  for (const std::string &line : Log().Messages())
    ADD_FAILURE() << line;
}

// A shader pack of the two libraries, each deriving from the pack, draws
// the transformed position with a colour constant; it compiles through
// the compile check with nothing logged.
TEST_F(LibraryFrame, ShaderPackOfTheLibrariesCompiles) {
  // Must come before the instances below, which find their libraries in the tree.
  Host().AddShaderLibraries();
  CShaderOutput *output = nullptr;
  {
    CUpdateScope scope;
    auto pack = std::make_unique<CShaderPack>("TestShader");
    // Adds a named constant to the pack. The names matter more than the values: the libraries look
    // their inputs up by these names through the base reference to the pack.
    auto addFloat3 = [&](const char *name, float x, float y, float z) {
      Float3 value;
      value[0] = x;
      value[1] = y;
      value[2] = z;
      pack->AddChild(std::make_unique<CConstant<Float3>>(name, value));
    };
    addFloat3("MeshSpacePosition", 1, 2, 3);
    addFloat3("MeshSpaceNormal", 0, 1, 0);
    addFloat3("WorldSpaceCameraPosition", 4, 5, 6);
    CVectorValue<2, 4> texCoord;
    pack->AddChild(
        std::make_unique<CConstant<CVectorValue<2, 4>>>("TexCoord0", texCoord));
    Float4x4 identity;
    for (unsigned i = 0; i < 4; ++i)
      identity.At(i, i) = 1.0f;
    pack->AddChild(
        std::make_unique<CConstant<Float4x4>>("MeshToWorldSpace", identity));
    pack->AddChild(std::make_unique<CConstant<Float4x4>>(
        "WorldToProjectionSpace", identity));
    // Only red and alpha are written; the other two keep what the default constructor gives them.
    CVectorValue<4, 4> color;
    color[0] = 1.0f;
    color[3] = 1.0f;
    pack->AddChild(
        std::make_unique<CConstant<CVectorValue<4, 4>>>("Color", color));

    auto transformation =
        std::make_unique<CTransformationLibrary>("Transformation");
    // The instance is a child of the pack, so its parent as base is the pack, where
    // MeshSpacePosition, MeshToWorldSpace and the other inputs are found.
    transformation->AddParentBaseReference(0);
    pack->AddChild(std::move(transformation));
    auto light = std::make_unique<CLightLibrary>("Light");
    light->AddParentBaseReference(0);
    pack->AddChild(std::move(light));

    auto outputs =
        std::make_unique<CShaderOutputCollection>("ShaderOutputCollection");
    outputs->AddElement("Default");
    // Parent/Parent climbs from the output over the collection to the pack, so the parameter paths
    // below can start at the pack's children Transformation and Color.
    auto shaderOutput = std::make_unique<CShaderOutput>(
        "Default", CComponentPath("Parent/Parent"), CComponentPath(""),
        CComponentPath(""), CComponentPath(""),
        CComponentPath("/Engine/Device/ShaderPipeline/SimpleShaderPipeline"));
    // Taken before the unique_ptr is moved away. The component itself stays where it is, so the
    // pointer holds while the pack is in the world.
    output = shaderOutput.get();
    // The first path names the stage and its input, the second the source. One parameter for
    // Vertex and one for Fragment give the two programs checked at the end.
    output->AddParameter(
        CComponentPath("Vertex/ProjectionSpacePosition"),
        CComponentPath("Transformation/ProjectionSpacePosition"), 0);
    output->AddParameter(CComponentPath("Fragment/Color"),
                         CComponentPath("Color"), 0);
    outputs->AddNamedChild(std::move(shaderOutput));
    pack->AddChild(std::move(outputs));
    Host().World->AddChild(std::move(pack));
  }
  // Runs after the scope has closed, on the finished tree.
  const librarytest::SCompileResult result =
      librarytest::CompileCheck(*output, Log());
  EXPECT_EQ(result.Causes, "") << result;
  EXPECT_TRUE(result.Logged.empty()) << result;
  shaderdoubles::CTestShaderFactoryContext *factory = Host().ShaderFactory();
  ASSERT_NE(factory, nullptr);
  // One creation carries both stages: the count is 1 although two programs are recorded.
  EXPECT_EQ(factory->nCreateGPUShader, 1);
  EXPECT_EQ(factory->Programs.count("Vertex"), 1u);
  EXPECT_EQ(factory->Programs.count("Fragment"), 1u);
}
