// ArchiveBoundsTest.cpp: a stored count of 2^32 - 1 or a string length past
// the end of the input fails with an error naming the archive, in every
// input archive kind, and allocates no more than the input's size allows.
#include "persistence/ArchiveBounds.h"
#include "persistence/Vector.h"

#include "tests/persistence/ArchiveBytes.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/string.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Every allocation of this program goes through these operators, which
// remember the largest single request since the last reset.
namespace {
// Holds a maximum, not a sum: a test stores 0 just before the read it measures and loads the value
// after it, so many small requests never add up. It is constant-initialized, so allocations made
// by static initializers before main are already counted correctly, and atomic because operator
// new may run on any thread.
std::atomic<std::size_t> g_largestRequest{0};

// Records the size before malloc is called, so a huge request counts even when malloc refuses it.
void *Allocate(std::size_t size) {
  std::size_t seen = g_largestRequest.load();
  // A failed exchange reloads seen, so the loop ends once another thread has stored something at
  // least as large. With size 100 and seen 40, a concurrent store of 200 makes the exchange fail,
  // seen becomes 200 and 200 stays.
  while (size > seen && !g_largestRequest.compare_exchange_weak(seen, size)) {
  }
  // malloc(0) may return null, which the throwing operators would report as bad_alloc, so an empty
  // request asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void *operator new(std::size_t size) {
  if (void *p = Allocate(size))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  if (void *p = Allocate(size))
    return p;
  throw std::bad_alloc();
}
// The nothrow forms hand malloc's null to the caller instead of throwing.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return Allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return Allocate(size);
}
// GCC pairs the inlined calls below with the library's operator new, not
// with the replacement above, and warns of a mismatch that is not there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
// Every form of new above takes its memory from malloc, so every form of delete must end in free;
// the sized forms ignore the size.
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using archivebytes::EKind;
using archivebytes::Patch;
using archivebytes::Word64;

// Seven entries of one character and a name of three keep the count 7 apart from the string
// lengths 1 and 3, which is what lets a patch find the number it means to damage.
const std::vector<std::string> kList(7, "x");
const std::string kName = "abc";

// The list (as "List") and then the name (as "Name") in the archive kind.
std::string Write(EKind kind) {
  std::vector<std::string> list = kList;
  std::string name = kName;
  return archivebytes::WriteArchive(kind, [&](auto &archive) {
    archive << boost::serialization::make_nvp("List", list)
            << boost::serialization::make_nvp("Name", name);
  });
}

// Reads what Write wrote; returns the text of the error, "" when none.
std::string Read(EKind kind, const std::string &bytes) {
  std::istringstream stream(bytes);
  std::vector<std::string> list;
  std::string name;
  try {
    if (kind == EKind::Binary) {
      // This branch reads with Boost's own binary_iarchive, so the checks come from the list
      // reading and from SerializeStringField. That function is given the field's name, which is
      // why the binary error says "the field Name" where the other kinds say "a string".
      boost::archive::binary_iarchive archive(stream);
      archive >> list;
      SerializeStringField(archive, "Name", name);
    } else if (kind == EKind::Text) {
      CTextInputArchive input(stream);
      // Reading through the base reference sends each value through the polymorphic interface, as
      // the writer did.
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("List", list) >>
          boost::serialization::make_nvp("Name", name);
    } else {
      CPolymorphicBinaryInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("List", list) >>
          boost::serialization::make_nvp("Name", name);
    }
  } catch (const CArchiveBoundException &error) {
    // Other exceptions, such as Boost's own archive_exception, are not turned into text; they
    // leave Read and fail the test.
    return error.what();
  }
  // Reached when nothing was thrown, so an archive that loads without an error must also give back
  // the written values.
  EXPECT_EQ(list, kList);
  EXPECT_EQ(name, kName);
  return "";
}

