// BuildStageDescription.cpp: the description of one stage from its
// assignment record.
#include "shader/BuildStageDescription.h"

#include "shader/IdentifierTable.h"
#include "shader/InterpolatorPacking.h"
#include "shader/InterpolatorParameter.h"
#include "shader/Pipeline.h"
#include "shader/PipelineAssignment.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"

#include "function/FXFile.h"
#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"

#include "framework/DataSourceContext.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Builds one stage; every failure names the stage.
class CStageDescriptionBuilder {
public:
  // Stores references, so the arguments must outlive the builder. The language is a reference into
  // the shader description and must not be replaced while a stage is being built.
  CStageDescriptionBuilder(SShaderStageDescription &stage,
                           SShaderDescription &shader,
                           std::vector<SIdentifierTable> &tables,
                           SSetupValueTable &values,
                           const SStageAssignment &record)
      : m_stage(stage), m_shader(shader), m_tables(tables), m_values(values),
        m_record(record), m_language(shader.ShadingLanguage) {}

  void Build();

private:
  // Never returns, so code after a failed check can rely on what was checked. The message uses the
  // stage's name, which Build therefore sets before its first check.
  [[noreturn]] void Fail(const std::string &reason) const {
    throw CCausalException("Failed to construct a description of the stage " +
                               m_stage.Name + ".",
                           reason);
  }
  void DescribeInputs();
  void DescribeInput(const SStageInput &input, std::uint32_t use);
  void DescribeIncomingInterpolators();
  void DescribeFunctions();
  void CollectIncludes();
  void DescribeOutputs();

  SShaderStageDescription &m_stage;
  SShaderDescription &m_shader;
  std::vector<SIdentifierTable> &m_tables;
  SSetupValueTable &m_values;
  const SStageAssignment &m_record;
  const std::string &m_language;
  std::uint32_t m_nStage = 0;
  // Points into m_tables once Build has found the stage's index, so that vector must not be
  // resized while the steps run.
  SIdentifierTable *m_pTable = nullptr;
  // The definitions invoked, in order of first invocation, which is their
  // implementation's position.
  std::vector<const CFunctionDefinition *> m_vpDefinition;
};

// The order of the steps matters. Inputs and interpolators come first because functions look up
// their variables in the identifier table, functions add the variables that outputs look up, and
// the includes are taken from the definitions that the functions step collected.
void CStageDescriptionBuilder::Build() {
  m_stage.Name = m_record.Name;
  const auto *stageContext =
      dynamic_cast<const CPipelineStageContext *>(m_record.pStageContext);
  // A context that is not a pipeline stage context counts as stage 0.
  m_nStage = stageContext ? stageContext->GetStageIndex() : 0;
  if (m_nStage >= m_tables.size())
    Fail("The stage is not a stage of the pipeline being described.");
  m_pTable = &m_tables[m_nStage];
  DescribeInputs();
  DescribeIncomingInterpolators();
  DescribeFunctions();
  CollectIncludes();
  DescribeOutputs();
}

void CStageDescriptionBuilder::DescribeInputs() {
  // Uses of each pipeline input so far.
  std::unordered_map<const CContext *, std::uint32_t> uses;
  // A new map entry starts at 0 and the increment happens after the value is passed: inputs A, B,
  // A are described as uses 0, 0 and 1.
  for (const SStageInput &input : m_record.vPipelineInput)
    DescribeInput(input, uses[input.pParameter]++);
}

