// CompileCache.cpp: keeping delivered results, in memory and as files of a
// shared directory, and replaying their include traffic.
#include "platform/src/hlsl/CompileCache.h"

#include "platform/src/hlsl/ByteStream.h"

#include <boost/uuid/detail/sha1.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::hlsl {

namespace {

// Replays `events` through `includes` (null: every open fails): true when
// every open answers as it did. Every file opened is closed again, whatever
// the outcome.
bool Replay(const std::vector<SIncludeEvent> &events,
            IncludeHandler *includes) {
  // By event: the data the handler gave, while the file is open.
  std::map<std::int32_t, const void *> open;
  bool same = true;
  for (std::size_t i = 0; i < events.size() && same; ++i) {
    const SIncludeEvent &e = events[i];
    const auto at = static_cast<std::int32_t>(i);
    if (!e.open) {
      const auto it = open.find(e.of);
      // A close of a file that is not in the map, such as one whose open was refused, is passed
      // over without a call.
      if (it != open.end()) {
        includes->Close(it->second);
        open.erase(it);
      }
      continue;
    }
    const void *parent = nullptr;
    if (e.parent >= 0) {
      const auto it = open.find(e.parent);
      // The handler gets the parent's data pointer, which exists only while that file is open. A
      // parent already closed or never opened therefore ends the replay as a difference.
      if (it == open.end()) {
        same = false;
        break;
      }
      parent = it->second;
    }
    const void *data = nullptr;
    std::size_t size = 0;
    const bool opened =
        OpenInclude(includes, e.system, e.name, parent, &data, &size);
    // Recorded before the text is compared, so that a file with different text is still closed by
    // the loop at the end.
    if (opened)
      open[at] = data;
    // A refused open matches a recorded refusal without looking at text. Sizes are compared before
    // the bytes, which keeps memcmp inside both buffers, and an empty file skips it because its
    // data may be null.
    same = opened == e.opened &&
           (!opened ||
            (size == e.text.size() &&
             (size == 0 || std::memcmp(data, e.text.data(), size) == 0)));
  }
  // What the compilation left open closes as its end closed it: in the
  // order the files were opened.
  for (const auto &[event, data] : open)
    includes->Close(data);
  return same;
}

// An estimate of the memory an entry takes: its texts and structures, without the containers' own
// overhead. It is stored in the entry once, so that Keep later subtracts exactly what it added.
std::size_t BytesOf(const std::string &key,
                    const std::vector<SIncludeEvent> &includes,
                    const CompileResult &result) {
  std::size_t bytes = key.size() + result.bytecode.size() +
                      result.messages.size() + sizeof(CompileResult);
  for (const SIncludeEvent &e : includes)
    bytes += sizeof e + e.name.size() + e.text.size();
  return bytes;
}

// A file of the directory: kEntryMagic, the format's version, the size of the
// contents, the contents, their SHA-1.
constexpr char kEntryMagic[4] = {'G', 'V', 'C', 'C'};
// Read refuses any other number, so a change to the layout that Write produces needs a new one
// here.
constexpr std::uint32_t kEntryVersion = 1;
// Four bytes of magic and two 32-bit words, the version and the size.
constexpr std::size_t kEntryHeaderBytes = 12;
constexpr std::size_t kEntryDigestBytes = 20;

std::string Sha1(const void *data, std::size_t size) {
  boost::uuids::detail::sha1 sha1;
  sha1.process_bytes(data, size);
  boost::uuids::detail::sha1::digest_type words;
  sha1.get_digest(words);
  std::string digest;
  // Each word goes out most significant byte first, the usual order of a SHA-1, which makes 20
  // bytes and, through Hex, 40 digits.
  for (const unsigned word : words)
    for (int shift = 24; shift >= 0; shift -= 8)
      digest.push_back(static_cast<char>((word >> shift) & 0xff));
  return digest;
}

// The whole file (or its first `most` bytes), or false when it cannot be
// read. Read in one piece: the test runs look up thousands of these files.
bool ReadWholeFile(const std::string &path, std::vector<std::uint8_t> *bytes,
                   std::size_t most = SIZE_MAX) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status {};
  // Only a regular file has a size that can be relied on to set the buffer's length; directories
  // and pipes are refused.
  bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (read)
    bytes->resize(std::min(static_cast<std::size_t>(status.st_size), most));
  for (std::size_t done = 0; read && done < bytes->size();) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A read of 0 bytes here means the file became shorter after fstat. That is a failure, as the
    // rest of the buffer would hold zeros that were never in the file.
    read = n > 0;
    if (read)
      done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return read;
}

