// ElementFormatArchiveTest.cpp: the archive form of the element format word,
// two 32-bit integers of which reading keeps the low bytes.
#include "foundation/ElementFormat.h"

#include "persistence/Archive.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Written like SVectorType, with the two integers given freely.
struct SVectorTypeImage {
  // A full 32 bits, so that a test can store what a byte cannot hold, such as 259.
  std::int32_t ScalarType;
  std::int32_t EntrySet;
  template <class Archive>
  void serialize(Archive &archive, const unsigned int) {
    // The order has to be that of SVectorType: a text archive stores values without their names,
    // so position alone matches them up.
    archive &boost::serialization::make_nvp("ScalarType", ScalarType);
    archive &boost::serialization::make_nvp("EntrySet", EntrySet);
  }
};

template <class T> std::string WriteText(const T &value) {
  std::stringstream stream;
  {
    // The inner scope destroys the archive before the text is taken, so that its output is
    // complete.
    boost::archive::polymorphic_text_oarchive output(stream);
    // Writing through the polymorphic base exercises the serialization by way of the virtual
    // interface.
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Value", value);
  }
  return stream.str();
}

SVectorType ReadText(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  // Starts at zero, so a non-zero result must have come from the archive.
  SVectorType value(0, 0);
  archive >> boost::serialization::make_nvp("Value", value);
  return value;
}

TEST(VectorTypeArchive, ReadsTwoIntegersKeepingTheLowBytes) {
  struct Case {
    std::int32_t scalarType;
    std::int32_t entrySet;
    std::uint16_t word;
  } cases[] = {
      {3, 4, 0x0403},
      {259, 4, 0x0403},
      {15, 1, 0x010F},
      {-1, 0x1FF, 0xFFFF},
  };
  // The word is the low byte of the entry set above the low byte of the scalar type. 259 is 0x103
  // and keeps 0x03, which with 4 entries makes 0x0403; -1 and 0x1FF both keep 0xFF.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scalarType);
    EXPECT_EQ(ReadText(WriteText(SVectorTypeImage{c.scalarType, c.entrySet}))
                  .ToWord(),
              c.word);
  }
  // Written, the two bytes are the two integers.
  EXPECT_EQ(WriteText(SVectorType(ORVST_FLOAT, 3)),
            WriteText(SVectorTypeImage{ORVST_FLOAT, 3}));
}

TEST(VectorTypeArchive, BinaryRoundTrip) {
  std::stringstream stream;
  {
    boost::archive::binary_oarchive output(stream);
    output << SVectorType(ORVST_HALF, 2);
  }
  const std::string bytes = stream.str();
  // The value is the last 8 bytes, after the archive's own header: two 32-bit integers, low byte
  // first. The explicit length 7 is needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 8),
            std::string(1, static_cast<char>(ORVST_HALF)) +
                std::string("\0\0\0\x02\0\0\0", 7));
  // Taking the string above did not move the read position, so the same stream can be read from
  // its start.
  boost::archive::binary_iarchive input(stream);
  SVectorType read;
  input >> read;
  EXPECT_EQ(read, SVectorType(ORVST_HALF, 2));
}

} // namespace
