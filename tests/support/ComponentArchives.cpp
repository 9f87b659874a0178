// ComponentArchives.cpp: the archive round trips of components in tests.
#include "tests/support/ComponentArchives.h"

#include "framework/ComponentArchive.h"

#include "persistence/ArchiveBounds.h"

#include "foundation/CausalException.h"

#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <cstdint>
#include <exception>
#include <sstream>

namespace testsupport {

namespace {

// Writes the component as "Component" through the polymorphic interface of
// the archive type.
template <class Archive>
std::string WritePolymorphic(const CComponent *component) {
  std::stringstream stream;
  {
    // The inner scope ends the archive before the stream is read. Boost's XML archive writes its
    // closing tag in its destructor, so taking the string earlier would give a document that
    // ReadXml can't parse to the end.
    Archive concrete(stream);
    boost::archive::polymorphic_oarchive &archive = concrete;
    // Boost numbers classes in the order they are registered, so the types are registered before
    // the pointer is written, and ReadPolymorphic makes the same call before it loads.
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

template <class Archive>
std::unique_ptr<CComponent> ReadPolymorphic(const std::string &text) {
  std::stringstream stream(text);
  Archive concrete(stream);
  boost::archive::polymorphic_iarchive &archive = concrete;
  RegisterAllTypes(archive);
  // Ownership of the loaded component passes to the caller here; the stream and archive are locals
  // and end with the call.
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

} // namespace

std::string WriteText(const CComponent *component) {
  return WritePolymorphic<boost::archive::polymorphic_text_oarchive>(component);
}

std::unique_ptr<CComponent> ReadText(const std::string &text) {
  return ReadPolymorphic<boost::archive::polymorphic_text_iarchive>(text);
}

std::string WriteBinary(const CComponent *component, int nulls) {
  std::stringstream stream;
  {
    // This is the concrete binary archive, used without the polymorphic interface; ReadBinary
    // opens its counterpart.
    boost::archive::binary_oarchive archive(stream);
    RegisterAllTypes(archive);
    archive << component;
    // The typed variable makes each extra entry a null CComponent pointer, the same static type as
    // the component before it. With nulls at 2 the archive holds three pointers, and ReadBinary
    // loads the first.
    const CComponent *null = nullptr;
    for (int i = 0; i < nulls; ++i)
      archive << null;
  }
  return stream.str();
}

std::unique_ptr<CComponent> ReadBinary(const std::string &bytes) {
  std::stringstream stream(bytes);
  boost::archive::binary_iarchive archive(stream);
  RegisterAllTypes(archive);
  return std::unique_ptr<CComponent>(
      LoadComponentPointer(archive, "Component"));
}

std::string WriteXml(const CComponent *component) {
  return WritePolymorphic<boost::archive::polymorphic_xml_oarchive>(component);
}

std::unique_ptr<CComponent> ReadXml(const std::string &text) {
  return ReadPolymorphic<boost::archive::polymorphic_xml_iarchive>(text);
}

namespace {

// The little-endian 8 bytes of a binary archive's string length.
std::string LengthWord(std::uint64_t length) {
  std::string bytes(8, '\0');
  // Byte i takes bits 8*i to 8*i+7, and the cast drops the higher ones. A length of 258 gives 2, 1
  // and then six zero bytes, whatever the byte order of the host.
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<char>(length >> (8 * i));
  return bytes;
}

// Replaces `from` once; "" when it is not there exactly once.
std::string ReplaceOnce(std::string bytes, const std::string &from,
                        const std::string &to) {
  const std::size_t at = bytes.find(from);
  // The second search starts one character after the first match, so overlapping matches count as
  // duplicates too: "aa" in "aaa" is found at 0 and at 1, and the result is "".
  if (at == std::string::npos || bytes.find(from, at + 1) != std::string::npos)
    return "";
  return bytes.replace(at, from.size(), to);
}

// Runs the read and turns its outcome into a string. The bound exception has the first handler, so
// its message comes back bare, while the later handlers put "other: " in front. An exception that
// fits none of the three passes through to the caller.
template <class Read> std::string ErrorOf(Read read) {
  try {
    read();
  } catch (const CArchiveBoundException &error) {
    return error.what();
  } catch (const CCausalException &error) {
    // Whatever a component added around the error of its field.
    return std::string("other: ") + error.FormatCauses();
  } catch (const std::exception &error) {
    return std::string("other: ") + error.what();
  }
  return "";
}

} // namespace

std::vector<std::string> ReadWithHugeStringLength(const CComponent *component,
                                                  const std::string &text) {
  constexpr std::uint64_t kHuge = std::uint64_t(1) << 62;
  // The length word and the characters are searched for together, so another number that happens
  // to equal the length is left alone. For "abc" the pattern is 3, seven zero bytes, then the
  // three letters; only the word changes, and the characters stay as they were.
  const std::string binaryFrom = LengthWord(text.size()) + text;
  const std::string binaryTo = LengthWord(kHuge) + text;
  std::vector<std::string> errors;
  const std::string binary =
      ReplaceOnce(WriteBinary(component), binaryFrom, binaryTo);
  // ReplaceOnce gives "" for a missing and for a repeated string alike. Pushing "not found" keeps
  // the order of the results fixed: binary, text, polymorphic binary.
  errors.push_back(binary.empty() ? "not found" : ErrorOf([&] {
    std::istringstream stream(binary);
    CBinaryInputArchive archive(stream);
    RegisterAllTypes(archive);
    std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
  }));
  // A text archive stores a string as its length, a space and its characters, so "3 abc" becomes
  // "4611686018427387904 abc".
  const std::string textArchive = ReplaceOnce(
      WriteText(component), std::to_string(text.size()) + " " + text,
      std::to_string(kHuge) + " " + text);
  errors.push_back(textArchive.empty() ? "not found" : ErrorOf([&] {
    std::istringstream stream(textArchive);
    CTextInputArchive input(stream);
    boost::archive::polymorphic_iarchive &archive = input;
    RegisterAllTypes(archive);
    std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
  }));
  const std::string polymorphic = ReplaceOnce(
      WritePolymorphic<boost::archive::polymorphic_binary_oarchive>(component),
      binaryFrom, binaryTo);
  errors.push_back(polymorphic.empty() ? "not found" : ErrorOf([&] {
    std::istringstream stream(polymorphic);
    CPolymorphicBinaryInputArchive input(stream);
    boost::archive::polymorphic_iarchive &archive = input;
    RegisterAllTypes(archive);
    // The temporary owner deletes the component at once if the load succeeds, since only the error
    // matters.
    std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
  }));
  return errors;
}

std::vector<std::set<std::string>>
ReadWithHugeCounts(const CComponent *component, std::uint64_t count) {
  constexpr std::uint64_t kHuge = std::uint64_t(1) << 30;
  // Every damaged copy: `from` replaced by `to` at one of its places.
  const auto damaged = [](const std::string &bytes, const std::string &from,
                          const std::string &to) {
    std::vector<std::string> copies;
    // Each copy starts from the undamaged bytes, so it differs from them in one place only.
    // Stepping by one character also finds matches that overlap.
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + 1))
      copies.push_back(std::string(bytes).replace(at, from.size(), to));
    return copies;
  };
  // Index 0 holds the binary errors, 1 the text errors and 2 the polymorphic binary ones. A set
  // stays empty when the count occurs nowhere, which differs from a set holding "", where a
  // damaged copy was read without error.
  std::vector<std::set<std::string>> errors(3);
  for (const std::string &bytes :
       damaged(WriteBinary(component), LengthWord(count), LengthWord(kHuge)))
    errors[0].insert(ErrorOf([&] {
      std::istringstream stream(bytes);
      CBinaryInputArchive archive(stream);
      RegisterAllTypes(archive);
      std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
    }));
  // The spaces keep a count of 3 from matching inside 13 or 30. Neighbours may share a space: in "
  // 3 3 " the matches are at 0 and 2.
  for (const std::string &text :
       damaged(WriteText(component), " " + std::to_string(count) + " ",
               " " + std::to_string(kHuge) + " "))
    errors[1].insert(ErrorOf([&] {
      std::istringstream stream(text);
      CTextInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      RegisterAllTypes(archive);
      std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
    }));
  for (const std::string &bytes :
       damaged(WritePolymorphic<boost::archive::polymorphic_binary_oarchive>(
                   component),
               LengthWord(count), LengthWord(kHuge)))
    errors[2].insert(ErrorOf([&] {
      std::istringstream stream(bytes);
      CPolymorphicBinaryInputArchive input(stream);
      boost::archive::polymorphic_iarchive &archive = input;
      RegisterAllTypes(archive);
      std::unique_ptr<CComponent>(LoadComponentPointer(archive, "Component"));
    }));
  return errors;
}

} // namespace testsupport
