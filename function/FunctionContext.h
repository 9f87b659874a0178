// FunctionContext.h: the context of a function definition at one place of
// the context tree, which prepares and runs the CPU evaluation of the
// function when it is wanted.
#ifndef GV_FUNCTION_FUNCTIONCONTEXT_H
#define GV_FUNCTION_FUNCTIONCONTEXT_H

#include "framework/Context.h"
#include "framework/FunctionEvaluation.h"

#include <cstdint>
#include <memory>
#include <string>

class CDataSourceContext;
class CFunctionDefinition;

// Compiling checks the signature and the copyability of the bound data
// sources and, for a function evaluated on the CPU, builds its evaluation
// record.
class CFunctionContext : public CContext {
public:
  ~CFunctionContext() override;

  bool DoCompile() override;
  void DoDecompile() override;

  // Runs the upstream functions, then the CPU implementation, once until a
  // constant it depends on changes. Without a record nothing happens.
  // Allocates nothing.
  void Evaluate();

  // The earliest stage of the stage setting bound at "StageSetting"; ""
  // when none is bound.
  std::string GetEarliestStage() const;
  // The definition; null without a component.
  const CFunctionDefinition *GetDefinition() const;
  // The data source bound at the input at that position of the
  // definition's input list; null when none is bound.
  CDataSourceContext *GetInputSource(std::uint32_t position) const;
  // The record of the CPU evaluation; null when the function is not
  // evaluated on the CPU.
  SFunctionEvaluation *GetEvaluation() const { return m_pEvaluation.get(); }

private:
  // Leaves the inputs' dependent lists and the upstream lists of the
  // consumers, then destroys the record.
  void DestroyEvaluation();

  std::unique_ptr<SFunctionEvaluation> m_pEvaluation;
};

#endif
