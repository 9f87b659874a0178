// ArchiveBounds.h: reading stored lengths and counts without trusting them.
// A damaged archive may claim a string of 2^64 - 1 characters or a list of
// 2^32 - 1 entries; the readers here let storage grow only with what the
// input actually delivers, so such a claim runs into the end of the input
// and fails with an error naming the archive and the field, having
// allocated no more than about twice the input's size.
#ifndef GV_PERSISTENCE_ARCHIVEBOUNDS_H
#define GV_PERSISTENCE_ARCHIVEBOUNDS_H

#include "persistence/ArchiveNumberCheck.h"
#include "persistence/String.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstdint>
#include <istream>
#include <string>
#include <type_traits>

// The error of a stored length or count that the input cannot hold: an
// archive_exception (input_stream_error) whose text names the archive kind
// and where it ended: "The <kind> archive ends inside <where>, which claims
// <n> <unit>.", where is "the field Name", "a string" or "a list".
class CArchiveBoundException : public boost::archive::archive_exception {
public:
  CArchiveBoundException(const std::string &kind, const std::string &where,
                         std::uint64_t claimed, const std::string &unit);
  // "The <kind> archive holds the byte <n> for a truth value, which is 0
  // or 1." (input_stream_error)
  static CArchiveBoundException BadTruthValue(const std::string &kind,
                                              unsigned int byte);
  // "The <kind> archive does not start with Boost's archive signature."
  explicit CArchiveBoundException(const std::string &kind);
  // "The <kind> archive holds the class number <n>, which no class can
  // have." (unregistered_class), for a class number below -1.
  CArchiveBoundException(const std::string &kind, std::int64_t classId);
  // Another refused number or class (persistence/ArchiveNumberCheck.h),
  // the text as given.
  CArchiveBoundException(exception_code code, std::string text);
  const char *what() const noexcept override;

private:
  std::string m_text;
};

// The kind of an input archive as the error texts name it: "binary",
// "text", "polymorphic binary" or "XML"; "input" for another one.
std::string GetArchiveKind(const boost::archive::polymorphic_iarchive &archive);

// Reads a string in Boost's binary layout (the length in 8 bytes, then the
// characters) in pieces of at most 64 KiB, so that a damaged length fails
// with CArchiveBoundException for the field instead of allocating it.
void LoadBinaryStringBounded(boost::archive::binary_iarchive &archive,
                             std::string &text, const char *field);

// The same for the polymorphic binary archive's layout.
void LoadBinaryStringBounded(boost::archive::polymorphic_iarchive &archive,
                             std::string &text, const char *field);

// Serialises a std::string field as make_nvp(field, text) does, except that
// binary input archives read it with LoadBinaryStringBounded. (Text and
// polymorphic binary input archives read every string bounded when they are
// the engine's CTextInputArchive and CPolymorphicBinaryInputArchive.)
template <class Archive>
void SerializeStringField(Archive &archive, const char *field,
                          std::string &text) {
  if constexpr (std::is_same_v<Archive, boost::archive::binary_iarchive>)
    LoadBinaryStringBounded(archive, text, field);
  else
    archive &boost::serialization::make_nvp(field, text);
}

// A CString field keeps the layout of a CString object (Boost's class
// information on its first occurrence, then "StandardString"), which stored
// files hold; CString reads binary input archives bounded itself.
template <class Archive>
void SerializeStringField(Archive &archive, const char *field, CString &text) {
  archive &boost::serialization::make_nvp(field, text);
}

// Boost reads the signature at the start of an archive as a string of the
// stored length, so a damaged first word made it allocate gigabytes before
// any check. This checks the signature bytes first (the stream is left
// where it was) and throws CArchiveBoundException when they are not there.
struct SArchiveSignatureCheck {
  SArchiveSignatureCheck(std::istream &stream, bool text);
};

// The binary input archive that engine code opens on untrusted input: the
// signature is checked before Boost reads it, a class number below -1 (the
// null pointer's), which Boost would use as an index unchecked, fails with
// CArchiveBoundException, class names are read bounded, like strings, and
// the class and object numbers are checked (persistence/ArchiveNumberCheck.h:
// a pointer to an object read before fails, and so does any class name,
// whose class number cannot be checked); layouts read through it as through
// boost::archive::binary_iarchive.
class CBinaryInputArchive : private SArchiveSignatureCheck,
                            public boost::archive::binary_iarchive {
public:
  explicit CBinaryInputArchive(std::istream &stream, unsigned int flags = 0);
  ~CBinaryInputArchive() override;

  // RegisterAllTypes tells the archive that every class has its number
  // (the error for a class name says so).
  void NoteAllTypesRegistered() { m_numbers.NoteAllTypesRegistered(); }

private:
  // Refuses the class numbers below -1 (CArchiveBoundException).
  void vload(boost::archive::class_id_type &id) override;
  // Reads class names bounded, like strings, and checks them.
  void vload(boost::archive::class_name_type &name) override;
  void vload(boost::archive::object_id_type &id) override;

  CArchiveNumberCheck m_numbers;
};

// The polymorphic text input archive that engine code opens on untrusted
// input: the signature is checked first, a string whose stored length runs
// past the end of the input fails with CArchiveBoundException instead of
// allocating that length (class names too), and so do a class number below
// -1, a pointer to an object read before and a class name with a number
// that is not the next one of the class table, which the archive follows
// (persistence/ArchiveNumberCheck.h). Classes are registered and read
// through the polymorphic interface.
class CTextInputArchive : private SArchiveSignatureCheck,
                          public boost::archive::polymorphic_text_iarchive {
public:
  explicit CTextInputArchive(std::istream &stream, unsigned int flags = 0);
  ~CTextInputArchive() override;
  void load(std::string &text) override;

private:
  void vload(boost::archive::class_id_type &id) override;
  void vload(boost::archive::class_name_type &name) override;
  void vload(boost::archive::object_id_type &id) override;
  // Boost's class table grows in these three; the check follows it.
  void register_basic_serializer(
      const boost::archive::detail::basic_iserializer &serializer) override;
  void load_object(
      void *object,
      const boost::archive::detail::basic_iserializer &serializer) override;
  const boost::archive::detail::basic_pointer_iserializer *load_pointer(
      void *&object,
      const boost::archive::detail::basic_pointer_iserializer *declared,
      CArchiveNumberCheck::TPointerFinder finder) override;

  CArchiveNumberCheck m_numbers;
};

// The same for the polymorphic binary input archive.
class CPolymorphicBinaryInputArchive
    : private SArchiveSignatureCheck,
      public boost::archive::polymorphic_binary_iarchive {
public:
  explicit CPolymorphicBinaryInputArchive(std::istream &stream,
                                          unsigned int flags = 0);
  ~CPolymorphicBinaryInputArchive() override;
  void load(std::string &text) override;
  // Reads a truth value checked (a byte 0 or 1).
  void load(bool &value) override;

private:
  void vload(boost::archive::class_id_type &id) override;
  void vload(boost::archive::class_name_type &name) override;
  void vload(boost::archive::object_id_type &id) override;
  void register_basic_serializer(
      const boost::archive::detail::basic_iserializer &serializer) override;
  void load_object(
      void *object,
      const boost::archive::detail::basic_iserializer &serializer) override;
  const boost::archive::detail::basic_pointer_iserializer *load_pointer(
      void *&object,
      const boost::archive::detail::basic_pointer_iserializer *declared,
      CArchiveNumberCheck::TPointerFinder finder) override;

  CArchiveNumberCheck m_numbers;
};

#endif
