// InstantiatorArchiveTest.cpp: the archive layouts of path instantiators and
// placeholders: the stored path, the re-targeting when one is read, and the
// children that travel with them.
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"
#include "framework/Root.h"

#include "tests/framework/ComponentDoubles.h"
#include "tests/framework/ContextDoubles.h"

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include <gtest/gtest.h>

namespace {

using testdoubles::Add;
using testdoubles::LoggedText;
using testdoubles::ReadBinary;
using testdoubles::ReadText;
using testdoubles::WriteBinary;
using testdoubles::WriteText;

class InstantiatorArchive : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    auto *definitions =
        Add(*root, std::make_unique<CDefinitionParentComponent>("Definition"));
    model = Add(*definitions, std::make_unique<CPlainParentComponent>("Model"));
    mesh = Add(*model, std::make_unique<CPlainParentComponent>("Mesh"));
    world = Add(*root, std::make_unique<CPlainParentComponent>("World"));
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }
  // Adds the copy under World and returns it as an instantiator.
  CInstantiator *Place(std::unique_ptr<CComponent> copy) {
    auto *instantiator = dynamic_cast<CInstantiator *>(copy.get());
    EXPECT_NE(instantiator, nullptr);
    if (!instantiator || !world->AddChild(std::move(copy)))
      return nullptr;
    return instantiator;
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *model = nullptr, *mesh = nullptr, *world = nullptr;
};

TEST_F(InstantiatorArchive, AnAbsolutePathIsReadBackAndRetargeted) {
  auto *m = Add(*world, std::make_unique<CPathInstantiator>(
                            "M", CComponentPath("/Definition/Model")));
  Add(*m, std::make_unique<CPlaceholder>("Mesh"));
  ASSERT_EQ(m->GetInstantiatedComponent(), model);
  const std::string text = WriteText(m);
  EXPECT_NE(text.find("17 /Definition/Model"), std::string::npos) << text;

  std::unique_ptr<CComponent> copies[] = {ReadText(text),
                                          ReadBinary(WriteBinary(m))};
  int i = 0;
  for (std::unique_ptr<CComponent> &copy : copies) {
    SCOPED_TRACE(i++);
    auto *read = dynamic_cast<CPathInstantiator *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "M");
    EXPECT_EQ(read->GetPath().GetElements(),
              (std::vector<std::string>{"Definition", "Model"}));
    EXPECT_TRUE(read->GetPath().IsAbsolute());
    // Detached, the absolute path leads nowhere.
    EXPECT_EQ(read->GetInstantiatedComponent(), nullptr);
    auto *placeholder = dynamic_cast<CPlaceholder *>(FindChild(read, "Mesh"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetInstantiatedComponent(), nullptr);

    // Attached under another name, it finds the definition again, and its
    // placeholder the definition's child.
    read->SetName("M" + std::to_string(i));
    ASSERT_EQ(Place(std::move(copy)), read);
    EXPECT_EQ(read->GetInstantiatedComponent(), model);
    EXPECT_EQ(placeholder->GetInstantiatedComponent(), mesh);
  }
  EXPECT_EQ(LoggedText(Log()), "");
}

TEST_F(InstantiatorArchive, TheLoadRetargetsAtOnce) {
  // A relative path to the instantiator's own child is found while the
  // copy is still detached.
  CPathInstantiator holder("Holder");
  holder.AddChild(std::make_unique<CPlainParentComponent>("Target"));
  holder.SetPath(CComponentPath("Target"));
  ASSERT_NE(holder.GetInstantiatedComponent(), nullptr);
  const std::unique_ptr<CComponent> copy(CloneComponent(&holder));
  auto *read = dynamic_cast<CPathInstantiator *>(copy.get());
  ASSERT_NE(read, nullptr);
  ASSERT_NE(FindChild(read, "Target"), nullptr);
  EXPECT_EQ(read->GetInstantiatedComponent(), FindChild(read, "Target"));
}

TEST_F(InstantiatorArchive, APathTextThatDoesNotParseIsIgnored) {
  auto *m = Add(*world, std::make_unique<CPathInstantiator>(
                            "M", CComponentPath("/Definition/Model")));
  std::string text = WriteText(m);
  const std::size_t at = text.find("17 /Definition/Model");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 20, "17 /Definition/Mod:l");
  const std::unique_ptr<CComponent> copy = ReadText(text);
  auto *read = dynamic_cast<CPathInstantiator *>(copy.get());
  ASSERT_NE(read, nullptr);
  // The path keeps the empty relative path it was constructed with, which
  // leads to the instantiator itself: refused with the warning only.
  EXPECT_TRUE(read->GetPath().GetElements().empty());
  EXPECT_FALSE(read->GetPath().IsAbsolute());
  EXPECT_EQ(read->GetInstantiatedComponent(), nullptr);
  const std::string logged = LoggedText(Log());
  EXPECT_EQ(logged.find("* Warning: The instantiator at path "), 0u) << logged;
  EXPECT_EQ(logged.find("* ", 1), std::string::npos) << logged;
}

TEST_F(InstantiatorArchive, ExportKeys) {
  using boost::serialization::type_info_implementation;
  EXPECT_EQ(
      type_info_implementation<CPathInstantiator>::type::get_const_instance()
          .get_key(),
      nullptr);
  EXPECT_STREQ(
      type_info_implementation<CPlaceholder>::type::get_const_instance()
          .get_key(),
      "CPlaceholder");
}

} // namespace
