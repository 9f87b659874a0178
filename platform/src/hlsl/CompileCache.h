// CompileCache.h: the results of earlier compilations of this process, and
// of other processes through a shared directory, for a compilation that
// repeats one.
//
// A compilation repeats an earlier one when its request (text, name,
// macros, entry point, profile, Direct3D 9 or not) is the same and its
// include handler gives the same files. The request is the key; the
// include files are checked by replaying the earlier compilation's include
// traffic through the new request's handler: every file is opened again,
// in the same order, with the same parent and the same kind, and must give
// the same text (or fail again where it failed), and is closed again where
// the compilation closed it. The handler thus sees the calls a compilation
// would make. On any difference the files opened are closed and the lookup
// misses.
//
// Only results the compiler delivered are kept (a failed compilation's
// messages too); a crash, a deadline or a server that could not start is
// never kept. The entries used least recently go first once they hold more
// than kCapacityBytes.
//
// With a directory, every entry kept is also written there as a file named
// after the SHA-1 of its key, so that the processes of one test run share
// their compilations. A file holds the compiler that produced it, the whole
// key, the include traffic and the result, with its size and a digest of
// its contents; it is written to a temporary file and renamed into place,
// so a reader sees a whole entry or none. A file that is truncated,
// corrupt, of another compiler or of another key (a hash collision) is a
// miss, and the compilation that follows rewrites it. Without the
// directory, or when it cannot be written, the cache works in memory only.
// The directory is bounded too: once its entries hold more than its
// capacity, the files used least recently (a file read is touched) are
// removed until three quarters are left; a process looks after its first
// write and after every eighth of the capacity it wrote.
//
// The compiler is named by its binary (CompilerBuildIdentity): the build id
// the linker wrote into it, which changes with any change of its code or of
// the libraries linked into it, else a digest of the whole file.
#ifndef GV_PLATFORM_SRC_HLSL_COMPILECACHE_H
#define GV_PLATFORM_SRC_HLSL_COMPILECACHE_H

#include "platform/src/hlsl/HlslCompiler.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::hlsl {

// One call of a compilation on its include handler.
struct SIncludeEvent {
  bool open = true;         // Open, else Close
  bool system = false;      // Open: <name> rather than "name"
  std::string name;         // Open
  std::int32_t parent = -1; // Open: the event that opened the parent, -1: main
  bool opened = false;      // Open: what the handler answered
  std::string text;         // Open, when opened
  std::int32_t of = -1;     // Close: the event that opened the file
};

// Opens an include through `includes` (null: nothing opens), as a
// compilation does: false when the handler refuses or gives no data for a
// non-empty file (which is closed again).
bool OpenInclude(IncludeHandler *includes, bool system, const std::string &name,
                 const void *parent, const void **data, std::size_t *size);

// The identity of the compiler program at `path`: "build-id " and its GNU
// build id in hexadecimal, else "sha1 " and the SHA-1 of the whole file;
// empty when the file cannot be read.
std::string CompilerBuildIdentity(const std::string &path);

// The file of `key` in a cache directory: its SHA-1 in hexadecimal.
std::string CompileCacheEntryPath(const std::string &directory,
                                  const std::string &key);
// The bytes of a cache file around an entry's contents: the magic word,
// the format's version, the size of the contents, the contents and their
// SHA-1.
std::vector<std::uint8_t>
CompileCacheEntryFile(const std::vector<std::uint8_t> &contents);

class CCompileCache {
public:
  static constexpr std::size_t kCapacityBytes = std::size_t(64) << 20;
  static constexpr std::uintmax_t kDirectoryCapacityBytes = std::uintmax_t(256)
                                                            << 20;

  // Shares the entries through `directory` (created when missing; empty:
  // in memory only), which holds at most `capacity` bytes of entries.
  // `compiler` names the compiler whose results these are; files of another
  // compiler are misses.
  void UseDirectory(const std::string &directory, const std::string &compiler,
                    std::uintmax_t capacity = kDirectoryCapacityBytes);
  std::string Directory();

  // The result of an earlier compilation of `key` whose include traffic
  // replays unchanged through `includes`: true and *result when found. The
  // memory is asked first, then the directory.
  bool Find(const std::string &key, IncludeHandler *includes,
            CompileResult *result);
  // Keeps a delivered result with the include traffic that produced it, in
  // memory and in the directory.
  void Store(const std::string &key, std::vector<SIncludeEvent> includes,
             const CompileResult &result);
  // Empties the memory; the directory's files stay.
  void Clear();
  std::size_t Entries();

private:
  struct SEntry {
    std::string key;
    std::vector<SIncludeEvent> includes;
    CompileResult result;
    std::size_t bytes = 0;
  };
  // Shared, so that a replay runs without the lock while the entry goes.
  using List = std::list<std::shared_ptr<const SEntry>>;

  // Puts `entry` first in memory, dropping the least used beyond capacity.
  void Keep(std::shared_ptr<const SEntry> entry);
  static std::shared_ptr<const SEntry> Read(const std::string &directory,
                                            const std::string &compiler,
                                            const std::string &key);
  static std::size_t Write(const std::string &directory,
                           const std::string &compiler, const SEntry &entry);
  // Removes the files used least recently while the directory holds more
  // than its capacity.
  void TrimDirectory(const std::string &directory);

  std::mutex m_mutex;
  List m_entries; // most recently used first
  std::unordered_map<std::string, List::iterator> m_index;
  std::size_t m_bytes = 0;
  std::string m_directory;
  std::string m_compiler;
  std::uintmax_t m_directoryCapacity = kDirectoryCapacityBytes;
  // Bytes written since the directory was last trimmed; trimmed at the
  // first write.
  std::uintmax_t m_writtenSinceTrim = 0;
  bool m_trimmed = false;
};

} // namespace platform::hlsl

#endif
