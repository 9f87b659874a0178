// ConstantBufferFill.h: the per-draw upload of a Direct3D 11 shader's
// constant buffers from the current values of its setup.
#ifndef GV_D3D11_CONSTANTBUFFERFILL_H
#define GV_D3D11_CONSTANTBUFFERFILL_H

#include "d3d11/SetupDataTable.h"

#include <d3d11.h>

#include <optional>
#include <string>
#include <vector>

class CFunctionContext;
class CValue;

// The name of the first constant that the fill copies whose setup value
// holds elements of another type than the constant's source (the fill would
// copy its planned bytes from storage of another size); none when every
// present value matches. A setup checks its values once, when it is made.
std::optional<std::string>
FindMismatchedConstantD3D11(const SetupDataTableArray &tables,
                            const std::vector<const CValue *> &values);

// Before every draw or dispatch: evaluates the CPU functions whose outputs
// feed the values, then, for each stage with a constant buffer, maps the
// buffer with WRITE_DISCARD, copies each member's bytes from its value as
// the table's vConstantCopy plans them (by setup data index; a missing or
// null value, or one without element storage, is skipped; the values'
// element types are those FindMismatchedConstantD3D11 checks) and binds the
// buffer at slot 0 of the stage. When Map fails the stage's copies and Unmap
// are skipped and the buffer is bound all the same. Padding keeps what the
// discarded buffer gives. Allocates nothing; main thread.
void FillConstantBuffersD3D11(const SetupDataTableArray &tables,
                              ID3D11DeviceContext *context,
                              const std::vector<const CValue *> &values,
                              const std::vector<CFunctionContext *> &functions);

#endif
