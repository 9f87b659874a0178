// SetupValueTable.cpp: collecting the setup values of a shader.
#include "shader/SetupValueTable.h"

#include "function/FunctionOutputData.h"

// Numbers setup values in call order without looking for duplicates: the same value added twice
// gets two IDs, while its function enters the set once.
std::uint32_t SSetupValueTable::AddValue(CDataSourceContext *dataSource,
                                         const CValue *value) {
  const auto id = static_cast<std::uint32_t>(vpValue.size());
  vpValue.push_back(value);
  if (auto *output = dynamic_cast<CFunctionOutputContext *>(dataSource))
    if (CFunctionContext *function = output->GetFunctionContext())
      FunctionSet.insert(function);
  return id;
}

// The next AddValue returns 0 again.
void SSetupValueTable::Clear() {
  vpValue.clear();
  FunctionSet.clear();
}