void CStageDescriptionBuilder::DescribeInput(const SStageInput &input,
                                             std::uint32_t use) {
  auto *parameter = static_cast<CPipelineInputContext *>(input.pParameter);
  CDataSourceContext *source = input.pDataSource;
  const int identifier =
      m_pTable->AddIdentifier(m_stage.vIdentifier, source, 0);
  const auto *component =
      static_cast<const CPipelineStageParameter *>(parameter->GetComponent());
  // A negative count means no limit. With a limit of 2, uses 0 and 1 pass and use 2 fails.
  const std::int32_t limit = component->GetParameterCount();
  if (limit >= 0 && use >= static_cast<std::uint32_t>(limit))
    Fail("There are too many input parameters using the pipeline input at "
         "path " +
         parameter->GetPathString() + ". At most " + std::to_string(limit) +
         " are allowed.");
  std::unique_ptr<CParameterDeclaration> declaration =
      parameter->ProvideDeclaration(source, m_stage.vIdentifier[identifier],
                                    use, m_language);
  if (!declaration)
    Fail("The pipeline input at path " + parameter->GetPathString() +
         " was unable to provide a declaration for the data source at path " +
         source->GetPathString() + " using shading language " + m_language +
         ".");
  // A uniform input also needs an entry in the setup value table, and a source that has no value
  // yet cannot give one.
  if (parameter->IsUniformInput()) {
    const CValue *value = source->GetValue();
    if (!value)
      Fail("The data source at path " + source->GetPathString() +
           " could not be added to the setup value table.");
    const std::uint32_t id = m_values.AddValue(source, value);
    const std::size_t before = m_shader.vSetupDataUse.size();
    // The entry records the stage and the position that the parameter description will take. It
    // must be added before that description is appended, or the position would be one too high.
    m_shader.vSetupDataUse.push_back(
        {m_nStage,
         static_cast<std::uint32_t>(m_stage.vpParameterDescription.size())});
    // Setup IDs double as indices into vSetupDataUse. If two entries exist, the new value must get
    // ID 2; any other ID would link the value to the wrong parameter.
    if (before != id)
      Fail("There is a mismatch of setup data IDs concerning the pipeline "
           "input at path " +
           parameter->GetPathString() + " and the data source at path " +
           source->GetPathString() + ". This should not have happened.");
  }
  m_stage.vpParameterDescription.push_back(
      std::make_unique<CShaderInputDescription>(
          std::move(declaration), identifier, static_cast<int>(use)));
}

// Groups the interpolated inputs by receiving parameter, puts the groups in element order and then
// describes both ends of each. It writes to the sending stage's description as well as to this
// one, so the sender must already be in the shader description.
void CStageDescriptionBuilder::DescribeIncomingInterpolators() {
  // The receiving parameters in their element order within the stage, each
  // with its data sources in the record's order.
  struct SGroup {
    std::uint32_t Position;
    CInterpolatorParameterContext *pParameter;
    std::vector<CDataSourceContext *> vpSource;
  };
  std::vector<SGroup> groups;
  for (const SStageInput &input : m_record.vInterpolatedInput) {
    auto *parameter =
        static_cast<CInterpolatorParameterContext *>(input.pParameter);
    auto group = std::find_if(
        groups.begin(), groups.end(),
        [parameter](const SGroup &g) { return g.pParameter == parameter; });
    if (group == groups.end()) {
      // Remains 0 when the record has no stage to ask for the element order.
      std::uint32_t position = 0;
      if (m_record.pStage)
        m_record.pStage->FindElementIndex(position,
                                          parameter->GetComponentName());
      groups.push_back({position, parameter, {}});
      // Adding a group can move the vector's storage, so the iterator is taken afresh.
      group = groups.end() - 1;
    }
    group->vpSource.push_back(input.pDataSource);
  }
  // The sort is stable so that groups with equal positions, as when there is no stage, keep the
  // order in which they first appeared. Positions 2, 0, 1 become 0, 1, 2.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const SGroup &a, const SGroup &b) { return a.Position < b.Position; });

  for (const SGroup &group : groups) {
    CInterpolatorParameterContext *endpoint =
        group.pParameter->GetEndpointContext();
    const CPipelineStageContext *sendingStage =
        endpoint ? endpoint->GetStageContext() : nullptr;
    // Without an endpoint or its stage, this stage stands in as the sender; the check below then
    // needs it to be in vpStage already.
    const std::uint32_t from =
        sendingStage ? sendingStage->GetStageIndex() : m_nStage;
    // The interpolators' compile only lets data travel forward.
    if (from >= m_shader.vpStage.size() || from >= m_tables.size())
      Fail("The interpolator parameter context at " +
           group.pParameter->GetPathString() +
           " receives data from a stage that has not been described.");
    SShaderStageDescription &sender = *m_shader.vpStage[from];
    CInterpolatorDescriptionList sent;
    CInterpolatorDescriptionList received;
    // Both ends go into one call, each with its own table, identifiers and list to fill, while the
    // group's sources keep the record's order.
    AlignDataSourcesToInterpolators(
        group.pParameter, {m_tables[from], sender.vIdentifier, sent},
        {*m_pTable, m_stage.vIdentifier, received}, group.vpSource, m_language);
    // The sender's parameter list can thus grow after its own build has ended. Appending at the
    // end keeps the positions already stored in vSetupDataUse valid.
    for (auto &description : sent)
      sender.vpParameterDescription.push_back(std::move(description));
    for (auto &description : received)
      m_stage.vpParameterDescription.push_back(std::move(description));
  }
}

