// VertexFormatContextDataD3D11.h: the Direct3D 11 data of a vertex format:
// its input elements with semantics inferred from the vertex data names,
// the HLSL declaration of each vertex data for the shader generator, and
// one validated input layout per vertex-shader input signature.
#ifndef GV_D3D11_VERTEXFORMATCONTEXTDATAD3D11_H
#define GV_D3D11_VERTEXFORMATCONTEXTDATAD3D11_H

#include "d3d11/InputSignature.h"

#include "render/VertexFormatContextData.h"

#include <d3d11.h>

#include <string>
#include <vector>

class CContext;

// The HLSL text of a vertex shader "Main" whose inputs are the used
// registers of the signature, numbered densely as Register0, Register1 ...,
// and which reads every used component. A signature without used registers
// gives a shader without inputs that still compiles.
std::string BuildDummyVertexShaderCode(
    const std::vector<SInputSignatureElement> &signature);

// Negative, zero or positive: fewer elements first, then at the first
// unequal pair the component mask value, the element type, the channel
// count and the semantic compared byte by byte.
int CompareInputSignatures(const std::vector<SInputSignatureElement> &left,
                           const std::vector<SInputSignatureElement> &right);

// Built from the vertex format component of a vertex format context: one
// input element per declaration, sorted by semantic text, and one member
// per vertex data name with its storage format and an HLSL parameter
// declaration ":SEMANTICn" in "ParameterList". Construction throws
// CCausalException; the data are always valid once made. Owns the input
// layouts it makes.
class CVertexFormatContextDataD3D11 : public CVertexFormatContextData {
public:
  struct SCachedLayout {
    std::vector<SInputSignatureElement> Signature;
    ID3D11InputLayout *pInputLayout = nullptr; // owned
  };

  // `device` is not owned and must outlive the data.
  CVertexFormatContextDataD3D11(ID3D11Device *device,
                                const CContext &vertexFormatContext);
  ~CVertexFormatContextDataD3D11() override;
  CVertexFormatContextDataD3D11(const CVertexFormatContextDataD3D11 &) = delete;
  CVertexFormatContextDataD3D11 &
  operator=(const CVertexFormatContextDataD3D11 &) = delete;

  bool IsValid() const override { return true; }

  ID3D11Device *GetDevice() const { return m_pDevice; }
  const std::vector<D3D11_INPUT_ELEMENT_DESC> &GetInputElements() const {
    return m_vInputElements;
  }
  const std::vector<SCachedLayout> &GetInputLayoutCache() const {
    return m_vInputLayoutCache;
  }

private:
  friend ID3D11InputLayout *
  GetInputLayoutD3D11(CVertexFormatContextDataD3D11 &format,
                      const std::vector<SInputSignatureElement> &signature);

  ID3D11Device *m_pDevice;
  std::vector<SCachedLayout> m_vInputLayoutCache;
  std::vector<D3D11_INPUT_ELEMENT_DESC> m_vInputElements;
};

// The input layout of the format's elements for the vertex-shader input
// signature, made once per distinct signature (validated against
// BuildDummyVertexShaderCode's shader) and kept by the format: callers
// neither add a reference nor release it, and use it only while the format
// lives. Throws CCausalException "Failed to create an input layout."; a
// failure caches nothing.
ID3D11InputLayout *
GetInputLayoutD3D11(CVertexFormatContextDataD3D11 &format,
                    const std::vector<SInputSignatureElement> &signature);

#endif