// The GNU build id in the notes of a 64-bit ELF file's program headers, or
// empty.
std::string ElfBuildId(const std::vector<std::uint8_t> &file) {
  Elf64_Ehdr header;
  if (file.size() < sizeof header)
    return {};
  // Headers are copied out rather than cast in place, since the offsets a file names need not be
  // aligned for these structures.
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr))
    return {};
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::uint64_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
    // The first test keeps the subtraction in the second from wrapping. A header table that runs
    // past the bytes read gives an empty id, which makes the caller fall back to a digest.
    if (at > file.size() || file.size() - at < sizeof(Elf64_Phdr))
      return {};
    Elf64_Phdr program;
    std::memcpy(&program, file.data() + at, sizeof program);
    // A note segment beyond the bytes read is skipped rather than ending the search, because
    // another one may lie within them.
    if (program.p_type != PT_NOTE || program.p_offset > file.size() ||
        program.p_filesz > file.size() - program.p_offset)
      continue;
    // Notes: name size, descriptor size, type, then both, 4-byte aligned.
    const std::uint8_t *note = file.data() + program.p_offset;
    std::uint64_t left = program.p_filesz;
    while (left >= sizeof(Elf64_Nhdr)) {
      Elf64_Nhdr n;
      std::memcpy(&n, note, sizeof n);
      // Rounds up to a multiple of 4: 4 stays 4 and 5 becomes 8. The sum is done in 64 bits so
      // that a size near the 32-bit maximum does not wrap to a small one.
      const std::uint64_t name = (std::uint64_t(n.n_namesz) + 3) & ~3ull;
      const std::uint64_t data = (std::uint64_t(n.n_descsz) + 3) & ~3ull;
      // Both padded parts must fit in what remains of the segment, or the pointers below would
      // leave it.
      if (name + data > left - sizeof n)
        break;
      const std::uint8_t *text = note + sizeof n;
      // The name's size counts its NUL, hence 4 for "GNU", and memcmp checks that NUL too.
      if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 &&
          std::memcmp(text, "GNU", 4) == 0 && n.n_descsz > 0)
        return std::string(reinterpret_cast<const char *>(text + name),
                           n.n_descsz);
      note += sizeof n + name + data;
      left -= sizeof n + name + data;
    }
  }
  return {};
}

std::string Hex(const std::string &bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Made unsigned first, because a negative char shifted right would give a negative index into
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

// Writes `bytes` to a temporary file beside `path` and renames it into
// place; nothing is left behind when that fails.
bool WriteByRename(const std::string &path,
                   const std::vector<std::uint8_t> &bytes) {
  // The temporary file lies in the same directory because rename cannot move a file across file
  // systems. mkostemp replaces the X's in place with a unique ending, so concurrent writers of one
  // entry do not share a file.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  // mkostemp creates the file for its owner alone; this lets other users' processes read the
  // entry.
  bool written = ::fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    written = n > 0;
    if (written)
      done += static_cast<std::size_t>(n);
  }
  // close stands first so that it runs even after a failed write. Its own failure counts too,
  // since some file systems report a write error only then.
  written = ::close(fd) == 0 && written;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}

// An entry's file name: 40 hexadecimal digits (temporary files have more).
bool IsEntryName(const std::string &name) {
  return name.size() == 40 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

} // namespace

std::string CompilerBuildIdentity(const std::string &path) {
  // The linker puts the note near the start, among the first pages.
  std::vector<std::uint8_t> file;
  if (!ReadWholeFile(path, &file, std::size_t(64) << 10))
    return {};
  const std::string id = ElfBuildId(file);
  // An empty id means that the file is no such ELF file, has no build id, or keeps it beyond the
  // first 64 KiB; the whole file is then read and hashed.
  if (!id.empty())
    return "build-id " + Hex(id);
  if (!ReadWholeFile(path, &file))
    return {};
  return "sha1 " + Hex(Sha1(file.data(), file.size()));
}