// Each distinct definition is implemented once and each function gets its own invocation.
// Functions with definitions D, E, D give two implementations and invocations with the indices 0,
// 1, 0.
void CStageDescriptionBuilder::DescribeFunctions() {
  // A fixed-function stage asks for its implementations under this name only; its parameter
  // declarations still use the shader's language.
  const std::string language =
      m_record.pStage && m_record.pStage->IsFixedFunction() ? "FixedFunction"
                                                            : m_language;
  for (CFunctionContext *function : m_record.vpFunction) {
    const CFunctionDefinition *definition = function->GetDefinition();
    auto known =
        std::find(m_vpDefinition.begin(), m_vpDefinition.end(), definition);
    if (known == m_vpDefinition.end()) {
      // A function without a definition ends in the failure below, so m_vpDefinition never holds
      // null and the includes step can use its entries unchecked.
      std::unique_ptr<CFunctionImplementation> implementation =
          definition ? definition->CloneImplementation(language) : nullptr;
      if (!implementation)
        Fail("The function at path " + function->GetPathString() +
             " does not provide an implementation for the shading language " +
             language + ".");
      m_stage.vpFunctionImplementation.push_back(std::move(implementation));
      // The insertion returns the new element's place, so the index computed below is right for
      // new and known definitions alike. This list and vpFunctionImplementation must grow
      // together, since one index serves both.
      known = m_vpDefinition.insert(m_vpDefinition.end(), definition);
    }
    // Creating an invocation can add variables for its outputs, which later functions find as
    // inputs. The record must therefore list a function after those whose results it uses.
    m_stage.vInvocation.push_back(MakeFunctionInvocation(
        *m_pTable, m_stage, static_cast<int>(known - m_vpDefinition.begin()),
        function));
  }
}

void CStageDescriptionBuilder::CollectIncludes() {
  std::vector<SInclude> &includes = m_stage.vInclude;
  // Most definitions share a few files: each file's list is taken once.
  std::vector<const CFXFile *> files;
  // A definition whose parent is not an effect file adds no includes.
  for (const CFunctionDefinition *definition : m_vpDefinition)
    if (const auto *file =
            dynamic_cast<const CFXFile *>(definition->GetParent()))
      if (std::find(files.begin(), files.end(), file) == files.end()) {
        files.push_back(file);
        for (const auto &[path, system] : file->GetIncludeList())
          includes.push_back({path, system});
      }
  // Sorts by path, with the non-system form first on a tie. This brings equal entries together,
  // which the removal of duplicates needs, and makes the list independent of the order of the
  // functions.
  std::sort(includes.begin(), includes.end(),
            [](const SInclude &a, const SInclude &b) {
              const int order = a.Path.compare(b.Path);
              return order != 0 ? order < 0 : (!a.System && b.System);
            });
  includes.erase(std::unique(includes.begin(), includes.end()), includes.end());
}

void CStageDescriptionBuilder::DescribeOutputs() {
  for (const SStageOutput &output : m_record.vOutput) {
    CDataSourceContext *source = output.pDataSource;
    CPipelineOutputContext *parameter = output.pPipelineOutput;
    // Looked up before the output's identifier is added, because a later lookup could find the new
    // identifier instead of the variable that holds the value. The description needs both.
    const int sourceIdentifier = m_pTable->FindIdentifier(source);
    if (sourceIdentifier < 0)
      Fail("The data source at path " + source->GetPathString() +
           " is an output of this stage but for an unknown reason it is not "
           "associated with an identifier in this stage.");
    const int identifier =
        m_pTable->AddIdentifier(m_stage.vIdentifier, source, 0);
    std::unique_ptr<CParameterDeclaration> declaration =
        parameter->ProvideDeclaration(
            source, m_stage.vIdentifier[identifier],
            static_cast<std::uint32_t>(output.ParameterIndex), m_language);
    if (!declaration)
      Fail("The pipeline output at path " + parameter->GetPathString() +
           " was unable to provide a declaration for the data source at "
           "path " +
           source->GetPathString() + " using shading language " + m_language +
           ".");
    m_stage.vpParameterDescription.push_back(
        std::make_unique<CShaderOutputDescription>(
            std::move(declaration), identifier, output.ParameterIndex,
            sourceIdentifier));
  }
}

// The context bound at the output at that position of the definition's
// output list, as a data source; null when none is bound.
CDataSourceContext *BoundOutput(const CFunctionContext &function,
                                const CFunctionDefinition &definition,
                                std::size_t position) {
  // Bound contexts are ordered as base bindings, inputs, outputs. With one base binding and two
  // inputs, output 0 is at index 1 + 2 + 0 = 3.
  const std::size_t index = definition.GetBindingTable().GetBaseBindingCount() +
                            definition.GetInputIndices().size() + position;
  const std::vector<CContext *> &bound = function.GetBoundContexts();
  return index < bound.size() ? dynamic_cast<CDataSourceContext *>(bound[index])
                              : nullptr;
}

} // namespace

