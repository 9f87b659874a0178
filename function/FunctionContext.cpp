// FunctionContext.cpp: compilation of function contexts, the preparation of
// their CPU evaluation and the evaluation itself.
#include "function/FunctionContext.h"

#include "function/CPUFunction.h"
#include "function/CPUFunctionMatch.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"
#include "function/StageSetting.h"

#include "framework/DataSourceContext.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/Type.h"

namespace {

// The context bound at the binding index, or null.
CContext *BoundAt(const CContext &context, std::uint32_t index) {
  // An index past the end counts as unbound, so callers need to test only for null.
  const std::vector<CContext *> &bound = context.GetBoundContexts();
  return index < bound.size() ? bound[index] : nullptr;
}

} // namespace

// The bound sources hold a plain pointer to the record, so they must let go of it before it is
// freed.
CFunctionContext::~CFunctionContext() { DestroyEvaluation(); }

const CFunctionDefinition *CFunctionContext::GetDefinition() const {
  // In the created state the component is not asked for. The cast gives null for a null component
  // and for one of another class.
  return dynamic_cast<const CFunctionDefinition *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
}

CDataSourceContext *
CFunctionContext::GetInputSource(std::uint32_t position) const {
  const CFunctionDefinition *definition = GetDefinition();
  if (!definition || position >= definition->GetInputIndices().size())
    return nullptr;
  // The slots run base bindings first, then inputs, then outputs. With 5 base bindings, input
  // position 1 is slot 6.
  return dynamic_cast<CDataSourceContext *>(BoundAt(
      *this, definition->GetBindingTable().GetBaseBindingCount() + position));
}

std::string CFunctionContext::GetEarliestStage() const {
  const auto *setting = dynamic_cast<const CStageSettingContext *>(BoundAt(
      *this,
      CFunctionDefinition::GetStaticBindingTable().StageSetting.GetIndex()));
  return setting ? setting->GetEarliestStage() : std::string();
}

