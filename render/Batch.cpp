// Batch.cpp: the batch context: release of the compiled state, the device
// check of the registration and its place in the batch tree.
#include "render/Batch.h"

#include "framework/TypedBinding.h"

#include <set>

template class CTypedBinding<CContext, CDefine<CScalarValue<1>>>;

namespace {

// The context bound at "Device" of a batch set's context; null for others.
CContext *BoundDevice(const CBatchSetContext *context) {
  if (!dynamic_cast<const CBatchSet *>(context->GetComponent()))
    return nullptr;
  const std::uint32_t index =
      CBatchSet::GetStaticBindingTable().Device.GetIndex();
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  return index < bound.size() ? bound[index] : nullptr;
}

} // namespace

CBatchContext::~CBatchContext() = default;

void CBatchContext::SetCompiled(CDeviceContext *device,
                                CIndexSetContext *indexSet,
                                CBatchSetupContextData *data,
                                bool nothingToDraw) {
  m_pDevice = device;
  m_pIndexSet = indexSet;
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
  return RegisterWithSuperset();
}

void CBatchContext::DoUnregister() { UnregisterFromSuperset(); }

void CBatchContext::CollectBatches(std::vector<CBatchContext *> &batches) {
  if (!m_bNothingToDraw)
    batches.push_back(this);
}

bool CBatchContext::HasFixedBatches() const { return true; }

bool CBatchContext::AddSubset(CBatchSetContext *) { return false; }

bool CBatchContext::RemoveSubset(CBatchSetContext *) { return false; }
