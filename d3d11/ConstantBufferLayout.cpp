// ConstantBufferLayout.cpp: the setup data table of one compiled stage:
// resource slots by name, and the constant buffer packed as the compiler
// packs it.
#include "d3d11/ConstantBufferLayout.h"

#include "d3d11/ReflectionType.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageName.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"
#include "foundation/Type.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The used-component counts below are kept from 0 to 3, because a register that fills up counts as
// an empty new one.
constexpr std::uint32_t kRegisterComponents = 4;

constexpr const char *kBufferName = "ConstantBuffer";
constexpr const char *kTableFailure =
    "Failed to construct a setup data table for a shader in Direct3D 11.";

// This test divides the sources in two: types with a scalar type become members of the constant
// buffer, the others are bound as resources. The unsigned cast makes a negative value fail as
// well.
bool HasScalarType(const CType &type) {
  return static_cast<std::uint32_t>(type.GetScalarType()) < ORVSST_VOID;
}

// int, uint and float share a register in the compiler's packing; bool and
// half are stored in fewer bytes by the engine and double in more, so they
// never share one with another type.
bool IsFourByteType(ORV_SHADER_SCALAR_TYPE type) {
  return type == ORVSST_INT || type == ORVSST_UINT || type == ORVSST_FLOAT;
}

// Decides whether the node has to leave the current, partly filled register. With 2 components
// used, a float2 still fits (2 + 2 = 4), while a float3 does not (2 + 3 = 5) and moves to the next
// register.
bool StartsNewRegister(std::uint32_t used, ORV_SHADER_SCALAR_TYPE registerType,
                       const SLayoutNode &node) {
  // An empty register has nothing to pad, whatever the node is, so this test precedes the others.
  if (used == 0)
    return false;
  if (static_cast<std::uint32_t>(node.ScalarType) >= ORVSST_VOID)
    return true;
  // A matrix starts a register of its own, however few components it has.
  if (!node.Children.empty())
    return true;
  // An int after a float may stay in the register. A bool after a float may not, even when
  // components are free.
  if (node.ScalarType != registerType &&
      !(IsFourByteType(node.ScalarType) && IsFourByteType(registerType)))
    return true;
  return used + node.ComponentCount > kRegisterComponents;
}

// One setup data reference of the stage: its index and the identifier of
// the source in the stage's program.
struct SStageSource {
  // The index counts all references of the description, not those of this stage, because the fill
  // later uses it to find the value.
  std::uint32_t SetupDataIndex;
  const SIdentifier *pIdentifier;
};

// The references of the stage of that name whose source has a type, in
// reference order. A reference names a position in the description's
// stage list, so the stage is recognised by its name.
std::vector<SStageSource>
CollectStageSources(const SShaderDescription &description,
                    const std::string &stageName) {
  std::vector<SStageSource> sources;
  for (std::uint32_t i = 0; i < description.vSetupDataUse.size(); ++i) {
    // Skipped references still count. If reference 1 of three belongs to another stage, the result
    // holds the indices 0 and 2.
    const SSetupDataUse &use = description.vSetupDataUse[i];
    // The range test has to precede the two that index the stage list with the same number.
    if (use.Stage >= description.vpStage.size() ||
        !description.vpStage[use.Stage] ||
        description.vpStage[use.Stage]->Name != stageName)
      continue;
    const SIdentifier *identifier = FindSetupDataUse(description, i);
    if (!identifier || !identifier->pType)
      continue;
    sources.push_back({i, identifier});
  }
  return sources;
}

bool FindResource(ID3D11ShaderReflection &reflection, const std::string &name,
                  D3D11_SHADER_INPUT_BIND_DESC &desc) {
  // The description is meaningful when the result is true; a name the compiled shader does not use
  // gives false.
  return SUCCEEDED(
      reflection.GetResourceBindingDescByName(name.c_str(), &desc));
}

