// ModelDefinitionTest.cpp: the frame of a new model definition, its
// loading construction and its copies.
#include "library/ModelDefinition.h"

#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"

#include "geometry/VertexFormat.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"

#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using testsupport::ChildAt;
using testsupport::ChildNames;

namespace {

using Lines = std::vector<std::string>;

// The frame: path, class, stored path (references are stored relative to
// themselves, one "Parent" more than relative to their holder).
const Lines kFrame = {
    " : class CModelDefinition : ",
    "Definition : class CPlainParentComponent : ",
    "Model : class CPlainParentComponent : ",
    "Model/BaseShader : class CPathInstantiator : /Definition/Model/BaseShader",
    "Model/BaseShader/Transformation : class CTransformationLibrary : "
    "/Definition/ShaderLibrary/TransformationLibrary",
    "Model/BaseShader/Transformation/Base0 : class CReference : Parent/Parent",
    "Model/PlainBatch : class CPathInstantiator : "
    "Parent/Parent/Definition/Batch/Model",
    "Model/PlainBatch/BatchSetup : class CBatchSetup : ",
    "Model/PlainBatch/Model : class CReference : Parent/Parent",
    "Model/PlainBatch/ModelMesh : class CReference : Parent/Parent/Mesh",
    "Model/PlainBatch/Shader : class CReference : Parent/Parent/BaseShader",
    "Model/PlainBatch/Superset : class CReference : "
    "Parent/Parent/PlainBatchSuperset",
    "Model/PlainBatchSuperset : class CReference : /View/BatchSet/PlainScene",
    "Model/VertexFormat : class CVertexFormat : ",
    "Model/VertexFormat/Device : class CReference : /Engine/Device",
    "Model/VertexFormat/MeshSpaceNormal : class CVertexData : ",
    "Model/VertexFormat/MeshSpacePosition : class CVertexData : ",
    "Model/VertexFormat/TexCoord0 : class CVertexData : ",
    "Model/VertexFormat/VertexBuffer0 : class CReference : "
    "Parent/Parent/Mesh/Part0/LOD0/Frame0/VertexBuffer",
};

// Checks what a CModelDefinition holds right after construction. The plain constructor builds the
// fixed tree listed in kFrame, while the constructor taking SForLoading builds no children. Two
// tests look up the vertex format and the batch setup by path, because the dump shows no content
// for them. The last test holds a clone, a text copy and a binary copy against the same kFrame.
TEST(ModelDefinition, NewDefinitionHoldsExactlyTheFrame) {
  CUpdateScope scope;
  CModelDefinition definition("Ship");
  EXPECT_EQ(definition.GetName(), "Ship");
  EXPECT_EQ(ChildNames(definition), (Lines{"Definition", "Model"}));
  // Whole lists are compared, so an additional, absent or reordered component fails as well as a
  // changed reference path.
  EXPECT_EQ(librarytest::DumpTree(definition), kFrame);
}

TEST(ModelDefinition, VertexFormatDeclaresTheDefaultStructureOnBufferZero) {
  CUpdateScope scope;
  CModelDefinition definition("Ship");
  const auto *format = dynamic_cast<const CVertexFormat *>(
      ChildAt(definition, "Model/VertexFormat"));
  // The cast gives null both for an absent child and for one of another class, so this check
  // covers the two cases.
  ASSERT_NE(format, nullptr);
  Lines declared;
  for (const CVertexDataDeclaration &d : format->GetDeclarations())
    declared.push_back(std::to_string(d.iVertexBuffer) + ":" +
                       std::string(d.MemberName) + ":" + d.GetVertexDataName());
  // Each entry reads "vertex buffer:member:vertex data"; buffer 0 belongs to the reference
  // "VertexBuffer0", the one buffer reference in the frame.
  EXPECT_EQ(declared, (Lines{"0:MeshSpacePosition:MeshSpacePosition",
                             "0:MeshSpaceNormal:MeshSpaceNormal",
                             "0:TexCoord0:TexCoord0"}));
}

TEST(ModelDefinition, PlainBatchTurnsBlendingOffAndNothingElse) {
  CUpdateScope scope;
  CModelDefinition definition("Ship");
  const auto *setup = dynamic_cast<const CBatchSetup *>(
      ChildAt(definition, "Model/PlainBatch/BatchSetup"));
  ASSERT_NE(setup, nullptr);
  // A size of 1 proves the "nothing else" part: the blending setting found below has to be the
  // single entry.
  ASSERT_EQ(setup->GetSettings().size(), 1u);
  const auto *blending = setup->GetSetting<CAlphaBlendingSetting>();
  ASSERT_NE(blending, nullptr);
  EXPECT_EQ(blending->BlendMode, ORVBLM_NONE);
  // Pins the enumerator's number too, so inserting or reordering enumerators is noticed here.
  EXPECT_EQ(static_cast<int>(blending->BlendMode), 3);
}

TEST(ModelDefinition, LoadingConstructionHasNoChildren) {
  // SForLoading is a tag argument that selects the constructor without the frame; it carries no
  // data.
  CModelDefinition loaded("ModelDefinition", CModelDefinition::SForLoading{});
  EXPECT_EQ(loaded.GetName(), "ModelDefinition");
  EXPECT_TRUE(loaded.GetChildren().empty());
}

TEST(ModelDefinition, CopiesKeepTheFrame) {
  CUpdateScope scope;
  CModelDefinition definition("Ship");
  const std::unique_ptr<CComponent> copies[] = {
      std::unique_ptr<CComponent>(CloneComponent(&definition)),
      testsupport::ReadText(testsupport::WriteText(&definition)),
      testsupport::ReadBinary(testsupport::WriteBinary(&definition)),
  };
  for (const auto &copy : copies) {
    ASSERT_NE(copy, nullptr);
    // A dump alone would not be enough for the later use of the copy, so the class is checked on
    // the object itself.
    EXPECT_EQ(typeid(*copy), typeid(CModelDefinition));
    EXPECT_EQ(copy->GetName(), "Ship");
    EXPECT_EQ(librarytest::DumpTree(*copy), kFrame);
  }
}

} // namespace
