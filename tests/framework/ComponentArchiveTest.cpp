// ComponentArchiveTest.cpp: deep copies of component trees and the archive
// layouts of components: round trips, streams, failures and damaged input.
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "tests/framework/ComponentDoubles.h"
#include "tests/framework/ContextDoubles.h"

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace testdoubles;

// Root "R" with plain and definition folders and references, children added
// out of name order.
std::unique_ptr<CRoot> BuildTree() {
  auto root = std::make_unique<CRoot>("R");
  auto world = std::make_unique<CPlainParentComponent>("World");
  // References are children of the folder they are added to, so a relative path is stored with one
  // more "Parent/" in front. "Sibling/X" becomes "Parent/Sibling/X" under the name Base1, while
  // the absolute "/Definition/Camera" stays as it is.
  world->AddReferenceString("Camera", "/Definition/Camera");
  world->AddBaseReference(CComponentPath("Sibling/X"), 1);
  world->AddParentBaseReference(0);
  root->AddChild(std::move(world));
  auto definition = std::make_unique<CDefinitionParentComponent>("Definition");
  definition->AddChild(std::make_unique<CPlainParentComponent>("Camera"));
  definition->AddChild(std::make_unique<CDefinitionParentComponent>("Inner"));
  root->AddChild(std::move(definition));
  auto engine = std::make_unique<CPlainParentComponent>("Engine");
  engine->AddChild(std::make_unique<CPlainParentComponent>("Application"));
  // Already starts with "Parent/" and still gets the extra step, so the stored path is
  // "Parent/Parent/World".
  engine->AddReferenceString("World", "Parent/World");
  root->AddChild(std::move(engine));
  return root;
}

// Returns a reference in every case. ASSERT_NE cannot be used in a function that returns a value,
// so a missing component is reported without stopping and a static stand-by object is returned,
// which outlives the call.
const CReference &ReferenceAt(CComponent &start, const char *path) {
  auto *reference = dynamic_cast<CReference *>(
      ResolveComponentPath(&start, CComponentPath(path)));
  EXPECT_NE(reference, nullptr) << path;
  static const CReference none("None");
  return reference ? *reference : none;
}

TEST(ComponentArchive, DeepCopyIsAnIndependentEqualTree) {
  std::unique_ptr<CRoot> original = BuildTree();
  // Taken as text, so that it can still be compared after the original has been changed and
  // destroyed.
  const std::string listing = Listing(*original);
  // Children are listed by name and not in the order they were added: World was added first and
  // comes last.
  ASSERT_EQ(listing, " R (class CRoot)\n"
                     " 1. Definition (class CDefinitionParentComponent)\n"
                     "  1.1. Camera (class CPlainParentComponent)\n"
                     "  1.2. Inner (class CDefinitionParentComponent)\n"
                     " 2. Engine (class CPlainParentComponent)\n"
                     "  2.1. Application (class CPlainParentComponent)\n"
                     "  2.2. World (class CReference)\n"
                     " 3. World (class CPlainParentComponent)\n"
                     "  3.1. Base0 (class CReference)\n"
                     "  3.2. Base1 (class CReference)\n"
                     "  3.3. Camera (class CReference)\n");

  // The same tree goes through three routes, the direct clone, the text archive and the binary
  // archive, and all must give the same result.
  const std::unique_ptr<CComponent> copies[] = {
      std::unique_ptr<CComponent>(CloneComponent(original.get())),
      ReadText(WriteText(original.get())),
      ReadBinary(WriteBinary(original.get())),
  };
  for (const std::unique_ptr<CComponent> &copy : copies) {
    ASSERT_NE(copy, nullptr);
    auto *root = dynamic_cast<CRoot *>(copy.get());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, original.get());
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(Listing(*root), listing);
    EXPECT_EQ(ReferenceAt(*root, "/World/Camera").GetPath().ToString(),
              "/Definition/Camera");
    EXPECT_EQ(ReferenceAt(*root, "/World/Base1").GetPath().ToString(),
              "Parent/Sibling/X");
    EXPECT_EQ(ReferenceAt(*root, "/World/Base0").GetPath().ToString(),
              "Parent/Parent");
    EXPECT_EQ(ReferenceAt(*root, "/Engine/World").GetPath().ToString(),
              "Parent/Parent/World");
    // The listing shows class names only; this checks that the behaviour of the derived class came
    // back too.
    EXPECT_TRUE(
        static_cast<CParentComponent *>(
            ResolveComponentPath(root, CComponentPath("/Definition/Inner")))
            ->IsDefinitionParent());
  }
  // Copying must leave no update scope open, or later tests would start inside one.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);

  // The copy lives on without the original.
  const std::unique_ptr<CComponent> &copy = copies[0];
  // Rename, empty and destroy the original in turn; a copy that shared a name or a child with it
  // would show it in the listing.
  original->SetName("Changed");
  original->DeleteAllChildren();
  original.reset();
  EXPECT_EQ(Listing(*copy), listing);
  EXPECT_EQ(
      ResolveComponentPath(copy.get(), CComponentPath("/Engine/Application"))
          ->GetPathString(),
      "/Engine/Application");
}

