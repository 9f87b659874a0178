// ArchiveNumberCheckTest.cpp: the engine's input archives refuse a pointer
// to an object they have read before and a class name whose class number
// Boost's class table does not allow, and the binary kinds a truth value
// other than 0 or 1, with an error naming the archive; what Boost's writers
// write keeps loading.
#include "persistence/ArchiveBounds.h"
#include "persistence/LoadedObjects.h"
#include "persistence/RegisteredType.h"

#include "foundation/ScalarValue.h"

#include "foundation/ComponentPath.h"

#include "framework/ComponentArchive.h"
#include "framework/PlainParentComponent.h"

#include "render/BatchSetting.h"

#include "tests/persistence/ArchiveBytes.h"
#include "tests/support/SourceTree.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

using archivebytes::EKind;
using archivebytes::Patch;
using archivebytes::Word16;
using archivebytes::Word64;
using archivebytes::WriteArchive;

const char *const kKinds[] = {"binary", "text", "polymorphic binary"};

struct SCheckNode {
  int Value = 0;
  virtual ~SCheckNode() = default;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::make_nvp("Value", Value);
  }
};

struct SCheckDerivedNode : SCheckNode {
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::make_nvp(
        "Base", boost::serialization::base_object<SCheckNode>(*this));
  }
};

// Not polymorphic: Boost never reads a class name for its pointers.
struct SCheckPlain {
  int Value = 0;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::make_nvp("Value", Value);
  }
};

// Reads with read(archive) from the kind's engine input archive, after
// RegisterAllTypes when registerAll; the error's text, "" when none.
template <class Read>
std::string ReadArchive(EKind kind, const std::string &bytes, Read read,
                        bool registerAll = false) {
  std::istringstream stream(bytes);
  try {
    if (kind == EKind::Binary) {
      CBinaryInputArchive archive(stream);
      if (registerAll)
        RegisterAllTypes(archive);
      read(archive);
    } else if (kind == EKind::Text) {
      CTextInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      if (registerAll)
        RegisterAllTypes(archive);
      read(archive);
    } else {
      CPolymorphicBinaryInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      if (registerAll)
        RegisterAllTypes(archive);
      read(archive);
    }
  } catch (const CArchiveBoundException &error) {
    return error.what();
  }
  return "";
}

using boost::serialization::make_nvp;

TEST(ArchiveNumberCheck, PointerToAnObjectReadBeforeFails) {
  // Boost writes an object met again as its number; read through a pointer
  // it would hand back the earlier object, owned elsewhere.
  for (const EKind kind :
       {EKind::Binary, EKind::Text, EKind::PolymorphicBinary}) {
    const std::string text =
        std::string("The ") + kKinds[static_cast<int>(kind)] +
        " archive holds a pointer to the object number 0, an object it has "
        "read before; each of its pointers must own an object of its own.";
    SCOPED_TRACE(kKinds[static_cast<int>(kind)]);
    SCheckNode node;
    node.Value = 7;
    const SCheckNode *pointer = &node;

    // The same object through two pointers.
    const std::string twice = WriteArchive(kind, [&](auto &archive) {
      archive << make_nvp("A", pointer) << make_nvp("B", pointer);
    });
    std::unique_ptr<SCheckNode> first, second;
    EXPECT_EQ(ReadArchive(kind, twice,
                          [&](auto &archive) {
                            SCheckNode *a = nullptr, *b = nullptr;
                            archive >> make_nvp("A", a);
                            first.reset(a);
                            archive >> make_nvp("B", b);
                            second.reset(b);
                          }),
              text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Value, 7);
    EXPECT_FALSE(second);

    // A pointer to an object read in place.
    const std::string inPlace = WriteArchive(kind, [&](auto &archive) {
      archive << make_nvp("Node", node) << make_nvp("A", pointer);
    });
    SCheckNode read;
    std::unique_ptr<SCheckNode> aliased;
    EXPECT_EQ(ReadArchive(kind, inPlace,
                          [&](auto &archive) {
                            SCheckNode *a = nullptr;
                            archive >> make_nvp("Node", read);
                            archive >> make_nvp("A", a);
                            aliased.reset(a);
                          }),
              text);
    EXPECT_EQ(read.Value, 7);
    EXPECT_FALSE(aliased);

    // One object written in place twice stays Boost's to read: the second
    // is skipped and keeps what it had.
    const std::string inPlaceTwice = WriteArchive(kind, [&](auto &archive) {
      archive << make_nvp("Node", node) << make_nvp("Again", node);
    });
    SCheckNode again;
    again.Value = 3;
    EXPECT_EQ(ReadArchive(kind, inPlaceTwice,
                          [&](auto &archive) {
                            archive >> make_nvp("Node", read);
                            archive >> make_nvp("Again", again);
                          }),
              "");
    EXPECT_EQ(again.Value, 3);
  }
}

