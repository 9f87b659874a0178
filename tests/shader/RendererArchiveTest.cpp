// RendererArchiveTest.cpp: a renderer goes through an archive in a program
// on the engine alone. This executable links the engine's folders without
// demo/, so the renderer's registration must come from the engine itself.
#include "render/Renderer.h"

#include "framework/Component.h"

#include "persistence/RegisteredType.h"

#include <boost/core/demangle.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The registration objects of the class named (demangled) `name`.
int RegistrationsOf(const std::string &name) {
  int count = 0;
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    if (boost::core::demangle(type->GetRegisteredType().name()) == name)
      ++count;
  return count;
}

TEST(RendererArchive, CopiesWithoutTheDemonstration) {
  // The executable holds none of the demonstration's classes.
  ASSERT_EQ(RegistrationsOf("CGloamview"), 0);
  EXPECT_EQ(RegistrationsOf("CRenderer"), 1);

  CRenderer renderer("SceneRenderer");
  std::unique_ptr<CComponent> copy(CloneComponent(&renderer));
  const auto *read = dynamic_cast<const CRenderer *>(copy.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "SceneRenderer");
  EXPECT_EQ(&read->GetBindingTable(), &CRenderer::GetStaticBindingTable());
}

} // namespace
