// ModelComponentTest.cpp: the model component's name, path, references and
// transformation constant.
#include "library/Model.h"

#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"

#include "framework/Constant.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using librarytest::ReferencePath;
using testsupport::ChildNames;

namespace {

using Names = std::vector<std::string>;
using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;

// Checks what CModel derives from the definition path, the matrix and the optional name it is
// given: its own name and path, its reference children and the constant "ModelToWorldSpace".
// Transformation looks that constant up and returns its current value; if it is absent or of
// another type, it records a failure and returns a shared default, so the caller can go on. Each
// test opens a CUpdateScope before it builds or changes components and keeps it to its end.
const CMatrixValue<4, 4, 4> &Transformation(const CModel &model) {
  const auto *constant = dynamic_cast<const CMatrixConstant *>(
      FindChild(&model, "ModelToWorldSpace"));
  EXPECT_NE(constant, nullptr);
  static const CMatrixValue<4, 4, 4> none;
  return constant ? constant->GetCurrentValue() : none;
}

TEST(ModelComponent, NamesComeFromTheNameOrTheDefinition) {
  struct SCase {
    const char *Definition;
    const char *Name;
    const char *Expected;
  };
  // A given name wins; without one the last element of the definition path is used, and a path
  // without elements, "" or "/", falls back to "Model".
  const SCase cases[] = {
      {"/Definition/AnimatedModelDefinition", "", "AnimatedModelDefinition"},
      {"/Definition/Ship", "ActiveModel", "ActiveModel"},
      {"Relative/Ship", "", "Ship"},
      {"", "", "Model"},
      {"", "Given", "Given"},
      {"/", "", "Model"},
  };
  CUpdateScope scope;
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Definition);
    const CModel model{CComponentPath(c.Definition), CMatrix4x4(), c.Name};
    EXPECT_EQ(model.GetName(), c.Expected);
  }
  EXPECT_EQ(CModel().GetName(), "Model");
  EXPECT_TRUE(CModel().GetChildren().empty());
  EXPECT_TRUE(CModel().GetPath().GetElements().empty());
}

TEST(ModelComponent, DefinitionGivesPathAndReferences) {
  CUpdateScope scope;
  const CModel model(CComponentPath("/Definition/AnimatedModelDefinition"),
                     CMatrix4x4());
  // The model's path is the definition's path with "Model" appended, and the reference
  // "Definition" below stores the same path.
  EXPECT_EQ(model.GetPath().ToString(),
            "/Definition/AnimatedModelDefinition/Model");
  EXPECT_EQ(ChildNames(model), (Names{"Definition", "Mesh", "MeshToWorldSpace",
                                      "ModelToWorldSpace", "Skeleton"}));
  EXPECT_EQ(ReferencePath(model, "Definition"),
            "/Definition/AnimatedModelDefinition/Model");
  // "Parent" steps from the reference to the model that holds it, so Mesh and Skeleton go through
  // the model's own "Definition" child and do not repeat the definition's path.
  EXPECT_EQ(ReferencePath(model, "Mesh"), "Parent/Definition/Mesh");
  EXPECT_EQ(ReferencePath(model, "Skeleton"), "Parent/Definition/Skeleton");
  EXPECT_EQ(ReferencePath(model, "MeshToWorldSpace"),
            "Parent/ModelToWorldSpace");

  // A relative definition is reached from the model.
  const CModel relative(CComponentPath("Parent/Ship"), CMatrix4x4());
  EXPECT_EQ(relative.GetPath().ToString(), "Parent/Ship/Model");
  // The reference sits one level below the model, so a relative path gains one more "Parent" than
  // the model's own path has.
  EXPECT_EQ(ReferencePath(relative, "Definition"), "Parent/Parent/Ship/Model");
}

