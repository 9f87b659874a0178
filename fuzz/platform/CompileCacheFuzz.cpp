// CompileCacheFuzz.cpp: files of the HLSL compile cache's shared directory
// through the cache's lookup. Bit 0 of the first byte chooses: 0 takes the
// rest as an entry's contents and wraps it in a whole file (header and
// digest), so that the contents' reader is reached; 1 takes the rest as the
// whole file. The compiler and key asked for are the contents' first two
// strings, so that the file is found and read. Include files replay
// through a handler that opens every quoted name with the name as its
// text and refuses every system one.
#include "platform/src/hlsl/ByteStream.h"
#include "platform/src/hlsl/CompileCache.h"

#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CNameIncludes : public platform::hlsl::IncludeHandler {
public:
  bool Open(bool system, const std::string &name, const void *,
            const void **data, std::size_t *size) override {
    if (system)
      return false;
    m_open.push_back(name);
    *data = m_open.back().data();
    *size = m_open.back().size();
    return true;
  }
  void Close(const void *) override {}

private:
  std::vector<std::string> m_open;
};

// The cache directory of this process, removed at exit.
class CCacheDirectory {
public:
  CCacheDirectory()
      : m_path(fs::temp_directory_path() /
               ("gv_fuzz_" + std::to_string(::getpid()) + "_cache")) {
    fs::create_directories(m_path);
  }
  ~CCacheDirectory() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  std::string Path() const { return m_path.string(); }

private:
  fs::path m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  fuzzsupport::SilenceLogger();
  static const CCacheDirectory directory;
  const std::vector<std::uint8_t> rest(data + 1, data + size);
  const bool wrap = data[0] % 2 == 0;
  const std::vector<std::uint8_t> file =
      wrap ? platform::hlsl::CompileCacheEntryFile(rest) : rest;
  // The contents start after the 12-byte header.
  constexpr std::size_t kHeader = 12;
  std::string compiler, key;
  if (file.size() > kHeader) {
    platform::hlsl::ByteReader reader(file.data() + kHeader,
                                      file.size() - kHeader);
    if (reader.Str(&compiler))
      reader.Str(&key);
  }

  const std::string path =
      platform::hlsl::CompileCacheEntryPath(directory.Path(), key);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()),
             static_cast<std::streamsize>(file.size()));
  platform::hlsl::CCompileCache cache;
  cache.UseDirectory(directory.Path(), compiler);
  CNameIncludes includes;
  platform::hlsl::CompileResult result;
  if (cache.Find(key, &includes, &result)) {
    // Kept in memory now: found again without the file.
    fs::remove(path);
    platform::hlsl::CompileResult again;
    if (!cache.Find(key, &includes, &again) ||
        again.bytecode != result.bytecode ||
        again.messages != result.messages ||
        again.succeeded != result.succeeded) {
      std::fprintf(stderr, "compile_cache: an entry read is not kept\n");
      std::abort();
    }
  } else {
    fuzzsupport::NoteRefusal("not found");
  }
  std::error_code ignored;
  fs::remove(path, ignored);
  return 0;
}
