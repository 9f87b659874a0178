// IndexSource.h: the abstract index source, whose context provides one
// index array while it is compiled.
#ifndef GV_GEOMETRY_INDEXSOURCE_H
#define GV_GEOMETRY_INDEXSOURCE_H

#include "geometry/IndexArray.h"

#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <string>

// Base of every index source; its contexts are CIndexSourceContexts.
// Archives hold the CParentComponent part as "BaseType".
class CIndexSource : public CParentComponent {
public:
  ~CIndexSource() override = 0;

protected:
  explicit CIndexSource(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CIndexSource)

// Provides its array while compiled, that is while a user holds a lock or
// binds it compiled: users lock the context, read the array and unlock it.
// Who owns the array is the concrete context's matter.
class CIndexSourceContext : public CLockableContext {
public:
  ~CIndexSourceContext() override = 0;

  // Non-null while the context is compiled.
  const CIndexArray *GetIndexArray() const { return m_pIndexArray; }

protected:
  CIndexArray *m_pIndexArray = nullptr;
};

// The binding type of index buffers, meshes and index set collections.
extern template class CTypedBinding<CIndexSourceContext, CComponent>;

#endif
