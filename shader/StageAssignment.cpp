// StageAssignment.cpp: the stage records of a shader output, the listing
// of its function contexts and the choice of their stages.
#include "shader/StageAssignment.h"

#include "shader/Pipeline.h"
#include "shader/PipelineOutput.h"
#include "shader/ShaderOutputParameter.h"
#include "shader/StageRouting.h"

#include "render/ShaderOutput.h"

#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"

#include "framework/ContextBinding.h"
#include "framework/DataSourceContext.h"

#include "foundation/CausalException.h"
#include "foundation/Type.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace {

// The context bound at the binding; null for no binding or nothing bound.
CContext *BoundContext(const CContext *context,
                       const CContextBinding *binding) {
  if (!context || !binding)
    return nullptr;
  // A binding's index is its position in the list of bound contexts. The list can be shorter than
  // that, and the bounds test then gives null instead of reading past the end.
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  return binding->GetIndex() < bound.size() ? bound[binding->GetIndex()]
                                            : nullptr;
}

const char *const kAssignmentFailure =
    "Failed to assign function contexts to stages.";

// The numbers of a post-order walk from the outputs' data sources through
// function contexts and function output contexts, in binding order.
class CPostOrderNumbering {
public:
  void Visit(CContext *context) {
    // The placeholder marks the context as visited before the recursion starts. A context reached
    // again through another path, or through a cycle, is then skipped.
    m_numbers.emplace(context, 0);
    for (CContext *bound : context->GetBoundContexts())
      if (bound && !m_numbers.count(bound) &&
          (dynamic_cast<CFunctionContext *>(bound) ||
           dynamic_cast<CFunctionOutputContext *>(bound)))
        Visit(bound);
    // The final number is given only after everything bound below is done. If A binds B and B
    // binds C, then C gets 0, B gets 1 and A gets 2, so producers come first.
    m_numbers[context] = m_counter;
    m_order.push_back(context);
    ++m_counter;
  }
  bool Contains(CContext *context) const { return m_numbers.count(context); }
  // The visited contexts in number order.
  const std::vector<CContext *> &GetOrder() const { return m_order; }

private:
  std::map<CContext *, std::uint32_t> m_numbers;
  std::vector<CContext *> m_order;
  std::uint32_t m_counter = 0;
};

// The function contexts evaluated on the GPU that feed the outputs, every
// producer before its consumers.
std::vector<CFunctionContext *>
ListFunctionContexts(const SPipelineAssignment &assignment) {
  // One numbering serves the outputs of all stages, so a function that feeds several of them is
  // listed once.
  CPostOrderNumbering numbering;
  for (const SStageAssignment &record : assignment.vStage)
    for (const SStageOutput &output : record.vOutput) {
      // Only a function output starts a walk. An output with another kind of data source, or with
      // none, adds no functions.
      CContext *source = output.pDataSource;
      if (source && !numbering.Contains(source) &&
          dynamic_cast<CFunctionOutputContext *>(source))
        numbering.Visit(source);
    }
  std::vector<CFunctionContext *> functions;
  // The walk also collects function output contexts; they are dropped here, as are functions that
  // have an evaluation, and the order of the rest is kept.
  for (CContext *context : numbering.GetOrder())
    if (auto *function = dynamic_cast<CFunctionContext *>(context))
      if (!function->GetEvaluation())
        functions.push_back(function);
  return functions;
}

// Calls visit(input position, data source) for each input of the function
// whose binding holds a data source, in parameter order.
template <class F> void ForEachBoundInput(CFunctionContext *function, F visit) {
  const CFunctionDefinition *definition = function->GetDefinition();
  if (!definition)
    return;
  // Counts the inputs, not all parameters, so j is a position among the inputs.
  const std::size_t count = definition->GetInputIndices().size();
  for (std::uint32_t j = 0; j < count; ++j)
    if (CDataSourceContext *source = function->GetInputSource(j))
      visit(j, source);
}

// Throws when a non-copyable data source feeds more than one input.
void CheckNonCopyableSources(const std::vector<CFunctionContext *> &functions) {
  // The set spans all functions and their inputs, so a source passed twice to the same function
  // counts as two uses as well.
  std::set<CDataSourceContext *> used;
  for (CFunctionContext *function : functions) {
    const CFunctionDefinition *definition = function->GetDefinition();
    ForEachBoundInput(
        function, [&](std::uint32_t j, CDataSourceContext *source) {
          // Maps the input position to a parameter: with input indices {1, 2}, position 0 is
          // parameter 1. The definition can be dereferenced because ForEachBoundInput makes no
          // call for a function without one.
          const SFunctionParameter &parameter =
              definition->GetParameters()[definition->GetInputIndices()[j]];
          if (!parameter.pType || parameter.pType->IsCopyable())
            return;
          // insert reports false in second when the source is already in the set, which means that
          // this is its second use.
          if (!used.insert(source).second)
            throw CCausalException(
                kAssignmentFailure,
                "The data source at path " + source->GetPathString() +
                    " has a type which is not copyable but still it is used by "
                    "multiple functions thus requiring an implicit copy.");
        });
  }
}

