// IndexFileSource.h: the index source that reads an index-array file,
// whose arrays equivalent contexts share through a process-wide cache.
#ifndef GV_GEOMETRY_INDEXFILESOURCE_H
#define GV_GEOMETRY_INDEXFILESOURCE_H

#include "geometry/IndexSource.h"

#include "render/SharedContextDataCache.h"

#include "application/FileResource.h"

#include <boost/filesystem/path.hpp>

#include <string>

extern template class CFileResource<CIndexSource, 1>;

// A source fed by the index-array file of its child stream "File".
// Archives hold the CFileResource<CIndexSource, 1> part as "BaseType";
// loading constructs it named "FileResource" without children.
class CIndexFileSource : public CFileResource<CIndexSource, 1> {
public:
  explicit CIndexFileSource(const std::string &name) : CFileResource(name) {}
  CIndexFileSource(const std::string &name,
                   const boost::filesystem::path &filePath)
      : CFileResource(name, filePath) {}
  ~CIndexFileSource() override;

  // A new CIndexFileSourceContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CIndexFileSource)

// Holds a reference to an array of the shared index-array cache while
// compiled; equivalent contexts compiled at the same time share one array,
// and the file is read only by the first of them.
class CIndexFileSourceContext : public CIndexSourceContext {
public:
  ~CIndexFileSourceContext() override;

  // The array of an equivalent context, else the file read anew; false
  // when the file holds an array without indices. Errors of the read pass
  // through.
  bool DoCompile() override;
  // Gives the reference back; a reference the cache does not know is
  // logged.
  void DoDecompile() override;
};

// The cache of index arrays read from files; it owns the arrays.
CSharedContextDataCache<CIndexArray> &GetSharedIndexArrayCache();

// Reads the file of the context's "File" stream into a new array, owned by
// the caller. Null below ORVCS_RESOLVED and for an array without indices.
// A failing lock of the stream passes its CCausalException on; a damaged
// file throws CCausalException "Failed to compile the index file source
// context at <path>." naming the stream's path and the error. The stream
// lock is released on every path.
CIndexArray *LoadIndexArray(const CIndexFileSourceContext &context);

#endif
