// Mesh.h: the mesh, which ties a vertex source, an index source and an
// index set collection together, and its context, which checks that they
// fit.
#ifndef GV_GEOMETRY_MESH_H
#define GV_GEOMETRY_MESH_H

#include "geometry/IndexSet.h"
#include "geometry/IndexSource.h"
#include "geometry/VertexSource.h"

#include "framework/BindingTable.h"
#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <string>

extern template class CTypedBinding<CVertexSourceContext, CComponent>;

// Binds "VertexSource", "IndexSource" and "IndexSetCollection", all
// required and compiled first, so the arrays of a compiled mesh stay
// loaded. Archives hold the CParentComponent part as "BaseType"; loading
// constructs it named "Mesh".
class CMesh : public CParentComponent {
public:
  class CMeshTable : public CBindingTable {
  public:
    CMeshTable();
    CTypedBinding<CVertexSourceContext, CComponent> VertexSource;
    CTypedBinding<CIndexSourceContext, CComponent> IndexSource;
    CTypedBinding<CIndexSetCollectionContext, CComponent> IndexSetCollection;
  };

  explicit CMesh(const std::string &name);
  ~CMesh() override;

  static CMeshTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CMeshContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CMesh)

class CMeshContext : public CLockableContext {
public:
  ~CMeshContext() override;

  // Throws CCausalException "Failed to compile the mesh context at
  // <path>." when the collection binds another index source context than
  // the mesh (compared by identity), or when the vertex source has no
  // vertex for some index (always for an array without indices).
  bool DoCompile() override;
};

#endif
