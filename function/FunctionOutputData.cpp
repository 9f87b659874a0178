// FunctionOutputData.cpp: function outputs, their contexts and archive
// layout.
#include "function/FunctionOutputData.h"

#include "function/CPUFunction.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/Type.h"

// Connects an output child of a function definition with the value computed for it on the CPU. The
// context reaches the function context through the "Parent" binding, then looks up its own
// component name in the definition's output list to find its parameter. Reading the value
// evaluates the function first. Dependents are entered in the function's record, so all outputs of
// one function share a single set.
template class CTypedBinding<CFunctionContext, CFunctionDefinition>;
template class CTypedBinding<CFunctionOutputContext, CComponent>;

CFunctionOutputData::CFunctionOutputDataTable::CFunctionOutputDataTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Parent("Parent", false, ORVCS_COMPILED, false) {
  // The contexts look up their function by this binding's index, so Parent has to be part of the
  // table.
  AddBinding(&Parent);
}

CFunctionOutputData::CFunctionOutputData(const std::string &name)
    : CDataSource(name) {}

CFunctionOutputData::~CFunctionOutputData() = default;

CFunctionOutputData::CFunctionOutputDataTable &
CFunctionOutputData::GetStaticBindingTable() {
  // Built on the first call and shared by all outputs, which gives Parent the same index
  // everywhere.
  static CFunctionOutputDataTable table;
  return table;
}

const CBindingTable &CFunctionOutputData::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CFunctionOutputData::CreateContext() {
  return new CFunctionOutputContext();
}

std::unique_ptr<CType> CFunctionOutputData::CreateValueType() const {
  return nullptr;
}

template <class Archive>
void CFunctionOutputData::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
}

GV_REGISTER_COMPONENT("FunctionOutputData", CFunctionOutputData);

CFunctionOutputContext::~CFunctionOutputContext() = default;

// Pointers obtained from GetValue or GetOutputValue end here; CreateOutputValue has to run again
// before there is a new value.
void CFunctionOutputContext::DoDecompile() { m_pValue.reset(); }

CFunctionContext *CFunctionOutputContext::GetFunctionContext() const {
  const std::vector<CContext *> &bound = GetBoundContexts();
  const std::uint32_t index =
      CFunctionOutputData::GetStaticBindingTable().Parent.GetIndex();
  // The list of bound contexts can be shorter than the table: index 3 with 3 contexts bound gives
  // null. The cast below also gives null for an empty slot or a context of another class.
  if (index >= bound.size())
    return nullptr;
  return dynamic_cast<CFunctionContext *>(bound[index]);
}

const CFunctionDefinition *CFunctionOutputContext::GetDefinition() const {
  CFunctionContext *function = GetFunctionContext();
  return function ? function->GetDefinition() : nullptr;
}

bool CFunctionOutputContext::FindOutputIndex(std::uint32_t &position) const {
  const CFunctionDefinition *definition = GetDefinition();
  // A context still in the created state finds nothing, even with a definition in reach, so it has
  // neither a type nor a new value. Success therefore implies a definition, which the callers use
  // without testing it again.
  if (!definition || GetState() == ORVCS_CREATED)
    return false;
  return definition->FindOutputIndex(GetComponentName(), position);
}

std::unique_ptr<CType> CFunctionOutputContext::CreateValueType() const {
  std::uint32_t position = 0;
  if (!FindOutputIndex(position))
    return nullptr;
  const CFunctionDefinition *definition = GetDefinition();
  // The position counts outputs, not parameters, and is translated through the index list: with
  // output indices {0, 3}, position 1 is parameter 3.
  const SFunctionParameter &parameter =
      definition->GetParameters()[definition->GetOutputIndices()[position]];
  return parameter.pType ? parameter.pType->Clone() : nullptr;
}

// Although const, this may run the function. The pointer is read after Evaluate, so that a value
// created during the evaluation is the one returned. It stays owned by this context.
const CValue *CFunctionOutputContext::GetValue() const {
  // Once evaluated, Evaluate is a flag test.
  if (CFunctionContext *function = GetFunctionContext())
    function->Evaluate();
  return m_pValue.get();
}

// Does nothing before this context is resolved, so a consumer has to register after that. Entering
// the same record twice, even through two outputs of the function, keeps one entry.
void CFunctionOutputContext::AddDependent(SFunctionEvaluation *dependent) {
  CFunctionContext *function = GetFunctionContext();
  if (dependent && GetState() >= ORVCS_RESOLVED && function &&
      function->GetEvaluation())
    function->GetEvaluation()->DependentSet.insert(dependent);
}

// Erasing a record that was not entered changes nothing. As the set is shared, removal through one
// output ends the dependency on the function's other outputs too.
void CFunctionOutputContext::RemoveDependent(SFunctionEvaluation *dependent) {
  CFunctionContext *function = GetFunctionContext();
  if (GetState() >= ORVCS_RESOLVED && function && function->GetEvaluation())
    function->GetEvaluation()->DependentSet.erase(dependent);
}

bool CFunctionOutputContext::CreateOutputValue() {
  if (m_pValue)
    return true;
  std::uint32_t position = 0;
  if (!FindOutputIndex(position))
    return false;
  const CFunctionDefinition *definition = GetDefinition();
  const CCPUFunction *implementation = definition->GetCPUImplementation();
  if (!implementation)
    return false;
  // The CPU implementation is asked by parameter index, not output position, so it has to number
  // its parameters as the definition does.
  const CCPUFunction::CUntypedParameter *parameter =
      implementation->GetParameter(definition->GetOutputIndices()[position]);
  if (!parameter)
    return false;
  m_pValue = parameter->CreateValue();
  return m_pValue != nullptr;
}
