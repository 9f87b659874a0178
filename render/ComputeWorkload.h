// ComputeWorkload.h: the workload that dispatches numbered compute tasks
// into the read-write render targets of its collection, and its context.
#ifndef GV_RENDER_COMPUTEWORKLOAD_H
#define GV_RENDER_COMPUTEWORKLOAD_H

#include "render/ComputeTask.h"
#include "render/Workload.h"

#include "framework/Collection.h"

#include <cstdint>
#include <string>

extern template class CTypedBinding<CComputeTaskContext, CComponent>;

// The four workload bindings, then the optional entries "ComputeTask<i>"
// (tasks resolved first). References "RenderTargetManager" →
// "/Engine/RenderTargetManager". Archives hold the CCollection<CWorkload>
// part as "BaseType".
class CComputeWorkload : public CCollection<CWorkload> {
public:
  explicit CComputeWorkload(const std::string &name = "ComputeWorkload");
  ~CComputeWorkload() override;

  // A new CComputeWorkloadContext.
  CContext *CreateContext() override;
  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CComputeWorkload)

class CComputeWorkloadContext : public CWorkloadContext {
public:
  ~CComputeWorkloadContext() override;

  // Requires a non-empty render-target collection whose targets all admit
  // read-write access. Throws CCausalException.
  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  // Dispatches each compiled task in entry order with its thread-group
  // counts as they are; tasks below ORVCS_COMPILED are skipped. Always true.
  bool Execute() override;
};

#endif