std::string CompileCacheEntryPath(const std::string &directory,
                                  const std::string &key) {
  return directory + '/' + Hex(Sha1(key.data(), key.size()));
}

std::vector<std::uint8_t>
CompileCacheEntryFile(const std::vector<std::uint8_t> &contents) {
  ByteWriter file;
  // Refers to the writer's own vector, so the magic, the contents and the digest go in without a
  // length prefix between the words that U32 appends.
  std::vector<std::uint8_t> &bytes = file.Data();
  bytes.assign(kEntryMagic, kEntryMagic + sizeof kEntryMagic);
  file.U32(kEntryVersion);
  // Read demands that this agrees with the file's length: contents of 100 bytes make a file of 12
  // + 100 + 20 = 132.
  file.U32(static_cast<std::uint32_t>(contents.size()));
  bytes.insert(bytes.end(), contents.begin(), contents.end());
  const std::string digest = Sha1(contents.data(), contents.size());
  bytes.insert(bytes.end(), digest.begin(), digest.end());
  // The vector is named through a reference, so a plain return would copy it.
  return std::move(bytes);
}

bool OpenInclude(IncludeHandler *includes, bool system, const std::string &name,
                 const void *parent, const void **data, std::size_t *size) {
  *data = nullptr;
  *size = 0;
  if (!includes || !includes->Open(system, name, parent, data, size))
    return false;
  // Null data with size 0 is a valid empty file. Null with a size is treated as a refusal, but the
  // handler did accept the open, so it still gets its close.
  if (!*data && *size > 0) {
    includes->Close(*data);
    return false;
  }
  return true;
}

void CCompileCache::UseDirectory(const std::string &directory,
                                 const std::string &compiler,
                                 std::uintmax_t capacity) {
  if (!directory.empty()) {
    std::error_code ignored; // a directory that cannot be made reads nothing
    std::filesystem::create_directories(directory, ignored);
  }
  // Taken only after the directory is made, so that lookups do not wait for the file system.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_directory = directory;
  m_compiler = compiler;
  m_directoryCapacity = capacity;
  // Forgets the trimming done for the previous directory, so the first write to this one trims it.
  m_writtenSinceTrim = 0;
  m_trimmed = false;
}

std::string CCompileCache::Directory() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_directory;
}

bool CCompileCache::Find(const std::string &key, IncludeHandler *includes,
                         CompileResult *result) {
  std::shared_ptr<const SEntry> entry;
  std::string directory, compiler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
      // Moves the entry to the front as the most recently used. splice relinks the node without
      // copying it, so the iterator held in m_index stays valid.
      m_entries.splice(m_entries.begin(), m_entries, it->second);
      entry = *it->second;
    }
    // Copied together under the lock, so the file work below uses a directory and compiler that
    // belong together even if UseDirectory runs meanwhile.
    directory = m_directory;
    compiler = m_compiler;
  }
  const bool fromMemory = entry != nullptr;
  if (!entry && !directory.empty())
    entry = Read(directory, compiler, key);
  // The replay calls the caller's handler without the lock; the shared pointer keeps the entry
  // alive if another thread drops it. When an entry from memory does not replay, the directory is
  // not asked, and the Store after the new compilation replaces it.
  if (!entry || !Replay(entry->includes, includes))
    return false;
  *result = entry->result;
  // An entry from memory was already moved to the front above. One from a file enters memory only
  // after its includes matched.
  if (!fromMemory)
    Keep(std::move(entry));
  return true;
}