// The class number of a pointer's class followed by its name.
std::string NumberAndName(EKind kind, int number, const std::string &name) {
  if (kind == EKind::Text)
    return std::to_string(number) + " " + std::to_string(name.size()) + " " +
           name;
  return Word16(number) + Word64(name.size()) + name;
}

TEST(ArchiveNumberCheck, ClassNameNeedsTheNextClassNumber) {
  // Boost reads a class name for a class number past its class table and
  // then writes the number's table entry, past the table's end unless the
  // number is the next one and the class has none yet.
  const std::string name = "CheckDerivedNode";
  const SCheckDerivedNode derived;
  const SCheckNode *pointer = &derived;
  const auto readNode = [](auto &archive) {
    SCheckNode *node = nullptr;
    archive >> make_nvp("Node", node);
    delete node;
  };
  for (const EKind kind :
       {EKind::Binary, EKind::Text, EKind::PolymorphicBinary}) {
    const std::string label = kKinds[static_cast<int>(kind)];
    SCOPED_TRACE(label);
    // The node's class is number 0; the named class comes next.
    const std::string written = WriteArchive(
        kind, [&](auto &archive) { archive << make_nvp("Node", pointer); });
    const std::string damaged = Patch(written, NumberAndName(kind, 1, name),
                                      NumberAndName(kind, 9000, name));
    if (kind != EKind::Binary) {
      EXPECT_EQ(ReadArchive(kind, written, readNode), "");
      EXPECT_EQ(ReadArchive(kind, damaged, readNode),
                "The " + label + " archive names the class " + name +
                    " for the class number 9000; the next class number is "
                    "1.");
      // With every registered class numbered first, the next number is
      // past them.
      const std::string error = ReadArchive(kind, damaged, readNode, true);
      EXPECT_EQ(error.rfind("The " + label + " archive names the class " +
                                name +
                                " for the class number 9000; the "
                                "next class number is ",
                            0),
                0u)
          << error;
    }
    // The binary archive's class table is out of reach, so no class number
    // that comes with a name can be trusted: it refuses every class name,
    // saying whether its classes were numbered first (its archives are
    // written and read with every registered class numbered, which leaves
    // no name to write).
    if (kind == EKind::Binary) {
      for (const int number : {1, 9000})
        EXPECT_EQ(ReadArchive(kind, number == 1 ? written : damaged, readNode),
                  "The binary archive names the class " + name +
                      " for the class number " + std::to_string(number) +
                      ", which it cannot check: its classes were not "
                      "numbered before it was read.");
      EXPECT_EQ(ReadArchive(kind, damaged, readNode, true),
                "The binary archive names the class " + name +
                    " for the class number 9000, but every class it can "
                    "read was numbered before it was read.");
    }
  }
}

TEST(ArchiveNumberCheck, NewClassNumberOfAPlainPointerFails) {
  // A pointer to a class without virtual functions never introduces a
  // class: its class was numbered when the read began.
  const SCheckPlain plain;
  const SCheckPlain *pointer = &plain;
  for (const EKind kind : {EKind::Text, EKind::PolymorphicBinary}) {
    const std::string label = kKinds[static_cast<int>(kind)];
    SCOPED_TRACE(label);
    const std::string written = WriteArchive(
        kind, [&](auto &archive) { archive << make_nvp("Plain", pointer); });
    const auto read = [](auto &archive) {
      SCheckPlain *plain = nullptr;
      archive >> make_nvp("Plain", plain);
      delete plain;
    };
    EXPECT_EQ(ReadArchive(kind, written, read), "");
    // The class number, then the class's tracking.
    const std::string from =
        kind == EKind::Text ? std::string(" 0 1") : Word16(0) + '\x01';
    const std::string to =
        kind == EKind::Text ? std::string(" 5 1") : Word16(5) + '\x01';
    EXPECT_EQ(ReadArchive(kind, Patch(written, from, to), read),
              "The " + label +
                  " archive holds the class number 5, which no class can "
                  "have.");
  }
}

