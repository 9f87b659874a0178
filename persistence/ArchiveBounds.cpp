// ArchiveBounds.cpp: bounded reading of stored strings.
#include "persistence/ArchiveBounds.h"

#include <boost/archive/basic_archive.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Storage grows by at most this many characters per read.
constexpr std::uint64_t kReadPiece = 64 * 1024;

// Reads `length` characters into `text` with read(target, count), piece by
// piece; a read past the input's end throws.
template <class Read>
void ReadInPieces(std::uint64_t length, std::string &text, Read read) {
  // The pieces collect in a local string, so a read that throws leaves the caller's `text` as it
  // was. A length of 0 skips the loop and gives an empty string.
  std::string result;
  while (result.size() < length) {
    const std::size_t done = result.size();
    // The minimum is taken in 64 bits, so a huge length is not cut down before the comparison; the
    // result is at most 65536 and fits any size_t. A length of 150000 is read as 65536, 65536 and
    // 18928.
    const auto piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(length - done, kReadPiece));
    // Resizing may move the characters, so the target address is taken from `result.data()` anew
    // after each growth.
    result.resize(done + piece);
    read(result.data() + done, piece);
  }
  text = std::move(result);
}

} // namespace

// With the arguments "binary", "the field Name", 500 and "characters" the text is "The binary
// archive ends inside the field Name, which claims 500 characters."
CArchiveBoundException::CArchiveBoundException(const std::string &kind,
                                               const std::string &where,
                                               std::uint64_t claimed,
                                               const std::string &unit)
    : boost::archive::archive_exception(input_stream_error),
      m_text("The " + kind + " archive ends inside " + where +
             ", which claims " + std::to_string(claimed) + " " + unit + ".") {}

CArchiveBoundException::CArchiveBoundException(const std::string &kind)
    : boost::archive::archive_exception(invalid_signature),
      m_text("The " + kind +
             " archive does not start with Boost's archive signature.") {}

CArchiveBoundException::CArchiveBoundException(const std::string &kind,
                                               std::int64_t classId)
    : boost::archive::archive_exception(unregistered_class),
      m_text("The " + kind + " archive holds the class number " +
             std::to_string(classId) + ", which no class can have.") {}

CArchiveBoundException::CArchiveBoundException(exception_code code,
                                               std::string text)
    : boost::archive::archive_exception(code), m_text(std::move(text)) {}

CArchiveBoundException
CArchiveBoundException::BadTruthValue(const std::string &kind,
                                      unsigned int byte) {
  return CArchiveBoundException(input_stream_error,
                                "The " + kind + " archive holds the byte " +
                                    std::to_string(byte) +
                                    " for a truth value, which is 0 or 1.");
}

// The pointer refers to m_text, so it is valid only as long as this exception object lives.
const char *CArchiveBoundException::what() const noexcept {
  return m_text.c_str();
}

std::string
GetArchiveKind(const boost::archive::polymorphic_iarchive &archive) {
  // These are cross casts: the interface and the concrete archive are separate bases of one
  // object, so only the dynamic type can tell them apart.
  if (dynamic_cast<const boost::archive::text_iarchive *>(&archive))
    return "text";
  if (dynamic_cast<const boost::archive::binary_iarchive *>(&archive))
    return "polymorphic binary";
  if (dynamic_cast<const boost::archive::xml_iarchive *>(&archive))
    return "XML";
  return "input";
}

void LoadBinaryStringBounded(boost::archive::binary_iarchive &archive,
                             std::string &text, const char *field) {
  // The length is read outside the try block: an input that ends within these 8 bytes fails with
  // Boost's own exception, since there is no claimed length to report yet.
  std::uint64_t length = 0;
  archive.load_binary(&length, sizeof length);
  try {
    ReadInPieces(length, text, [&](char *target, std::size_t count) {
      archive.load_binary(target, count);
    });
  } catch (const boost::archive::archive_exception &) {
    // Replaces Boost's general stream error, which knows neither the field nor the claimed length.
    throw CArchiveBoundException("binary", std::string("the field ") + field,
                                 length, "characters");
  }
}

