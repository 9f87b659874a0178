// ComputeWorkload.cpp: the compute workload's entries, compile, frame and
// layout.
#include "render/ComputeWorkload.h"

#include "image/RenderTarget.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <array>

CComputeWorkload::CComputeWorkload(const std::string &name)
    : CCollection<CWorkload>(name) {
  GetInstanceBindingTable().SetBaseTable(&CWorkload::GetStaticBindingTable());
  AddReferenceString("RenderTargetManager", "/Engine/RenderTargetManager");
}

CComputeWorkload::~CComputeWorkload() = default;

CContext *CComputeWorkload::CreateContext() {
  return new CComputeWorkloadContext();
}

CContextBinding *CComputeWorkload::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CComputeTaskContext, CComponent>(
      FormatString(true, "ComputeTask%u", index), true, ORVCS_RESOLVED, false);
}

template <class Archive>
void CComputeWorkload::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CWorkload>>(*this));
}

GV_REGISTER_COMPONENT("ComputeWorkload", CComputeWorkload);

CComputeWorkloadContext::~CComputeWorkloadContext() = default;

bool CComputeWorkloadContext::DoCompile() {
  const std::string text =
      "Failed to compile the compute workload context at " + GetPathString() +
      ".";
  CContext *collection = GetBoundContextByName(this, "RenderTargetCollection");
  if (!collection || collection->GetState() <= ORVCS_CREATED)
    throw CCausalException(
        text, "You have not bound a render target collection which implies "
              "that the screen is to be used as render target. This is not "
              "supported for compute workloads.");
  const auto *elements = dynamic_cast<const CCollection<CParentComponent> *>(
      collection->GetComponent());
  if (!elements || elements->GetElementCount() == 0)
    throw CCausalException(
        text, "You have bound an empty render target collection which implies "
              "that the compute workload has no means of producing any "
              "output.");
  const std::vector<CContext *> &bound = collection->GetBoundContexts();
  for (std::uint32_t i = 0; i < elements->GetElementCount(); ++i) {
    const std::uint32_t index = elements->GetEntryBinding(i)->GetIndex();
    const CContext *target = index < bound.size() ? bound[index] : nullptr;
    const auto *component =
        target && target->GetState() > ORVCS_CREATED
            ? dynamic_cast<const C2DRenderTargetBase *>(target->GetComponent())
            : nullptr;
    if (!component || !component->SupportReadWrite)
      throw CCausalException(text, "One of the bound render targets does not "
                                   "admit read write access.");
  }
  return true;
}

void CComputeWorkloadContext::DoDecompile() {}

bool CComputeWorkloadContext::DoRegister() { return true; }

void CComputeWorkloadContext::DoUnregister() {}

bool CComputeWorkloadContext::Execute() {
  const auto *workload = dynamic_cast<const CComputeWorkload *>(GetComponent());
  if (!workload)
    return true;
  const std::vector<CContext *> &bound = GetBoundContexts();
  for (std::uint32_t i = 0; i < workload->GetElementCount(); ++i) {
    const std::uint32_t index = workload->GetEntryBinding(i)->GetIndex();
    const auto *task = dynamic_cast<const CComputeTaskContext *>(
        index < bound.size() ? bound[index] : nullptr);
    std::array<std::uint32_t, 3> counts;
    if (!task || task->GetState() < ORVCS_COMPILED || !task->GetContextData() ||
        !task->GetThreadGroupCount(counts))
      continue;
    task->GetContextData()->Dispatch(counts[0], counts[1], counts[2]);
  }
  return true;
}
