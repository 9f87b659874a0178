// BoundFileArchive.cpp: one binary archive read from a locked input stream.
#include "geometry/BoundFileArchive.h"

#include "application/ContextLockGuard.h"

#include "application/Stream.h"
#include "framework/BoundContext.h"

#include "foundation/CausalException.h"

#include "persistence/BoundedBinaryIArchive.h"

#include <boost/archive/basic_archive.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <cstdint>
#include <exception>
#include <istream>
#include <sstream>

namespace {

// The first bytes of every binary archive: the length of the library's
// signature and the signature. The library reads that length before it
// checks anything and allocates what it claims, so it is checked first.
const std::string &ArchiveSignature() {
  static const std::string signature = [] {
    std::ostringstream bytes;
    { boost::archive::binary_oarchive archive(bytes); }
    const std::string header = bytes.str();
    const std::string text = boost::archive::BOOST_ARCHIVE_SIGNATURE();
    return header.substr(0, header.find(text) + text.size());
  }();
  return signature;
}

// Whether the stream begins with the signature; rewinds it either way.
bool BeginsWithArchiveSignature(std::istream &stream) {
  const std::string &signature = ArchiveSignature();
  std::string head(signature.size(), '\0');
  stream.clear();
  stream.seekg(0);
  stream.read(head.data(), static_cast<std::streamsize>(head.size()));
  const bool found =
      stream.gcount() == static_cast<std::streamsize>(head.size()) &&
      head == signature;
  stream.clear();
  stream.seekg(0);
  return found;
}

// The size of the whole stream, 0 when it cannot be told; rewinds it.
std::uint64_t StreamBytes(std::istream &stream) {
  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  stream.clear();
  stream.seekg(0);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

} // namespace

bool ReadBoundFileArchive(
    const CContext &context, const CContextBinding &fileBinding,
    const SFileArchiveFailure &failure,
    const std::function<void(boost::archive::binary_iarchive &)> &read) {
  auto *streamContext =
      GetBoundContextAs<CStreamContext<1>>(&context, fileBinding);
  if (!streamContext)
    return false;
  CContextLockGuard lock(*streamContext);
  const std::string reason = "The file provided by the context at " +
                             streamContext->GetPathString() +
                             " could not be read as " + failure.Content;
  std::istream *stream = streamContext->GetStream();
  if (!stream)
    throw CCausalException(failure.Text, reason + ": no stream is open.");
  if (!BeginsWithArchiveSignature(*stream))
    throw CCausalException(failure.Text, reason + ": invalid signature.");
  const std::uint64_t bytes = StreamBytes(*stream);
  try {
    CBoundedBinaryIArchive archive(*stream, bytes);
    read(archive);
  } catch (CCausalException &exception) {
    exception.AddCause(failure.Text, reason + ".");
    throw;
  } catch (const std::exception &exception) {
    throw CCausalException(failure.Text,
                           reason + ": " + exception.what() + ".");
  }
  return true;
}