// Adds the binding of one resource source: a read-write texture of that
// name, or the texture of the name followed by "Texture" with the sampler of
// the name followed by "Sampler" or "SamplerComparison".
void BindResource(SetupDataTable &table, ID3D11ShaderReflection &reflection,
                  const SStageSource &source) {
  const std::string &name = source.pIdentifier->Name;
  D3D11_SHADER_INPUT_BIND_DESC readWrite{};
  // The type is tested too, so that another kind of resource with the plain name falls through to
  // the texture lookup.
  if (FindResource(reflection, name, readWrite) &&
      readWrite.Type == D3D_SIT_UAV_RWTYPED) {
    table.vReadWriteTextureBinding.push_back(
        {source.SetupDataIndex, readWrite.BindPoint});
    return;
  }

  D3D11_SHADER_INPUT_BIND_DESC plain{};
  D3D11_SHADER_INPUT_BIND_DESC comparison{};
  // Both sampler names are looked up before the texture, so a conflict between them throws even
  // when the texture itself is unused.
  const bool hasPlain = FindResource(reflection, name + "Sampler", plain);
  const bool hasComparison =
      FindResource(reflection, name + "SamplerComparison", comparison);
  if (hasPlain && hasComparison)
    throw CCausalException(
        kTableFailure, "The samplers named " + name + "Sampler and " + name +
                           "SamplerComparison are both used within a "
                           "single shader. This is not allowed.");

  D3D11_SHADER_INPUT_BIND_DESC texture{};
  // The compiler removes resources that the code does not read, so a missing texture is logged and
  // skipped rather than refused.
  if (!FindResource(reflection, name + "Texture", texture)) {
    GetLogger().LogMessage("The texture named " + name +
                           "Texture is input to a shader, but is never "
                           "actually used.");
    return;
  }
  // A texture may have no sampler at all, for instance when the shader loads texels directly. The
  // binding then records -1 as its sampler slot.
  const D3D11_SHADER_INPUT_BIND_DESC *sampler =
      hasPlain ? &plain : (hasComparison ? &comparison : nullptr);
  if ((sampler && sampler->Type != D3D_SIT_SAMPLER) ||
      texture.Type != D3D_SIT_TEXTURE)
    throw CCausalException(kTableFailure,
                           "The reflection data has unexpected types.");
  table.vTextureBinding.push_back(
      {source.SetupDataIndex,
       sampler ? static_cast<std::int32_t>(sampler->BindPoint) : -1,
       texture.BindPoint});
}

// The variable of that name, or null when the buffer has none: the compiler
// answers a missing name with an object whose description fails.
ID3D11ShaderReflectionVariable *
FindVariable(ID3D11ShaderReflectionConstantBuffer &buffer,
             const std::string &name) {
  ID3D11ShaderReflectionVariable *variable =
      buffer.GetVariableByName(name.c_str());
  D3D11_SHADER_VARIABLE_DESC desc{};
  if (!variable || FAILED(variable->GetDesc(&desc)))
    return nullptr;
  return variable;
}

// Checks the constant source against its variable in the buffer and
// appends its member with the copies that fill it.
void AddConstantMember(SetupDataTable &table,
                       ID3D11ShaderReflectionConstantBuffer &buffer,
                       const std::string &failure, const SStageSource &source,
                       std::uint32_t &used, std::uint32_t &offset,
                       ORV_SHADER_SCALAR_TYPE &registerType) {
  const std::string &name = source.pIdentifier->Name;
  const CType &sourceType = *source.pIdentifier->pType;
  ID3D11ShaderReflectionVariable *variable = FindVariable(buffer, name);
  if (!variable)
    throw CCausalException(
        failure, "The constant buffer in the shader does not contain a "
                 "variable named " +
                     name +
                     " although there is a setup data source using this "
                     "identifier.");
  const std::unique_ptr<CType> reflectedType =
      ConvertReflectionTypeD3D11(variable->GetType());
  // The layout is required even when the types are equal, because the packing below walks it to
  // find the offsets.
  const std::unique_ptr<SLayoutNode> sourceLayout =
      sourceType.CreateRegisterLayout();
  if (!sourceLayout)
    throw CCausalException(failure, "The type " + sourceType.GetName() +
                                        " is used by a setup data source but "
                                        "does not provide a layout "
                                        "description.");
  bool less = false;
  // Equal types pass at once. Types that differ still pass if their register layouts agree, since
  // the copies depend on the layout and not on the type's name.
  if (!CompareTypes(sourceType, less, *reflectedType)) {
    // A reflected type without layout (an array or a structure) is taken
    // as it is.
    const std::unique_ptr<SLayoutNode> reflectedLayout =
        reflectedType->CreateRegisterLayout();
    if (reflectedLayout &&
        !CompareConstantTypeD3D11(*reflectedLayout, less, *sourceLayout))
      throw CCausalException(failure,
                             "The constant buffer in the shader uses type " +
                                 reflectedType->GetName() +
                                 " but the data source uses type " +
                                 sourceType.GetName() + ".");
  }
  SConstantBufferMember &member = table.vMember.emplace_back();
  member.SetupDataIndex = source.SetupDataIndex;
  member.ElementType = sourceType.GetScalarType();
  member.Name = name;
  // The used count, the offset and the register type carry over from one member to the next, so
  // each member is packed where the previous one ended.
  PackConstantBufferMembers(member.vCopyOperation, used, offset, registerType,
                            *sourceLayout);
  // The result can be ignored: when the copies cannot be merged they stay as packed, and they
  // still fill the same bytes.
  CoalesceCopyOperations(member.vCopyOperation);
}

} // namespace

