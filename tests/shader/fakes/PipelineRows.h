// PipelineRows.h: a pipeline read as rows of stages and stage parameters
// (class, fields, endpoint, declarator), and its comparison with expected
// rows, for the tests of the default pipelines of each back end.
#ifndef GV_TESTS_SHADER_FAKES_PIPELINEROWS_H
#define GV_TESTS_SHADER_FAKES_PIPELINEROWS_H

#include "shader/InterpolatorParameter.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/Pipeline.h"
#include "shader/PipelineOutput.h"

#include "framework/Reference.h"

#include "foundation/TextFormat.h"
#include "foundation/TypeNames.h"

#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

namespace pipelinerows {

using testsupport::ChildNames;

// One stage parameter as the tables give it; Fields and Declarator are
// texts made by DescribeFields and DescribeDeclarator.
struct SParameterRow {
  std::string Name;
  std::string Class;
  bool Output;
  std::int32_t nParameter;
  std::string Fields;
  // Written without the leading "Parent/" that ExpectPipeline puts in front; "" means that the
  // parameter must have no "Endpoint" child.
  std::string Endpoint;
  std::string Declarator;
};

struct SStageRow {
  std::string Name;
  bool FixedFunction;
  // Order counts: the names are compared with the stage's element order, not as a set.
  std::vector<SParameterRow> Parameters;
};

struct SPipelineRow {
  std::string Name;
  std::vector<SStageRow> Stages;
  // The target of the pipeline's reference; "" for none.
  std::string ProjectionSpacePosition;
};

inline std::string ClassOf(const CComponent &component) {
  // typeid on a polymorphic reference yields the dynamic type, so a subclass of the expected class
  // is reported under its own name and fails the comparison.
  return GetReadableClassName(typeid(component));
}

// Turns the fields specific to a parameter's class into one text, so that a single string
// comparison covers them. An interpolator with 3 scalars and mode value 1 gives "nScalar 3, Mode
// 1"; a vector interpolator adds ", ScalarType " and its number. A parameter that is neither a
// vector output nor an interpolator gives "", which is what Input rows expect.
inline std::string DescribeFields(const CPipelineStageParameter &parameter) {
  if (const auto *output =
          dynamic_cast<const CPipelineVectorOutput *>(&parameter))
    return FormatString(true, "ScalarType %d, nMinScalar %u, nMaxScalar %u",
                        static_cast<int>(output->GetScalarType()),
                        output->GetMinScalarCount(),
                        output->GetMaxScalarCount());
  const auto *interpolator =
      dynamic_cast<const CInterpolatorParameter *>(&parameter);
  if (!interpolator)
    return "";
  std::string text =
      FormatString(true, "nScalar %u, Mode %d", interpolator->GetScalarCount(),
                   static_cast<int>(interpolator->GetMode()));
  if (const auto *vector =
          dynamic_cast<const CInterpolatorVectorParameter *>(&parameter))
    text += FormatString(true, ", ScalarType %d",
                         static_cast<int>(vector->GetScalarType()));
  return text;
}

// Starts with the class name and appends what the two HLSL output declarators hold, for example ",
// semantic SV_Target, no output type". Other declarators give the bare class name. The texts in
// the rows must match this punctuation exactly.
inline std::string DescribeDeclarator(const CComponent *declarator) {
  if (!declarator)
    return "<none>";
  std::string text = ClassOf(*declarator);
  if (const auto *output =
          dynamic_cast<const COutputDeclaratorHLSL *>(declarator))
    text += ", semantic " + output->GetSemantic() +
            (output->GetOutputType() ? ", an output type" : ", no output type");
  if (const auto *output =
          dynamic_cast<const CPostGeometryOutputDeclaratorHLSL *>(declarator))
    text += ", semantic " + output->GetSemantic();
  return text;
}

// The path of the reference child of that name; "" without one.
inline std::string ReferencePath(const CParentComponent &parent,
                                 const std::string &name) {
  // The cast turns both a missing child and a child that is no CReference into null, so "" stands
  // for either. ExpectPipeline tells them apart by also checking the children's count or names.
  const auto *reference =
      dynamic_cast<const CReference *>(FindChild(&parent, name));
  return reference ? reference->GetPath().ToString() : "";
}

inline const std::string kTemplate = "CParameterDeclaratorTemplate<";

// Takes the context class and the declarator context class without their template wrappers: "CFoo"
// as context becomes "CPipelineInputTemplate<CFoo>".
inline SParameterRow Input(const std::string &name, const std::string &context,
                           std::int32_t nParameter,
                           const std::string &declarator) {
  return {name,
          "CPipelineInputTemplate<" + context + ">",
          false,
          nParameter,
          "",
          "",
          kTemplate + declarator + ">"};
}

// The kind goes into the middle of the class name: "Vector" gives "CInterpolatorVectorParameter"
// and "" gives "CInterpolatorParameter". The endpoint is given from the pipeline down, as stage
// and parameter; with the prefix added here and the one in ExpectPipeline, "A/B" is compared as
// "Parent/Parent/Parent/A/B".
inline SParameterRow
Interpolator(const std::string &name, const std::string &kind, bool output,
             std::int32_t nParameter, const std::string &fields,
             const std::string &endpoint, const std::string &declarator) {
  return {name,
          "CInterpolator" + kind + "Parameter",
          output,
          nParameter,
          fields,
          "Parent/Parent/" + endpoint,
          kTemplate + declarator + ">"};
}

// Output is false in these rows, so IsOutput() is expected to be false for a
// CPipelineVectorOutput. The declarator is the whole text of DescribeDeclarator, not wrapped in
// kTemplate as in the other two helpers.
inline SParameterRow Output(const std::string &name, std::int32_t nParameter,
                            const std::string &fields,
                            const std::string &declarator) {
  return {name,      "CPipelineVectorOutput", false, nParameter, fields, "",
          declarator};
}

// Element order is addition order; the children are kept by name.
inline void ExpectPipeline(const CPipeline &pipeline,
                           const SPipelineRow &expected) {
  // The nested traces add the pipeline, stage and parameter names to each failure, since all rows
  // share the same assertion lines.
  SCOPED_TRACE(expected.Name);
  EXPECT_EQ(pipeline.GetName(), expected.Name);
  std::vector<std::string> stageNames;
  for (const SStageRow &stage : expected.Stages)
    stageNames.push_back(stage.Name);
  // An ASSERT leaves the function at the first mismatch, as comparing stage by stage says little
  // once the lists differ. The macro needs a function that returns void.
  ASSERT_EQ(pipeline.GetElementNames(), stageNames);
  // The negated empty() counts as 0 or 1, for the reference child: four stages with a projection
  // space position make five children, without one four.
  EXPECT_EQ(pipeline.GetChildren().size(),
            stageNames.size() + !expected.ProjectionSpacePosition.empty());
  EXPECT_EQ(ReferencePath(pipeline, "ProjectionSpacePosition"),
            expected.ProjectionSpacePosition.empty()
                ? ""
                : "Parent/" + expected.ProjectionSpacePosition);

  for (const SStageRow &stageRow : expected.Stages) {
    SCOPED_TRACE(stageRow.Name);
    const auto *stage = dynamic_cast<const CPipelineStage *>(
        FindChild(&pipeline, stageRow.Name));
    // Stops here on a missing child or one of another class, because the lines below dereference
    // the pointer.
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->IsFixedFunction(), stageRow.FixedFunction);
    std::vector<std::string> names;
    for (const SParameterRow &row : stageRow.Parameters)
      names.push_back(row.Name);
    ASSERT_EQ(stage->GetElementNames(), names);
    EXPECT_EQ(stage->GetChildren().size(), names.size());

    for (const SParameterRow &row : stageRow.Parameters) {
      SCOPED_TRACE(row.Name);
      const auto *parameter = dynamic_cast<const CPipelineStageParameter *>(
          FindChild(stage, row.Name));
      ASSERT_TRUE(parameter);
      EXPECT_EQ(ClassOf(*parameter), row.Class);
      EXPECT_EQ(parameter->IsOutput(), row.Output);
      EXPECT_EQ(parameter->GetParameterCount(), row.nParameter);
      EXPECT_EQ(DescribeFields(*parameter), row.Fields);
      EXPECT_EQ(ReferencePath(*parameter, "Endpoint"),
                row.Endpoint.empty() ? "" : "Parent/" + row.Endpoint);
      // The endpoint reference is a child but not an element, so the element list holds "HLSL"
      // alone while the child names below may also have "Endpoint", which sorts first.
      EXPECT_EQ(parameter->GetElementNames(), std::vector<std::string>{"HLSL"});
      EXPECT_EQ(ChildNames(*parameter),
                row.Endpoint.empty()
                    ? std::vector<std::string>{"HLSL"}
                    : (std::vector<std::string>{"Endpoint", "HLSL"}));
      EXPECT_EQ(DescribeDeclarator(FindChild(parameter, "HLSL")),
                row.Declarator);
    }
  }
}

} // namespace pipelinerows

#endif
