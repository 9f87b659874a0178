// Batch.cpp: the batch context: release of the compiled state, the device
// check of the registration and its place in the batch tree.
#include "render/Batch.h"

#include "render/FactoryContext.h"
#include "render/VertexBufferCollection.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderPack.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"

#include <cassert>
#include <set>

template class CTypedBinding<CContext, CDefine<CScalarValue<1>>>;

namespace {

// The context bound at "Device" of a batch set's context; null for others.
CContext *BoundDevice(const CBatchSetContext *context) {
  // The index below is a slot of the CBatchSet table, so it has a meaning only for components of
  // that class.
  if (!dynamic_cast<const CBatchSet *>(context->GetComponent()))
    return nullptr;
  const std::uint32_t index =
      CBatchSet::GetStaticBindingTable().Device.GetIndex();
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  return index < bound.size() ? bound[index] : nullptr;
}

std::string PathOf(const CContext *context) {
  return context ? context->GetPathString() : std::string();
}

// " The <user> uses no index source." or " The <user> uses the index source
// context at <path>."
std::string DescribeIndexSource(const std::string &user,
                                const CContext *source) {
  return source ? " The " + user + " uses the index source context at " +
                      source->GetPathString() + "."
                : " The " + user + " uses no index source.";
}

// The vertex buffer data bound at element i of a collection context.
const CVertexBufferContextData *
ElementData(const CVertexBufferCollectionContext *context, std::uint32_t i) {
  // Neither the cast nor the entry binding is tested before use, so i must be below
  // ElementCount(context); a count above zero also shows that the component has the right type.
  const auto *collection =
      dynamic_cast<const CVertexBufferCollection *>(context->GetComponent());
  const auto *buffer = GetBoundContextAs<CVertexBufferContext>(
      context, *collection->GetEntryBinding(i));
  return buffer ? buffer->GetVertexBufferData() : nullptr;
}

std::uint32_t ElementCount(const CVertexBufferCollectionContext *context) {
  const auto *collection =
      dynamic_cast<const CVertexBufferCollection *>(context->GetComponent());
  // A component of another type counts as empty, which keeps the loop in CompareVertexLayouts from
  // calling ElementData on it.
  return collection ? collection->GetElementCount() : 0;
}

} // namespace

bool CompareVertexLayouts(const CVertexFormatContext *format, bool &less,
                          const CVertexBufferCollectionContext *collection) {
  if (format->GetState() < ORVCS_COMPILED ||
      collection->GetState() < ORVCS_COMPILED) {
    // Two contexts in the same state below compiled give false with less also false, so neither
    // orders first.
    less = format->GetState() < collection->GetState();
    return false;
  }
  const std::uint32_t count = ElementCount(format);
  // Once the counts are equal, one index is valid for both contexts. A format with 2 elements
  // orders before a collection with 3, whatever their structures are; two empty ones are equal.
  if (count != ElementCount(collection)) {
    less = count < ElementCount(collection);
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const CVertexBufferContextData *first = ElementData(format, i);
    const CVertexBufferContextData *second = ElementData(collection, i);
    // This also covers two null pointers, so past this line at most one of them is missing and
    // testing first alone settles the order.
    if (first == second)
      continue;
    // Data are there while the buffers are compiled; missing data order
    // first.
    if (!first || !second) {
      less = !first;
      return false;
    }
    if (!first->VertexStructure.Compare(second->VertexStructure, less))
      return false;
  }
  return true;
}

CBatchContext::~CBatchContext() = default;