TEST(ArchiveBounds, HugeCountsAndLengthsFailWithoutAllocatingThem) {
  // Each case replaces the bytes `from` by `to`. Word64(7) is 07 and seven zero bytes;
  // Word64(0xFFFFFFFF) is four FF bytes and four zero bytes, read as 4294967295. The length cases
  // include "abc" in the pattern so that they match the length in front of the name.
  const struct {
    const char *label;
    EKind kind;
    std::string from, to, error;
  } cases[] = {
      {"binary count", EKind::Binary, Word64(7), Word64(0xFFFFFFFFu),
       "The binary archive ends inside a list, which claims 4294967295 "
       "entries."},
      {"binary length", EKind::Binary, Word64(3) + "abc",
       Word64(0xFFFFFFFFu) + "abc",
       "The binary archive ends inside the field Name, which claims "
       "4294967295 characters."},
      {"text count", EKind::Text, " 7 ", " 4294967295 ",
       "The text archive ends inside a list, which claims 4294967295 "
       "entries."},
      {"text length", EKind::Text, "3 abc", "4294967295 abc",
       "The text archive ends inside a string, which claims 4294967295 "
       "characters."},
      {"polymorphic binary count", EKind::PolymorphicBinary, Word64(7),
       Word64(0xFFFFFFFFu),
       "The polymorphic binary archive ends inside a list, which claims "
       "4294967295 entries."},
      {"polymorphic binary length", EKind::PolymorphicBinary, Word64(3) + "abc",
       Word64(0xFFFFFFFFu) + "abc",
       "The polymorphic binary archive ends inside a string, which claims "
       "4294967295 characters."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string written = Write(c.kind);
    // The undamaged archive must load first; otherwise the error below could have a cause other
    // than the patch.
    EXPECT_EQ(Read(c.kind, written), "");
    const std::string damaged = Patch(written, c.from, c.to);
    // Reset after writing and patching, so that the limit below, 2 * 65536 + 4096 = 135168 bytes,
    // covers the read and the building of its error text.
    g_largestRequest = 0;
    EXPECT_EQ(Read(c.kind, damaged), c.error);
    // Storage grows in pieces of at most 64 KiB with what was read.
    EXPECT_LE(g_largestRequest.load(), 2u * 64 * 1024 + 4096);
  }
}

TEST(ArchiveBounds, ListsOfNumbersRoundTripInEveryKind) {
  // Numbers travel as one raw block in binary archives, one by one in the
  // others; the bounded reader keeps both layouts.
  const std::vector<std::uint32_t> numbers = {0, 1, 0xFFFFFFFFu, 70000};
  for (const EKind kind :
       {EKind::Binary, EKind::Text, EKind::PolymorphicBinary}) {
    std::ostringstream out;
    std::vector<std::uint32_t> written = numbers;
    if (kind == EKind::Binary) {
      boost::archive::binary_oarchive archive(out);
      archive << written;
    } else if (kind == EKind::Text) {
      boost::archive::polymorphic_text_oarchive output(out);
      boost::archive::polymorphic_oarchive &archive = output;
      archive << boost::serialization::make_nvp("List", written);
    } else {
      boost::archive::polymorphic_binary_oarchive output(out);
      boost::archive::polymorphic_oarchive &archive = output;
      archive << boost::serialization::make_nvp("List", written);
    }
    // The output archives went out of scope with their branches, so their destructors have
    // finished with the stream before its bytes are taken.
    std::istringstream in(out.str());
    std::vector<std::uint32_t> read;
    if (kind == EKind::Binary) {
      CBinaryInputArchive archive(in);
      archive >> read;
    } else if (kind == EKind::Text) {
      CTextInputArchive input(in);
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("List", read);
    } else {
      CPolymorphicBinaryInputArchive input(in);
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("List", read);
    }
    EXPECT_EQ(read, numbers) << static_cast<int>(kind);
  }
}

TEST(ArchiveBounds, DamagedSignatureIsRefusedBeforeBoostReadsIt) {
  // Boost reads the signature as a string of the stored length: a damaged
  // first word once made it allocate gigabytes.
  std::string binary = Write(EKind::Binary);
  // The signature's length, 22, is stored as a 64-bit little-endian word. Setting its fifth byte
  // to 1 adds 2^32 and makes it 4294967318, while the signature's letters stay intact.
  binary[4] = '\x01';
  std::istringstream binaryStream(binary);
  g_largestRequest = 0;
  try {
    // The constructor itself has to throw, before any value is read; getting past it is the
    // failure.
    CBinaryInputArchive archive(binaryStream);
    ADD_FAILURE() << "no error";
  } catch (const CArchiveBoundException &error) {
    EXPECT_STREQ(error.what(), "The binary archive does not start with "
                               "Boost's archive signature.");
  }
  EXPECT_LE(g_largestRequest.load(), 4096u);
  // Starts as a text archive does, except that the signature's length is 4294967295 instead of 22.
  std::istringstream text("4294967295 serialization::archive 19");
  EXPECT_THROW(CTextInputArchive archive(text), CArchiveBoundException);
}

struct SNode {
  int Value = 0;
  // The virtual destructor makes the class polymorphic, so Boost records the class of the object
  // pointed to, and ReadPointer can delete a derived node through an SNode pointer.
  virtual ~SNode() = default;
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    archive &boost::serialization::make_nvp("Value", Value);
  }
};