// Moves the offset over the unused components to the start of the next register. After a float3 at
// offset 0, 3 components are used and the offset is 12; adding (4 - 3) * 4 gives 16.
void CloseConstantRegister(std::uint32_t &usedComponents,
                           std::uint32_t &byteOffset,
                           ORV_SHADER_SCALAR_TYPE registerType) {
  // This also covers a buffer without any member, where registerType is still ORVSST_VOID and has
  // no size to ask for.
  if (usedComponents == 0)
    return;
  byteOffset += (kRegisterComponents - usedComponents) *
                GetShaderScalarTypeSize(registerType);
  usedComponents = 0;
}

// Walks the layout depth first and emits one copy per typed leaf, while the three reference
// arguments track the position in the buffer. For a float2 followed by a float3, the first copy
// goes to offset 0 and leaves 2 components used at offset 8. The float3 does not fit, so the
// register is closed at 16 and the second copy goes there, ending at 28 with 3 used.
void PackConstantBufferMembers(std::vector<SConstantCopyOperation> &operations,
                               std::uint32_t &usedComponents,
                               std::uint32_t &byteOffset,
                               ORV_SHADER_SCALAR_TYPE &registerType,
                               const SLayoutNode &node) {
  // The padding is measured in the type of the register being left, so it must be closed before
  // registerType takes the node's type.
  if (StartsNewRegister(usedComponents, registerType, node))
    CloseConstantRegister(usedComponents, byteOffset, registerType);
  const bool typed = static_cast<std::uint32_t>(node.ScalarType) < ORVSST_VOID;
  if (typed)
    registerType = node.ScalarType;

  if (node.Children.empty()) {
    if (typed) {
      const std::uint32_t bytes =
          GetShaderScalarTypeSize(node.ScalarType) * node.ComponentCount;
      // The destination is the running offset in the buffer, the source the node's own offset in
      // the value's storage. Padding therefore affects the destination alone.
      operations.push_back({byteOffset, node.ByteOffset, bytes});
      byteOffset += bytes;
      // A full register wraps to 0: a float after a float3 gives (3 + 1) % 4 = 0, and the next
      // node starts a register without padding.
      usedComponents =
          (usedComponents + node.ComponentCount) % kRegisterComponents;
    }
  } else {
    for (const SLayoutNode &child : node.Children)
      PackConstantBufferMembers(operations, usedComponents, byteOffset,
                                registerType, child);
  }

  // A node with this flag ends its register. A row of three floats that started at 0 leaves the
  // offset at 16 instead of 12, and what follows cannot use the free component.
  if (node.Continuation)
    CloseConstantRegister(usedComponents, byteOffset, registerType);
}

// Joins copies that are adjacent in both source and destination, so that the fill makes fewer of
// them per draw. It works on a copy of the list: on false, operations is unchanged.
bool CoalesceCopyOperations(std::vector<SConstantCopyOperation> &operations) {
  std::vector<SConstantCopyOperation> sorted = operations;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const SConstantCopyOperation &a, const SConstantCopyOperation &b) {
        return a.DestinationOffset < b.DestinationOffset;
      });
  // In destination order, each source range must start at or after the end of the one before.
  // Sources 0, 16, 32 of 16 bytes pass; 0, 32, 16 do not. The sum is taken in 64 bits so that it
  // cannot wrap.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const SConstantCopyOperation &previous = sorted[i - 1];
    if (sorted[i].SourceOffset <
        std::uint64_t{previous.SourceOffset} + previous.ByteCount)
      return false;
  }

  for (std::size_t i = 0; i < sorted.size(); ++i) {
    SConstantCopyOperation &run = sorted[i];
    if (run.ByteCount == 0)
      continue;
    // The run grows as it absorbs its successors, so each test is against its new end. Copies of
    // 16 bytes from 0 to 0 and from 16 to 16 become one of 32 bytes. Two of 12 bytes from 0 to 0
    // and from 12 to 16 stay apart, because the padding breaks the destination.
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      SConstantCopyOperation &next = sorted[j];
      if (next.DestinationOffset != run.DestinationOffset + run.ByteCount ||
          next.SourceOffset != run.SourceOffset + run.ByteCount)
        break;
      run.ByteCount += next.ByteCount;
      // A size of 0 marks a copy as absorbed: the outer loop skips it and the erase below removes
      // it.
      next.ByteCount = 0;
    }
  }
  std::erase_if(sorted, [](const SConstantCopyOperation &operation) {
    return operation.ByteCount == 0;
  });
  operations = std::move(sorted);
  return true;
}

