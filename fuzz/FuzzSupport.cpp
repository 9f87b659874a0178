// FuzzSupport.cpp: the silent logger and the input file of fuzz targets.
#include "fuzz/FuzzSupport.h"

#include "foundation/Logger.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace fuzzsupport {

namespace {

// The input files of this process by extension, removed at exit.
class CInputFiles {
public:
  ~CInputFiles() {
    std::error_code ignored;
    for (const auto &entry : m_paths)
      std::filesystem::remove(entry.second, ignored);
  }
  const std::string &PathFor(const std::string &extension) {
    auto found = m_paths.find(extension);
    if (found == m_paths.end()) {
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
  static CInputFiles files;
  const std::string &path = files.PathFor(extension);
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot write the fuzz input file " + path);
  const std::size_t written = size ? std::fwrite(data, 1, size, file) : 0;
  std::fclose(file);
  if (written != size)
    throw std::runtime_error("cannot write the fuzz input file " + path);
  return path;
}

} // namespace fuzzsupport