struct SDerivedNode : SNode {
  template <class Archive> void serialize(Archive &archive, unsigned int) {
    // base_object also registers the relation between the two classes, which Boost needs to turn a
    // loaded SDerivedNode into an SNode pointer.
    archive &boost::serialization::base_object<SNode>(*this);
  }
};

// A node pointer in the archive kind.
std::string WritePointer(EKind kind, const SNode *node) {
  std::ostringstream stream;
  if (kind == EKind::Binary) {
    boost::archive::binary_oarchive archive(stream);
    archive << node;
  } else if (kind == EKind::Text) {
    boost::archive::polymorphic_text_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Node", node);
  } else {
    boost::archive::polymorphic_binary_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Node", node);
  }
  return stream.str();
}

// Reads what WritePointer wrote; the error's text, "" when none.
std::string ReadPointer(EKind kind, const std::string &bytes) {
  std::istringstream stream(bytes);
  // Starts as null so that the delete in the error path is harmless when the read fails before
  // setting it.
  SNode *node = nullptr;
  try {
    if (kind == EKind::Binary) {
      CBinaryInputArchive archive(stream);
      archive >> node;
    } else if (kind == EKind::Text) {
      CTextInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("Node", node);
    } else {
      CPolymorphicBinaryInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      archive >> boost::serialization::make_nvp("Node", node);
    }
  } catch (const CArchiveBoundException &error) {
    delete node;
    return error.what();
  }
  delete node;
  return "";
}

TEST(ArchiveBounds, ClassNumbersBelowTheNullPointersFail) {
  // Boost indexed its class table with them.
  const std::string minusOne("\xff\xff", 2), minusTwo("\xfe\xff", 2);
  const struct {
    const char *label;
    EKind kind;
    std::string from, to, error;
  } cases[] = {
      {"binary", EKind::Binary, minusOne, minusTwo,
       "The binary archive holds the class number -2, which no class can "
       "have."},
      {"text", EKind::Text, " -1", " -22617",
       "The text archive holds the class number -22617, which no class can "
       "have."},
      {"polymorphic binary", EKind::PolymorphicBinary, minusOne, minusTwo,
       "The polymorphic binary archive holds the class number -2, which no "
       "class can have."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A null node writes the -1 that the patches look for.
    const std::string written = WritePointer(c.kind, nullptr);
    EXPECT_EQ(ReadPointer(c.kind, written), "");
    EXPECT_EQ(ReadPointer(c.kind, Patch(written, c.from, c.to)), c.error);
  }
}

TEST(ArchiveBounds, HugeClassNameLengthsFailWithoutAllocatingThem) {
  // Must equal the name exported at the end of the file, since the patterns search for it; its 11
  // characters are the "11 " of the text case.
  const std::string name = "DerivedNode";
  const struct {
    const char *label;
    EKind kind;
    std::string from, to, error;
  } cases[] = {
      {"binary", EKind::Binary, Word64(name.size()) + name,
       Word64(0xFFFFFFFFu) + name,
       "The binary archive ends inside the field class name, which claims "
       "4294967295 characters."},
      {"text", EKind::Text, "11 " + name, "4294967295 " + name,
       "The text archive ends inside a string, which claims 4294967295 "
       "characters."},
      {"polymorphic binary", EKind::PolymorphicBinary,
       Word64(name.size()) + name, Word64(0xFFFFFFFFu) + name,
       "The polymorphic binary archive ends inside a string, which claims "
       "4294967295 characters."},
  };
  // Written through an SNode pointer, the derived object makes Boost store its class name: SNode
  // takes class number 0 and the named class number 1.
  const SDerivedNode node;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string written = WritePointer(c.kind, &node);
    // The binary archive refuses any class name once read (its class
    // number cannot be checked).
    EXPECT_EQ(ReadPointer(c.kind, written),
              c.kind == EKind::Binary
                  ? "The binary archive names the class " + name +
                        " for the class number 1, which it cannot check: "
                        "its classes were not numbered before it was read."
                  : "");
    // With the length damaged, the binary read fails inside the name, before it reaches the
    // refusal expected above, so its error differs from the undamaged one.
    g_largestRequest = 0;
    EXPECT_EQ(ReadPointer(c.kind, Patch(written, c.from, c.to)), c.error);
    EXPECT_LE(g_largestRequest.load(), 2u * 64 * 1024 + 4096);
  }
}

} // namespace

// Stands at global scope because the macro specializes templates in Boost's namespaces, and after
// the archive headers because it instantiates the pointer serializers for the archives included
// before it.
BOOST_CLASS_EXPORT_GUID(SDerivedNode, "DerivedNode")