bool CBatchContext::DoCompile() {
  const CBatch::CBatchTable &table = CBatch::GetStaticBindingTable();
  const std::string failure =
      "Failed to compile the batch context at " + GetPathString() + ".";
  auto *indexBuffer =
      GetBoundContextAs<CIndexBufferContext>(this, table.IndexBuffer);
  auto *indexSets = GetBoundContextAs<CIndexSetCollectionContext>(
      this, table.IndexSetCollection);
  const CContext *subsetIndex =
      GetBoundContextAs<CContext>(this, table.SubsetIndex);

  CIndexSetContext *indexSet = nullptr;
  // Without a subset index indexSet stays null even if a collection is bound, and the draw is then
  // described by the index buffer or by the vertices alone.
  if (subsetIndex) {
    if (!indexSets)
      throw CCausalException(failure,
                             "A subset index is bound, but no index set "
                             "collection to use this subset index is bound.");
    const auto *define = dynamic_cast<const CDefine<CScalarValue<1>> *>(
        subsetIndex->GetComponent());
    const auto *collection =
        dynamic_cast<const CIndexSetCollection *>(indexSets->GetComponent());
    // A subset index whose component is not the expected define selects subset 0.
    const std::uint32_t index =
        define ? static_cast<std::uint32_t>(define->GetCurrentValue().Get())
               : 0;
    const std::uint32_t subsets =
        collection ? collection->GetElementCount() : 0;
    // With 3 subsets the indices 0 to 2 pass and 3 throws. A component that is no index set
    // collection counts as 0 subsets, so every index throws and collection is not null further
    // down.
    if (index >= subsets)
      throw CCausalException(
          failure, FormatString(true,
                                "The bound subset index is %u, but the bound "
                                "index set collection provides only %u "
                                "subsets.",
                                index, subsets));
    assert(collection && collection->GetEntryBinding(index) &&
           "the subset index was checked against the collection's count");
    indexSet = GetBoundContextAs<CIndexSetContext>(
        indexSets, *collection->GetEntryBinding(index));

    const CContext *setSource = GetBoundContextAs<CIndexSourceContext>(
        indexSets, CIndexSetCollection::GetStaticBindingTable().IndexSource);
    const CContext *bufferSource =
        indexBuffer ? indexBuffer->GetIndexSourceContext() : nullptr;
    // The contexts are compared by identity, and two nulls match: an index set without a source
    // goes with a missing index buffer or with one that has no source either.
    if (setSource != bufferSource)
      throw CCausalException(
          failure,
          "The index array bound to the index set does not match "
          "the index buffer." +
              DescribeIndexSource("index set", setSource) +
              (indexBuffer ? DescribeIndexSource("index buffer", bufferSource)
                           : std::string(" No index buffer is used.")));
  }

  const CIndexBufferContextData *indexData =
      indexBuffer ? indexBuffer->GetIndexBufferData() : nullptr;
  // The index set takes precedence over the whole buffer: if the set's vertex end is 100 and the
  // buffer's VertexCount is 500, 100 vertices are enough. With neither, 0 remains and the count
  // check below cannot fail.
  std::uint32_t needed = 0;
  if (indexSet)
    needed = indexSet->GetVertexEnd();
  else if (indexData)
    needed = indexData->VertexCount;

  auto *format =
      GetBoundContextAs<CVertexFormatContext>(this, table.VertexFormat);
  const CVertexBufferCollectionContext *collection =
      GetBoundContextAs<CVertexBufferCollectionContext>(
          this, table.VertexBufferCollection);
  // The format context is itself a vertex buffer collection, so it supplies the vertices when no
  // separate collection is bound, and the layout check then compares it with itself.
  if (!collection)
    collection = format;
  bool less = false;
  // The null tests have to come first because CompareVertexLayouts dereferences both pointers. In
  // the message PathOf turns a null context into an empty path.
  if (!format || !collection || !CompareVertexLayouts(format, less, collection))
    throw CCausalException(
        failure, "The vertex format context at " + PathOf(format) +
                     " is incompatible with the vertex buffer context at " +
                     PathOf(collection) +
                     " due to differing vertex structures.");
  // An exact fit passes: if 100 vertices are needed, 100 are enough and 99 throw.
  if (collection->GetVertexCount() < needed)
    throw CCausalException(
        failure,
        FormatString(true,
                     "According to the used index buffer or index set %u "
                     "vertices are needed, but the bound vertex buffer "
                     "collection can only provide %u.",
                     needed, collection->GetVertexCount()));

  // The pack binds its manager only defined; the manager's device is bound
  // and compiled once the manager is.
  auto *manager = GetBoundContextAs<CShaderManagerContext>(
      GetBoundContextAs<CContext>(this, table.Shader),
      CShaderPack::GetStaticBindingTable().ShaderManager);
  if (manager)
    manager->RaiseState(ORVCS_COMPILED);
  auto *device = GetBoundContextAs<CDeviceContext>(
      manager, CShaderManager::GetStaticBindingTable().Device);
  if (collection->GetDeviceContext() != device)
    throw CCausalException(failure,
                           "The vertex buffer collection bound to the batch "
                           "does not use the same device context as the "
                           "shader manager.");
  if (indexBuffer && indexBuffer->GetDeviceContext() != device)
    throw CCausalException(failure, "The index buffer bound to the batch does "
                                    "not use the same device context as the "
                                    "shader manager.");

  // The factory is found by its name on the device context, so this code does not depend on a
  // particular back end. If there is none, data stays null and the compile fails with the same
  // message as for data that is not valid.
  auto *factory = dynamic_cast<CBatchSetupFactoryContext *>(
      GetBoundContextByName(device, "BatchSetupFactory"));
  // Owning the new data from here on means that it is deleted when the validity check below
  // throws.
  std::unique_ptr<CBatchSetupContextData> data(
      factory ? factory->CreateBatchSetupData(this) : nullptr);
  if (!data || !data->IsValid())
    throw CCausalException(
        failure, "The backend-specific factory was not able to translate all "
                 "batch settings to backend-specific representations.");

  bool nothingToDraw = false;
  // The range is judged by the most specific source, as for the vertex count above: an index set
  // that begins and ends at 6 is empty even if its buffer holds indices. A bound index buffer
  // without data counts as nothing to draw and does not fall back to the vertex count.
  if (indexSet) {
    const auto *set = dynamic_cast<const CIndexSet *>(indexSet->GetComponent());
    nothingToDraw = !set || set->GetIndexBegin() == indexSet->GetEndIndex();
  } else if (indexBuffer) {
    nothingToDraw = !indexData || indexData->IndexCount == 0;
  } else {
    nothingToDraw = collection->GetVertexCount() == 0;
  }
  // Nothing after release() may throw before m_pData takes the pointer, since no one owns the data
  // in between.
  SetCompiled(device, indexSet, data.release(), nothingToDraw);
  return true;
}

