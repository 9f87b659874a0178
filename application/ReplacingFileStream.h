// ReplacingFileStream.h: an output file stream that writes a temporary file
// beside its target and puts it in the target's place only when it is
// complete, so that a failed write (a full or read-only disk) leaves no
// empty or partial file and an existing file as it was.
#ifndef GV_APPLICATION_REPLACINGFILESTREAM_H
#define GV_APPLICATION_REPLACINGFILESTREAM_H

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

// Writes through the file descriptor and keeps the system's error of the
// first write that failed.
class CFileDescriptorBuffer : public std::streambuf {
public:
  // Takes the descriptor over; it is closed by Close or the destructor.
  explicit CFileDescriptorBuffer(int descriptor);
  ~CFileDescriptorBuffer() override;
  CFileDescriptorBuffer(const CFileDescriptorBuffer &) = delete;
  CFileDescriptorBuffer &operator=(const CFileDescriptorBuffer &) = delete;

  // Writes what is buffered and closes the descriptor; the first error of
  // any write or of the close, none when all went to the file.
  std::error_code Close();
  // The first error so far.
  const std::error_code &GetError() const { return m_error; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool WriteBuffered();

  int m_descriptor;
  std::vector<char> m_buffer;
  std::error_code m_error;
};

// Opens a temporary file beside the target, "<target>.<process id>.<n>.tmp"
// unless another is given (an existing one is truncated). Commit writes the
// rest, closes it and renames it over the target; a stream destroyed
// uncommitted, or whose commit failed, removes the temporary file. Errors name
// the system's reason.
class CReplacingFileStream : public std::ostream {
public:
  // Throws std::system_error (with the temporary file's path) when the
  // temporary file cannot be created.
  explicit CReplacingFileStream(std::filesystem::path target,
                                std::filesystem::path temporary = {});
  ~CReplacingFileStream() override;

  // Puts the written file in the target's place; the error, none on
  // success. The stream writes nothing more afterwards.
  std::error_code Commit();
  // The first write error so far.
  const std::error_code &GetError() const { return m_pBuffer->GetError(); }
  const std::filesystem::path &GetTargetPath() const { return m_target; }

private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::unique_ptr<CFileDescriptorBuffer> m_pBuffer;
  bool m_bDone = false;
};

// Writes a file whole through `write`, which fills the stream: into a
// temporary file beside the target, renamed over it once complete, so that
// a reader never sees a torn file and a failed write leaves the previous
// one. An exception thrown by `write` counts as a failed write. The
// system's error, none when the file was replaced.
std::error_code
ReplaceFileWhole(const std::filesystem::path &target,
                 const std::function<void(std::ostream &)> &write);

class CContext;

// The file an output file stream context writes, as a path from the
// working directory: the stream's path joined with the paths of the
// subdirectories up to a working directory. None when the context is not
// an output file stream's or one of its directories is of another kind.
std::optional<std::filesystem::path>
GetWorkingDirectoryFilePath(const CContext *streamContext);

#endif
