// BoundFileArchive.h: reading the file of a resource's input stream as one
// binary archive, with the errors of the archive turned into the engine's
// error type.
#ifndef GV_GEOMETRY_BOUNDFILEARCHIVE_H
#define GV_GEOMETRY_BOUNDFILEARCHIVE_H

#include <functional>
#include <string>

namespace boost {
namespace archive {
class binary_iarchive;
} // namespace archive
} // namespace boost

class CContext;
class CContextBinding;

// What a failed read says: the text of the cause ("Failed to compile the
// vertex file source context at <path>.") and what the file should have
// held ("a vertex array").
struct SFileArchiveFailure {
  std::string Text;
  std::string Content;
};

// Locks the input stream context bound at the binding of the context (which
// opens the file), rewinds it and hands the engine's checked binary archive
// over it (CBoundedBinaryIArchive, its header read and checked) to read. The
// stream is unlocked on every path. False, with nothing read, when no input
// stream context is bound there.
//
// A failing lock passes its CCausalException on. An error of the archive
// library or of the content becomes a CCausalException with the failure's
// text and the reason "The file provided by the context at <stream path>
// could not be read as <content>: <message>."; a CCausalException of read
// gets that cause added, with the reason ending after <content>.
bool ReadBoundFileArchive(
    const CContext &context, const CContextBinding &fileBinding,
    const SFileArchiveFailure &failure,
    const std::function<void(boost::archive::binary_iarchive &)> &read);

#endif
