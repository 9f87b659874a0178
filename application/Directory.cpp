// Directory.cpp: directory components and the contexts that open files.
#include "application/Directory.h"

#include "application/FilePathArchive.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

// ---- components ----

CDirectoryBase::CDirectoryBase(const std::string &name)
    : CParentComponent(name) {}

// A pure virtual destructor still needs a body, because the destructors of derived classes call
// it.
CDirectoryBase::~CDirectoryBase() = default;

template <class Archive>
void CDirectoryBase::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

CWorkingDirectory::CWorkingDirectory(const std::string &name)
    : CDirectoryBase(name) {}

CWorkingDirectory::~CWorkingDirectory() = default;

CContext *CWorkingDirectory::CreateContext() {
  return new CWorkingDirectoryContext();
}

template <class Archive>
void CWorkingDirectory::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDirectoryBase>(*this));
}

GV_REGISTER_COMPONENT("WorkingDirectory", CWorkingDirectory);

CSubdirectory::CSubdirectoryTable::CSubdirectoryTable()
    : Directory("Directory", false, ORVCS_COMPILED, false) {
  AddBinding(&Directory);
}

CSubdirectory::CSubdirectory(const std::string &name,
                             const boost::filesystem::path &subdirectoryPath)
    : CDirectoryBase(name), m_subdirectoryPath(subdirectoryPath) {}

CSubdirectory::~CSubdirectory() = default;

CSubdirectory::CSubdirectoryTable &CSubdirectory::GetStaticBindingTable() {
  // CSubdirectoryContext::BoundDirectory finds its target through this one shared table, whichever
  // subdirectory it belongs to.
  static CSubdirectoryTable table;
  return table;
}

const CBindingTable &CSubdirectory::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSubdirectory::CreateContext() { return new CSubdirectoryContext(); }

template <class Archive>
void CSubdirectory::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDirectoryBase>(*this));
  // The path is written through FilePathArchive.h, so its text sits in a nested field "Path".
  // Reading takes the fields in the order written here, so the base part has to stay first.
  archive &boost::serialization::make_nvp("SubdirectoryPath",
                                          m_subdirectoryPath);
}

GV_REGISTER_COMPONENT("Subdirectory", CSubdirectory);

// ---- contexts ----

CDirectoryBaseContext::~CDirectoryBaseContext() = default;

namespace {

// A path as a message shows it: it may come from a file (a texture named
// in a model), so its bytes are escaped, and it is shown whole.
std::string ShownPath(const boost::filesystem::path &path) {
  const std::string text = path.string();
  return EscapeFileText(text, text.size());
}

std::string OpenFailureText(const boost::filesystem::path &path,
                            const char *purpose) {
  // The purpose completes the sentence, so it has to be a phrase such as "reading" or "reading and
  // writing".
  return "Failed to open the file at path \"" + ShownPath(path) + "\" for " +
         purpose + ".";
}

// Opens the file stream with exceptions on failbit and badbit, then turns
// them off again. A failure throws CCausalException whose reason is the
// system's reason for the failed open ("No such file or directory"); the
// stream's own text ("basic_ios::clear: iostream error") says nothing of
// why and is given only when the system gave no reason.
template <class Stream>
std::unique_ptr<Stream> OpenFileStream(const boost::filesystem::path &path,
                                       std::ios_base::openmode mode,
                                       const char *purpose) {
  auto stream = std::make_unique<Stream>();
  std::string reason;
  // Cleared so that a nonzero value in the handler stems from this attempt and not from some
  // earlier failed call.
  errno = 0;
  try {
    // Set before the open, so that a failed open throws at once and the handler can still read
    // errno.
    stream->exceptions(std::ios_base::failbit | std::ios_base::badbit);
    stream->open(path.string(), mode);
    if (stream->is_open()) {
      // An empty exception mask: from here on, end of file or a failed read only sets the stream's
      // state bits. Callers have to test the stream, as it no longer throws for them.
      stream->exceptions(std::ios_base::goodbit);
      return stream;
    }
  } catch (const std::exception &error) {
    // Copied before any text is built, since allocations and library calls may change errno.
    const int system = errno;
    reason = std::string("The exception is:\n") +
             (system != 0 ? std::generic_category().message(system)
                          : std::string(error.what()));
  }
  // Reached only when no stream was returned. The new exception is thrown outside the handler, and
  // its reason stays empty if the open neither threw nor left the stream open.
  stream.reset();
  throw CCausalException(OpenFailureText(path, purpose), reason);
}

} // namespace

