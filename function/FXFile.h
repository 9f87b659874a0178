// FXFile.h: an HLSL library file as a component: one function definition
// child per function of the file, the file's typedefs and structures, and
// the files it includes.
#ifndef GV_FUNCTION_FXFILE_H
#define GV_FUNCTION_FXFILE_H

#include "framework/ParentComponent.h"

#include "foundation/Type.h"
#include "foundation/TypeLibrary.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The whole file is read and tokenised by the constructor; afterwards the
// component is a passive container. Problems while loading are warnings and
// never stop loading, except a text the expressions cannot search to its
// end: that is an error naming the file, and what was found before it is
// kept. Archives hold the CParentComponent part as "BaseType",
// "TypeCount" (64 bits), one polymorphic CType pointer "Type%u" per type in
// name order, then "IncludeList" (a sequence of pairs: "first", the path
// under "Path", and "second", the flag).
class CFXFile : public CParentComponent, public CTypeLibrary {
public:
  // Types by name, byte-wise order; typedefs and structures.
  typedef std::map<std::string, std::unique_ptr<CType>> CTypeMap;
  // (file name as written, true for the angle-bracket form), in the order
  // of appearance, duplicates kept.
  typedef std::vector<std::pair<boost::filesystem::path, bool>> CIncludeList;

  // Named "FXFile", empty; for loading.
  CFXFile();
  // Named after the path's stem (MakeValidComponentName); loads the file,
  // opened relative to the working directory. A file that cannot be opened
  // leaves the component empty, with a warning.
  explicit CFXFile(const boost::filesystem::path &path);
  ~CFXFile() override;

  // A clone of the type filed under exactly this name; none otherwise.
  std::unique_ptr<CType> CloneType(const std::string &name) const override;
  // Files the type under its name; a null type is ignored, and a type whose
  // name is taken is destroyed (the first one stays).
  void AddType(std::unique_ptr<CType> type);

  const CTypeMap &GetTypes() const { return m_types; }
  const CIncludeList &GetIncludeList() const { return m_includeList; }

private:
  friend void ParseFXFile(CFXFile &file, const std::string &text);
  GV_DECLARE_SERIALIZE();
  template <class Archive> void Save(Archive &archive) const;
  template <class Archive> void Load(Archive &archive);

  CTypeMap m_types;
  CIncludeList m_includeList;
};

GV_EXPORT_KEY(CFXFile)

// Tokenises the text of an HLSL library file into `file`: removes the
// comments, files the includes and typedefs found outside all brace blocks,
// then the structures, and adds a function definition per function.
void ParseFXFile(CFXFile &file, const std::string &text);

#endif