// Use the same shader, tables and values for all stages of a pipeline, as setup IDs are checked
// against the shared list. A stage that sends interpolators must be in the shader description
// before its receivers are built.
void BuildStageDescription(SShaderStageDescription &stage,
                           SShaderDescription &shader,
                           std::vector<SIdentifierTable> &tables,
                           SSetupValueTable &values,
                           const SStageAssignment &record) {
  CStageDescriptionBuilder(stage, shader, tables, values, record).Build();
}

// Finds the variable to pass for each parameter. Inputs are resolved before outputs because an
// output that cannot be copied takes over its input's variable. New output variables go into the
// table and the stage, so the call changes both.
SFunctionInvocation MakeFunctionInvocation(SIdentifierTable &table,
                                           SShaderStageDescription &stage,
                                           int implementationIndex,
                                           CFunctionContext *function) {
  SFunctionInvocation invocation;
  invocation.ImplementationIndex = implementationIndex;
  const CFunctionDefinition *definition = function->GetDefinition();
  if (!definition)
    return invocation;
  const std::vector<SFunctionParameter> &parameters =
      definition->GetParameters();
  const std::vector<std::uint32_t> &inputs = definition->GetInputIndices();
  const std::vector<std::uint32_t> &outputs = definition->GetOutputIndices();
  // -1 marks a parameter that has no variable; one whose input or output is unbound keeps it.
  invocation.vArgument.assign(parameters.size(), -1);
  // Kept apart from the arguments because an in-out parameter may be passed its output's variable,
  // while the input's is still needed for the copy list.
  std::vector<int> inputIdentifier(parameters.size(), -1);

  for (std::uint32_t i = 0; i < inputs.size(); ++i) {
    CDataSourceContext *source = function->GetInputSource(i);
    if (!source)
      continue;
    const int identifier = table.FindIdentifier(source);
    // Without a variable the call would silently be left out.
    if (identifier < 0)
      throw CCausalException(
          "Failed to construct a description of the stage " + stage.Name + ".",
          "The data source at path " + source->GetPathString() +
              " is bound to an input of the function context at path " +
              function->GetPathString() +
              " but it is not available in this stage.");
    // Translates the input's number into a parameter position: with input indices 0 and 2, input 1
    // is parameter 2.
    const std::uint32_t p = inputs[i];
    inputIdentifier[p] = identifier;
    // Only modifier 1 passes the input's variable directly; the others get their argument from the
    // output loop.
    if (parameters[p].InputModifier == 1)
      invocation.vArgument[p] = identifier;
  }

  for (std::uint32_t i = 0; i < outputs.size(); ++i) {
    CDataSourceContext *output = BoundOutput(*function, *definition, i);
    if (!output)
      continue;
    const std::uint32_t p = outputs[i];
    const CType *type = parameters[p].pType.get();
    // A parameter without a type is treated as copyable. Its output keeps a variable it already
    // has in this stage and gets a new one otherwise.
    if (!type || type->IsCopyable()) {
      int identifier = table.FindIdentifier(output);
      if (identifier < 0)
        identifier = table.AddIdentifier(stage.vIdentifier, output, 1);
      invocation.vArgument[p] = identifier;
      continue;
    }
    // Streams and read-write textures are in-out: the output is the input's
    // variable, also for later users of the output.
    invocation.vArgument[p] = inputIdentifier[p];
    // Turns the parameter position back into an input number, which GetInputSource expects: with
    // input indices 0 and 2, parameter 2 is input 1.
    const auto input = std::find(inputs.begin(), inputs.end(), p);
    if (input != inputs.end())
      if (CDataSourceContext *source = function->GetInputSource(
              static_cast<std::uint32_t>(input - inputs.begin())))
        table.ShareIdentifier(output, source);
  }

  // An in-out parameter whose output has its own variable needs the input's value there. With
  // input variable 4 and output variable 7, the call is passed 7 and the pair (7, 4) is recorded;
  // a shared variable needs no pair.
  for (std::size_t p = 0; p < parameters.size(); ++p)
    if (parameters[p].InputModifier == 3 &&
        invocation.vArgument[p] != inputIdentifier[p])
      invocation.vInOutCopy.emplace_back(invocation.vArgument[p],
                                         inputIdentifier[p]);
  return invocation;
}
