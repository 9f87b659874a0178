// ComputeTask.h: a compute task, which dispatches the shader of a compute
// shader output on the number of thread groups a data source gives, and its
// context holding the back end's compute-task data.
#ifndef GV_RENDER_COMPUTETASK_H
#define GV_RENDER_COMPUTETASK_H

#include "render/ComputeTaskContextData.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/DataSourceContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CShaderOutputContext;

extern template class CTypedBinding<CShaderOutputContext, CComponent>;
extern template class CTypedBinding<CDataSourceContext, CComponent>;

// Archives hold the CParentComponent part as "BaseType".
class CComputeTask : public CParentComponent {
public:
  class CComputeTaskTable : public CBindingTable {
  public:
    CComputeTaskTable();
    CTypedBinding<CShaderOutputContext, CComponent> ComputeShaderOutput;
    CTypedBinding<CDataSourceContext, CComponent> ThreadGroupCount;
  };

  explicit CComputeTask(const std::string &name = "ComputeTask");
  ~CComputeTask() override;

  static CComputeTaskTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CComputeTaskContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CComputeTask)

// Owns the compute-task data from its compile to its decompile.
class CComputeTaskContext : public CContext {
public:
  ~CComputeTaskContext() override;

  // Checks the thread-group count, finds the compute-task factory of the
  // device behind the shader output's shader manager and keeps the data it
  // makes. Throws CCausalException.
  bool DoCompile() override;
  // Deletes the data.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;

  CComputeTaskContextData *GetContextData() const { return m_pData.get(); }
  // The three counts of the value bound as "ThreadGroupCount"; false when it
  // is not three unsigned integers.
  bool GetThreadGroupCount(std::array<std::uint32_t, 3> &counts) const;

private:
  std::unique_ptr<CComputeTaskContextData> m_pData;
};

#endif
