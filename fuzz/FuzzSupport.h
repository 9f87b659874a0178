// FuzzSupport.h: what every fuzz target needs: a silent logger and a file
// that holds the current input for readers that take a path.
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

} // namespace fuzzsupport

#endif
