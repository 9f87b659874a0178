// ComputeTask.cpp: the compute task's table, its context's compile and the
// task's layout.
#include "render/ComputeTask.h"

#include "render/FactoryContext.h"
#include "render/ShaderOutput.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/VectorValue.h"

template class CTypedBinding<CShaderOutputContext, CComponent>;
template class CTypedBinding<CComputeTaskContext, CComponent>;

CComputeTask::CComputeTaskTable::CComputeTaskTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      ComputeShaderOutput("ComputeShaderOutput", false, ORVCS_COMPILED, false),
      ThreadGroupCount("ThreadGroupCount", false, ORVCS_COMPILED, false) {
  AddBinding(&ComputeShaderOutput);
  AddBinding(&ThreadGroupCount);
}

CComputeTask::CComputeTask(const std::string &name) : CParentComponent(name) {}

CComputeTask::~CComputeTask() = default;

CComputeTask::CComputeTaskTable &CComputeTask::GetStaticBindingTable() {
  static CComputeTaskTable table;
  return table;
}

const CBindingTable &CComputeTask::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CComputeTask::CreateContext() { return new CComputeTaskContext(); }

template <class Archive>
void CComputeTask::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("ComputeTask", CComputeTask);

CComputeTaskContext::~CComputeTaskContext() = default;

bool CComputeTaskContext::GetThreadGroupCount(
    std::array<std::uint32_t, 3> &counts) const {
  const auto *source = dynamic_cast<const CDataSourceContext *>(
      GetBoundContextByName(this, "ThreadGroupCount"));
  const auto *value =
      source ? dynamic_cast<const CVectorValue<3, 2> *>(source->GetValue())
             : nullptr;
  if (!value)
    return false;
  counts = {(*value)[0], (*value)[1], (*value)[2]};
  return true;
}

bool CComputeTaskContext::DoCompile() {
  const std::string text =
      "Failed to compile the compute task context at " + GetPathString() + ".";
  std::array<std::uint32_t, 3> counts;
  if (!GetThreadGroupCount(counts))
    throw CCausalException(text, "The bound thread group count does not "
                                 "provide a value of type "
                                 "CVectorValue<3,ORVSST_UINT>.");

  CContext *shaderOutput = GetBoundContextByName(this, "ComputeShaderOutput");
  CContext *device = GetBoundContextByName(
      GetBoundContextByName(shaderOutput, "ShaderManager"), "Device");
  auto *factory = dynamic_cast<CComputeTaskFactoryContext *>(
      GetBoundContextByName(device, "ComputeTaskFactory"));
  if (!factory)
    throw CCausalException(
        text, "The device associated with the compute shader has no compute "
              "task factory bound. This probably means that the backend does "
              "not support compute shaders.");

  std::unique_ptr<CComputeTaskContextData> data(
      factory->CreateComputeTaskData(shaderOutput));
  if (!data || !data->IsValid())
    throw CCausalException(text, "");
  m_pData = std::move(data);
  return true;
}

void CComputeTaskContext::DoDecompile() { m_pData.reset(); }

bool CComputeTaskContext::DoRegister() { return true; }

void CComputeTaskContext::DoUnregister() {}
