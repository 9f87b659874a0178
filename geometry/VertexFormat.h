// VertexFormat.h: the vertex format, a vertex buffer collection with a
// list of declarations, each naming a member of one buffer and the vertex
// data that shaders see for it, and its context, which gets the back end's
// vertex layout.
#ifndef GV_GEOMETRY_VERTEXFORMAT_H
#define GV_GEOMETRY_VERTEXFORMAT_H

#include "foundation/VertexStructure.h"
#include "geometry/VertexData.h"

#include "render/SharedContextDataCache.h"
#include "render/VertexBufferCollection.h"

#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <cstdint>
#include <string>
#include <vector>

class CVertexFormatContextData;

// Member MemberName of the structure of the vertex buffer at
// "VertexBuffer<iVertexBuffer>", seen by the shaders as the vertex data
// named GetVertexDataName(). Archives hold "iVertexBuffer", "MemberName"
// and "VertexDataName".
class CVertexDataDeclaration {
public:
  CVertexDataDeclaration() = default;
  CVertexDataDeclaration(std::int32_t vertexBuffer,
                         const std::string &memberName,
                         const std::string &vertexDataName = "")
      : iVertexBuffer(vertexBuffer), MemberName(memberName),
        VertexDataName(vertexDataName) {}

  // VertexDataName, or MemberName when that is empty.
  const std::string &GetVertexDataName() const {
    return VertexDataName.empty() ? MemberName : VertexDataName;
  }

  std::int32_t iVertexBuffer = 0;
  CString MemberName;
  CString VertexDataName;

private:
  GV_DECLARE_SERIALIZE();
};

// Its bindings are "Device" (compiled), then one per declaration named by
// its vertex data name (the CVertexData child of that name, resolved),
// then the vertex buffers "VertexBuffer0", "VertexBuffer1" ... of the
// collection: the format's own table is the base of the collection's. There
// is at least one vertex buffer binding and at least iVertexBuffer + 1 of
// every declaration. Neither member names nor buffer indices are checked:
// the back end's vertex format data meets them.
//
// Edits run inside one update scope; those that change the bindings make
// the contexts resolve again, all make them compile again.
//
// Archives hold "BaseType" (the CVertexBufferCollection part, with the
// vertex data children), then "DeclarationList"; the own table is rebuilt
// from the list after loading. Loading constructs it named "VertexFormat".
class CVertexFormat : public CVertexBufferCollection {
public:
  // The most vertex buffers any back end binds at once.
  static constexpr std::int32_t MaxVertexBufferCount = 32;

  // One vertex buffer binding, no declarations.
  explicit CVertexFormat(const std::string &name);
  ~CVertexFormat() override;

  // A new CVertexFormatContext.
  CContext *CreateContext() override;

  // Appends the declaration with its binding and a new CVertexData child
  // (replacing a child of that name) and raises the vertex buffer bindings
  // to iVertexBuffer + 1; returns the child. A vertex data name that is no
  // valid component name, or an iVertexBuffer of MaxVertexBufferCount or
  // more, is refused with null, and nothing changes.
  CVertexData *AddDeclaration(const CVertexDataDeclaration &declaration);
  // One declaration of buffer 0 per member of the structure, in order; the
  // vertex data name is the member name followed by the suffix (the member
  // name alone for an empty suffix).
  void DeclareStructure(const CVertexStructure &structure,
                        const std::string &suffix);
  // Removes every declaration with its binding and every CVertexData
  // child; "Device" and the vertex buffer bindings stay.
  void ClearDeclarations();
  // Removes the declarations of vertex buffer 1 with their bindings and
  // their CVertexData children; the others keep their order.
  void RemoveBufferDeclarations();
  // Makes the own table again: "Device", then one binding per declaration.
  void RebuildBindingTable();

  const std::vector<CVertexDataDeclaration> &GetDeclarations() const {
    return m_vDeclarations;
  }
  // The own table: "Device" and the vertex data bindings.
  const CBindingTable &GetFormatBindingTable() const { return m_formatTable; }

private:
  GV_DECLARE_SERIALIZE();

  void AddVertexDataBinding(const std::string &name);
  // Detaches and deletes the CVertexData child of the name, if there is one.
  void DeleteVertexDataChild(const std::string &name);
  // Detaches and deletes every CVertexData child.
  void RemoveVertexDataChildren();
  // The bindings changed: resolve and compile again.
  void MarkBindingsChanged();

  std::vector<CVertexDataDeclaration> m_vDeclarations; // "DeclarationList"
  CBindingTable m_formatTable;
};

GV_EXPORT_KEY(CVertexFormat)

// The collection context's device check, then the format's own: its
// "Device" must be the buffers' device. Holds a reference to vertex format
// data of the shared cache while compiled.
class CVertexFormatContext : public CVertexBufferCollectionContext {
public:
  ~CVertexFormatContext() override;

  // Throws the collection's CCausalException, or "Failed to compile the
  // vertex format context at <path>." when "Device" is not the buffers'
  // device. False when the device's "VertexFormatFactory" gives no data
  // (or invalid data). The recorded device and count are cleared whenever
  // the compile fails.
  bool DoCompile() override;
  // Gives the reference back (a reference the cache does not know is
  // logged) and clears the recorded device and count.
  void DoDecompile() override;

  // Non-null while the context is compiled.
  CVertexFormatContextData *GetVertexFormatData() const { return m_pData; }

private:
  // The context bound at "Device"; null before resolution.
  CDeviceContext *GetBoundDevice() const;
  // The compile after the collection's check.
  bool CompileFormat();

  CVertexFormatContextData *m_pData = nullptr;
};

// The cache of vertex format data; it owns the data.
CSharedContextDataCache<CVertexFormatContextData> &GetSharedVertexFormatCache();

#endif
