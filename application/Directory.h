// Directory.h: directory components, through which file streams open their
// files: the working directory, and subdirectories that prefix their path
// and pass the request on to the directory they are bound to.
#ifndef GV_APPLICATION_DIRECTORY_H
#define GV_APPLICATION_DIRECTORY_H

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBinding.h"

#include <boost/filesystem/path.hpp>

#include <ios>
#include <iosfwd>
#include <memory>
#include <string>

class CDirectoryBaseContext;

// Abstract base of directory components. Archives hold the
// CParentComponent part as "BaseType".
class CDirectoryBase : public CParentComponent {
public:
  ~CDirectoryBase() override = 0;

protected:
  explicit CDirectoryBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

// Opens files relative to the process's current directory. Archives hold
// the CDirectoryBase part as "BaseType".
class CWorkingDirectory : public CDirectoryBase {
public:
  explicit CWorkingDirectory(const std::string &name = "WorkingDirectory");
  ~CWorkingDirectory() override;

  // A new CWorkingDirectoryContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CWorkingDirectory)

// Opens files below its path, relative to the directory bound at
// "Directory". Archives hold "BaseType" (the CDirectoryBase part) and
// "SubdirectoryPath".
class CSubdirectory : public CDirectoryBase {
public:
  class CSubdirectoryTable : public CBindingTable {
  public:
    CSubdirectoryTable();
    CTypedBinding<CDirectoryBaseContext, CComponent> Directory;
  };

  explicit CSubdirectory(const std::string &name = "Subdirectory",
                         const boost::filesystem::path &subdirectoryPath = {});
  ~CSubdirectory() override;

  static CSubdirectoryTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CSubdirectoryContext.
  CContext *CreateContext() override;

  const boost::filesystem::path &GetSubdirectoryPath() const {
    return m_subdirectoryPath;
  }

private:
  GV_DECLARE_SERIALIZE();

  boost::filesystem::path m_subdirectoryPath;
};

GV_EXPORT_KEY(CSubdirectory)

// Opens files for the streams; the returned stream belongs to the caller.
// Failures throw CCausalException.
class CDirectoryBaseContext : public CContext {
public:
  ~CDirectoryBaseContext() override;

  virtual std::unique_ptr<std::istream>
  OpenForReading(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) = 0;
  virtual std::unique_ptr<std::ostream>
  OpenForWriting(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) = 0;
  virtual std::unique_ptr<std::iostream>
  OpenForReadingAndWriting(const boost::filesystem::path &path,
                           std::ios_base::openmode mode) = 0;
};

// Opens the path relative to the current directory, with shared access.
// Reading and writing at once is refused.
class CWorkingDirectoryContext : public CDirectoryBaseContext {
public:
  std::unique_ptr<std::istream>
  OpenForReading(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) override;
  // Truncates an existing file.
  std::unique_ptr<std::ostream>
  OpenForWriting(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) override;
  // Always throws.
  std::unique_ptr<std::iostream>
  OpenForReadingAndWriting(const boost::filesystem::path &path,
                           std::ios_base::openmode mode) override;
};

// Joins its subdirectory path and the given path and asks the directory
// context bound at "Directory".
class CSubdirectoryContext : public CDirectoryBaseContext {
public:
  std::unique_ptr<std::istream>
  OpenForReading(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) override;
  std::unique_ptr<std::ostream>
  OpenForWriting(const boost::filesystem::path &path,
                 std::ios_base::openmode mode) override;
  std::unique_ptr<std::iostream>
  OpenForReadingAndWriting(const boost::filesystem::path &path,
                           std::ios_base::openmode mode) override;

private:
  // The directory bound at "Directory" and the joined path; throws
  // CCausalException when nothing is bound.
  CDirectoryBaseContext &BoundDirectory(const boost::filesystem::path &path,
                                        boost::filesystem::path &joined);
};

// Fixed paths of the application's shader reload and shadow-map files.
boost::filesystem::path MakeLightingShaderPath();
boost::filesystem::path MakeParticipatingMediaShaderPath();
boost::filesystem::path MakeShadowMapHistoryPath();

#endif
