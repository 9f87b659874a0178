// VertexSource.h: the abstract vertex source, whose context provides one
// vertex array while it is compiled, and the source of a fixed structure
// without vertices.
#ifndef GV_GEOMETRY_VERTEXSOURCE_H
#define GV_GEOMETRY_VERTEXSOURCE_H

#include "foundation/VertexArray.h"
#include "foundation/VertexStructure.h"

#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"

#include "persistence/Serializable.h"

#include <string>

// Base of every vertex source; its contexts are CVertexSourceContexts.
// Archives hold the CParentComponent part as "BaseType".
class CVertexSource : public CParentComponent {
public:
  ~CVertexSource() override = 0;

protected:
  explicit CVertexSource(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CVertexSource)

// Provides its array while compiled, that is while a user holds a lock:
// users lock the context, read the array and unlock it. Who owns the array
// is the concrete context's matter.
class CVertexSourceContext : public CLockableContext {
public:
  ~CVertexSourceContext() override = 0;

  // Non-null while the context is compiled.
  const CVertexArray *GetVertexArray() const { return m_pVertexArray; }

protected:
  CVertexArray *m_pVertexArray = nullptr;
};

// A source of the structure without vertices: its array has count 0 and no
// buffer. Archives hold "BaseType" (the CVertexSource part), then
// "VertexStructure"; loading constructs it named "EmptyVertexSource" with
// the empty structure.
class CEmptyVertexSource : public CVertexSource {
public:
  explicit CEmptyVertexSource(const std::string &name,
                              const CVertexStructure &structure = {});
  ~CEmptyVertexSource() override;

  // A new CEmptyVertexSourceContext.
  CContext *CreateContext() override;

  CVertexArray &GetVertexArray() { return m_vertexArray; }
  const CVertexArray &GetVertexArray() const { return m_vertexArray; }

private:
  GV_DECLARE_SERIALIZE();

  CVertexArray m_vertexArray;
};

GV_EXPORT_KEY(CEmptyVertexSource)

// Points at the component's own array while compiled; always compiles.
class CEmptyVertexSourceContext : public CVertexSourceContext {
public:
  ~CEmptyVertexSourceContext() override;

  bool DoCompile() override;
  void DoDecompile() override;
};

#endif