TEST(ComponentArchive, SubtreeCopyIsParentless) {
  std::unique_ptr<CRoot> root = BuildTree();
  CComponent *engine = FindChild(root.get(), "Engine");
  std::unique_ptr<CComponent> copy(CloneComponent(engine));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetParent(), nullptr);
  // A component without a parent that is not a root has an empty path, unlike a root, whose path
  // is "/".
  EXPECT_EQ(copy->GetPathString(), "");
  EXPECT_EQ(Listing(*copy), Listing(*engine));

  EXPECT_EQ(CloneComponent(nullptr), nullptr);
  EXPECT_EQ(CopyComponentTree(nullptr), nullptr);
  // Null is a valid thing to write: the stream is readable and gives null again.
  EXPECT_EQ(ReadBinary(WriteBinary(nullptr)), nullptr);
}

TEST(ComponentArchive, SameSubtreeGivesIdenticalStreams) {
  std::unique_ptr<CRoot> root = BuildTree();
  const CComponent *world = FindChild(root.get(), "World");
  // Equal bytes mean that nothing which differs between runs of the writer, such as an address,
  // gets into the stream.
  EXPECT_EQ(WriteBinary(world), WriteBinary(world));
  EXPECT_EQ(WriteText(root.get()), WriteText(root.get()));
  // The copy of a copy writes the same stream.
  std::unique_ptr<CComponent> copy(CloneComponent(root.get()));
  // Holds only if loading restores the order of the children as well as their contents.
  EXPECT_EQ(WriteBinary(copy.get()), WriteBinary(root.get()));
}

TEST(ComponentArchive, LoadReplacesConstructorChildrenAndKeepsStoredNames) {
  // The list of names is shared by all objects of the class, so entries from earlier constructions
  // are removed first.
  CDefaultChildComponent::ConstructedNames().clear();
  CDefaultChildComponent empty("Holder");
  ASSERT_EQ(empty.GetChildren().size(), 1u);
  // The constructor adds one child by itself. Deleting it gives a stored count of 0, while the
  // object built during loading starts with a child again, which the load must then remove.
  empty.DeleteAllChildren();
  std::unique_ptr<CComponent> copy(CloneComponent(&empty));
  ASSERT_NE(copy, nullptr);
  // Constructed under the default name, then given the stored one.
  EXPECT_EQ(CDefaultChildComponent::ConstructedNames(),
            (std::vector<std::string>{"Holder", "DefaultChildComponent"}));
  EXPECT_EQ(copy->GetName(), "Holder");
  EXPECT_TRUE(
      static_cast<CParentComponent *>(copy.get())->GetChildren().empty());

  CDefaultChildComponent full("Full");
  full.AddChild(std::make_unique<CPlainParentComponent>("Other"));
  std::unique_ptr<CComponent> fullCopy(CloneComponent(&full));
  // Here one stored child has the same name as the one the constructor made, and there must be
  // neither a second one nor a missing one.
  EXPECT_EQ(Listing(*fullCopy), Listing(full));

  // A root under another name, and a folder named "Root".
  CRoot world("World");
  world.AddChild(std::make_unique<CPlainParentComponent>("Root"));
  std::unique_ptr<CComponent> worldCopy(CloneComponent(&world));
  EXPECT_EQ(worldCopy->GetName(), "World");
  EXPECT_NE(FindChild(static_cast<CParentComponent *>(worldCopy.get()), "Root"),
            nullptr);
}

