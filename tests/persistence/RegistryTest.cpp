// RegistryTest.cpp: registration objects entering and leaving the registry,
// the order in which archives are told the classes, and the archive layout of
// CString.
#include "persistence/Archive.h"
#include "persistence/String.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A serializable class that only this test registers.
struct SProbe {
  int Value = 0;
  template <class Archive>
  void serialize(Archive &archive, const unsigned int) {
    archive &boost::serialization::make_nvp("Value", Value);
  }
};

TEST(Registry, ObjectsEnterAndLeave) {
  CRegisteredTypeBase::CRegistry &registry = CRegisteredTypeBase::GetRegistry();
  EXPECT_EQ(&registry, &CRegisteredTypeBase::GetRegistry());
  const std::size_t before = registry.size();
  // The object lives in storage that outlasts it, so that its address can
  // be looked up after its destruction.
  alignas(CRegisteredType<SProbe>) unsigned char
      storage[sizeof(CRegisteredType<SProbe>)];
  auto *probe = new (storage) CRegisteredType<SProbe>;
  EXPECT_EQ(registry.size(), before + 1);
  EXPECT_EQ(registry.count(probe), 1u);
  probe->~CRegisteredType();
  EXPECT_EQ(registry.size(), before);
  EXPECT_EQ(registry.count(reinterpret_cast<CRegisteredTypeBase *>(storage)),
            0u);
}

TEST(Registry, RegisteredPointersTravelWithoutKeys) {
  const CRegisteredType<SProbe> probe;
  std::stringstream stream;
  {
    boost::archive::binary_oarchive output(stream);
    RegisterAllTypes(output);
    SProbe value;
    value.Value = 42;
    const SProbe *pointer = &value;
    output << pointer;
  }
  boost::archive::binary_iarchive input(stream);
  RegisterAllTypes(input);
  SProbe *read = nullptr;
  input >> read;
  std::unique_ptr<SProbe> owned(read);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Value, 42);
}

// Two classes that only the walk-order test registers.
struct SWalkProbeA {};
struct SWalkProbeB {};

// A registration object that notes the name of its class when a binary output
// archive is told the classes, instead of registering it.
class CNotingRegistration final : public CRegisteredTypeBase {
public:
  CNotingRegistration(const std::type_info &type,
                      std::vector<std::string> &noted)
      : CRegisteredTypeBase(type), m_noted(noted) {}
  void RegisterPolymorphicOArchive(
      boost::archive::polymorphic_oarchive &) const override {}
  void RegisterPolymorphicIArchive(
      boost::archive::polymorphic_iarchive &) const override {}
  void
  RegisterBinaryOArchive(boost::archive::binary_oarchive &) const override {
    m_noted.push_back(GetRegisteredType().name());
  }
  void
  RegisterBinaryIArchive(boost::archive::binary_iarchive &) const override {}

private:
  std::vector<std::string> &m_noted;
};

// Archives are told the classes in the order of their names, whichever
// registration object lies at the lower address: processes whose linker laid
// the objects out differently number the classes alike.
TEST(Registry, WalksGoByClassName) {
  const std::type_info &a = typeid(SWalkProbeA);
  const std::type_info &b = typeid(SWalkProbeB);
  const bool aFirst = std::strcmp(a.name(), b.name()) < 0;
  const std::vector<std::string> byName =
      aFirst ? std::vector<std::string>{a.name(), b.name()}
             : std::vector<std::string>{b.name(), a.name()};
  for (const bool laterNameLower : {true, false}) {
    SCOPED_TRACE(laterNameLower ? "later name at the lower address"
                                : "earlier name at the lower address");
    std::vector<std::string> noted;
    alignas(CNotingRegistration) unsigned char
        storage[2][sizeof(CNotingRegistration)];
    const std::type_info &lower = (aFirst == laterNameLower) ? b : a;
    const std::type_info &higher = (aFirst == laterNameLower) ? a : b;
    // The higher one is constructed first: in one of the two cases the
    // order of construction goes against the order of the names too.
    auto *second = new (storage[1]) CNotingRegistration(higher, noted);
    auto *first = new (storage[0]) CNotingRegistration(lower, noted);
    std::stringstream stream;
    {
      boost::archive::binary_oarchive output(stream);
      RegisterAllTypes(output);
    }
    first->~CNotingRegistration();
    second->~CNotingRegistration();
    EXPECT_EQ(noted, byName);
  }
}

TEST(String, ArchiveLayout) {
  const CString texts[] = {CString(""), CString("SLight"),
                           CString("with blank\nand line")};
  for (const CString &text : texts) {
    std::stringstream stream;
    {
      boost::archive::polymorphic_text_oarchive output(stream);
      boost::archive::polymorphic_oarchive &archive = output;
      archive << boost::serialization::make_nvp("Text", text);
    }
    boost::archive::polymorphic_text_iarchive input(stream);
    boost::archive::polymorphic_iarchive &archive = input;
    CString read("previous");
    archive >> boost::serialization::make_nvp("Text", read);
    EXPECT_EQ(read, text);
  }

  // In binary archives: the class information, then the length in 8 bytes
  // and the characters.
  std::stringstream stream;
  {
    boost::archive::binary_oarchive output(stream);
    output << CString("SLight");
  }
  const std::string bytes = stream.str();
  EXPECT_EQ(bytes.substr(bytes.size() - 14),
            std::string("\x06\0\0\0\0\0\0\0SLight", 14));
}

// A damaged length in a binary archive ends the read with the stream error
// before storage for it is taken; long texts still read in one piece.
TEST(String, DamagedLengthInBinaryArchive) {
  auto write = [](const CString &text) {
    std::stringstream stream;
    {
      boost::archive::binary_oarchive output(stream);
      output << text;
    }
    return stream.str();
  };
  auto read = [](const std::string &bytes) {
    std::stringstream stream(bytes);
    boost::archive::binary_iarchive input(stream);
    CString text("previous");
    input >> text;
    return text;
  };

  const CString longText(300000, 'x');
  EXPECT_EQ(read(write(longText)), longText);
  EXPECT_EQ(read(write(CString())), "");

  const std::string bytes = write(CString("SLight"));
  const std::size_t length = bytes.size() - 14;
  for (const std::uint64_t damaged :
       {std::uint64_t(7), std::uint64_t(200000), std::uint64_t(1) << 40,
        ~std::uint64_t(0)}) {
    SCOPED_TRACE(damaged);
    std::string broken = bytes;
    for (int i = 0; i < 8; ++i)
      broken[length + i] = static_cast<char>(damaged >> (8 * i));
    try {
      read(broken);
      FAIL() << "no exception";
    } catch (const boost::archive::archive_exception &error) {
      EXPECT_EQ(error.code,
                boost::archive::archive_exception::input_stream_error);
    }
  }
}

} // namespace
