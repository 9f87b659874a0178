// InputSignature.h: the input registers of a compiled vertex shader, for
// which the input layouts of vertex formats are made.
#ifndef GV_D3D11_INPUTSIGNATURE_H
#define GV_D3D11_INPUTSIGNATURE_H

#include "foundation/ElementFormat.h"

#include <d3d11shader.h>

#include <array>
#include <string>
#include <vector>

// One input register. Semantic is the semantic name followed by its index
// in decimal ("POSITION0"); ComponentMask tells which of x, y, z and w the
// shader declares; Type is the element type of the register's components
// with as many channels as the highest declared component needs. The
// default element, for registers no parameter uses, has an empty semantic,
// no component and the type 0x0403.
struct SInputSignatureElement {
  std::string Semantic;
  std::array<bool, 4> ComponentMask = {false, false, false, false};
  SVectorType Type;
};

// Fills `signature` with one element per input register of the vertex
// shader, indexed by register number; registers between used ones get the
// default element. Throws CCausalException "Failed to determine the input
// signature of a vertex shader." when the reflection has no description,
// describes another kind of shader, cannot describe an input parameter or
// names a register beyond the 32 input registers of a vertex shader. The
// signature is emptied first, so that a failure can leave it partly filled.
void GetVertexShaderInputSignature(
    std::vector<SInputSignatureElement> &signature,
    ID3D11ShaderReflection *reflection);

#endif
