// ReplacingFileStream.cpp: the temporary file, its writes and its rename.
#include "application/ReplacingFileStream.h"

#include "application/Directory.h"
#include "application/Stream.h"
#include "framework/BoundContext.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Up to 65,536 characters gather in memory before overflow has to write them out.
constexpr std::size_t kBufferSize = 64 * 1024;

// Reads errno, so it has to run before another system call can change it.
std::error_code LastError() { return {errno, std::generic_category()}; }

// A descriptor for writing the new temporary file; throws when it cannot be
// made.
int OpenTemporary(const std::filesystem::path &path) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts with exec.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0)
    throw std::system_error(LastError(), path.string());
  return descriptor;
}

// Extending the target's own path keeps both files in one directory, so the later rename need not
// cross file systems. In process 812 the first call turns "a/map.xml" into "a/map.xml.812.0.tmp"
// and the next call uses 1; the atomic counter keeps threads apart.
std::filesystem::path TemporaryPathFor(const std::filesystem::path &target) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path path = target;
  path += "." + std::to_string(::getpid()) + "." + std::to_string(counter++) +
          ".tmp";
  return path;
}

} // namespace

CFileDescriptorBuffer::CFileDescriptorBuffer(int descriptor)
    : m_descriptor(descriptor), m_buffer(kBufferSize) {
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

CFileDescriptorBuffer::~CFileDescriptorBuffer() {
  if (m_descriptor >= 0)
    ::close(m_descriptor);
}

// Loops because write may take just part of the data: if 60,000 of 65,536 bytes go out, the next
// round sends the other 5,536.
bool CFileDescriptorBuffer::WriteBuffered() {
  const char *from = pbase();
  const char *const to = pptr();
  while (!m_error && from < to) {
    const ssize_t written =
        ::write(m_descriptor, from, static_cast<std::size_t>(to - from));
    // A signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      m_error =
          written < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    else
      from += written;
  }
  // The area is emptied even after an error. Unwritten bytes are dropped, and the stored error
  // stops later calls from writing after the gap.
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  return !m_error;
}

// The stream calls this when the buffer has no room for c. Flushing first makes room, so the sputc
// below stores c without coming back here.
CFileDescriptorBuffer::int_type CFileDescriptorBuffer::overflow(int_type c) {
  if (m_descriptor < 0 || !WriteBuffered())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof()))
    sputc(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

int CFileDescriptorBuffer::sync() {
  return m_descriptor >= 0 && WriteBuffered() ? 0 : -1;
}

// Later calls find the descriptor at -1 and return the stored result again.
std::error_code CFileDescriptorBuffer::Close() {
  if (m_descriptor < 0)
    return m_error;
  WriteBuffered();
  // An earlier write error is kept in preference to the close error, as it is nearer the cause.
  if (::close(m_descriptor) != 0 && !m_error)
    m_error = LastError();
  m_descriptor = -1;
  return m_error;
}

// The base starts with a null buffer because m_pBuffer does not exist yet; rdbuf then attaches it
// and clears the badbit that the null buffer set. m_target must stay declared before m_temporary,
// whose default is built from it.
CReplacingFileStream::CReplacingFileStream(std::filesystem::path target,
                                           std::filesystem::path temporary)
    : std::ostream(nullptr), m_target(std::move(target)),
      m_temporary(temporary.empty() ? TemporaryPathFor(m_target)
                                    : std::move(temporary)),
      m_pBuffer(
          std::make_unique<CFileDescriptorBuffer>(OpenTemporary(m_temporary))) {
  rdbuf(m_pBuffer.get());
}

CReplacingFileStream::~CReplacingFileStream() {
  if (!m_bDone) {
    m_pBuffer->Close();
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
  }
}

std::error_code CReplacingFileStream::Commit() {
  if (m_bDone)
    return std::make_error_code(std::errc::bad_file_descriptor);
  // Set before the steps that can fail, so that a second Commit is refused and the destructor
  // leaves the files alone.
  m_bDone = true;
  // Closing flushes the last buffered bytes, so their errors show here, before the rename can
  // touch the target.
  std::error_code error = m_pBuffer->Close();
  if (!error)
    std::filesystem::rename(m_temporary, m_target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
    setstate(std::ios_base::badbit);
  }
  return error;
}

std::error_code
ReplaceFileWhole(const std::filesystem::path &target,
                 const std::function<void(std::ostream &)> &write) {
  try {
    CReplacingFileStream file(target);
    // Caught while the stream still exists: the bad state leads to the error return below, and the
    // destructor removes the temporary file.
    try {
      write(file);
    } catch (const std::exception &) {
      file.setstate(std::ios::badbit);
    }
    if (!file)
      return file.GetError() ? file.GetError()
                             : std::make_error_code(std::errc::io_error);
    return file.Commit();
  } catch (const std::system_error &error) {
    return error.code();
  }
}

std::optional<std::filesystem::path>
GetWorkingDirectoryFilePath(const CContext *streamContext) {
  const CFileStream<2> *stream = GetBoundFileStream2(streamContext);
  if (!stream)
    return std::nullopt;
  boost::filesystem::path path = stream->GetFilePath();
  // The walk upward ends after 64 directories, so bindings that form a circle give nullopt.
  const CContext *directory = GetBoundContextAs<CDirectoryBaseContext>(
      streamContext, CFileStream<2>::GetStaticBindingTable().Directory);
  // Each subdirectory is bound to the next directory up.
  for (int depth = 0; directory && depth < 64; ++depth) {
    if (dynamic_cast<const CWorkingDirectoryContext *>(directory))
      return std::filesystem::path(path.string());
    const auto *subdirectory = dynamic_cast<const CSubdirectory *>(
        dynamic_cast<const CSubdirectoryContext *>(directory) &&
                directory->GetState() >= ORVCS_COMPONENT_SET
            ? directory->GetComponent()
            : nullptr);
    if (!subdirectory)
      return std::nullopt;
    // The path grows from the file outwards: "a.txt" in "maps" in "data" becomes "maps/a.txt",
    // then "data/maps/a.txt".
    path = subdirectory->GetSubdirectoryPath() / path;
    directory = GetBoundContextAs<CDirectoryBaseContext>(
        directory, CSubdirectory::GetStaticBindingTable().Directory);
  }
  return std::nullopt;
}