void LoadBinaryStringBounded(boost::archive::polymorphic_iarchive &archive,
                             std::string &text, const char *field) {
  std::uint64_t length = 0;
  archive.load_binary(&length, sizeof length);
  try {
    ReadInPieces(length, text, [&](char *target, std::size_t count) {
      archive.load_binary(target, count);
    });
  } catch (const boost::archive::archive_exception &) {
    // The static type is only the interface here, so the kind for the message is found from the
    // object, and only once a read has failed.
    throw CArchiveBoundException(GetArchiveKind(archive),
                                 std::string("the field ") + field, length,
                                 "characters");
  }
}

SArchiveSignatureCheck::SArchiveSignatureCheck(std::istream &stream,
                                               bool text) {
  // Boost's signature has 22 characters, so the binary form expected below is 30 bytes long (22,
  // seven zero bytes, the characters) and the text form 25 characters ("22", a blank, the
  // characters).
  const std::string signature = boost::archive::BOOST_ARCHIVE_SIGNATURE();
  // Binary: the length in 8 bytes, then the characters. Text: blanks, the
  // length in decimal, one blank, then the characters.
  std::string expected;
  if (text) {
    expected = std::to_string(signature.size()) + " " + signature;
  } else {
    // The low byte comes first. Where size_t has 4 bytes the upper four places are filled with 0,
    // because shifting by the width of the type or more is undefined.
    for (int i = 0; i < 8; ++i)
      expected.push_back(
          static_cast<char>(i < static_cast<int>(sizeof(std::size_t))
                                ? (signature.size() >> (8 * i)) & 0xFF
                                : 0));
    expected += signature;
  }
  // Taken before blanks are skipped, so that the stream returns to exactly where the caller had
  // it.
  const std::istream::pos_type start = stream.tellg();
  if (text)
    stream >> std::ws;
  std::string found(expected.size(), '\0');
  stream.read(found.data(), static_cast<std::streamsize>(found.size()));
  // An input shorter than the signature leaves zeros at the end of `found`; gcount tells how much
  // was really read.
  const bool matches =
      static_cast<std::size_t>(stream.gcount()) == found.size() &&
      found == expected;
  // A short read sets failbit, and seekg does nothing while that is set, so the state must be
  // cleared first. The throw follows the seek, so the position is restored on failure too.
  stream.clear();
  stream.seekg(start);
  if (!matches)
    throw CArchiveBoundException(text ? "text" : "binary");
}

