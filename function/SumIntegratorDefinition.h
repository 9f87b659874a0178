// SumIntegratorDefinition.h: the function definition that adds N radiance
// terms, with its HLSL code generated in code.
#ifndef GV_FUNCTION_SUMINTEGRATORDEFINITION_H
#define GV_FUNCTION_SUMINTEGRATORDEFINITION_H

#include "function/FunctionDefinition.h"

#include <memory>
#include <string>

class CFunctionCodeHLSL;

// "void SumIntegrator<count>(out float3 OutgoingRadiance,float3 Radiance0,
// ...)" whose body writes the sum of the radiances (zero for count 0).
std::unique_ptr<CFunctionCodeHLSL> GenerateSumIntegratorCode(unsigned count);
// "Radiance%u" of the index: the name of the index-th input.
std::string FormatRadianceName(unsigned index);

// Archives hold the CFunctionDefinition part as "BaseType".
class CSumIntegratorDefinition : public CFunctionDefinition {
public:
  // Named `name` (else "SumIntegrator<count>"), without stage setting.
  CSumIntegratorDefinition(unsigned count, const std::string &name);
  // Empty, named `name`; for loading.
  explicit CSumIntegratorDefinition(const std::string &name = "Function");
  ~CSumIntegratorDefinition() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSumIntegratorDefinition)

#endif
