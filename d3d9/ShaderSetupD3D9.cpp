// ShaderSetupD3D9.cpp: recording a shader setup's state block and uploading
// its constant registers before each draw.
#include "d3d9/ShaderSetupD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/TextureContextDataD3D9.h"

#include "image/Sampler.h"
#include "image/TextureBase.h"
#include "render/Device.h"
#include "render/SamplerValue.h"

#include "function/FunctionContext.h"

#include "shader/SetupValueTable.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"

#include "foundation/Logger.h"
#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/TypedValue.h"
#include "foundation/VectorValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace {

// The value at the setup data index; null past the end.
const CValue *ValueAt(const std::vector<const CValue *> &values,
                      std::uint32_t index) {
  return index < values.size() ? values[index] : nullptr;
}

// A float truncated toward zero, saturated to the 32-bit range (NaN gives
// 0), so that no value is out of range for the conversion.
std::int32_t TruncateToInt(float value) {
  if (!(value == value))
    return 0;
  if (value >= 2147483648.0f)
    return 2147483647;
  if (value < -2147483648.0f)
    return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

void WarnNotBool() {
  GetLogger().LogWarning("Reducing a four-component register value or a "
                         "void value to a boolean register value. This is "
                         "not valid.");
}

// Calls visit with the value as the CTypedValue of its element type: the
// class every value with elements derives from, so that a setup value of
// such an element type is one. False, without a call, for element types no
// value stores (half, double, void and above).
template <class Visit> bool VisitTyped(const CValue &value, Visit &&visit) {
  switch (value.GetElementType()) {
  case ORVSST_BOOL:
    visit(static_cast<const CTypedValue<ORVSST_BOOL> &>(value));
    return true;
  case ORVSST_INT:
    visit(static_cast<const CTypedValue<ORVSST_INT> &>(value));
    return true;
  case ORVSST_UINT:
    visit(static_cast<const CTypedValue<ORVSST_UINT> &>(value));
    return true;
  case ORVSST_FLOAT:
    visit(static_cast<const CTypedValue<ORVSST_FLOAT> &>(value));
    return true;
  default:
    return false;
  }
}

// The register kinds: element type of the scratch array, elements per
// register, the conversion of register i of a value with elements of type
// T, and what a value without elements does.
struct SFloat4Kind {
  using Element = float;
  static constexpr std::uint32_t kWidth = 4;
  template <std::int32_t T>
  static void Convert(float *d, const CTypedValue<T> &value, std::uint32_t i) {
    const SRegisterValue r = value.GetRegister(i);
    if constexpr (T == ORVSST_BOOL)
      std::fill_n(d, 4, r.Component[0] != 0 ? 1.0f : 0.0f);
    else if constexpr (T == ORVSST_INT)
      for (std::uint32_t k = 0; k < 4; ++k)
        d[k] = static_cast<float>(r.GetInt(k));
    else if constexpr (T == ORVSST_UINT)
      for (std::uint32_t k = 0; k < 4; ++k)
        d[k] = static_cast<float>(r.GetUInt(k));
    else
      std::memcpy(d, r.Component, 16);
  }
  static void Untyped() {}
};
struct SInt4Kind {
  using Element = std::int32_t;
  static constexpr std::uint32_t kWidth = 4;
  template <std::int32_t T>
  static void Convert(std::int32_t *d, const CTypedValue<T> &value,
                      std::uint32_t i) {
    const SRegisterValue r = value.GetRegister(i);
    if constexpr (T == ORVSST_BOOL)
      std::fill_n(d, 4, r.Component[0] != 0 ? 1 : 0);
    else if constexpr (T == ORVSST_FLOAT)
      for (std::uint32_t k = 0; k < 4; ++k)
        d[k] = TruncateToInt(r.GetFloat(k));
    else
      std::memcpy(d, r.Component, 16);
  }
  static void Untyped() {}
};
// Only bool values reach a bool register; any other warns.
struct SBoolKind {
  using Element = BOOL;
  static constexpr std::uint32_t kWidth = 1;
  template <std::int32_t T>
  static void Convert(BOOL *d, const CTypedValue<T> &value, std::uint32_t i) {
    if constexpr (T == ORVSST_BOOL)
      *d = static_cast<BOOL>(value.GetRegister(i).Component[0]);
    else
      WarnNotBool();
  }
  static void Untyped() { WarnNotBool(); }
};

// The process-wide register arrays, shared by every shader and both
// stages. They only grow.
struct SRegisterScratch {
  std::vector<float> Float;
  std::vector<std::int32_t> Int;
  std::vector<BOOL> Bool;
};

SRegisterScratch &Scratch() {
  static SRegisterScratch scratch;
  return scratch;
}

// Grows the array to at least `count` elements and zeroes the first
// `count`: registers of the range that no value writes must not keep what
// another shader left there.
template <class T> T *ZeroedRange(std::vector<T> &array, std::size_t count) {
  if (array.size() < count)
    array.resize(count);
  std::fill_n(array.data(), count, T{});
  return array.data();
}

// The registers of a float value class whose register j is the four
// floats of its storage from 4 j on: float4 vectors and matrices of four
// rows, the classes of most constants. 0 for any other class.
std::uint32_t PackedFloat4Registers(const std::type_info &type) {
  if (type == typeid(CMatrixValue<4, 4, ORVSST_FLOAT>))
    return 4;
  if (type == typeid(CVectorValue<4, ORVSST_FLOAT>))
    return 1;
  if (type == typeid(CMatrixValue<4, 3, ORVSST_FLOAT>))
    return 3;
  if (type == typeid(CMatrixValue<4, 2, ORVSST_FLOAT>))
    return 2;
  return 0;
}

// The storage of a value of such a class, read without a call per
// register, and its register count; null for other classes. The classes
// met are remembered by the address of their type information, so that
// a draw compares addresses only (type information compared by value
// compares names). Main thread only, as the upload.
const float *PackedFloat4Storage(const CValue &value,
                                 std::uint32_t &registers) {
  struct SClass {
    const std::type_info *Type;
    std::uint32_t Registers;
  };
  static std::array<SClass, 16> s_aSeen{};
  static std::size_t s_nSeen = 0;
  const std::type_info *type = &typeid(value);
  std::size_t i = 0;
  while (i < s_nSeen && s_aSeen[i].Type != type)
    ++i;
  if (i == s_nSeen) {
    const std::uint32_t count = PackedFloat4Registers(*type);
    if (s_nSeen == s_aSeen.size())
      registers = count;
    else
      s_aSeen[s_nSeen++] = {type, count};
  }
  if (i < s_nSeen)
    registers = s_aSeen[i].Registers;
  if (registers == 0)
    return nullptr;
  return static_cast<const CTypedValue<ORVSST_FLOAT> &>(value).GetEntries();
}

// The first register and the register count of a group; false for a
// group without registers.
bool GroupRange(const SConstantTableD3D9 &table, std::uint32_t group,
                std::int32_t &first, std::uint32_t &count) {
  first = table.aFirstRegister[group];
  count = table.aRegisterCount[group];
  return count != 0 && first >= 0;
}

// Converts one mapping into the range starting at `first`, looking at the
// value's element type once.
template <class Kind>
void FillMapping(typename Kind::Element *registers,
                 const SConstantMappingD3D9 &mapping, std::int32_t first,
                 std::uint32_t count,
                 const std::vector<const CValue *> &values) {
  const CValue *value = ValueAt(values, mapping.iSetupDataUse);
  if (!value)
    return;
  if constexpr (std::is_same_v<Kind, SFloat4Kind>) {
    std::uint32_t packedRegisters = 0;
    if (const float *packed = PackedFloat4Storage(*value, packedRegisters)) {
      for (const auto &[source, shaderRegister] : mapping.vRegisterPair) {
        const std::int64_t offset =
            std::int64_t{shaderRegister} - std::int64_t{first};
        if (offset >= 0 && offset < count && source < packedRegisters)
          std::memcpy(registers + offset * 4, packed + 4 * source, 16);
      }
      return;
    }
  }
  const bool typed = VisitTyped(*value, [&](const auto &typedValue) {
    for (const auto &[source, shaderRegister] : mapping.vRegisterPair) {
      const std::int64_t offset =
          std::int64_t{shaderRegister} - std::int64_t{first};
      if (offset >= 0 && offset < count)
        Kind::Convert(registers + offset * Kind::kWidth, typedValue, source);
    }
  });
  if (!typed)
    for (std::size_t i = 0; i < mapping.vRegisterPair.size(); ++i)
      Kind::Untyped();
}

// Converts every mapping of the group into the range starting at `first`.
template <class Kind>
void FillGroup(typename Kind::Element *registers,
               const std::vector<SConstantMappingD3D9> &group,
               std::int32_t first, std::uint32_t count,
               const std::vector<const CValue *> &values) {
  for (const SConstantMappingD3D9 &mapping : group)
    FillMapping<Kind>(registers, mapping, first, count, values);
}

// Converts the group's values into the scratch array and sets the whole
// range with one call. A group without registers makes no call.
template <class Kind>
void UploadGroup(IDirect3DDevice9 *device, const SConstantTableD3D9 &table,
                 std::uint32_t group, const std::vector<const CValue *> &values,
                 std::vector<typename Kind::Element> &scratch,
                 HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*set)(
                     UINT, const typename Kind::Element *, UINT)) {
  std::int32_t first = 0;
  std::uint32_t count = 0;
  if (!GroupRange(table, group, first, count))
    return;
  typename Kind::Element *registers =
      ZeroedRange(scratch, std::size_t{count} * Kind::kWidth);
  FillGroup<Kind>(registers, table.aGroup[group], first, count, values);
  (device->*set)(static_cast<UINT>(first), registers, count);
}