std::unique_ptr<std::istream>
CWorkingDirectoryContext::OpenForReading(const boost::filesystem::path &path,
                                         std::ios_base::openmode mode) {
  // Only regular files are read: a FIFO would block the open itself, a
  // device such as /dev/zero never ends, a directory holds no bytes.
  struct stat status{};
  // stat follows symbolic links, so a link to a regular file passes. When stat itself fails, as
  // for a missing file, nothing is thrown here and the open below reports the system's reason.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    throw CCausalException(OpenFailureText(path, "reading"),
                           "It is not a regular file but " +
                               std::string(S_ISDIR(status.st_mode)   ? "a directory"
                                           : S_ISFIFO(status.st_mode) ? "a FIFO"
                                           : S_ISSOCK(status.st_mode) ? "a socket"
                                                                      : "a device") +
                               ".");
  // The flag in is added to the caller's mode, so passing just binary is enough.
  return OpenFileStream<std::ifstream>(path, mode | std::ios_base::in,
                                       "reading");
}

std::unique_ptr<std::ostream>
CWorkingDirectoryContext::OpenForWriting(const boost::filesystem::path &path,
                                         std::ios_base::openmode mode) {
  // With out and neither in nor app, the library empties an existing file and creates a missing
  // one; a caller that passes app keeps the old content. Missing directories are not created, so
  // the open fails then.
  return OpenFileStream<std::ofstream>(path, mode | std::ios_base::out,
                                       "writing");
}

std::unique_ptr<std::iostream>
CWorkingDirectoryContext::OpenForReadingAndWriting(
    const boost::filesystem::path &path, std::ios_base::openmode /*mode*/) {
  // Subdirectories pass such a request down to here, so the path in the message is the joined one,
  // not the one first asked for.
  throw CCausalException(OpenFailureText(path, "reading and writing"),
                         "Files can be opened for reading or for writing, but "
                         "not for both at the same time.");
}

CDirectoryBaseContext &
CSubdirectoryContext::BoundDirectory(const boost::filesystem::path &path,
                                     boost::filesystem::path &joined) {
  // Below ORVCS_COMPONENT_SET, GetComponent is not called and the cast yields null, which ends in
  // the exception below.
  auto *subdirectory = dynamic_cast<CSubdirectory *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  auto *directory = GetBoundContextAs<CDirectoryBaseContext>(
      this, CSubdirectory::GetStaticBindingTable().Directory);
  // A missing component and an unbound directory are reported alike. The message shows the path as
  // requested, before joining, and joined is left untouched.
  if (!subdirectory || !directory)
    throw CCausalException("Failed to open the file at path \"" +
                               ShownPath(path) + "\" through the context at " +
                               GetPathString() + ".",
                           "No directory is bound.");
  // Each level puts its own part in front. With "b" bound to a subdirectory "a" that is bound to
  // the working directory, a request for "f" becomes "b/f" here and "a/b/f" one level on. An empty
  // subdirectory path leaves the request as it is.
  joined = subdirectory->GetSubdirectoryPath() / path;
  return *directory;
}

std::unique_ptr<std::istream>
CSubdirectoryContext::OpenForReading(const boost::filesystem::path &path,
                                     std::ios_base::openmode mode) {
  boost::filesystem::path joined;
  // The call is virtual, so the bound directory may be another subdirectory that joins again,
  // until a working directory opens the file. The bindings must therefore not form a circle.
  return BoundDirectory(path, joined).OpenForReading(joined, mode);
}

std::unique_ptr<std::ostream>
CSubdirectoryContext::OpenForWriting(const boost::filesystem::path &path,
                                     std::ios_base::openmode mode) {
  boost::filesystem::path joined;
  // Ownership of the stream passes back through each level to the first caller; this context keeps
  // no hold on it.
  return BoundDirectory(path, joined).OpenForWriting(joined, mode);
}

std::unique_ptr<std::iostream> CSubdirectoryContext::OpenForReadingAndWriting(
    const boost::filesystem::path &path, std::ios_base::openmode mode) {
  boost::filesystem::path joined;
  // Refused at the working directory, but an unbound subdirectory on the way throws its own
  // message first.
  return BoundDirectory(path, joined).OpenForReadingAndWriting(joined, mode);
}

// A relative path, so the file it names depends on the directory context that opens it: through a
// subdirectory "Data" it becomes "Data/Shaders/Lighting.fx".
boost::filesystem::path MakeLightingShaderPath() {
  return boost::filesystem::path("Shaders/Lighting.fx");
}

boost::filesystem::path MakeParticipatingMediaShaderPath() {
  return boost::filesystem::path("Shaders/ParticipatingMedia.fx");
}

// Relative like the shader paths. Writing to it needs an existing "Output" directory, since
// opening a file stream creates none.
boost::filesystem::path MakeShadowMapHistoryPath() {
  return boost::filesystem::path("Output/DirectionalLightShadowMap.tif");
}