void CCompileCache::Store(const std::string &key,
                          std::vector<SIncludeEvent> includes,
                          const CompileResult &result) {
  auto entry = std::make_shared<SEntry>();
  entry->bytes = BytesOf(key, includes, result);
  // Too large for the memory limit means not kept at all: the directory does not get it either.
  if (entry->bytes > kCapacityBytes)
    return;
  entry->key = key;
  entry->includes = std::move(includes);
  entry->result = result;
  std::string directory, compiler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    directory = m_directory;
    compiler = m_compiler;
  }
  if (!directory.empty()) {
    // Written without the lock, so a slow disk does not hold up other threads' lookups.
    const std::size_t written = Write(directory, compiler, *entry);
    bool trim = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_writtenSinceTrim += written;
      // The directory may have been switched during the write, and then this one is not trimmed.
      // With the default 256 MiB, later trims come after each further 32 MiB written.
      trim = written > 0 && directory == m_directory &&
             (!m_trimmed || m_writtenSinceTrim >= m_directoryCapacity / 8);
      if (trim) {
        // Set under the same lock as the test, so two threads do not both trim for the same bytes.
        m_trimmed = true;
        m_writtenSinceTrim = 0;
      }
    }
    if (trim)
      TrimDirectory(directory);
  }
  Keep(std::move(entry));
}

void CCompileCache::TrimDirectory(const std::string &directory) {
  std::uintmax_t capacity = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    capacity = m_directoryCapacity;
  }
  namespace fs = std::filesystem;
  // Entries by the time they were last used: oldest first.
  std::vector<std::tuple<fs::file_time_type, std::uintmax_t, fs::path>> files;
  std::uintmax_t total = 0;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code gone; // another process may remove it meanwhile
    // Only files named like entries are counted or removed, so temporary files still being written
    // and unrelated files are left alone.
    if (!IsEntryName(it->path().filename().string()) ||
        !it->is_regular_file(gone))
      continue;
    const std::uintmax_t size = it->file_size(gone);
    const fs::file_time_type used = it->last_write_time(gone);
    if (gone)
      continue;
    files.emplace_back(used, size, it->path());
    total += size;
  }
  if (total <= capacity)
    return;
  // Tuples compare by time first; size and path only settle ties.
  std::sort(files.begin(), files.end());
  for (const auto &[used, size, path] : files) {
    // Stops at three quarters so that the next few writes do not trim again: 256 MiB comes down to
    // 192 MiB or less. Dividing first keeps a huge capacity from overflowing.
    if (total <= capacity / 4 * 3)
      break;
    std::error_code gone;
    fs::remove(path, gone);
    total -= size;
  }
}

// Checks a file from the outside in: frame and exact length, then digest, then compiler and key,
// then the fields. A null return at any of these steps is a plain miss to Find, and nothing partly
// decoded gets out.
std::shared_ptr<const CCompileCache::SEntry>
CCompileCache::Read(const std::string &directory, const std::string &compiler,
                    const std::string &key) {
  std::vector<std::uint8_t> bytes;
  const std::string path = CompileCacheEntryPath(directory, key);
  if (!ReadWholeFile(path, &bytes) ||
      bytes.size() < kEntryHeaderBytes + kEntryDigestBytes ||
      std::memcmp(bytes.data(), kEntryMagic, sizeof kEntryMagic) != 0)
    return nullptr;
  ByteReader header(bytes.data() + sizeof kEntryMagic,
                    kEntryHeaderBytes - sizeof kEntryMagic);
  std::uint32_t version = 0, size = 0;
  // The length must match exactly, so a file with bytes missing or added is refused before the
  // digest's position is worked out from size.
  if (!header.U32(&version) || !header.U32(&size) || version != kEntryVersion ||
      bytes.size() != kEntryHeaderBytes + std::size_t(size) + kEntryDigestBytes)
    return nullptr;
  const std::uint8_t *contents = bytes.data() + kEntryHeaderBytes;
  const std::string digest = Sha1(contents, size);
  if (std::memcmp(digest.data(), contents + size, kEntryDigestBytes) != 0)
    return nullptr;

  ByteReader r(contents, size);
  // The file name depends on the key alone, so two compilers sharing a directory use the same file
  // for a request. The stored compiler tells them apart, and the later writer replaces the earlier
  // one's result.
  std::string storedCompiler, storedKey;
  if (!r.Str(&storedCompiler) || !r.Str(&storedKey) ||
      storedCompiler != compiler || storedKey != key)
    return nullptr;
  auto entry = std::make_shared<SEntry>();
  entry->key = std::move(storedKey);
  std::uint32_t events = 0;
  // An event has seven fields, each at least one 4-byte word, hence 28. A new field in
  // SIncludeEvent changes this number along with the loops here and in Write.
  if (!r.Count(&events, 28))
    return nullptr;
  // Event 0 can only have -1 as parent and as closed file; event 2 may name 0 or 1. Replay can
  // then look up each index among the events it has already passed.
  for (std::uint32_t i = 0; i < events; ++i) {
    SIncludeEvent e;
    // Parents and closes name earlier events.
    if (!r.Bool(&e.open) || !r.Bool(&e.system) || !r.Str(&e.name) ||
        !r.I32(&e.parent) || !r.Bool(&e.opened) || !r.Str(&e.text) ||
        !r.I32(&e.of) || e.parent < -1 || e.parent >= std::int32_t(i) ||
        e.of < -1 || e.of >= std::int32_t(i))
      return nullptr;
    entry->includes.push_back(std::move(e));
  }
  if (!r.Bool(&entry->result.succeeded) || !r.Str(&entry->result.messages) ||
      !r.Bytes(&entry->result.bytecode) || r.Left() != 0)
    return nullptr;
  entry->bytes = BytesOf(entry->key, entry->includes, entry->result);
  // Used now: the directory's trimming removes it last.
  ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  return entry;
}