// The float4 group `group` through the setup's plan: whole runs of
// registers copied from the values' storage, the other mappings converted
// register by register, and the range zeroed first only when the plan
// leaves registers unwritten.
void UploadFloat4Group(
    IDirect3DDevice9 *device, const SConstantTableD3D9 &table,
    std::uint32_t group, const SFloat4PlanD3D9 &plan,
    const std::vector<const CValue *> &values, std::vector<float> &scratch,
    HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*set)(UINT, const float *,
                                                       UINT)) {
  std::int32_t first = 0;
  std::uint32_t count = 0;
  if (!GroupRange(table, group, first, count))
    return;
  const std::size_t floats = std::size_t{count} * 4;
  if (scratch.size() < floats)
    scratch.resize(floats);
  float *registers = scratch.data();
  if (plan.bUnwrittenRegisters)
    std::fill_n(registers, floats, 0.0f);
  for (const SFloat4CopyD3D9 &copy : plan.vCopy) {
    const float *source = copy.pSource;
    float *destination = registers + copy.iDestinationFloat;
    // Fixed-size copies, which the compiler makes inline, for the runs of
    // vectors and of four-row matrices; the others register by register.
    if (copy.nFloats == 4)
      std::memcpy(destination, source, 16);
    else if (copy.nFloats == 16)
      std::memcpy(destination, source, 64);
    else
      for (std::uint32_t k = 0; k < copy.nFloats; k += 4)
        std::memcpy(destination + k, source + k, 16);
  }
  for (const std::uint32_t mapping : plan.vConvertedMapping)
    FillMapping<SFloat4Kind>(registers, table.aGroup[group][mapping], first,
                             count, values);
  (device->*set)(static_cast<UINT>(first), registers, count);
}