// The earliest stage index the function may run in.
std::uint32_t GetEarliestStageIndex(const SPipelineAssignment &assignment,
                                    CFunctionContext *function) {
  // An empty name sets no limit, so the search starts at stage 0. A name that the pipeline does
  // not know, or any name without a pipeline, is an error.
  const std::string name = function->GetEarliestStage();
  if (name.empty())
    return 0;
  std::uint32_t index = 0;
  if (assignment.pPipeline &&
      assignment.pPipeline->FindElementIndex(index, name))
    return index;
  throw CCausalException(
      kAssignmentFailure,
      "The function context at path " + function->GetPathString() +
          " specifies that it must not be evaluated prior to the stage named " +
          name + " but such a stage does not exist in the pipeline at path " +
          (assignment.pPipeline ? assignment.pPipeline->GetPathString()
                                : std::string()) +
          ".");
}

std::uint32_t ChooseStage(const SPipelineAssignment &assignment,
                          CFunctionContext *function) {
  const std::uint32_t earliest = GetEarliestStageIndex(assignment, function);
  // Starts with every stage allowed and lets each bound input remove those where it cannot be had.
  // A function without bound inputs keeps them all and lands in its earliest permitted stage.
  CStageSet stages(assignment.vStage.size());
  stages.set();
  ForEachBoundInput(function, [&](std::uint32_t, CDataSourceContext *source) {
    stages &= GetInputAvailabilityStages(assignment, source);
  });
  // Takes the first common stage from the limit on. If one input allows stages 0 to 4 and another
  // 2 to 4, a limit of 0 gives stage 2 and a limit of 3 gives stage 3. With no stage left, the
  // loop falls through to the exception.
  for (std::size_t i = earliest; i < stages.size(); ++i)
    if (stages[i])
      return static_cast<std::uint32_t>(i);
  throw CCausalException("A valid stage for invocation of the function "
                         "context at path " +
                             function->GetPathString() +
                             " could not be determined.",
                         "There is no stage in which all required input data "
                         "can be made available.");
}

} // namespace

void DescribeStageOutputs(SStageAssignment &record, const std::string &name,
                          CContext *stageContext,
                          CShaderOutputContext *outputContext) {
  // Clears what an earlier use left behind, so the early return below leaves a record with a name
  // and stage but no outputs.
  record = SStageAssignment();
  record.Name = name;
  // A context still in the ORVCS_CREATED state is treated as having no component, which leaves
  // pStage null while pStageContext is still stored.
  record.pStage = dynamic_cast<CPipelineStage *>(
      stageContext && stageContext->GetState() != ORVCS_CREATED
          ? stageContext->GetComponent()
          : nullptr);
  record.pStageContext = stageContext;
  const auto *output = dynamic_cast<const CShaderOutput *>(
      outputContext ? outputContext->GetComponent() : nullptr);
  if (!output)
    return;
  // Reads the record, so its stage fields must be filled in before this call.
  const std::vector<CPipelineStageParameterContext *> parameters =
      GetStageParameterContexts(record);
  const auto &table = CShaderOutputParameter::GetStaticBindingTable();
  // Each output with the element position of its pipeline output.
  std::vector<std::pair<std::uint32_t, SStageOutput>> found;
  for (std::uint32_t i = 0; i < output->GetElementCount(); ++i) {
    // Follows two levels of bindings: the output's entry leads to the parameter's context, and the
    // parameter's static table then finds the pipeline output and data source bound there.
    CContext *parameterContext =
        BoundContext(outputContext, output->GetEntryBinding(i));
    const auto *parameter = dynamic_cast<const CShaderOutputParameter *>(
        parameterContext ? parameterContext->GetComponent() : nullptr);
    auto *pipelineOutput = dynamic_cast<CPipelineOutputContext *>(
        BoundContext(parameterContext, &table.PipelineOutput));
    if (!parameter || !pipelineOutput)
      continue;
    // The position j of the matching stage parameter becomes the sort key. A parameter whose
    // pipeline output is not among this stage's parameters adds nothing here. A missing data
    // source does not exclude the output; it is stored as null.
    for (std::uint32_t j = 0; j < parameters.size(); ++j)
      if (parameters[j] == pipelineOutput)
        found.push_back({j,
                         {pipelineOutput, parameter->GetParameterIndex(),
                          dynamic_cast<CDataSourceContext *>(BoundContext(
                              parameterContext, &table.DataSource))}});
  }
  // Orders by pipeline output, then by parameter index: (1,0), (0,1), (0,0) becomes (0,0), (0,1),
  // (1,0). Equal pairs end up side by side, which the duplicate check below depends on.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto &a, const auto &b) {
                     return std::tie(a.first, a.second.ParameterIndex) <
                            std::tie(b.first, b.second.ParameterIndex);
                   });
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k > 0 && found[k].first == found[k - 1].first &&
        found[k].second.ParameterIndex == found[k - 1].second.ParameterIndex)
      throw CCausalException(
          "Failed to create a description of the stage " + name + ".",
          "Two outputs use the same pipeline output with the same parameter "
          "index. This is not allowed because it leads to an ambiguous output "
          "value.");
    record.vOutput.push_back(found[k].second);
  }
}

