// InputSignature.cpp: reading the input parameters of a vertex shader.
#include "d3d11/InputSignature.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include <cstdint>

namespace {

// Turns the reflection data of a vertex shader into a table of its inputs, indexed by input
// register. Each described register gets its semantic name, a mask of the components present and a
// vector type, for which two small helpers supply the scalar type and the channel count. Failures
// are thrown as CCausalException with this text as the outer message.
constexpr const char *kFailure =
    "Failed to determine the input signature of a vertex shader.";

// Direct3D 11 gives a vertex shader 32 input registers.
constexpr UINT kInputRegisterCount = 32;

// Every component type other than the two 32-bit integer ones, an unknown type included, counts as
// float.
ORV_SCALAR_TYPE ElementTypeOf(D3D_REGISTER_COMPONENT_TYPE type) {
  if (type == D3D_REGISTER_COMPONENT_UINT32)
    return ORVST_UNSIGNED_LONG;
  if (type == D3D_REGISTER_COMPONENT_SINT32)
    return ORVST_LONG;
  return ORVST_FLOAT;
}

// The highest set bit decides, not the number of bits: mask 5 (x and z) gives 3 channels, since a
// vector must reach up to z. An empty mask gives 1.
std::uint32_t ChannelCountOf(BYTE mask) {
  if (mask & 8)
    return 4;
  if (mask & 4)
    return 3;
  if (mask & 2)
    return 2;
  return 1;
}

} // namespace

void GetVertexShaderInputSignature(
    std::vector<SInputSignatureElement> &signature,
    ID3D11ShaderReflection *reflection) {
  D3D11_SHADER_DESC desc{};
  if (!reflection || FAILED(reflection->GetDesc(&desc)))
    throw CCausalException(
        kFailure, "A description could not be retrieved from the reflection "
                  "object.");
  if (D3D11_SHVER_GET_TYPE(desc.Version) != D3D11_SHVER_VERTEX_SHADER)
    throw CCausalException(
        kFailure,
        "The provided reflection object does not describe a vertex shader.");

  // The checks above throw before this point and leave the caller's vector as it was. A throw
  // inside the loop leaves it partly filled.
  signature.clear();
  signature.reserve(desc.InputParameters);
  for (UINT i = 0; i < desc.InputParameters; ++i) {
    D3D11_SIGNATURE_PARAMETER_DESC parameter{};
    if (FAILED(reflection->GetInputParameterDesc(i, &parameter)))
      throw CCausalException(kFailure,
                             "Failed to retrieve the description of an input "
                             "parameter.");
    // A register number from the reflection sizes the signature; one past
    // the hardware's registers would only make an unusable signature.
    if (parameter.Register >= kInputRegisterCount)
      throw CCausalException(
          kFailure,
          FormatString(true,
                       "The input parameter %s%u uses register %u, but a "
                       "vertex shader has only %u input registers.",
                       parameter.SemanticName ? parameter.SemanticName : "",
                       parameter.SemanticIndex, parameter.Register,
                       kInputRegisterCount));
    // Entries are placed by register, not by parameter order. Inputs in registers 0 and 2 give a
    // size of 3, with entry 1 left default-constructed. The resize can move the elements, so the
    // reference below is taken after it.
    if (signature.size() < parameter.Register + 1)
      signature.resize(parameter.Register + 1);
    SInputSignatureElement &element = signature[parameter.Register];
    // The index is appended even when it is 0, so POSITION with index 0 becomes "POSITION0".
    element.Semantic = FormatString(
        true, "%s%u", parameter.SemanticName ? parameter.SemanticName : "",
        parameter.SemanticIndex);
    // Bit c of the mask stands for component c, from x to w. Mask 7 gives true, true, true, false,
    // and the type below then has 3 channels.
    for (std::uint32_t c = 0; c < 4; ++c)
      element.ComponentMask[c] = (parameter.Mask >> c & 1) != 0;
    element.Type = SVectorType(ElementTypeOf(parameter.ComponentType),
                               ChannelCountOf(parameter.Mask));
  }
}
