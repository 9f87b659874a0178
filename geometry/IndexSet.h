// IndexSet.h: the index set, one contiguous range of the indices of an
// index set collection's source, and the contexts of sets and collections.
#ifndef GV_GEOMETRY_INDEXSET_H
#define GV_GEOMETRY_INDEXSET_H

#include "framework/BindingTable.h"
#include "framework/Component.h"
#include "framework/Context.h"
#include "framework/TypedBindingDeclaration.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

class CIndexSetCollectionContext;
class CIndexSetContext;

extern template class CTypedBinding<CIndexSetCollectionContext, CComponent>;
extern template class CTypedBinding<CIndexSetContext, CComponent>;

// True when the whole name is "Subset" followed by a decimal number without
// leading zeros that fits 32 bits; the number goes to `index`. Otherwise
// false, `index` untouched.
bool ParseSubsetIndex(const std::string &name, std::uint32_t &index);

// The indices [iIndexBegin, max(iIndexBegin, iIndexEnd)) of the index
// source of its parent, a CIndexSetCollection, which binds it as the
// subset of its number. Binds "Parent" (the collection's context, raised to
// ORVCS_COMPILATION_STARTED, so that either may compile first). Archives
// hold the CComponent part as "BaseType", then "iIndexBegin" and
// "iIndexEnd"; loading constructs it named "EmptyIndexSet" with both 0.
class CIndexSet : public CComponent {
public:
  class CIndexSetTable : public CBindingTable {
  public:
    CIndexSetTable();
    CTypedBinding<CIndexSetCollectionContext, CComponent> Parent;
  };

  // Named "Subset<subset>".
  CIndexSet(std::uint32_t subset, std::uint32_t indexBegin,
            std::uint32_t indexEnd);
  // The empty range [0, 0).
  explicit CIndexSet(const std::string &name);
  ~CIndexSet() override;

  static CIndexSetTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CIndexSetContext.
  CContext *CreateContext() override;

  std::uint32_t GetIndexBegin() const { return m_iIndexBegin; }
  std::uint32_t GetIndexEnd() const { return m_iIndexEnd; }

private:
  GV_DECLARE_SERIALIZE();

  std::uint32_t m_iIndexBegin = 0;
  std::uint32_t m_iIndexEnd = 0;
};

GV_EXPORT_KEY(CIndexSet)

// After its compile: the smallest vertex number its indices use and one
// past the greatest (the range itself without an index source). Both stay
// at their last values when the compile is undone.
class CIndexSetContext : public CContext {
public:
  ~CIndexSetContext() override;

  // Throws CCausalException "Failed to compile the index set context at
  // <path>." when the set is no subset of the collection by name and
  // number, or when its range does not lie inside the index array. The
  // index source is locked only during the compile.
  bool DoCompile() override;

  std::uint32_t GetFirstVertex() const { return m_nFirstVertex; }
  std::uint32_t GetVertexEnd() const { return m_nVertexEnd; }
  // max(iIndexBegin, iIndexEnd) of the component; 0 without one.
  std::uint32_t GetEndIndex() const;

private:
  std::uint32_t m_nFirstVertex = 0;
  std::uint32_t m_nVertexEnd = 0;
};

// The context of an index set collection; it always compiles, its index
// sets do the checks.
class CIndexSetCollectionContext : public CContext {
public:
  ~CIndexSetCollectionContext() override;
};

#endif
