// DataSourceContext.h: the context of a data source, through which readers
// reach the value, its type, and register the evaluations that depend on it.
#ifndef GV_FRAMEWORK_DATASOURCECONTEXT_H
#define GV_FRAMEWORK_DATASOURCECONTEXT_H

#include "framework/Context.h"

#include <memory>

class CType;
class CValue;
struct SFunctionEvaluation;

class CDataSourceContext : public CContext {
public:
  CDataSourceContext();
  ~CDataSourceContext() override;

  // The type of the component's value (a new copy owned by the caller);
  // null without a component.
  virtual std::unique_ptr<CType> CreateValueType() const;
  // The component's value; null without a component.
  virtual const CValue *GetValue() const;
  // Enter and remove an evaluation that reads the value, so that a change
  // of the value marks it out of date. Nothing happens here.
  virtual void AddDependent(SFunctionEvaluation *dependent);
  virtual void RemoveDependent(SFunctionEvaluation *dependent);
};

#endif
