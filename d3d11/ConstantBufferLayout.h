// ConstantBufferLayout.h: building the setup data table of one compiled
// Direct3D 11 stage from its reflection: the texture, sampler and
// read-write texture slots of the setup's resources, and the layout of the
// stage's "ConstantBuffer" as byte copies from the setup's values, checked
// against the size the compiler reports.
#ifndef GV_D3D11_CONSTANTBUFFERLAYOUT_H
#define GV_D3D11_CONSTANTBUFFERLAYOUT_H

#include "d3d11/InputSignature.h"
#include "d3d11/SetupDataTable.h"

#include "foundation/LayoutNode.h"

#include <d3d11.h>
#include <d3d11shader.h>

#include <cstdint>
#include <string>
#include <vector>

struct SShaderDescription;

// Fills the table of the stage named `stageName` (one of the six pipeline
// stage names) from the stage's reflection. The setup data references of
// the description whose stage has that name are matched by the name of
// their source: a source without scalar type (a sampler or read-write
// texture) with the resources, every other source with the variable of that
// name in "ConstantBuffer". The vertex stage also fills `inputSignature`.
// A stage whose compiler dropped the buffer (no constant of it is used)
// keeps its resource bindings and gets no buffer. Otherwise the buffer is
// created on `device` (dynamic, CPU-writable) with the reported size.
// Throws CCausalException on every mismatch; the table is then left as it
// was. A texture whose resource the compiler dropped logs a plain message.
// The reflection's buffers, variables and types are not released here; the
// caller releases the reflection. Main thread, at shader creation.
void BuildConstantBufferLayoutD3D11(
    SetupDataTableArray &tables, ID3D11Device *device,
    const std::string &stageName, ID3D11ShaderReflection *reflection,
    const SShaderDescription &description,
    std::vector<SInputSignatureElement> &inputSignature);

// Appends to `operations` the copies that place the value laid out by
// `node` in the buffer as the compiler packs it. The packing state runs on
// across all members of a buffer: `usedComponents` taken in the current
// register (0 to 3), the next free byte `byteOffset` and the scalar type
// `registerType` of the current register (ORVSST_VOID before the first).
// Four components make a register; a value starts a new register when it
// does not fit the current one's rest, when it is a matrix (a node with
// children), when it has no scalar type, or when its scalar type differs
// from the register's and either of the two is not a four-byte type (int,
// uint, float). A matrix column that continues its matrix closes its
// register.
void PackConstantBufferMembers(std::vector<SConstantCopyOperation> &operations,
                               std::uint32_t &usedComponents,
                               std::uint32_t &byteOffset,
                               ORV_SHADER_SCALAR_TYPE &registerType,
                               const SLayoutNode &node);

// Closes the current register when components are taken in it: the rest of
// it, (4 - used) elements of the register's type, is skipped as padding.
void CloseConstantRegister(std::uint32_t &usedComponents,
                           std::uint32_t &byteOffset,
                           ORV_SHADER_SCALAR_TYPE registerType);

// Merges the copies of one member: ordered by destination, each copy absorbs
// the copies that continue it in both buffer and source, and emptied copies
// go. Returns false, changing nothing, when in destination order a copy's
// source starts before the end of the previous copy's source.
bool CoalesceCopyOperations(std::vector<SConstantCopyOperation> &operations);

// Compares two layouts by scalar type, component count, source offset,
// number of children, then the children pairwise; the Continuation flag
// takes no part. Returns true when equal; otherwise writes to `less`
// whether `a` orders before `b`.
bool CompareConstantTypeD3D11(const SLayoutNode &a, bool &less,
                              const SLayoutNode &b);

#endif
