// LibraryReloadTest.cpp: on the host tree, the fixed-path library
// instances instantiate their libraries again after loading, and the
// camera definition compiles only with two 4 x 4 matrices.
#include "tests/library/support/LibraryHost.h"

#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"

#include "library/LightLibrary.h"
#include "library/TransformationLibrary.h"

#include "render/Renderer.h"

#include "framework/Constant.h"
#include "framework/ContextLookup.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Host tree with the shader libraries in it, which the fixed-path instances need to find their
// targets.
class LibraryReload : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    // After the base class, which sets up the host that this call extends.
    Host().AddShaderLibraries();
  }
};

} // namespace

// Written without a path, read back by each archive kind and placed in the
// tree, an instance finds its library again and resolves like the
// original.
TEST_F(LibraryReload, FixedPathInstancesInstantiateAgainAfterLoading) {
  const struct {
    const char *Library;
    // Hands out the base type, so both libraries go through the same loop.
    std::function<std::unique_ptr<CComponent>()> Make;
  } rows[] = {
      {"TransformationLibrary",
       [] { return std::make_unique<CTransformationLibrary>("Original"); }},
      {"LightLibrary",
       [] { return std::make_unique<CLightLibrary>("Original"); }},
  };
  using Read = std::function<std::unique_ptr<CComponent>(const CComponent *)>;
  // Each archive kind is paired with its own writer and reader. Two libraries by three archives
  // make six round trips.
  const struct {
    const char *Name;
    Read ReadBack;
  } archives[] = {
      {"text",
       [](const CComponent *c) {
         return testsupport::ReadText(testsupport::WriteText(c));
       }},
      {"binary",
       [](const CComponent *c) {
         return testsupport::ReadBinary(testsupport::WriteBinary(c));
       }},
      {"xml",
       [](const CComponent *c) {
         return testsupport::ReadXml(testsupport::WriteXml(c));
       }},
  };
  for (const auto &row : rows) {
    // The library in the tree is kept as the reference object: the checks below compare against
    // this very address.
    const CComponent *library = FindChild(Host().ShaderLibraries, row.Library);
    ASSERT_NE(library, nullptr) << row.Library;
    // Never added to the tree, so what gets written is an instance standing alone.
    const std::unique_ptr<CComponent> original = row.Make();
    for (const auto &archive : archives) {
      SCOPED_TRACE(std::string(row.Library) + " " + archive.Name);
      std::unique_ptr<CComponent> loaded = archive.ReadBack(original.get());
      ASSERT_NE(loaded, nullptr);
      // Taken before the unique_ptr is moved into the holder. The move changes the owner, not the
      // object, so the pointer can be used after the scope.
      auto *instance = dynamic_cast<CInstantiator *>(loaded.get());
      ASSERT_NE(instance, nullptr);
      // Earlier holders stay in the world, so each round needs its own name, such as
      // "LightLibraryxml" inside "LightLibraryxmlHolder".
      const std::string name = std::string(row.Library) + archive.Name;
      {
        CUpdateScope scope;
        loaded->SetName(name);
        // The light library reads its holder's position.
        auto holder = std::make_unique<CPlainParentComponent>(name + "Holder");
        holder->AddChild(std::make_unique<CConstant<CVectorValue<3, 4>>>(
            "WorldSpacePosition"));
        holder->AddChild(std::move(loaded));
        Host().World->AddChild(std::move(holder));
      }
      // Pointer equality: the loaded instance must lead to the one library in the tree, not to an
      // equal copy.
      EXPECT_EQ(instance->GetInstantiatedComponent(), library);
      CContext *context = testsupport::ContextOf(instance);
      ASSERT_NE(context, nullptr);
      // An empty text means that the context compiled. The target and its children are looked at
      // only after that.
      ASSERT_EQ(testsupport::CompileFailure(context), "");
      ASSERT_NE(context->GetTarget(), nullptr);
      EXPECT_EQ(context->GetTarget()->GetComponent(), library);
      // Every library output is reached through the instance.
      const auto *parent = dynamic_cast<const CParentComponent *>(library);
      ASSERT_NE(parent, nullptr);
      // Goes by the children the library really has, so an output added to it later is covered
      // without a change here.
      for (const SChildEntry &entry : parent->GetChildren())
        EXPECT_NE(FindChildContext(context, entry.Name, true, nullptr), nullptr)
            << entry.Name;
    }
  }
}

// The definition's context compiles with two 4 x 4 float matrices; a
// 3 x 3 view-to-projection matrix fails it, with the framework's report.
TEST_F(LibraryReload, CameraDefinitionNeedsTwoFourByFourMatrices) {
  // The rows differ only in the type of ViewToProjectionSpace, so a failure of the second can be
  // put down to the matrix size.
  const struct {
    const char *Name;
    bool Square3;
  } rows[] = {{"Camera4", false}, {"Camera3", true}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Name);
    CPathInstantiator *camera = nullptr;
    {
      CUpdateScope scope;
      // Instantiates the definition by an explicit path and supplies the matrices as plain
      // constants, because a CCamera would bring its own.
      auto instance = std::make_unique<CPathInstantiator>(
          row.Name, CComponentPath("/Definition/Camera/Base"));
      instance->AddReferenceString("ConstantManager",
                                   "/Engine/ConstantManager");
      CMatrixValue<4, 4, 4> identity;
      for (unsigned i = 0; i < 4; ++i)
        identity.At(i, i) = 1.0f;
      instance->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
          "ViewToWorldSpace", identity));
      if (row.Square3)
        instance->AddChild(std::make_unique<CConstant<CMatrixValue<3, 3, 4>>>(
            "ViewToProjectionSpace"));
      else
        instance->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
            "ViewToProjectionSpace", identity));
      camera = testsupport::AddChildTo(*Host().World, std::move(instance));
    }
    CContext *context = testsupport::ContextOf(camera);
    ASSERT_NE(context, nullptr);
    // Raised to resolved and no further: that is enough to reach the target, and the 3 x 3 row is
    // not expected to compile.
    ASSERT_EQ(context->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED);
    // The context of the definition behind the instance; this is the one whose compilation is
    // tested.
    auto *cameraContext = dynamic_cast<CCameraContext *>(context->GetTarget());
    ASSERT_NE(cameraContext, nullptr);
    const std::string failure = testsupport::CompileFailure(cameraContext);
    if (row.Square3) {
      // The wording is left open; the state below confirms that the context did not count as
      // compiled in spite of the report.
      EXPECT_NE(failure, "");
      EXPECT_LT(cameraContext->GetState(), ORVCS_COMPILED);
    } else {
      EXPECT_EQ(failure, "");
    }
  }
}
