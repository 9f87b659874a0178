// FuzzSupport.cpp: the silent logger, the input file and the compile server
// checks of fuzz targets.
#include "fuzz/FuzzSupport.h"

#include "foundation/Logger.h"

#include "platform/compilecache.h"
#include "platform/testing.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace fuzzsupport {

namespace {

// The input files of this process by extension, removed at exit.
class CInputFiles {
public:
  // Gives fuzz targets a quiet logger, their input as a stream or a file, a slot for one refusal
  // message and a check of compiler messages. Input files get one path per extension, which is
  // reused for later inputs and removed when the static holder is destroyed. NoteRefusal fills the
  // slot and TakeRefusal empties it.
  ~CInputFiles() {
    std::error_code ignored;
    for (const auto &entry : m_paths)
      std::filesystem::remove(entry.second, ignored);
  }
  const std::string &PathFor(const std::string &extension) {
    auto found = m_paths.find(extension);
    if (found == m_paths.end()) {
      // The process id keeps fuzz processes that run side by side from writing to each other's
      // file.
      const std::filesystem::path path =
          std::filesystem::temp_directory_path() /
          ("gv_fuzz_" + std::to_string(::getpid()) + "_input" + extension);
      found = m_paths.emplace(extension, path.string()).first;
    }
    return found->second;
  }

private:
  std::map<std::string, std::string> m_paths;
};

std::string g_refusal;

} // namespace

void SilenceLogger() {
  CLogger &logger = GetLogger();
  logger.nMessageBoxThreshold = 3;
  logger.nFileThreshold = 3;
  logger.nConsoleThreshold = 3;
}

std::istringstream InputStream(const std::uint8_t *data, std::size_t size) {
  return std::istringstream(
      std::string(reinterpret_cast<const char *>(data), size));
}

std::string WriteInputFile(const std::uint8_t *data, std::size_t size,
                           const std::string &extension) {
  // Static, so the paths outlive the call and the files are removed when the process exits
  // normally.
  static CInputFiles files;
  const std::string &path = files.PathFor(extension);
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot write the fuzz input file " + path);
  // Opening with "wb" has already cut the file to nothing, so an empty input leaves an empty file
  // and data may then be null.
  const std::size_t written = size ? std::fwrite(data, 1, size, file) : 0;
  std::fclose(file);
  if (written != size)
    throw std::runtime_error("cannot write the fuzz input file " + path);
  return path;
}

void NoteRefusal(const std::string &message) { g_refusal = message; }

std::string TakeRefusal() {
  std::string message;
  // Swapping with an empty string returns the message and clears the slot in one step.
  message.swap(g_refusal);
  return message;
}

void BeginCompileInput() {
  SilenceLogger();
  platform::testing::UseShaderCompileCache(false);
  platform::testing::SetShaderCompileDeadline(5000);
}

void RequireCompilerAnswer(const std::string &messages,
                           const std::string &sourceName) {
  // The compiler's own failures, one line each; glslang's messages never
  // start so.
  const std::string failure = sourceName + ": error: the HLSL compiler ";
  // Goes from line start to line start, so the failure text counts only at the beginning of a
  // line, not when quoted within one. A last line without a newline ends the loop.
  for (std::size_t line = 0; line < messages.size();) {
    if (messages.compare(line, failure.size(), failure) == 0) {
      std::fprintf(stderr, "the compile server failed:\n%s\n",
                   messages.c_str());
      std::abort();
    }
    const std::size_t end = messages.find('\n', line);
    line = end == std::string::npos ? messages.size() : end + 1;
  }
}

} // namespace fuzzsupport