// The plan of one float4 group for the setup's values (see SFloat4PlanD3D9).
SFloat4PlanD3D9 MakeFloat4Plan(const SConstantTableD3D9 &table,
                               std::uint32_t group,
                               const std::vector<const CValue *> &values) {
  SFloat4PlanD3D9 plan;
  std::int32_t first = 0;
  std::uint32_t count = 0;
  if (!GroupRange(table, group, first, count))
    return plan;
  std::vector<bool> written(count, false);
  const std::vector<SConstantMappingD3D9> &mappings = table.aGroup[group];
  for (std::uint32_t m = 0; m < mappings.size(); ++m) {
    const SConstantMappingD3D9 &mapping = mappings[m];
    const CValue *value = ValueAt(values, mapping.iSetupDataUse);
    if (!value)
      continue;
    const std::uint32_t packedRegisters =
        value->GetElementType() == ORVSST_FLOAT
            ? PackedFloat4Registers(typeid(*value))
            : 0;
    if (packedRegisters == 0) {
      plan.vConvertedMapping.push_back(m);
      if (value->GetElementType() <= ORVSST_FLOAT &&
          value->GetElementType() != ORVSST_HALF)
        for (const auto &[source, shaderRegister] : mapping.vRegisterPair) {
          const std::int64_t offset =
              std::int64_t{shaderRegister} - std::int64_t{first};
          if (offset >= 0 && offset < count)
            written[offset] = true;
        }
      continue;
    }
    for (const auto &[source, shaderRegister] : mapping.vRegisterPair) {
      const std::int64_t offset =
          std::int64_t{shaderRegister} - std::int64_t{first};
      if (offset < 0 || offset >= count || source >= packedRegisters)
        continue;
      written[offset] = true;
      const auto destination = static_cast<std::uint32_t>(offset * 4);
      const float *from =
          static_cast<const CTypedValue<ORVSST_FLOAT> *>(value)->GetEntries() +
          4 * source;
      SFloat4CopyD3D9 *last = plan.vCopy.empty() ? nullptr : &plan.vCopy.back();
      if (last && last->pSource + last->nFloats == from &&
          last->iDestinationFloat + last->nFloats == destination)
        last->nFloats += 4;
      else
        plan.vCopy.push_back({from, destination, 4});
    }
  }
  plan.bUnwrittenRegisters =
      std::find(written.begin(), written.end(), false) != written.end();
  return plan;
}