void CBatchContext::SetCompiled(CDeviceContext *device,
                                CIndexSetContext *indexSet,
                                CBatchSetupContextData *data,
                                bool nothingToDraw) {
  m_pDevice = device;
  m_pIndexSet = indexSet;
  // Deletes the state of an earlier compile, so pointers taken from GetBatchSetupData() end here.
  // The device and the index set are plain pointers that this class does not delete.
  m_pData.reset(data);
  m_bNothingToDraw = nothingToDraw;
}

void CBatchContext::DoDecompile() {
  SetCompiled(nullptr, nullptr, nullptr, false);
}

bool CBatchContext::DoRegister() {
  std::set<const CBatchSetContext *> met;
  const CContext *previous = nullptr;
  for (const CBatchSetContext *at = this; at && met.insert(at).second;
       at = at->GetSuperset()) {
    const CContext *device = BoundDevice(at);
    // A batch set without a device makes no demand. previous holds only a device that has already
    // passed, so for the chain A, none, A the device A is compared once.
    if (!device || device == previous)
      continue;
    if (device != m_pDevice)
      throw CCausalException(
          "Failed to register the batch context at " + GetPathString() + ".",
          "The batch is not compatible with the device context at " +
              device->GetPathString() +
              ", but this device is bound to the superset context at " +
              at->GetPathString() + ".");
    previous = device;
  }
  // Joining comes last, so a device conflict throws before the superset has been told of this
  // batch.
  return RegisterWithSuperset();
}

void CBatchContext::DoUnregister() { UnregisterFromSuperset(); }

void CBatchContext::CollectBatches(std::vector<CBatchContext *> &batches) {
  // The flag is also false while the batch is not compiled, so it says something about the draw
  // only after a compile.
  if (!m_bNothingToDraw)
    batches.push_back(this);
}

bool CBatchContext::HasFixedBatches() const { return true; }

bool CBatchContext::AddSubset(CBatchSetContext *) { return false; }

bool CBatchContext::RemoveSubset(CBatchSetContext *) { return false; }

GV_REGISTER_TYPE(CBatch);