// The first difference decides, in the order scalar type, component count, byte offset, number of
// children, then the children themselves. It sets less for the caller, also from within the
// recursion.
bool CompareConstantTypeD3D11(const SLayoutNode &a, bool &less,
                              const SLayoutNode &b) {
  if (a.ScalarType != b.ScalarType) {
    less = a.ScalarType < b.ScalarType;
    return false;
  }
  if (a.ComponentCount != b.ComponentCount) {
    less = a.ComponentCount < b.ComponentCount;
    return false;
  }
  if (a.ByteOffset != b.ByteOffset) {
    less = a.ByteOffset < b.ByteOffset;
    return false;
  }
  if (a.Children.size() != b.Children.size()) {
    less = a.Children.size() < b.Children.size();
    return false;
  }
  for (std::size_t i = 0; i < a.Children.size(); ++i)
    if (!CompareConstantTypeD3D11(a.Children[i], less, b.Children[i]))
      return false;
  less = false;
  return true;
}

void BuildConstantBufferLayoutD3D11(
    SetupDataTableArray &tables, ID3D11Device *device,
    const std::string &stageName, ID3D11ShaderReflection *reflection,
    const SShaderDescription &description,
    std::vector<SInputSignatureElement> &inputSignature) {
  // For an unknown name the reflection returns an object whose GetDesc fails, not null. A null
  // here thus comes from a missing reflection, and a dropped buffer shows up at GetDesc below.
  ID3D11ShaderReflectionConstantBuffer *buffer =
      reflection ? reflection->GetConstantBufferByName(kBufferName) : nullptr;
  if (!buffer)
    throw CCausalException("Failed to create a shader.",
                           "The compiled shader for stage " + stageName +
                               " does not exhibit a constant buffer called "
                               "ConstantBuffer.");
  std::uint32_t stage = 0;
  if (!ParseShaderStageName(stageName, stage))
    throw CCausalException(kTableFailure,
                           "The shader uses a stage named " + stageName +
                               " but this stage is not supported by the "
                               "backend.");

  const std::vector<SStageSource> sources =
      CollectStageSources(description, stageName);
  // The table is filled locally and moved into tables at the end, so an exception on the way
  // leaves the stage's entry as it was.
  SetupDataTable table;
  // Resources are bound before the buffer is examined, because a stage without constants returns
  // early and still needs its textures.
  for (const SStageSource &source : sources)
    if (!HasScalarType(*source.pIdentifier->pType))
      BindResource(table, *reflection, source);

  if (stage == ORVSS11_VERTEX)
    GetVertexShaderInputSignature(inputSignature, reflection);

  D3D11_SHADER_BUFFER_DESC bufferDesc{};
  if (FAILED(buffer->GetDesc(&bufferDesc))) {
    // The compiler dropped the buffer: no constant of it is read.
    tables[stage] = std::move(table);
    return;
  }
  const std::string failure =
      std::string("Failed to construct a setup data table for the constant "
                  "buffer named ") +
      (bufferDesc.Name ? bufferDesc.Name : "") + " in a shader in Direct3D 11.";
  if (bufferDesc.Type != D3D_CT_CBUFFER)
    throw CCausalException(failure,
                           "The provided reflection object does not describe a "
                           "constant buffer.");

  table.vMember.reserve(bufferDesc.Variables);
  std::uint32_t used = 0;
  std::uint32_t offset = 0;
  ORV_SHADER_SCALAR_TYPE registerType = ORVSST_VOID;
  // Members are packed in reference order, which has to give the same layout as the compiler's
  // order of declaration.
  for (const SStageSource &source : sources)
    if (HasScalarType(*source.pIdentifier->pType))
      AddConstantMember(table, *buffer, failure, source, used, offset,
                        registerType);
  // Direct3D sizes constant buffers in whole registers, so the last one is padded before the
  // comparison. A single float3 ends at 12 and is rounded up to 16.
  CloseConstantRegister(used, offset, registerType);
  // The plan is made from the finished members, so it follows the loop that adds and coalesces
  // them.
  table.PlanConstantCopies();
  // A difference means that the packing here and the compiler's disagree, and the copies would
  // write to wrong offsets.
  if (offset != bufferDesc.Size)
    throw CCausalException(
        failure, FormatString(true,
                              "The constant buffer should have size %u bytes "
                              "but according to Direct3D it has size %u "
                              "bytes.",
                              offset, bufferDesc.Size));

  // Dynamic usage with CPU write access is what allows the fill to map the buffer with
  // WRITE_DISCARD before each draw. No initial data is needed for it.
  const D3D11_BUFFER_DESC desc{bufferDesc.Size,
                               D3D11_USAGE_DYNAMIC,
                               D3D11_BIND_CONSTANT_BUFFER,
                               D3D11_CPU_ACCESS_WRITE,
                               0,
                               0};
  if (!device ||
      FAILED(device->CreateBuffer(&desc, nullptr, &table.pConstantBuffer)) ||
      !table.pConstantBuffer)
    throw CCausalException(
        failure,
        FormatString(true,
                     "Creating a constant buffer with a size of %u bytes "
                     "failed.",
                     bufferDesc.Size));
  tables[stage] = std::move(table);
}
