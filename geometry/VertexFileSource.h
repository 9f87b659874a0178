// VertexFileSource.h: the vertex source that reads a vertex-array file,
// whose arrays equivalent contexts share through a process-wide cache.
#ifndef GV_GEOMETRY_VERTEXFILESOURCE_H
#define GV_GEOMETRY_VERTEXFILESOURCE_H

#include "geometry/VertexSource.h"

#include "render/SharedContextDataCache.h"

#include "application/FileResource.h"

#include <boost/filesystem/path.hpp>

#include <string>

extern template class CFileResource<CVertexSource, 1>;

// A source fed by the vertex-array file of its child stream "File".
// Archives hold the CFileResource<CVertexSource, 1> part as "BaseType";
// loading constructs it named "FileResource" without children.
class CVertexFileSource : public CFileResource<CVertexSource, 1> {
public:
  explicit CVertexFileSource(const std::string &name) : CFileResource(name) {}
  CVertexFileSource(const std::string &name,
                    const boost::filesystem::path &filePath)
      : CFileResource(name, filePath) {}
  ~CVertexFileSource() override;

  // A new CVertexFileSourceContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CVertexFileSource)

// Holds a reference to an array of the shared vertex-array cache while
// compiled; equivalent contexts compiled at the same time share one array,
// and the file is read only by the first of them.
class CVertexFileSourceContext : public CVertexSourceContext {
public:
  ~CVertexFileSourceContext() override;

  // The array of an equivalent context, else the file read anew; false
  // when the file holds an array without vertices. Errors of the read pass
  // through.
  bool DoCompile() override;
  // Gives the reference back; a reference the cache does not know is
  // logged.
  void DoDecompile() override;
};

// The cache of vertex arrays read from files; it owns the arrays.
CSharedContextDataCache<CVertexArray> &GetSharedVertexArrayCache();

// Reads the file of the context's "File" stream into a new array, owned by
// the caller. Null below ORVCS_RESOLVED and for an array without members or
// vertices. A failing lock of the stream passes its CCausalException on; a
// damaged file throws CCausalException "Failed to compile the vertex file
// source context at <path>." naming the stream's path and the error. The
// stream lock is released on every path.
CVertexArray *LoadVertexArray(const CVertexFileSourceContext &context);

#endif
