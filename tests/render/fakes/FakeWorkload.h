// FakeWorkload.h: workloads whose contexts count Execute, and a workload
// with element bindings of its own.
#ifndef GV_TESTS_RENDER_FAKES_FAKEWORKLOAD_H
#define GV_TESTS_RENDER_FAKES_FAKEWORKLOAD_H

#include "render/Workload.h"

#include <cstdint>
#include <string>
#include <vector>

// A workload whose contexts count Execute here and return ExecuteResult.
// Registered for archives.
class CFakeWorkload : public CWorkload {
public:
  // References "Device" and "RenderTargetManager" to the paths, each unless
  // its text is empty.
  explicit CFakeWorkload(const std::string &name,
                         const std::string &devicePath = "",
                         const std::string &managerPath = "");
  CContext *CreateContext() override;

  // Adds the child "Dependency", a workload collection whose entries
  // reference the paths, and returns it.
  CWorkloadCollection *SetDependencies(const std::vector<std::string> &paths);

  int nExecute = 0;
  bool ExecuteResult = true;

private:
  GV_DECLARE_SERIALIZE();
};

class CFakeWorkloadContext : public CWorkloadContext {
public:
  bool Execute() override;
};

// A workload with element bindings "Task<i>" after the workload bindings.
// Registered for archives.
class CFakeWorkloadList : public CCollection<CWorkload> {
public:
  explicit CFakeWorkloadList(const std::string &name, std::uint32_t count = 0);
  CContextBinding *CreateElementBinding(std::uint32_t index) override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFakeWorkload)
GV_EXPORT_KEY(CFakeWorkloadList)

#endif