// Checks the signature, decides whether the CPU evaluation is wanted, looks at the inputs and last
// builds the record and links it to its sources. False means that compiling failed. True without a
// record means that the function compiled but is not evaluated on the CPU, and Evaluate then does
// nothing.
bool CFunctionContext::DoCompile() {
  // Drops the record of an earlier compile first, so that every early return below leaves the
  // context without one.
  DestroyEvaluation();
  const CFunctionDefinition *definition = GetDefinition();
  if (!definition)
    return false;
  const std::vector<SFunctionParameter> &parameters =
      definition->GetParameters();

  // 1. Only an inout parameter may have a non-copyable type.
  for (const SFunctionParameter &parameter : parameters)
    if (parameter.pType && !parameter.pType->IsCopyable() &&
        parameter.InputModifier != 3)
      throw CCausalException(
          "Failed to compile the function context at path " + GetPathString() +
              ".",
          "The function definition is invalid. It has a parameter named " +
              parameter.Name +
              " with a non-copyable type which is not an "
              "input-output-parameter. This is not allowed.");

  // 2. Evaluated on the CPU in the "Batch" stage, or without a stage.
  CCPUFunction *implementation = definition->GetCPUImplementation();
  const std::uint32_t stageIndex =
      CFunctionDefinition::GetStaticBindingTable().StageSetting.GetIndex();
  // The slot itself is tested because GetEarliestStage gives "" when nothing is bound, which would
  // not equal "Batch".
  bool wanted = implementation &&
                (!BoundAt(*this, stageIndex) || GetEarliestStage() == "Batch");
  if (wanted) {
    SCPUFunctionMismatch mismatch;
    // Checked only when the CPU evaluation is wanted; a mismatch then fails the compile instead of
    // just giving up the evaluation.
    if (!MatchCPUFunction(parameters, *implementation, &mismatch)) {
      GetLogger().LogWarning(
          "The CPU implementation of the function context at path " +
          GetPathString() +
          " does not match its definition: " + mismatch.Description + ".");
      return false;
    }
  }

  // 3. Every input needs a value of the class its CPU parameter reads.
  const std::uint32_t firstInput =
      definition->GetBindingTable().GetBaseBindingCount();
  const std::vector<std::uint32_t> &inputs = definition->GetInputIndices();
  const std::vector<std::uint32_t> &outputs = definition->GetOutputIndices();
  for (std::uint32_t j = 0; j < inputs.size() && wanted; ++j) {
    auto *source =
        dynamic_cast<CDataSourceContext *>(BoundAt(*this, firstInput + j));
    const SFunctionParameter &parameter = parameters[inputs[j]];
    const CValue *value = source ? source->GetValue() : nullptr;
    // A missing source, a missing value or a value of another class ends the CPU evaluation, not
    // the compile.
    wanted = value &&
             implementation->GetParameter(inputs[j])->IsOfValueClass(*value);
    if (!source)
      continue;
    std::unique_ptr<CType> type = source->CreateValueType();
    if (type && !type->IsCopyable() && parameter.InputModifier != 3)
      throw CCausalException(
          "Failed to compile the function at path " + GetPathString() + ".",
          "The data source at path " + source->GetPathString() +
              " is bound at the parameter " + parameter.Name +
              " but its type is not copyable and implicit copying would be "
              "required since the parameter is a pure input parameter.");
  }
  if (!wanted)
    return true;

  // 4. The record: outputs first, so that a failure leaves no trace.
  auto record = std::make_unique<SFunctionEvaluation>();
  record->pDefinition = definition;
  // One slot per parameter, indexed by the parameter's own index and not by its position among the
  // inputs or outputs.
  record->vpArgument.assign(parameters.size(), nullptr);
  const std::uint32_t firstOutput =
      firstInput + static_cast<std::uint32_t>(inputs.size());
  for (std::uint32_t k = 0; k < outputs.size(); ++k) {
    auto *output =
        dynamic_cast<CFunctionOutputContext *>(BoundAt(*this, firstOutput + k));
    // An optional output left unbound gives up the CPU evaluation.
    if (!output)
      return true;
    // Nothing is linked to the sources yet, so returning here just frees the record.
    if (!output->CreateOutputValue())
      return false;
    record->vpArgument[outputs[k]] = output->GetOutputValue();
  }
  for (std::uint32_t j = 0; j < inputs.size(); ++j) {
    // The static cast holds because wanted stayed true above, which proved that each input has a
    // data source with a value.
    auto *source =
        static_cast<CDataSourceContext *>(BoundAt(*this, firstInput + j));
    // An inout parameter is in both index lists, so its source's value replaces the output value
    // stored by the loop above.
    record->vpArgument[inputs[j]] = source->GetValue();
    // No return lies between this and the move into m_pEvaluation, and the move leaves the record
    // at the same address, so the pointer kept by the source stays valid.
    source->AddDependent(record.get());
    // A source that is itself the output of a function makes that function upstream: it has to run
    // before this one.
    if (auto *output = dynamic_cast<CFunctionOutputContext *>(source))
      if (CFunctionContext *upstream = output->GetFunctionContext())
        record->UpstreamSet.insert(upstream);
  }
  m_pEvaluation = std::move(record);
  return true;
}

void CFunctionContext::DoDecompile() { DestroyEvaluation(); }

void CFunctionContext::DestroyEvaluation() {
  if (!m_pEvaluation)
    return;
  SFunctionEvaluation *record = m_pEvaluation.get();
  // The input slots can be found only through the definition's binding table.
  if (const CFunctionDefinition *definition = GetDefinition()) {
    const std::uint32_t firstInput =
        definition->GetBindingTable().GetBaseBindingCount();
    for (std::uint32_t j = 0; j < definition->GetInputIndices().size(); ++j)
      if (auto *source = dynamic_cast<CDataSourceContext *>(
              BoundAt(*this, firstInput + j)))
        source->RemoveDependent(record);
  }
  // Consumers still linked (normally decompiled before this context) no
  // longer reach this context, and are out of date.
  for (SFunctionEvaluation *dependent : record->DependentSet) {
    dependent->UpstreamSet.erase(this);
    // Makes the consumer call its implementation again at its next Evaluate.
    dependent->Evaluated = false;
  }
  // Freed last, once the links in both directions have been undone.
  m_pEvaluation.reset();
}

void CFunctionContext::Evaluate() {
  SFunctionEvaluation *record = m_pEvaluation.get();
  if (!record || record->Evaluated)
    return;
  // Recursion brings the inputs up to date first. An upstream function that has already run
  // returns at once, so one shared by several consumers is called a single time.
  for (CFunctionContext *upstream : record->UpstreamSet)
    upstream->Evaluate();
  // Null only between a removal of the implementation and the recompile.
  if (CCPUFunction *implementation =
          record->pDefinition->GetCPUImplementation())
    implementation->Call(record->vpArgument);
  // Set after the call, so that later calls return early until something clears the flag.
  record->Evaluated = true;
}