// Writes the fields in the order Read takes them, with flags as words of 0 or 1 because
// ByteReader::Bool refuses other values. Returns the file's size, or 0 when nothing was put in
// place, which tells Store not to trim.
std::size_t CCompileCache::Write(const std::string &directory,
                                 const std::string &compiler,
                                 const SEntry &entry) {
  ByteWriter contents;
  contents.Str(compiler);
  contents.Str(entry.key);
  contents.U32(static_cast<std::uint32_t>(entry.includes.size()));
  for (const SIncludeEvent &e : entry.includes) {
    contents.U32(e.open ? 1 : 0);
    contents.U32(e.system ? 1 : 0);
    contents.Str(e.name);
    contents.I32(e.parent);
    contents.U32(e.opened ? 1 : 0);
    contents.Str(e.text);
    contents.I32(e.of);
  }
  contents.U32(entry.result.succeeded ? 1 : 0);
  contents.Str(entry.result.messages);
  contents.Bytes(entry.result.bytecode.data(), entry.result.bytecode.size());
  const std::vector<std::uint8_t> file = CompileCacheEntryFile(contents.Data());
  return WriteByRename(CompileCacheEntryPath(directory, entry.key), file)
             ? file.size()
             : 0;
}

void CCompileCache::Keep(std::shared_ptr<const SEntry> entry) {
  // Store has checked this already, but an entry that came from a file has not been through that
  // check.
  if (entry->bytes > kCapacityBytes)
    return;
  // Stays valid after entry is moved into the list below, because the list's pointer then owns the
  // same object.
  const std::string &key = entry->key;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The key may be there already, from another thread or with include traffic that no longer
  // matches. The newer entry takes its place, and its bytes leave the total first.
  if (const auto it = m_index.find(key); it != m_index.end()) {
    m_bytes -= (*it->second)->bytes;
    m_entries.erase(it->second);
    m_index.erase(it);
  }
  m_bytes += entry->bytes;
  m_entries.push_front(std::move(entry));
  m_index[key] = m_entries.begin();
  // The new entry is at the front and fits by itself, so this ends before reaching it.
  while (m_bytes > kCapacityBytes) {
    const std::shared_ptr<const SEntry> &last = m_entries.back();
    m_bytes -= last->bytes;
    // Must come before pop_back, which may destroy the entry that holds this key.
    m_index.erase(last->key);
    m_entries.pop_back();
  }
}

void CCompileCache::Clear() {
  // A Find that is replaying holds its own pointer to its entry, so emptying the list does not
  // disturb it.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_index.clear();
  m_entries.clear();
  m_bytes = 0;
}

std::size_t CCompileCache::Entries() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

} // namespace platform::hlsl
