// FunctionOutputData.h: the data source that stands for one output of a
// function definition, and its context, which holds the output's value when
// the function is evaluated on the CPU.
#ifndef GV_FUNCTION_FUNCTIONOUTPUTDATA_H
#define GV_FUNCTION_FUNCTIONOUTPUTDATA_H

#include "framework/BindingTable.h"
#include "framework/DataSource.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <memory>
#include <string>

class CFunctionContext;
class CFunctionDefinition;

extern template class CTypedBinding<CFunctionContext, CFunctionDefinition>;

// A child of its definition named after the output. Binding "Parent": the
// function context of the owning definition. Type and value are known only
// to the context. Archives hold the CDataSource part as "BaseType".
class CFunctionOutputData : public CDataSource {
public:
  class CFunctionOutputDataTable : public CBindingTable {
  public:
    CFunctionOutputDataTable();
    CTypedBinding<CFunctionContext, CFunctionDefinition> Parent;
  };

  explicit CFunctionOutputData(const std::string &name);
  ~CFunctionOutputData() override;

  static CFunctionOutputDataTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CFunctionOutputContext.
  CContext *CreateContext() override;
  // Null.
  std::unique_ptr<CType> CreateValueType() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFunctionOutputData)

class CFunctionOutputContext : public CDataSourceContext {
public:
  ~CFunctionOutputContext() override;

  // Destroys the output value.
  void DoDecompile() override;
  // A clone of the output parameter's type; null when the output is not
  // found.
  std::unique_ptr<CType> CreateValueType() const override;
  // Evaluates the function context when it is bound, then the output value
  // (null when none was created).
  const CValue *GetValue() const override;
  // Entered into (removed from) the evaluation record of the function
  // context, once this context is resolved and that record exists.
  void AddDependent(SFunctionEvaluation *dependent) override;
  void RemoveDependent(SFunctionEvaluation *dependent) override;

  // The context bound at "Parent", or null.
  CFunctionContext *GetFunctionContext() const;
  // The position of this context's component name in the output list of
  // the function context's definition.
  bool FindOutputIndex(std::uint32_t &position) const;
  // Creates the output value through the CPU implementation's parameter at
  // the output's index; true when a value exists.
  bool CreateOutputValue();
  // The output value; null before CreateOutputValue.
  CValue *GetOutputValue() const { return m_pValue.get(); }

private:
  const CFunctionDefinition *GetDefinition() const;

  std::unique_ptr<CValue> m_pValue;
};

#endif