// The plan of one bool group for the setup's values (see SBoolPlanD3D9).
SBoolPlanD3D9 MakeBoolPlan(const SConstantTableD3D9 &table, std::uint32_t group,
                           const std::vector<const CValue *> &values) {
  SBoolPlanD3D9 plan;
  std::int32_t first = 0;
  std::uint32_t count = 0;
  if (!GroupRange(table, group, first, count))
    return plan;
  std::vector<bool> written(count, false);
  const std::vector<SConstantMappingD3D9> &mappings = table.aGroup[group];
  for (std::uint32_t m = 0; m < mappings.size(); ++m) {
    const CValue *value = ValueAt(values, mappings[m].iSetupDataUse);
    if (!value)
      continue;
    const bool scalar =
        typeid(*value) == typeid(CScalarValue<ORVSST_BOOL>) ||
        typeid(*value) == typeid(CMatrixValue<1, 1, ORVSST_BOOL>);
    if (!scalar)
      plan.vConvertedMapping.push_back(m);
    for (const auto &[source, shaderRegister] : mappings[m].vRegisterPair) {
      const std::int64_t offset =
          std::int64_t{shaderRegister} - std::int64_t{first};
      if (offset < 0 || offset >= count)
        continue;
      if (value->GetElementType() == ORVSST_BOOL)
        written[offset] = true;
      if (scalar)
        plan.vCopy.push_back(
            {static_cast<const CTypedValue<ORVSST_BOOL> *>(value)->GetEntries(),
             static_cast<std::uint32_t>(offset)});
    }
  }
  plan.bUnwrittenRegisters =
      std::find(written.begin(), written.end(), false) != written.end();
  return plan;
}

// The bool group `group` through the setup's plan.
void UploadBoolGroup(IDirect3DDevice9 *device, const SConstantTableD3D9 &table,
                     std::uint32_t group, const SBoolPlanD3D9 &plan,
                     const std::vector<const CValue *> &values,
                     std::vector<BOOL> &scratch,
                     HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*set)(
                         UINT, const BOOL *, UINT)) {
  std::int32_t first = 0;
  std::uint32_t count = 0;
  if (!GroupRange(table, group, first, count))
    return;
  if (scratch.size() < count)
    scratch.resize(count);
  BOOL *registers = scratch.data();
  if (plan.bUnwrittenRegisters)
    std::fill_n(registers, count, BOOL{});
  for (const SBoolCopyD3D9 &copy : plan.vCopy)
    registers[copy.iDestination] = static_cast<BOOL>(*copy.pSource);
  for (const std::uint32_t mapping : plan.vConvertedMapping)
    FillMapping<SBoolKind>(registers, table.aGroup[group][mapping], first,
                           count, values);
  (device->*set)(static_cast<UINT>(first), registers, count);
}

// The int4 groups of both stages, after the float4 groups.
void UploadInt4Groups(IDirect3DDevice9 *device, const SConstantTableD3D9 &table,
                      const std::vector<const CValue *> &values,
                      SRegisterScratch &scratch) {
  UploadGroup<SInt4Kind>(device, table, ORVRK9_INT4, values, scratch.Int,
                         &IDirect3DDevice9::SetVertexShaderConstantI);
  UploadGroup<SInt4Kind>(device, table, ORVRK9_INT4 + 4, values, scratch.Int,
                         &IDirect3DDevice9::SetPixelShaderConstantI);
}