TEST(ModelComponent, EmptyRelativeDefinitionGivesOnlyTheTransformation) {
  CUpdateScope scope;
  const CModel model(CComponentPath(""), CMatrix4x4(), "");
  // With no path there is nothing for Definition, Mesh and Skeleton to refer to, so the two
  // transformation children are all that remain.
  EXPECT_TRUE(model.GetPath().GetElements().empty());
  EXPECT_FALSE(model.GetPath().IsAbsolute());
  EXPECT_EQ(ChildNames(model),
            (Names{"MeshToWorldSpace", "ModelToWorldSpace"}));
}

TEST(ModelComponent, MatrixIsStoredUntransposed) {
  CUpdateScope scope;
  CMatrix4x4 identity;
  const CModel plain(CComponentPath("/D"), identity);
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(Transformation(plain).At(r, c), r == c ? 1.0f : 0.0f)
          << r << "," << c;

  // Row vectors: the translation is the last row, and stays there.
  CMatrix4x4 moved;
  moved.m[3][0] = 2.0f;
  moved.m[3][1] = -3.0f;
  moved.m[3][2] = 4.5f;
  moved.m[0][1] = 0.25f; // an asymmetric entry shows any transpose
  const CModel model(CComponentPath("/D"), moved);
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(Transformation(model).At(r, c), moved.m[r][c]) << r << "," << c;
  EXPECT_EQ(Transformation(model).At(3, 0), 2.0f);
  EXPECT_EQ(Transformation(model).At(3, 1), -3.0f);
  EXPECT_EQ(Transformation(model).At(3, 2), 4.5f);
  // A transposed matrix would have the 2 of element (3, 0) here.
  EXPECT_EQ(Transformation(model).At(0, 3), 0.0f);
}

TEST(ModelComponent, SecondDefinitionReplacesEverything) {
  CUpdateScope scope;
  CModel model(CComponentPath("/Definition/First"), CMatrix4x4(), "Model");
  CMatrix4x4 moved;
  moved.m[3][0] = 7.0f;
  model.SetDefinition(CComponentPath("/Definition/Second"), moved);
  EXPECT_EQ(model.GetName(), "Model");
  EXPECT_EQ(model.GetPath().ToString(), "/Definition/Second/Model");
  // The same five names as after construction show that the second call replaced the children and
  // added no duplicates.
  EXPECT_EQ(ChildNames(model), (Names{"Definition", "Mesh", "MeshToWorldSpace",
                                      "ModelToWorldSpace", "Skeleton"}));
  EXPECT_EQ(ReferencePath(model, "Definition"), "/Definition/Second/Model");
  EXPECT_EQ(Transformation(model).At(3, 0), 7.0f);

  // An empty relative definition keeps the path and the references and
  // replaces only the transformation.
  model.SetDefinition(CComponentPath(""), CMatrix4x4());
  EXPECT_EQ(model.GetPath().ToString(), "/Definition/Second/Model");
  EXPECT_EQ(ChildNames(model).size(), 5u);
  EXPECT_EQ(Transformation(model).At(3, 0), 0.0f);
}

TEST(ModelComponent, CopiesKeepPathReferencesAndMatrix) {
  CUpdateScope scope;
  CMatrix4x4 moved;
  moved.m[3][1] = 5.0f;
  const CModel model(CComponentPath("/Definition/Ship"), moved, "Active");
  // The dump of the source is the yardstick for a clone, a text archive copy and a binary archive
  // copy.
  const std::vector<std::string> dump = librarytest::DumpTree(model);
  const std::unique_ptr<CComponent> copies[] = {
      std::unique_ptr<CComponent>(CloneComponent(&model)),
      testsupport::ReadText(testsupport::WriteText(&model)),
      testsupport::ReadBinary(testsupport::WriteBinary(&model)),
  };
  for (const auto &copy : copies) {
    ASSERT_NE(copy, nullptr);
    // typeid of the dereferenced pointer gives the dynamic type, so a copy that came back as
    // another class stops the test before the static_cast below relies on it.
    ASSERT_EQ(typeid(*copy), typeid(CModel));
    EXPECT_EQ(librarytest::DumpTree(*copy), dump);
    EXPECT_EQ(Transformation(static_cast<const CModel &>(*copy)).At(3, 1),
              5.0f);
  }
}

} // namespace
