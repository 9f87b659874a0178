// FakeWorkload.cpp: the counting workloads and their layouts.
#include "tests/render/fakes/FakeWorkload.h"

#include "render/DeviceContext.h"
#include "render/RenderTargetManager.h"

#include "framework/ComponentArchive.h"

#include "foundation/TextFormat.h"

// Provides workloads that do no work: executing one counts the call on its component and returns
// the result chosen there. SetDependencies gives a workload a child collection of references to
// others, and CFakeWorkloadList is a workload collection with numbered task slots. Both components
// create the same context type.
CFakeWorkload::CFakeWorkload(const std::string &name,
                             const std::string &devicePath,
                             const std::string &managerPath)
    : CWorkload(name) {
  // An empty path adds no reference at all, rather than one with an empty target.
  if (!devicePath.empty())
    AddReferenceString("Device", devicePath);
  if (!managerPath.empty())
    AddReferenceString("RenderTargetManager", managerPath);
}

CContext *CFakeWorkload::CreateContext() { return new CFakeWorkloadContext(); }

CWorkloadCollection *
CFakeWorkload::SetDependencies(const std::vector<std::string> &paths) {
  // The collection is sized to the paths up front; two paths fill Workload0 and Workload1.
  auto collection = std::make_unique<CWorkloadCollection>(
      "Dependency", static_cast<std::uint32_t>(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i)
    collection->AddReferenceString(FormatString(true, "Workload%zu", i),
                                   paths[i]);
  // Taken before the move empties the pointer; the workload owns the collection, so the caller
  // must not delete it.
  CWorkloadCollection *raw = collection.get();
  AddChild(std::move(collection));
  return raw;
}

template <class Archive>
void CFakeWorkload::serialize(Archive &archive, const unsigned int) {
  // Only the base part is archived, so the execute count and the chosen result are not stored.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CWorkload>(*this));
}

bool CFakeWorkloadContext::Execute() {
  auto *workload = dynamic_cast<CFakeWorkload *>(GetComponent());
  if (!workload)
    return false;
  ++workload->nExecute;
  return workload->ExecuteResult;
}

CFakeWorkloadList::CFakeWorkloadList(const std::string &name,
                                     std::uint32_t count)
    : CCollection(name) {
  // Chains the workload bindings below the list's own, so it has them besides its Task slots.
  GetInstanceBindingTable().SetBaseTable(&CWorkload::GetStaticBindingTable());
  SetCount(count);
}

CContextBinding *CFakeWorkloadList::CreateElementBinding(std::uint32_t index) {
  return new CContextBinding(FormatString(true, "Task%u", index), true,
                             ORVCS_RESOLVED, false);
}

CContext *CFakeWorkloadList::CreateContext() {
  // Execute looks for a CFakeWorkload component, so for a list it returns false and counts
  // nothing.
  return new CFakeWorkloadContext();
}

template <class Archive>
void CFakeWorkloadList::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CWorkload>>(*this));
}

GV_REGISTER_COMPONENT("FakeWorkload", CFakeWorkload);
GV_REGISTER_COMPONENT("FakeWorkloadList", CFakeWorkloadList);