TEST(ArchiveNumberCheck, TruthValuesAreZeroOrOne) {
  // Boost's binary archives read a truth value as the byte they find; a
  // bool holding another byte is no value at all.
  for (const EKind kind : {EKind::Binary, EKind::PolymorphicBinary}) {
    const std::string label = kKinds[static_cast<int>(kind)];
    SCOPED_TRACE(label);
    const std::string error = "The " + label +
                              " archive holds the byte 83 for a truth value, " +
                              "which is 0 or 1.";
    // One truth value between two markers.
    const std::string marker = "\x5a\x5a\x5a\x5a";
    const auto write = [&](auto &archive) {
      bool value = true;
      int before = 0x5a5a5a5a;
      archive << make_nvp("Before", before) << make_nvp("Value", value);
    };
    bool value = false;
    const auto read = [&](auto &archive) {
      int before = 0;
      archive >> make_nvp("Before", before) >> make_nvp("Value", value);
    };
    const std::string written = WriteArchive(kind, write);
    EXPECT_EQ(ReadArchive(kind, written, read), "");
    EXPECT_TRUE(value);
    EXPECT_EQ(
        ReadArchive(kind, Patch(written, marker + '\x01', marker + 'S'), read),
        error);

    // The entries of a truth-valued value, read as one block by the binary
    // archive.
    const CScalarValue<ORVSST_BOOL> scalar(true);
    const CValue *pointer = &scalar;
    const std::string held = WriteArchive(kind, [&](auto &archive) {
      RegisterAllTypes(archive);
      archive << make_nvp("Value", pointer);
    });
    // A value whose read fails is left to nobody; the noted objects of the
    // read are deleted.
    const auto readValue = [](auto &archive) {
      const std::size_t mark = GetLoadedObjectCount();
      CValue *loaded = nullptr;
      try {
        archive >> make_nvp("Value", loaded);
      } catch (...) {
        DeleteLoadedObjects(mark);
        throw;
      }
      ForgetLoadedObjects(mark);
      delete loaded;
    };
    EXPECT_EQ(ReadArchive(kind, held, readValue, true), "");
    // The entry is the archive's last byte.
    std::string damaged = held;
    ASSERT_EQ(damaged.back(), '\x01');
    damaged.back() = 'S';
    EXPECT_EQ(ReadArchive(kind, damaged, readValue, true), error);
  }
}

// Reads a component pointer from what holds an object of another class;
// true when the read failed as Boost fails it.
template <class T> bool ReadAsComponent(EKind kind, const T *object) {
  const std::string written = WriteArchive(kind, [&](auto &archive) {
    RegisterAllTypes(archive);
    archive << make_nvp("Component", object);
  });
  bool refused = false;
  const std::string error = ReadArchive(
      kind, written,
      [&](auto &archive) {
        try {
          std::unique_ptr<CComponent>(
              LoadComponentPointer(archive, "Component"));
        } catch (const boost::archive::archive_exception &error) {
          refused = error.code ==
                    boost::archive::archive_exception::unregistered_class;
        }
      },
      true);
  EXPECT_EQ(error, "");
  return refused;
}

TEST(ArchiveNumberCheck, PointerToAnotherClassLeavesNothingBehind) {
  // Boost reads the whole object of the stored class before it finds that
  // the pointer cannot hold it, and leaves the object to nobody; the reader
  // deletes the objects the read noted (the leak checker of the test build
  // sees any left).
  const CClippingSetting setting(false);
  const CComponentPath path("/A/B");
  for (const EKind kind :
       {EKind::Binary, EKind::Text, EKind::PolymorphicBinary}) {
    SCOPED_TRACE(kKinds[static_cast<int>(kind)]);
    EXPECT_TRUE(ReadAsComponent<CBatchSetting>(kind, &setting));
    EXPECT_TRUE(ReadAsComponent(kind, &path));
  }
}

TEST(ArchiveNumberCheck, SavedComponentArchivesKeepLoading) {
  // The sample archives of the component archive fuzz target, written by
  // the engine's writers with every class registered; the first byte
  // chooses the kind.
  for (const char *file :
       {"sample_parent.bin", "sample_parent.txt", "sample_parent.pbin",
        "sample_fx_file.bin", "sample_fx_file.txt", "sample_fx_file.pbin"}) {
    SCOPED_TRACE(file);
    std::ifstream in(
        testsupport::SourcePath("tests/persistence/fuzz/component_archive")
                .string() +
            "/" + file,
        std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<CComponent> component;
    EXPECT_EQ(ReadArchive(
                  static_cast<EKind>(bytes[0]), bytes.substr(1),
                  [&](auto &archive) {
                    component.reset(LoadComponentPointer(archive, "Component"));
                  },
                  true),
              "");
    ASSERT_TRUE(component);
    EXPECT_FALSE(component->GetName().empty());
  }
}

} // namespace

BOOST_CLASS_EXPORT_GUID(SCheckDerivedNode, "CheckDerivedNode")
