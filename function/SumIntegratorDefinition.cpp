// SumIntegratorDefinition.cpp: the generated sum of radiances.
#include "function/SumIntegratorDefinition.h"

#include "function/FunctionCodeHLSL.h"

#include "framework/ComponentArchive.h"

#include "foundation/TextFormat.h"

// Generates the HLSL of a function that adds float3 inputs and wraps it as a function definition.
// The constructor with a count passes the generated code to the base class, while the one with
// only a name leaves the base to be filled by serialize.
std::string FormatRadianceName(unsigned index) {
  return FormatString(true, "Radiance%u", index);
}

std::unique_ptr<CFunctionCodeHLSL> GenerateSumIntegratorCode(unsigned count) {
  std::string parameters = "out float3 OutgoingRadiance";
  std::string body = "\n\tOutgoingRadiance=";
  // For count 2 the parameters end in ",float3 Radiance0,float3 Radiance1" and the body reads
  // OutgoingRadiance=Radiance0+Radiance1. The plus is left out before the first term only.
  for (unsigned i = 0; i < count; ++i) {
    parameters += ",float3 " + FormatRadianceName(i);
    body += (i ? "+" : "") + FormatRadianceName(i);
  }
  // Without inputs the assignment would have no right-hand side and would not compile.
  if (count == 0)
    body += "float3(0.0f,0.0f,0.0f)";
  body += ";\n";
  return std::make_unique<CFunctionCodeHLSL>(
      FormatString(true, "SumIntegrator%u", count), "void", parameters, body,
      nullptr);
}

CSumIntegratorDefinition::CSumIntegratorDefinition(unsigned count,
                                                   const std::string &name)
    : CFunctionDefinition(GenerateSumIntegratorCode(count), name, "") {}

CSumIntegratorDefinition::CSumIntegratorDefinition(const std::string &name)
    : CFunctionDefinition(name) {}

CSumIntegratorDefinition::~CSumIntegratorDefinition() = default;

template <class Archive>
void CSumIntegratorDefinition::serialize(Archive &archive,
                                         const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFunctionDefinition>(*this));
}

GV_REGISTER_COMPONENT("Function", CSumIntegratorDefinition);