void PrepareStageRecord(const SPipelineAssignment &assignment,
                        const SStageAssignment &record) {
  // Derives the stage index from the record's address, so the record must be an element of
  // assignment.vStage itself; a copy would give a meaningless index.
  const std::size_t i = &record - assignment.vStage.data();
  for (const SStageOutput &output : record.vOutput) {
    const CStageSet stages =
        GetInputAvailabilityStages(assignment, output.pDataSource);
    // The output is accepted only if its data source can be had in this very stage; being
    // available in another one is not enough.
    if (i < stages.size() && stages[i])
      continue;
    throw CCausalException(
        "A description of the stage " + record.Name + " cannot be created.",
        "The stage is supposed to output the data source in the context at " +
            (output.pDataSource ? output.pDataSource->GetPathString()
                                : std::string()) +
            " but this data source cannot be made available in this stage.");
  }
}

void AddFunctionToStageRecord(SStageAssignment &record,
                              CFunctionContext *function) {
  // Appending keeps the order of the calls, so producers stay ahead of their consumers within a
  // stage.
  record.vpFunction.push_back(function);
}

// Works in passes over one list of functions: reject forbidden copies, choose all stages, check
// the outputs of each stage, and only then fill the stage records. An exception in an earlier pass
// leaves every vpFunction untouched.
void AssignFunctionContextsToStages(SPipelineAssignment &assignment) {
  const std::vector<CFunctionContext *> functions =
      ListFunctionContexts(assignment);
  CheckNonCopyableSources(functions);
  // Each choice is stored before the next function is looked at. As the list has producers first,
  // the stages of a function's producers are already in the assignment when the availability of
  // its inputs is asked for.
  for (CFunctionContext *function : functions)
    assignment.mFunctionStage[function] = ChooseStage(assignment, function);
  // Has to follow the loop above, because the availability of an output's data source is asked of
  // an assignment that now holds every function's stage.
  for (const SStageAssignment &record : assignment.vStage)
    PrepareStageRecord(assignment, record);
  for (CFunctionContext *function : functions)
    AddFunctionToStageRecord(
        assignment.vStage[assignment.mFunctionStage[function]], function);
}

void BuildPipelineAssignment(SPipelineAssignment &assignment,
                             CShaderOutputContext *outputContext) {
  // Starts from an empty assignment, which is also what the caller gets when the context is null,
  // merely created or not that of a shader output.
  assignment = SPipelineAssignment();
  const CComponent *output =
      outputContext && outputContext->GetState() != ORVCS_CREATED
          ? outputContext->GetComponent()
          : nullptr;
  if (!dynamic_cast<const CShaderOutput *>(output))
    return;
  assignment.pPipelineContext = BoundContext(
      outputContext, &CShaderOutput::GetStaticBindingTable().Pipeline);
  assignment.pPipeline = dynamic_cast<CPipeline *>(
      assignment.pPipelineContext ? assignment.pPipelineContext->GetComponent()
                                  : nullptr);
  if (CPipeline *pipeline = assignment.pPipeline) {
    const std::uint32_t count = pipeline->GetElementCount();
    assignment.vStage.reserve(count);
    // Makes one record per pipeline element, in element order, even where no stage context is
    // bound. Positions in vStage therefore match the indices that the pipeline's name lookup
    // returns.
    for (std::uint32_t i = 0; i < count; ++i) {
      const CContextBinding *binding = pipeline->GetEntryBinding(i);
      assignment.vStage.emplace_back();
      DescribeStageOutputs(assignment.vStage.back(), binding->GetName(),
                           BoundContext(assignment.pPipelineContext, binding),
                           outputContext);
    }
  }
  // Also runs without a pipeline: there are no records then, hence no outputs and no functions to
  // place. Propagation comes last because it works on the finished assignment, with the stage of
  // every function settled.
  AssignFunctionContextsToStages(assignment);
  PropagateDataSourcesBetweenStages(assignment);
}