namespace {

// Boost reads a class name as a string of the stored length, and only
// then checks it against its limit; this reads it with the bounded string
// reader `read` first.
template <class Read>
void LoadClassName(boost::archive::class_name_type &name, Read read) {
  std::string text;
  read(text);
  // The buffer behind name.t has BOOST_SERIALIZATION_MAX_KEY_SIZE places and one is needed for the
  // terminator. A longer name must be refused before the memcpy, which would otherwise write past
  // the buffer.
  if (text.size() > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
    throw boost::archive::archive_exception(
        boost::archive::archive_exception::invalid_class_name);
  std::memcpy(name.t, text.data(), text.size());
  name.t[text.size()] = '\0';
}

} // namespace

// Bases are constructed in the order of the class declaration, so the signature check must stay
// the first base to run before Boost's constructor reads the stream. The false goes with an
// archive that, unlike the two polymorphic ones, never calls NoteClass or NotePointerRead.
CBinaryInputArchive::CBinaryInputArchive(std::istream &stream,
                                         unsigned int flags)
    : SArchiveSignatureCheck(stream, false), boost::archive::binary_iarchive(
                                                 stream, flags),
      m_numbers("binary", false) {}

CBinaryInputArchive::~CBinaryInputArchive() = default;

void CBinaryInputArchive::vload(boost::archive::class_name_type &name) {
  // The text goes through the overload for binary_iarchive, so a cut-off name is reported as "the
  // field class name".
  LoadClassName(name, [this](std::string &text) {
    LoadBinaryStringBounded(*this, text, "class name");
  });
  m_numbers.CheckClassName(name.t);
}

void CBinaryInputArchive::vload(boost::archive::class_id_type &id) {
  boost::archive::binary_iarchive &archive = *this;
  archive >> id;
  // The check can only follow the read, but it throws before Boost gets the number back and uses
  // it.
  m_numbers.CheckClassId(id);
}

void CBinaryInputArchive::vload(boost::archive::object_id_type &id) {
  boost::archive::binary_iarchive &archive = *this;
  archive >> id;
  m_numbers.CheckObjectId(id);
}

CTextInputArchive::CTextInputArchive(std::istream &stream, unsigned int flags)
    : SArchiveSignatureCheck(stream, true),
      boost::archive::polymorphic_text_iarchive(stream, flags),
      m_numbers("text", true) {}

CTextInputArchive::~CTextInputArchive() = default;

void CTextInputArchive::vload(boost::archive::class_name_type &name) {
  // This is the bounded load(std::string &) of this class, so a name that runs past the input
  // fails as "a string".
  LoadClassName(name, [this](std::string &text) { load(text); });
  m_numbers.CheckClassName(name.t);
}

void CTextInputArchive::vload(boost::archive::class_id_type &id) {
  // Reading through text_iarchive selects its own >> operator instead of the one of the
  // polymorphic interface, which this class also inherits.
  boost::archive::text_iarchive &archive = *this;
  archive >> id;
  m_numbers.CheckClassId(id);
}

void CTextInputArchive::vload(boost::archive::object_id_type &id) {
  boost::archive::text_iarchive &archive = *this;
  archive >> id;
  m_numbers.CheckObjectId(id);
}

void CTextInputArchive::register_basic_serializer(
    const boost::archive::detail::basic_iserializer &serializer) {
  m_numbers.NoteClass(serializer);
  // The qualified call bypasses virtual dispatch; an unqualified one would enter this override
  // again without end.
  boost::archive::text_iarchive::register_basic_serializer(serializer);
}

void CTextInputArchive::load_object(
    void *object, const boost::archive::detail::basic_iserializer &serializer) {
  // Must come before the base call: that call reads the object's content, and nested class names
  // are checked in vload while it runs, so the class has to be noted by then.
  m_numbers.NoteClass(serializer);
  boost::archive::text_iarchive::load_object(object, serializer);
}

const boost::archive::detail::basic_pointer_iserializer *
CTextInputArchive::load_pointer(
    void *&object,
    const boost::archive::detail::basic_pointer_iserializer *declared,
    CArchiveNumberCheck::TPointerFinder finder) {
  // Noted first because Boost reads the class number and possibly a class name inside
  // load_pointer, and vload checks them against what is noted here.
  m_numbers.NotePointerRead(declared, finder);
  return boost::archive::text_iarchive::load_pointer(object, declared, finder);
}

// Boost's text layout of a string: the length, one separating character,
// then the characters.
void CTextInputArchive::load(std::string &text) {
  std::size_t length = 0;
  boost::archive::text_iarchive::load(length);
  // Reading the number stops in front of the separating character. Without this get, "5 hello"
  // would yield " hell" and leave the "o" for the next read.
  is.get();
  ReadInPieces(length, text, [&](char *target, std::size_t count) {
    is.read(target, static_cast<std::streamsize>(count));
    // istream::read reports a short input only through gcount and the stream state, so the error
    // is thrown here and no catch is needed. With a length of 10 and 4 characters left, 4 differs
    // from 10 and the load fails.
    if (static_cast<std::size_t>(is.gcount()) != count)
      throw CArchiveBoundException("text", "a string", length, "characters");
  });
}

CPolymorphicBinaryInputArchive::CPolymorphicBinaryInputArchive(
    std::istream &stream, unsigned int flags)
    : SArchiveSignatureCheck(stream, false),
      boost::archive::polymorphic_binary_iarchive(stream, flags),
      m_numbers("polymorphic binary", true) {}

CPolymorphicBinaryInputArchive::~CPolymorphicBinaryInputArchive() = default;

void CPolymorphicBinaryInputArchive::vload(
    boost::archive::class_name_type &name) {
  LoadClassName(name, [this](std::string &text) { load(text); });
  m_numbers.CheckClassName(name.t);
}

void CPolymorphicBinaryInputArchive::vload(boost::archive::class_id_type &id) {
  // As in the text archive, the concrete base is named to avoid the polymorphic interface's >>
  // operator.
  boost::archive::binary_iarchive &archive = *this;
  archive >> id;
  m_numbers.CheckClassId(id);
}

void CPolymorphicBinaryInputArchive::vload(boost::archive::object_id_type &id) {
  boost::archive::binary_iarchive &archive = *this;
  archive >> id;
  m_numbers.CheckObjectId(id);
}

void CPolymorphicBinaryInputArchive::register_basic_serializer(
    const boost::archive::detail::basic_iserializer &serializer) {
  m_numbers.NoteClass(serializer);
  boost::archive::binary_iarchive::register_basic_serializer(serializer);
}

void CPolymorphicBinaryInputArchive::load_object(
    void *object, const boost::archive::detail::basic_iserializer &serializer) {
  // Noted before the base call for the same reason as in CTextInputArchive: nested reads are
  // checked while it runs.
  m_numbers.NoteClass(serializer);
  boost::archive::binary_iarchive::load_object(object, serializer);
}

const boost::archive::detail::basic_pointer_iserializer *
CPolymorphicBinaryInputArchive::load_pointer(
    void *&object,
    const boost::archive::detail::basic_pointer_iserializer *declared,
    CArchiveNumberCheck::TPointerFinder finder) {
  m_numbers.NotePointerRead(declared, finder);
  return boost::archive::binary_iarchive::load_pointer(object, declared,
                                                       finder);
}

void CPolymorphicBinaryInputArchive::load(bool &value) {
  // The byte goes into an unsigned char because a bool holding anything but 0 or 1 is undefined to
  // use. A byte of 2 throws and leaves `value` unchanged.
  unsigned char byte = 0;
  boost::archive::binary_iarchive::load_binary(&byte, sizeof byte);
  if (byte > 1)
    throw CArchiveBoundException::BadTruthValue("polymorphic binary", byte);
  value = byte != 0;
}

void CPolymorphicBinaryInputArchive::load(std::string &text) {
  std::uint64_t length = 0;
  // The layout matches LoadBinaryStringBounded, but no field name is known here, so the error
  // speaks of "a string".
  boost::archive::binary_iarchive::load_binary(&length, sizeof length);
  try {
    ReadInPieces(length, text, [&](char *target, std::size_t count) {
      boost::archive::binary_iarchive::load_binary(target, count);
    });
  } catch (const boost::archive::archive_exception &) {
    throw CArchiveBoundException("polymorphic binary", "a string", length,
                                 "characters");
  }
}

namespace boost {
namespace archive {

// Both checked reads of a bool take exactly one byte; with a wider bool they would leave the rest
// in the input and misplace everything after it.
static_assert(sizeof(bool) == 1, "Boost stores a truth value in one byte");

// An explicit specialization must be declared before any use that would instantiate the general
// template, so a source that reads a bool from a binary_iarchive has to see the declaration in
// persistence/Archive.h first.
template <>
void load_access::load_primitive<binary_iarchive, bool>(
    binary_iarchive &archive, bool &value) {
  unsigned char byte = 0;
  archive.load_binary(&byte, sizeof byte);
  if (byte > 1)
    throw CArchiveBoundException::BadTruthValue("binary", byte);
  value = byte != 0;
}

} // namespace archive
} // namespace boost
