// IndexSetCollection.cpp: the collection's table, its element bindings and
// its archive layout.
#include "geometry/IndexSetCollection.h"

#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

// Gives a collection its numbered element bindings, each meant for the child index set of the same
// name. Binding names and the names of index sets built from a number both come from
// FormatSubsetName, and ParseSubsetIndex expects its format, so the three must change together.
// IndexSource sits in a static table common to all collections, while the elements belong to each
// object.
std::string FormatSubsetName(std::uint32_t subset) {
  return FormatString(true, "Subset%d", static_cast<int>(subset));
}

CIndexSetCollection::CIndexSetCollectionTable::CIndexSetCollectionTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      IndexSource("IndexSource", true, ORVCS_RESOLVED, true) {
  AddBinding(&IndexSource);
}

CIndexSetCollection::CIndexSetCollection(const std::string &name,
                                         std::uint32_t subsetCount)
    : CCollection<CParentComponent>(name) {
  // The instance table extends the static one, because the number of element bindings differs
  // between collections while IndexSource is the same for all.
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  SetCount(subsetCount);
}

CIndexSetCollection::~CIndexSetCollection() = default;

CIndexSetCollection::CIndexSetCollectionTable &
CIndexSetCollection::GetStaticBindingTable() {
  static CIndexSetCollectionTable table;
  return table;
}

CContextBinding *
CIndexSetCollection::CreateElementBinding(std::uint32_t index) {
  // Index 2 gives a binding named "Subset2", the name that a CIndexSet constructed with subset 2
  // gives itself.
  return new CTypedBinding<CIndexSetContext, CComponent>(
      FormatSubsetName(index), false, ORVCS_COMPILATION_STARTED, false);
}

CContext *CIndexSetCollection::CreateContext() {
  return new CIndexSetCollectionContext();
}

template <class Archive>
void CIndexSetCollection::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_REGISTER_COMPONENT("IndexSetCollection", CIndexSetCollection);
