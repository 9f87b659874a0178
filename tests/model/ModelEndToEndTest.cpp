// ModelEndToEndTest.cpp: materials of a model definition and a model
// component on the real default engine tree (Direct3D 11 on the recording
// executor).
#include "library/Material.h"
#include "library/Model.h"
#include "library/ModelDefinition.h"
#include "model/ModelMesh.h"

#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include "framework/Context.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using librarytest::ResolveCheck;

class ModelEndToEnd : public librarytest::DefaultTreeTest {
protected:
  void TearDown() override {
    if (data.pRoot)
      librarytest::DeleteTree(data);
    DefaultTreeTest::TearDown();
  }
  CParentComponent &Branch(const std::string &name) {
    return *static_cast<CParentComponent *>(FindChild(data.pRoot.get(), name));
  }
  CApplicationData data;
};

// The contexts below the component at the path that fail the resolve
// check, relative to it.
std::vector<std::string> FailedBelow(CRoot &root, const std::string &path) {
  CComponent *component = ResolveComponentPath(&root, CComponentPath(path));
  EXPECT_NE(component, nullptr) << path;
  std::vector<std::string> failed;
  if (!component)
    return failed;
  for (const librarytest::SResolveFailure &failure : ResolveCheck(*component)) {
    failed.push_back(
        failure.Path.substr(std::min(failure.Path.size(), path.size() + 1)));
  }
  return failed;
}

// The causes of a failed raise to ORVCS_RESOLVED; empty when it succeeds.
std::string ResolveFailure(CContext *context) {
  try {
    context->RaiseState(ORVCS_RESOLVED);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

struct SColourRow {
  const char *Name;
  SColor128Bit Diffuse, Specular, Emitted;
};

const SColourRow kRows[] = {
    {"Black", {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"Diffuse", {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"Specular", {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}},
    {"Both", {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}},
    {"Emission",
     {0.5f, 0.5f, 0.5f, 1},
     {0.2f, 0.2f, 0.2f, 1},
     {0.1f, 0.2f, 0.3f, 1}},
};

// A model definition "/Definition/Ship" with a material collection of the
// colour rows in its "Model", as the loader leaves it.
CModelDefinition &AddShip(CParentComponent &definitions) {
  auto ship = std::make_unique<CModelDefinition>("Ship");
  CModelDefinition &s = *ship;
  auto *model = static_cast<CParentComponent *>(FindChild(&s, "Model"));
  auto collection =
      std::make_unique<CMaterialCollection>(std::size(kRows), "Material");
  for (std::uint32_t i = 0; i < std::size(kRows); ++i) {
    auto material = std::make_unique<CMaterial>(kRows[i].Name);
    material->BuildReflectance(kRows[i].Diffuse, kRows[i].Specular, 16.0f);
    material->BuildEmission(kRows[i].Emitted);
    EXPECT_TRUE(collection->SetMaterial(i, std::move(material)));
  }
  model->AddChild(std::move(collection));
  definitions.AddChild(std::move(ship));
  return s;
}

TEST_F(ModelEndToEnd, MaterialsResolveAndTheirShadersCompile) {
  {
    CUpdateScope scope;
    librarytest::BuildTree(data);
    // The shader check's model files and mesh; the ship's first frame is
    // that mesh.
    librarytest::AddStandardShaderInstances(*data.pRoot);
    CModelDefinition &ship = AddShip(Branch("Definition"));
    auto *model = static_cast<CParentComponent *>(FindChild(&ship, "Model"));
    auto mesh = std::make_unique<CModelMesh>("Mesh", 1);
    auto part = std::make_unique<CModelPartMesh>("Part0", 1);
    auto lod = std::make_unique<CModelLODMesh>("LOD0", 1);
    lod->AddChild(std::make_unique<CPathInstantiator>(
        "Frame0", CComponentPath("/World/Model/Mesh")));
    part->AddChild(std::move(lod));
    mesh->AddChild(std::move(part));
    model->AddChild(std::move(mesh));
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  // The standard material shader's own instance fails to resolve the
  // light's unused BRDF functions (its lights look for "CosineLobePower"
  // and "WorldSpaceNormal" that no output asks for); a material may fail
  // there too, and nowhere else.
  const std::vector<std::string> standard =
      FailedBelow(*data.pRoot, "/World/Model/Material/Material0/Shader");
  for (const std::string &path : standard)
    EXPECT_EQ(path.rfind("Light/LightSource/SupportedBRDF/", 0), 0u) << path;
  for (const SColourRow &row : kRows) {
    SCOPED_TRACE(row.Name);
    const std::string material =
        std::string("/Definition/Ship/Model/Material/Material/") + row.Name;
    EXPECT_EQ(FailedBelow(*data.pRoot, material), standard);
    const librarytest::SCompileResult result = librarytest::CompileCheckAt(
        *data.pRoot, material + "/ShaderOutputCollection/Default", Log());
    EXPECT_EQ(result.Causes, "");
    EXPECT_EQ(result.Logged, std::vector<std::string>{});
  }
}

TEST_F(ModelEndToEnd, ModelInTheRoomResolvesItsDefinitionAndTransformation) {
  CMatrix4x4 placement;
  placement.m[3][0] = 1.0f;
  placement.m[3][2] = -2.0f;
  {
    CUpdateScope scope;
    librarytest::BuildTree(data);
    AddShip(Branch("Definition"));
    auto *room = static_cast<CParentComponent *>(ResolveComponentPath(
        data.pRoot.get(), CComponentPath("/World/DefaultRoom")));
    ASSERT_NE(room, nullptr);
    room->AddChild(std::make_unique<CModel>(CComponentPath("/Definition/Ship"),
                                            placement, "ActiveModel"));
  }
  EXPECT_EQ(librarytest::Reports(NewMessages()), std::vector<std::string>{});
  const std::string model = "/World/DefaultRoom/ActiveModel";
  for (const char *name :
       {"Definition", "ModelToWorldSpace", "MeshToWorldSpace"}) {
    SCOPED_TRACE(name);
    CContext *context =
        librarytest::ContextAt(data, model + "/" + std::string(name));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ResolveFailure(context), "");
  }
  // Filled by a loader only: until then they stay unresolved, with the
  // framework's messages and nothing else.
  for (const char *name : {"Mesh", "Skeleton"}) {
    SCOPED_TRACE(name);
    CContext *context =
        librarytest::ContextAt(data, model + "/" + std::string(name));
    ASSERT_NE(context, nullptr);
    EXPECT_NE(ResolveFailure(context), "");
  }
  for (const std::string &line : librarytest::Reports(NewMessages()))
    ADD_FAILURE() << line;
}

} // namespace