// The int4 and bool groups of both stages, after the float4 groups.
void UploadIntAndBoolGroups(IDirect3DDevice9 *device,
                            const SConstantTableD3D9 &table,
                            const std::vector<const CValue *> &values,
                            SRegisterScratch &scratch) {
  UploadInt4Groups(device, table, values, scratch);
  UploadGroup<SBoolKind>(device, table, ORVRK9_BOOL, values, scratch.Bool,
                         &IDirect3DDevice9::SetVertexShaderConstantB);
  UploadGroup<SBoolKind>(device, table, ORVRK9_BOOL + 4, values, scratch.Bool,
                         &IDirect3DDevice9::SetPixelShaderConstantB);
}

// The Direct3D 9 texture data the sampler context samples; null when
// nothing or data of another back end is bound at its "Texture".
IDirect3DBaseTexture9 *SampledTexture(const CContext &sampler) {
  const auto *texture = dynamic_cast<const CTextureBaseContext *>(
      GetBoundContextByName(&sampler, "Texture"));
  const auto *data = texture ? dynamic_cast<const CTextureContextDataD3D9 *>(
                                   texture->GetTextureData())
                             : nullptr;
  return data ? data->Texture : nullptr;
}

// Records the samplers of one group; vertex samplers sit behind the
// displacement-map sampler.
bool RecordSamplerGroup(const std::vector<SConstantMappingD3D9> &group,
                        DWORD indexBase, IDirect3DDevice9 *device,
                        const CBatchSetupFactoryContextD3D9 *factory,
                        const std::vector<const CValue *> &values) {
  std::vector<CBatchSetting *> settings;
  for (const SConstantMappingD3D9 &mapping : group) {
    const auto *value = ValueAt(values, mapping.iSetupDataUse);
    if (!value || mapping.vRegisterPair.empty())
      continue;
    const auto *sampler = dynamic_cast<const CSamplerValue *>(value);
    const CSamplerContext *context = sampler ? sampler->GetContext() : nullptr;
    if (!context)
      return false;
    IDirect3DBaseTexture9 *texture = SampledTexture(*context);
    if (!texture)
      return false;
    const DWORD index = indexBase + mapping.vRegisterPair.front().second;
    device->SetTexture(index, texture);
    if (context->GetState() < ORVCS_COMPILED || !factory)
      return false;
    settings.clear();
    context->CollectBatchSettings(settings);
    if (!factory->ApplySamplerSettings(index, settings))
      return false;
  }
  return true;
}

} // namespace

CShaderSetupD3D9::CShaderSetupD3D9(
    CGPUShaderD3D9 *shader, const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts,
    IDirect3DStateBlock9 *stateBlock)
    : CShaderSetup(shader, values, functionContexts), m_pShader(shader),
      m_pStateBlock(stateBlock),
      m_aFloat4Plan{
          MakeFloat4Plan(shader->GetConstantTable(), ORVRK9_FLOAT4, values),
          MakeFloat4Plan(shader->GetConstantTable(), ORVRK9_FLOAT4 + 4,
                         values)},
      m_aBoolPlan{
          MakeBoolPlan(shader->GetConstantTable(), ORVRK9_BOOL, values),
          MakeBoolPlan(shader->GetConstantTable(), ORVRK9_BOOL + 4, values)} {}

CShaderSetupD3D9::~CShaderSetupD3D9() {
  if (m_pStateBlock)
    m_pStateBlock->Release();
}

bool ConvertRegisterToFloat4(float *destination, const CValue &value,
                             std::uint32_t sourceRegister) {
  return VisitTyped(value, [&](const auto &typed) {
    SFloat4Kind::Convert(destination, typed, sourceRegister);
  });
}

bool ConvertRegisterToInt4(std::int32_t *destination, const CValue &value,
                           std::uint32_t sourceRegister) {
  return VisitTyped(value, [&](const auto &typed) {
    SInt4Kind::Convert(destination, typed, sourceRegister);
  });
}

bool ConvertRegisterToBool(BOOL *destination, const CValue &value,
                           std::uint32_t sourceRegister) {
  if (value.GetElementType() != ORVSST_BOOL) {
    WarnNotBool();
    return false;
  }
  SBoolKind::Convert(destination,
                     static_cast<const CTypedValue<ORVSST_BOOL> &>(value),
                     sourceRegister);
  return true;
}

