// DataSourceContext.cpp: the data source context, which reads through to its
// component.
#include "framework/DataSourceContext.h"

#include "framework/DataSource.h"

#include "foundation/Type.h"

namespace {

// Answers requests for the value and its type by asking the component each time, so the context
// itself stores neither. Both requests share one lookup, which yields null in ORVCS_CREATED or
// when the component is not a CDataSource.
const CDataSource *GetDataSource(const CContext *context) {
  return context->GetState() == ORVCS_CREATED
             ? nullptr
             : dynamic_cast<const CDataSource *>(context->GetComponent());
}

} // namespace

CDataSourceContext::CDataSourceContext() = default;

CDataSourceContext::~CDataSourceContext() = default;

std::unique_ptr<CType> CDataSourceContext::CreateValueType() const {
  const CDataSource *source = GetDataSource(this);
  return source ? source->CreateValueType() : nullptr;
}

const CValue *CDataSourceContext::GetValue() const {
  const CDataSource *source = GetDataSource(this);
  return source ? source->GetValue() : nullptr;
}

// The dependent is not recorded, so nothing in this class can mark it out of date.
void CDataSourceContext::AddDependent(SFunctionEvaluation * /*dependent*/) {}

void CDataSourceContext::RemoveDependent(SFunctionEvaluation * /*dependent*/) {}
