// IndexSetCollection.h: the index set collection, which holds the numbered
// subsets of one index source.
#ifndef GV_GEOMETRY_INDEXSETCOLLECTION_H
#define GV_GEOMETRY_INDEXSETCOLLECTION_H

#include "geometry/IndexSet.h"
#include "geometry/IndexSource.h"

#include "framework/Collection.h"

#include "persistence/Serializable.h"

#include <cstdint>
#include <string>

// "Subset%d" of the subset number: the name of an index set and of the
// collection's element binding for it.
std::string FormatSubsetName(std::uint32_t subset);

// Binds "IndexSource" (optional, resolved; a change compiles the collection
// again), then one element binding "Subset<i>" per subset to the context
// of the child index set of that name (required, raised to
// ORVCS_COMPILATION_STARTED, so that either may compile first). Archives
// hold the CCollection<CParentComponent> part as "BaseType" (with the
// subset count); loading constructs it named "IndexSetCollection" without
// subsets.
class CIndexSetCollection : public CCollection<CParentComponent> {
public:
  class CIndexSetCollectionTable : public CBindingTable {
  public:
    CIndexSetCollectionTable();
    CTypedBinding<CIndexSourceContext, CComponent> IndexSource;
  };

  CIndexSetCollection(const std::string &name, std::uint32_t subsetCount);
  explicit CIndexSetCollection(const std::string &name)
      : CIndexSetCollection(name, 0) {}
  ~CIndexSetCollection() override;

  static CIndexSetCollectionTable &GetStaticBindingTable();
  CContextBinding *CreateElementBinding(std::uint32_t index) override;
  // A new CIndexSetCollectionContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CIndexSetCollection)

#endif