bool RecordSamplerStatesD3D9(const SConstantTableD3D9 &table,
                             CDeviceContextD3D9 &deviceContext,
                             const std::vector<const CValue *> &values) {
  IDirect3DDevice9 *device = deviceContext.GetDevice();
  if (!device)
    return false;
  const auto *factory = GetBoundContextAs<CBatchSetupFactoryContextD3D9>(
      &deviceContext, CDevice::GetStaticBindingTable().BatchSetupFactory);
  return RecordSamplerGroup(table.aGroup[ORVRK9_SAMPLER],
                            D3DVERTEXTEXTURESAMPLER0, device, factory,
                            values) &&
         RecordSamplerGroup(table.aGroup[ORVRK9_SAMPLER + 4], 0, device,
                            factory, values);
}

void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, CDeviceContextD3D9 &deviceContext,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts) {
  UploadShaderConstantsD3D9(table, deviceContext.GetDevice(), values,
                            functionContexts);
}

void UploadShaderConstantsD3D9(
    const SConstantTableD3D9 &table, IDirect3DDevice9 *device,
    const std::vector<const CValue *> &values,
    const std::vector<CFunctionContext *> &functionContexts) {
  for (CFunctionContext *function : functionContexts)
    if (function)
      function->Evaluate();
  if (!device)
    return;
  SRegisterScratch &scratch = Scratch();
  UploadGroup<SFloat4Kind>(device, table, ORVRK9_FLOAT4, values, scratch.Float,
                           &IDirect3DDevice9::SetVertexShaderConstantF);
  UploadGroup<SFloat4Kind>(device, table, ORVRK9_FLOAT4 + 4, values,
                           scratch.Float,
                           &IDirect3DDevice9::SetPixelShaderConstantF);
  UploadIntAndBoolGroups(device, table, values, scratch);
}

void UploadShaderConstantsD3D9(const CShaderSetupD3D9 &setup,
                               IDirect3DDevice9 *device) {
  for (CFunctionContext *function : setup.GetFunctionContexts())
    if (function)
      function->Evaluate();
  if (!device)
    return;
  const SConstantTableD3D9 &table = setup.GetGPUShaderD3D9().GetConstantTable();
  const std::vector<const CValue *> &values = setup.GetValues();
  SRegisterScratch &scratch = Scratch();
  UploadFloat4Group(device, table, ORVRK9_FLOAT4, setup.GetFloat4Plan(0),
                    values, scratch.Float,
                    &IDirect3DDevice9::SetVertexShaderConstantF);
  UploadFloat4Group(device, table, ORVRK9_FLOAT4 + 4, setup.GetFloat4Plan(1),
                    values, scratch.Float,
                    &IDirect3DDevice9::SetPixelShaderConstantF);
  UploadInt4Groups(device, table, values, scratch);
  UploadBoolGroup(device, table, ORVRK9_BOOL, setup.GetBoolPlan(0), values,
                  scratch.Bool, &IDirect3DDevice9::SetVertexShaderConstantB);
  UploadBoolGroup(device, table, ORVRK9_BOOL + 4, setup.GetBoolPlan(1), values,
                  scratch.Bool, &IDirect3DDevice9::SetPixelShaderConstantB);
}

CShaderSetup *CreateShaderSetupD3D9(CDeviceContextD3D9 &deviceContext,
                                    CGPUShader *shader,
                                    const SSetupValueTable &values) {
  auto *shaderD3D9 = dynamic_cast<CGPUShaderD3D9 *>(shader);
  IDirect3DDevice9 *device = deviceContext.GetDevice();
  if (!shaderD3D9 || !device)
    return nullptr;
  // The shader cache outlives a device loss; the setup must bind shader
  // objects of this device.
  if (!shaderD3D9->MakeShaderObjectsFor(device))
    return nullptr;
  if (FAILED(device->BeginStateBlock()))
    return nullptr;
  AbortStateBlockRecording guard(device);
  if (!RecordSamplerStatesD3D9(shaderD3D9->GetConstantTable(), deviceContext,
                               values.vpValue) ||
      FAILED(device->SetVertexShader(shaderD3D9->GetVertexShader())) ||
      FAILED(device->SetPixelShader(shaderD3D9->GetPixelShader())))
    return nullptr;
  guard.Release();
  IDirect3DStateBlock9 *stateBlock = nullptr;
  if (FAILED(device->EndStateBlock(&stateBlock)) || !stateBlock)
    return nullptr;
  return new CShaderSetupD3D9(
      shaderD3D9, values.vpValue,
      std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                      values.FunctionSet.end()),
      stateBlock);
}