TEST(ComponentArchive, ChildThatFailsToWriteNamesThePath) {
  CRoot root("R");
  auto *parent = new CPlainParentComponent("P");
  root.AddChildPointer(parent);
  for (const char *name : {"A", "B", "D"})
    parent->AddChild(std::make_unique<CPlainParentComponent>(name));
  // Added last, but by name it belongs between B and D, so the failure falls in the middle of the
  // children.
  parent->AddChild(std::make_unique<CThrowingComponent>("C"));
  try {
    std::unique_ptr<CComponent> copy(CloneComponent(parent));
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    // The copy starts at P, yet the message gives "/P", because the path is taken from the tree
    // the component lives in.
    EXPECT_STREQ(exception.what(), "Failed to serialize the component at /P.");
    // The causes run from the outside in: the message of the parent, the child it failed at, and
    // then the exception thrown by the child itself.
    EXPECT_EQ(exception.FormatCauses(),
              "Failed to serialize the component at /P.\n"
              "Reason: The child named C could not be serialized.\n"
              "Cannot save.\nReason: Test.\n");
  }
  // The exception must close the scopes on its way out as well.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentArchive, UnregisteredClassGivesOneCausePerParentLevel) {
  CRoot root("R");
  auto *a = new CPlainParentComponent("A");
  root.AddChildPointer(a);
  a->AddChild(std::make_unique<CUnregisteredComponent>("U"));
  try {
    std::unique_ptr<CComponent> copy(CloneComponent(&root));
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    // Root and A each add a message with their own path. The innermost error is no causal
    // exception, so its text is appended to the reason of A.
    const std::string expected =
        "Failed to serialize the component at /.\n"
        "Reason: The child named A could not be serialized.\n"
        "Failed to serialize the component at /A.\n"
        "Reason: The following exception occurred while serializing the child "
        "named U:\nunregistered class";
    // Only the beginning is compared, since the rest of the text after "unregistered class" is
    // worded by the library.
    EXPECT_EQ(exception.FormatCauses().substr(0, expected.size()), expected);
  }
}

// The binary stream of a parent without children ends with its 8-byte
// "ChildCount"; a child's pointer follows it.
TEST(ComponentArchive, DamagedStreams) {
  CPlainParentComponent empty("P");
  const std::string bytes0 = WriteBinary(&empty);
  // The code below subtracts 8 from the size, which would wrap around for a shorter stream.
  ASSERT_GE(bytes0.size(), 8u);
  EXPECT_EQ(bytes0.substr(bytes0.size() - 8), std::string(8, '\0'));

  CPlainParentComponent one("P");
  one.AddChild(std::make_unique<CPlainParentComponent>("C"));
  const std::string bytes1 = WriteBinary(&one);
  // Up to the count both streams are equal, so bytes0 tells where the count of bytes1 lies.
  ASSERT_EQ(bytes1.substr(0, bytes0.size() - 8),
            bytes0.substr(0, bytes0.size() - 8));
  // The lowest byte comes first: a 1 followed by seven zeros is the count 1.
  EXPECT_EQ(bytes1.substr(bytes0.size() - 8, 8),
            std::string("\x01", 1) + std::string(7, '\0'));

  // A null child is skipped.
  const std::string withNull = WriteBinary(&empty, 1);
  // Joined from two streams: everything up to and including the count of 1 from bytes1, then what
  // follows the count in withNull.
  const std::string nullChild =
      bytes1.substr(0, bytes0.size()) + withNull.substr(bytes0.size());
  std::unique_ptr<CComponent> read = ReadBinary(nullChild);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetName(), "P");
  EXPECT_TRUE(
      static_cast<CParentComponent *>(read.get())->GetChildren().empty());

  // A count of 2^32 with no child behind it ends with a stream error.
  std::string huge = bytes0;
  // Byte 4 of the 8-byte count, worth 256^4 = 2^32. A reader that kept only 32 bits would see 0
  // and load without an error.
  huge[huge.size() - 4] = 1;
  try {
    ReadBinary(huge);
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_STREQ(exception.what(),
                 "Failed to deserialize a component named P.");
    const std::string reason = "Reason: The following exception occurred:\n";
    // The reason must begin right after the message and its line break, hence the length plus 1.
    EXPECT_EQ(exception.FormatCauses().find(reason),
              std::strlen(exception.what()) + 1);
  }

  // A stream cut inside a grandchild: each parent level adds its cause.
  CPlainParentComponent top("Top");
  auto *middle = new CPlainParentComponent("Middle");
  top.AddChildPointer(middle);
  middle->AddChild(std::make_unique<CPlainParentComponent>("Leaf"));
  const std::string full = WriteBinary(&top);
  try {
    // Leaf is written last, so the stream ends with its count, of which 5 of the 8 bytes remain.
    ReadBinary(full.substr(0, full.size() - 3));
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_STREQ(exception.what(),
                 "Failed to deserialize a component named Top.");
    // The first three lines have 146 characters, so the comparison ends inside the word "Reason"
    // of the fourth. It covers the messages of Top and Middle and leaves out the text of the
    // stream error.
    EXPECT_EQ(
        exception.FormatCauses().substr(0, 150),
        std::string("Failed to deserialize a component named Top.\n"
                    "Reason: One of its children could not be serialized.\n"
                    "Failed to deserialize a component named Middle.\n"
                    "Reason: The following exception occurred:\n")
            .substr(0, 150));
  }
}

