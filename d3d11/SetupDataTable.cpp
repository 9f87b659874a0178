// SetupDataTable.cpp: copying and releasing the tables, and the sampler slot
// count of a stage.
#include "d3d11/SetupDataTable.h"

#include <algorithm>
#include <utility>

// Both tables end up owning a reference: the pointer is copied as it is, so the count has to go up
// by one here to match the Release that each destructor makes.
SetupDataTable::SetupDataTable(const SetupDataTable &other)
    : pConstantBuffer(other.pConstantBuffer), vMember(other.vMember),
      vConstantCopy(other.vConstantCopy),
      vTextureBinding(other.vTextureBinding),
      vReadWriteTextureBinding(other.vReadWriteTextureBinding) {
  if (pConstantBuffer)
    pConstantBuffer->AddRef();
}

// The reference changes hands without touching its count. Leaving null in the source is what keeps
// its destructor from releasing a buffer that now belongs to this table.
SetupDataTable::SetupDataTable(SetupDataTable &&other) noexcept
    : pConstantBuffer(std::exchange(other.pConstantBuffer, nullptr)),
      vMember(std::move(other.vMember)),
      vConstantCopy(std::move(other.vConstantCopy)),
      vTextureBinding(std::move(other.vTextureBinding)),
      vReadWriteTextureBinding(std::move(other.vReadWriteTextureBinding)) {}

SetupDataTable &SetupDataTable::operator=(const SetupDataTable &other) {
  // The temporary is an rvalue, so this picks the move assignment below and doesn't recurse. If
  // copying a list throws, this table still holds its old contents.
  if (this != &other)
    *this = SetupDataTable(other);
  return *this;
}

SetupDataTable &SetupDataTable::operator=(SetupDataTable &&other) noexcept {
  if (this != &other) {
    // The old buffer goes first, since the next line overwrites the only pointer to it.
    ReleaseConstantBuffer();
    pConstantBuffer = std::exchange(other.pConstantBuffer, nullptr);
    vMember = std::move(other.vMember);
    vConstantCopy = std::move(other.vConstantCopy);
    vTextureBinding = std::move(other.vTextureBinding);
    vReadWriteTextureBinding = std::move(other.vReadWriteTextureBinding);
  }
  return *this;
}

SetupDataTable::~SetupDataTable() { ReleaseConstantBuffer(); }

void SetupDataTable::ReleaseConstantBuffer() {
  if (pConstantBuffer)
    pConstantBuffer->Release();
  // Null makes a second call harmless, the destructor's included.
  pConstantBuffer = nullptr;
}

void SetupDataTable::PlanConstantCopies() {
  // Clearing first lets a repeated call replace the plan instead of appending to it.
  vConstantCopy.clear();
  for (const SConstantBufferMember &member : vMember) {
    // Values store bools, ints, uints and floats; any other type (values
    // above ORVSST_VOID included) has no storage to copy from.
    const ORV_SHADER_SCALAR_TYPE type = member.ElementType;
    if (type != ORVSST_BOOL && type != ORVSST_INT && type != ORVSST_UINT &&
        type != ORVSST_FLOAT)
      continue;
    for (const SConstantCopyOperation &operation : member.vCopyOperation)
      vConstantCopy.push_back(
          {member.SetupDataIndex, operation, member.ElementType});
  }
}

std::uint32_t GetSamplerSlotCountD3D11(const SetupDataTableArray &tables,
                                       std::uint32_t stage) {
  if (stage >= tables.size())
    return 0;
  // Starting at -1 makes the result 0 without samplers. Gaps count: slots 0 and 3 give 4.
  std::int32_t largest = -1;
  for (const STextureBindingD3D11 &binding : tables[stage].vTextureBinding)
    largest = std::max(largest, binding.SamplerSlot);
  return static_cast<std::uint32_t>(largest + 1);
}
