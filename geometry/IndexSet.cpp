// IndexSet.cpp: index sets, the check of their ranges against the index
// array of their collection, and their archive layout.
#include "geometry/IndexSet.h"

#include "geometry/IndexSetCollection.h"
#include "geometry/IndexSource.h"

#include "application/ContextLockGuard.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <boost/regex.hpp>

#include <algorithm>

// Compiles an index set into the range of vertices its indices use. The set must first prove to be
// a numbered subset of its parent collection; then its range is checked against the array of the
// collection's index source, and the smallest and greatest index in it give the vertex range. A
// collection without a source makes the set's range a vertex range directly.
template class CTypedBinding<CIndexSetCollectionContext, CComponent>;
template class CTypedBinding<CIndexSetContext, CComponent>;

bool ParseSubsetIndex(const std::string &name, std::uint32_t &index) {
  // The whole name has to match: "Subset0" and "Subset12" do, while "Subset", "Subset01" and
  // "Subset1a" do not. Refusing leading zeros leaves one spelling for each number, the one
  // FormatSubsetName makes.
  static const boost::regex expression("Subset(([1-9][0-9]*)|0)");
  if (!boost::regex_match(name, expression))
    return false;
  // A number beyond 32 bits leaves `index` as it is.
  return ParseUnsigned(name, index);
}

CIndexSet::CIndexSetTable::CIndexSetTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_COMPILATION_STARTED, false) {
  AddBinding(&Parent);
}

CIndexSet::CIndexSet(std::uint32_t subset, std::uint32_t indexBegin,
                     std::uint32_t indexEnd)
    : m_iIndexBegin(indexBegin), m_iIndexEnd(indexEnd) {
  SetName(FormatSubsetName(subset));
}

CIndexSet::CIndexSet(const std::string &name) { SetName(name); }

CIndexSet::~CIndexSet() = default;

CIndexSet::CIndexSetTable &CIndexSet::GetStaticBindingTable() {
  static CIndexSetTable table;
  return table;
}

const CBindingTable &CIndexSet::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CIndexSet::CreateContext() { return new CIndexSetContext(); }

template <class Archive>
void CIndexSet::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CComponent>(*this));
  // Binary archives store no names, so the two values are told apart by their order alone;
  // swapping these lines would exchange begin and end in existing files.
  archive &boost::serialization::make_nvp("iIndexBegin", m_iIndexBegin);
  archive &boost::serialization::make_nvp("iIndexEnd", m_iIndexEnd);
}

GV_REGISTER_COMPONENT("EmptyIndexSet", CIndexSet);

CIndexSetContext::~CIndexSetContext() = default;

std::uint32_t CIndexSetContext::GetEndIndex() const {
  const auto *set = dynamic_cast<const CIndexSet *>(GetComponent());
  // An end below the begin yields the begin: begin 6 and end 2 give 6, the empty range [6,6).
  return set ? std::max(set->GetIndexBegin(), set->GetIndexEnd()) : 0;
}

bool CIndexSetContext::DoCompile() {
  const auto *set = dynamic_cast<const CIndexSet *>(GetComponent());
  auto *collectionContext = GetBoundContextAs<CIndexSetCollectionContext>(
      this, CIndexSet::GetStaticBindingTable().Parent);
  const auto *collection = dynamic_cast<const CIndexSetCollection *>(
      collectionContext ? collectionContext->GetComponent() : nullptr);
  const std::string failure =
      "Failed to compile the index set context at " + GetPathString() + ".";
  std::uint32_t subset = 0;
  // The order of the tests matters: the null checks protect the dereferences after them, and the
  // number is meaningful only once the name has parsed. With three elements "Subset2" passes and
  // "Subset3" is refused.
  if (!set || !collection || !ParseSubsetIndex(set->GetName(), subset) ||
      subset >= collection->GetElementCount())
    throw CCausalException(
        failure, "The index set is not used by an index set collection.");

  const std::uint32_t begin = set->GetIndexBegin();
  const std::uint32_t end = GetEndIndex();
  // The source is looked up on the collection's context, since the set has no such binding itself.
  // That binding is optional, so null is a regular case here and no error.
  auto *source = GetBoundContextAs<CIndexSourceContext>(
      collectionContext,
      CIndexSetCollection::GetStaticBindingTable().IndexSource);
  // The range [6,12) gives first vertex 6 and vertex end 12, with no upper limit to check it
  // against.
  if (!source) {
    // Without indices the range counts vertices.
    m_nFirstVertex = begin;
    m_nVertexEnd = end;
    return true;
  }

  CContextLockGuard lock(*source);
  const CIndexArray *array = source->GetIndexArray();
  const std::uint32_t count = array ? array->GetCount() : 0;
  // This check has to precede GetIndexRange, which clamps the end to the count and would hide a
  // range that is too long. With 12 indices [12,12) passes as an empty range and [6,13) throws. A
  // missing array counts as 0 indices, so only [0,0) passes.
  if (begin > count || end > count)
    throw CCausalException(
        failure, FormatString(true,
                              "The defined index range [%u,%u) is not a "
                              "subset of the available indices [0,%u).",
                              begin, end, count));
  std::uint32_t smallest = 0;
  std::uint32_t greatest = 0;
  // Indices 4, 7, 5 give first vertex 4 and vertex end 8. An empty range makes GetIndexRange
  // return false, and both values are then reset so that none survive from an earlier compile.
  if (array && array->GetIndexRange(smallest, greatest, begin, end)) {
    m_nFirstVertex = smallest;
    m_nVertexEnd = VertexCountFor(greatest);
  } else {
    m_nFirstVertex = 0;
    m_nVertexEnd = 0;
  }
  return true;
}

CIndexSetCollectionContext::~CIndexSetCollectionContext() = default;