TEST(ComponentArchive, RootLoadClosesItsScope) {
  CRoot root("R");
  root.AddChild(std::make_unique<CPlainParentComponent>("A"));
  std::unique_ptr<CComponent> copy = ReadBinary(WriteBinary(&root));
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);

  CRoot empty("R");
  std::string damaged = WriteBinary(&empty);
  // The last byte is the highest of the count, so 0x7F asks for far more children than the stream
  // can hold, and the load fails while its scope is open.
  damaged[damaged.size() - 1] = 0x7F;
  EXPECT_THROW(ReadBinary(damaged), CCausalException);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);

  // Inside an open scope the load only nests.
  {
    CUpdateScope scope;
    std::unique_ptr<CComponent> nested = ReadBinary(WriteBinary(&root));
    // One level is left, the one opened here. A load that closed too much would give 0, and one
    // that left its own scope open would give 2.
    EXPECT_EQ(GetUpdateManager().GetNesting(), 1u);
  }
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST(ComponentArchive, ExportKeys) {
  using boost::serialization::type_info_implementation;
  // The key is written to the stream for an object stored through a base pointer. Changing one
  // makes streams written with the old key unreadable.
  EXPECT_STREQ(type_info_implementation<
                   CPlainParentComponent>::type::get_const_instance()
                   .get_key(),
               "CPlainParentComponent");
  EXPECT_STREQ(type_info_implementation<
                   CDefinitionParentComponent>::type::get_const_instance()
                   .get_key(),
               "CDefinitionParentComponent");
  EXPECT_STREQ(type_info_implementation<CReference>::type::get_const_instance()
                   .get_key(),
               "CReference");
  EXPECT_STREQ(
      type_info_implementation<CContextPath>::type::get_const_instance()
          .get_key(),
      "CContextPath");
  // Null means that no key was exported. Trees under a CRoot are copied all the same, as the first
  // test shows, so loading a root must not come to depend on such a key.
  EXPECT_EQ(
      type_info_implementation<CRoot>::type::get_const_instance().get_key(),
      nullptr);
  EXPECT_EQ(type_info_implementation<CComponentPath>::type::get_const_instance()
                .get_key(),
            nullptr);
}

TEST(ComponentArchive, ContextPathRoundTrip) {
  // An empty path, the root alone, a relative path and an absolute one.
  const char *texts[] = {"", "/", "Parent/Sibling/X", "/World/Camera"};
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    CPlainParentComponent holder("Holder");
    // Built directly and not through AddReferenceString, so the path is kept as written, without
    // an extra "Parent/".
    holder.AddChild(std::make_unique<CReference>("Ref", CComponentPath(text)));
    std::unique_ptr<CComponent> copy(CloneComponent(&holder));
    const auto *reference = dynamic_cast<const CReference *>(
        FindChild(static_cast<CParentComponent *>(copy.get()), "Ref"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetPath(), CContextPath(CComponentPath(text)));
    EXPECT_EQ(reference->GetPath().ToString(), text);
  }
}

} // namespace
