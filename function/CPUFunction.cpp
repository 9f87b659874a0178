// CPUFunction.cpp: parameter registration and binding of CPU
// implementations.
#include "function/CPUFunction.h"

CCPUFunction *CCPUFunction::s_pCurrentFunction = nullptr;

CCPUFunction::CUntypedParameter::CUntypedParameter(
    bool input, const std::type_info &valueClass)
    : bInput(input), m_pValueClass(&valueClass) {
  RegisterCPUFunctionParameter(this);
}

CCPUFunction::CCPUFunction() { s_pCurrentFunction = this; }

CCPUFunction::~CCPUFunction() {
  // A derived constructor that threw or forgot to end the registration
  // leaves this object named; nothing may register with it any more.
  if (s_pCurrentFunction == this)
    s_pCurrentFunction = nullptr;
}

void CCPUFunction::RegisterCPUFunctionParameter(CUntypedParameter *parameter) {
  if (s_pCurrentFunction)
    s_pCurrentFunction->vpParameter.push_back(parameter);
}

void CCPUFunction::Call(std::span<const CValue *const> arguments) {
  const std::size_t count = vpParameter.size();
  for (std::size_t i = 0; i < count; ++i)
    vpParameter[i]->pValue = i < arguments.size() ? arguments[i] : nullptr;
  Evaluate();
}
