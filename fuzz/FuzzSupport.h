// FuzzSupport.h: what every fuzz target needs: a silent logger, a file that
// holds the current input for readers that take a path, the refusal of the
// current input for the replay to print, and the compile server's checks.
#ifndef GV_FUZZ_FUZZSUPPORT_H
#define GV_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace fuzzsupport {

// Sets the thresholds of the process logger so that no message reaches a
// file, a message box or the console. Call at the start of every input:
// a target may not depend on what an earlier input left behind.
void SilenceLogger();

// Writes the bytes to a file of this process (in the temporary folder,
// named with the extension given, e.g. ".png") and returns its path. The
// file is rewritten for every input and removed at exit.
std::string WriteInputFile(const std::uint8_t *data, std::size_t size,
                           const std::string &extension);

// The bytes as a stream, for readers that take one.
std::istringstream InputStream(const std::uint8_t *data, std::size_t size);

// Keeps the message with which the current input was refused; the replay
// prints it after the input and forgets it.
void NoteRefusal(const std::string &message);
// The message kept since the last call (empty: none); forgets it.
std::string TakeRefusal();

// SilenceLogger, and makes every compilation reach a compile server (no
// cache) and end within 5 s: what a target that compiles HLSL calls at the
// start of every input.
void BeginCompileInput();
// Aborts, printing them, when the compiler's messages for the source name
// tell that the compile server crashed, ended without a result, garbled
// its answer, could not be started or passed its deadline: each is a
// fault, whatever the input.
void RequireCompilerAnswer(const std::string &messages,
                           const std::string &sourceName);

// Reads the compiler's messages out of its error buffer (an ID3DBlob or an
// ID3DXBuffer; null when there are none) and releases it, then requires an
// answer of the compile server (RequireCompilerAnswer); the messages of a
// failed compilation are the refusal of the input.
template <class TBuffer>
void TakeCompilerAnswer(TBuffer *errors, bool failed,
                        const std::string &sourceName) {
  std::string messages;
  if (errors) {
    messages.assign(static_cast<const char *>(errors->GetBufferPointer()),
                    errors->GetBufferSize());
    errors->Release();
  }
  RequireCompilerAnswer(messages, sourceName);
  if (failed)
    NoteRefusal(messages);
}

} // namespace fuzzsupport

#endif
