// ConstantBufferFill.cpp: mapping, copying and binding the constant buffers
// of the stages before a draw.
#include "d3d11/ConstantBufferFill.h"

#include "function/FunctionContext.h"

#include "foundation/TypedValue.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

using SetConstantBuffers = void (STDMETHODCALLTYPE ID3D11DeviceContext::*)(
    UINT, UINT, ID3D11Buffer *const *);

// The call that binds a stage's constant buffers; the pre- and
// post-geometry stages are never compiled and have none.
constexpr SetConstantBuffers kSetConstantBuffers[] = {
    &ID3D11DeviceContext::VSSetConstantBuffers, // ORVSS11_VERTEX
    nullptr,                                    // ORVSS11_PRE_GEOMETRY
    &ID3D11DeviceContext::GSSetConstantBuffers, // ORVSS11_GEOMETRY
    nullptr,                                    // ORVSS11_POST_GEOMETRY
    &ID3D11DeviceContext::PSSetConstantBuffers, // ORVSS11_FRAGMENT
    &ID3D11DeviceContext::CSSetConstantBuffers, // ORVSS11_COMPUTE
};
static_assert(std::size(kSetConstantBuffers) == ORVSS11_COUNT,
              "one row per stage");

template <std::int32_t T> const std::uint8_t *EntriesOf(const CValue &value) {
  return reinterpret_cast<const std::uint8_t *>(
      static_cast<const CTypedValue<T> &>(value).GetEntries());
}

// The first byte of the element storage of a value whose elements are of
// the type; null for a type that no value class stores. The setup refused
// values of another element type when it was made
// (FindMismatchedConstantD3D11), so the value's class is the CTypedValue
// of the type and the fill need not ask each value on each draw.
const std::uint8_t *ElementStorage(const CValue *value,
                                   ORV_SHADER_SCALAR_TYPE type) {
  if (!value)
    return nullptr;
  switch (type) {
  case ORVSST_BOOL:
    return EntriesOf<ORVSST_BOOL>(*value);
  case ORVSST_INT:
    return EntriesOf<ORVSST_INT>(*value);
  case ORVSST_UINT:
    return EntriesOf<ORVSST_UINT>(*value);
  case ORVSST_FLOAT:
    return EntriesOf<ORVSST_FLOAT>(*value);
  case ORVSST_HALF:
  case ORVSST_DOUBLE:
  case ORVSST_VOID:
    break;
  }
  return nullptr;
}

// A copy whose usual sizes (a scalar, a vector, a 4x4 matrix) are known to
// the compiler, so that they need no call.
void CopyBytes(std::uint8_t *destination, const std::uint8_t *source,
               std::uint32_t count) {
  switch (count) {
  case 4:
    std::memcpy(destination, source, 4);
    return;
  case 8:
    std::memcpy(destination, source, 8);
    return;
  case 12:
    std::memcpy(destination, source, 12);
    return;
  case 16:
    std::memcpy(destination, source, 16);
    return;
  case 64:
    std::memcpy(destination, source, 64);
    return;
  default:
    std::memcpy(destination, source, count);
    return;
  }
}

// The table's planned copies, one array in member order. The destination is
// restrict: its stores cannot change the plan or the values, so that their
// bounds stay in registers across the copies.
void CopyPlanned(std::uint8_t *__restrict destination,
                 const SetupDataTable &table, const CValue *const *values,
                 std::size_t valueCount) {
  for (const SConstantCopyD3D11 &copy : table.vConstantCopy) {
    if (copy.SetupDataIndex >= valueCount)
      continue;
    const std::uint8_t *source =
        ElementStorage(values[copy.SetupDataIndex], copy.ElementType);
    if (!source)
      continue;
    CopyBytes(destination + copy.Operation.DestinationOffset,
              source + copy.Operation.SourceOffset, copy.Operation.ByteCount);
  }
}

} // namespace

std::optional<std::string>
FindMismatchedConstantD3D11(const SetupDataTableArray &tables,
                            const std::vector<const CValue *> &values) {
  // Only what the fill copies: members of a type without value storage are
  // skipped by it.
  for (const SetupDataTable &table : tables)
    for (const SConstantCopyD3D11 &copy : table.vConstantCopy) {
      const CValue *value = copy.SetupDataIndex < values.size()
                                ? values[copy.SetupDataIndex]
                                : nullptr;
      if (!value || value->GetElementType() == copy.ElementType)
        continue;
      for (const SConstantBufferMember &member : table.vMember)
        if (member.SetupDataIndex == copy.SetupDataIndex)
          return member.Name;
      return std::string();
    }
  return std::nullopt;
}

void FillConstantBuffersD3D11(
    const SetupDataTableArray &tables, ID3D11DeviceContext *context,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functions) {
  for (CFunctionContext *function : functions)
    if (function)
      function->Evaluate();
  for (std::size_t stage = 0; stage < tables.size(); ++stage) {
    const SetupDataTable &table = tables[stage];
    if (!table.pConstantBuffer || !kSetConstantBuffers[stage])
      continue;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(context->Map(table.pConstantBuffer, 0,
                               D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
      if (mapped.pData)
        CopyPlanned(static_cast<std::uint8_t *>(mapped.pData), table,
                    values.data(), values.size());
      context->Unmap(table.pConstantBuffer, 0);
    }
    (context->*kSetConstantBuffers[stage])(0, 1, &table.pConstantBuffer);
  }
}
