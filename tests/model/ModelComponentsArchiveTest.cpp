// ModelComponentsArchiveTest.cpp: the registration of the model's component
// classes and deep copies of materials.
#include "library/Material.h"
#include "library/Model.h"
#include "library/ModelDefinition.h"
#include "model/ModelMesh.h"

#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"

#include "image/TexturePipeline.h"

#include "framework/UpdateManager.h"

#include "persistence/RegisteredType.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace {

// Checks that seven component classes of the model have exactly one entry each in the type
// registry, and that a material collection survives cloning and both archive formats.
// RegistrationsOf walks the whole registry and counts the entries of one type, so a class that is
// not registered gives 0 and a double registration gives 2.
int RegistrationsOf(const std::type_info &type) {
  int count = 0;
  for (const CRegisteredTypeBase *entry : CRegisteredTypeBase::GetRegistry())
    count +=
        std::type_index(entry->GetRegisteredType()) == std::type_index(type);
  return count;
}

TEST(ModelComponentArchives, EachClassIsRegisteredOnce) {
  EXPECT_EQ(RegistrationsOf(typeid(CModelDefinition)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CModelMesh)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CModelPartMesh)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CModelLODMesh)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CMaterialCollection)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CMaterial)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CModel)), 1);
}

TEST(ModelComponentArchives, MaterialCopiesKeepTheirChildren) {
  CUpdateScope scope;
  CMaterialCollection collection(2, "Materials");
  auto material = std::make_unique<CMaterial>("Wood");
  material->BuildReflectance({0.5f, 0.25f, 0.0f, 1.0f},
                             {0.1f, 0.1f, 0.1f, 1.0f}, 20.0f);
  material->BuildEmission({0.0f, 0.0f, 0.3f, 1.0f});
  material->GetTexturePipeline();
  // Slot 0 is left unset on purpose of the comparison: the copies have to keep the element count
  // of 2 and the filled slot 1, not just the one material.
  ASSERT_TRUE(collection.SetMaterial(1, std::move(material)));
  const std::vector<std::string> dump = librarytest::DumpTree(collection);
  const std::unique_ptr<CComponent> copies[] = {
      std::unique_ptr<CComponent>(CloneComponent(&collection)),
      testsupport::ReadText(testsupport::WriteText(&collection)),
      testsupport::ReadBinary(testsupport::WriteBinary(&collection)),
  };
  for (const auto &copy : copies) {
    ASSERT_NE(copy, nullptr);
    // The exact type is asserted first because the static_cast below depends on it.
    ASSERT_EQ(typeid(*copy), typeid(CMaterialCollection));
    EXPECT_EQ(static_cast<CMaterialCollection &>(*copy).GetElementCount(), 2u);
    EXPECT_EQ(librarytest::DumpTree(*copy), dump);
  }
}

} // namespace
