// ShaderReflection.cpp: ID3D11ShaderReflection over the bytecode container.
//
// The constant-buffer, variable and type objects belong to the reflection
// object and live as long as it. Lookups that find nothing return the
// reflection's "invalid" objects, whose GetDesc fails with E_FAIL and whose
// own lookups return invalid objects again, as the Direct3D runtime does.
#include "platform/src/hlsl/ShaderReflection.h"

#include "platform/src/com/ComObject.h"
#include "platform/src/common/FailureInjection.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform::hlsl {

namespace {

// Serves Direct3D 11 shader reflection from a parsed ShaderBytecode. The reflection object takes
// the container by value, and its constructor builds a tree of wrappers over it, from buffer to
// variable to type to member type, each holding a raw pointer into the stored data. Descriptions
// are filled on request from those pointers, so the stored container must not change once the tree
// exists. Enumerations mostly pass through as plain casts, and the assertions here stop the build
// if the checked values drift from Direct3D's. One invalid type, variable and buffer, linked to
// one another, answer failed lookups of those objects.
static_assert(static_cast<int>(VariableClass::Struct) == D3D_SVC_STRUCT &&
                  static_cast<int>(VariableClass::MatrixColumns) ==
                      D3D_SVC_MATRIX_COLUMNS,
              "variable classes use Direct3D's numbering");
static_assert(static_cast<int>(ScalarType::UInt) == D3D_SVT_UINT &&
                  static_cast<int>(ScalarType::Double) == D3D_SVT_DOUBLE,
              "scalar types use Direct3D's numbering");
static_assert(static_cast<int>(ResourceKind::ConsumeStructured) ==
                  D3D_SIT_UAV_CONSUME_STRUCTURED,
              "resource kinds use Direct3D's numbering");
// The numbering jumps from 10 to 64 at Target, so these two checks pin only the upper group. The
// assertions compare selected values, so a renumbered enumerator elsewhere in an enumeration can
// still compile.
static_assert(static_cast<int>(SystemValue::StencilRef) ==
                      D3D_NAME_STENCIL_REF &&
                  static_cast<int>(SystemValue::Target) == D3D_NAME_TARGET,
              "system values use Direct3D's numbering");
static_assert(static_cast<int>(ComponentType::Float32) ==
                  D3D_REGISTER_COMPONENT_FLOAT32,
              "component types use Direct3D's numbering");
static_assert(static_cast<int>(ResourceDimension::TextureCubeArray) ==
                  D3D_SRV_DIMENSION_TEXTURECUBEARRAY,
              "dimensions use Direct3D's numbering");
static_assert(static_cast<int>(GeometryInput::TriangleAdjacency) ==
                  D3D_PRIMITIVE_TRIANGLE_ADJ,
              "primitives use Direct3D's numbering");
static_assert(static_cast<int>(GeometryOutput::TriangleStrip) ==
                  D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
              "topologies use Direct3D's numbering");

constexpr const char *kCreator = "Gloamview HLSL compiler (glslang)";

// Wraps one ShaderType and, recursively, its members; m_members[i] always describes members[i] of
// the wrapped type. A null m_type marks the invalid object. Other objects keep its address, and
// the invalid one points to itself, so an instance must stay where it was constructed.
class ReflectionType final : public ID3D11ShaderReflectionType {
public:
  // An invalid type: answers its own lookups with itself.
  ReflectionType() : m_invalid(this) {}
  ReflectionType(const ShaderType &type, ReflectionType *invalid)
      : m_type(&type), m_invalid(invalid) {
    // Each member is allocated separately, so pointers already handed out do not depend on the
    // vector's storage. The same invalid type is passed down to every level.
    for (const ShaderTypeMember &m : type.members)
      m_members.push_back(std::make_unique<ReflectionType>(m.type, invalid));
  }

  HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_TYPE_DESC *pDesc) override {
    // Validity is tested before the argument, so an invalid type gives E_FAIL even when pDesc is
    // null.
    if (!m_type)
      return E_FAIL;
    if (!pDesc)
      return E_INVALIDARG;
    pDesc->Class = static_cast<D3D_SHADER_VARIABLE_CLASS>(m_type->typeClass);
    pDesc->Type = static_cast<D3D_SHADER_VARIABLE_TYPE>(m_type->scalar);
    pDesc->Rows = m_type->rows;
    pDesc->Columns = m_type->columns;
    pDesc->Elements = m_type->elements;
    pDesc->Members = static_cast<UINT>(m_type->members.size());
    // Relative to the enclosing structure, not to the buffer. For a variable at 32 whose structure
    // has a member at 16, the caller adds the two to reach byte 48 of the buffer.
    pDesc->Offset = m_type->offset;
    // Points into the stored container, so the text is valid only while the reflection object
    // lives.
    pDesc->Name = m_type->name.c_str();
    return S_OK;
  }

  ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByIndex(UINT Index) override {
    // The invalid type has no members, so index 0 already fails here and gives the invalid type
    // again.
    if (Index >= m_members.size())
      return m_invalid;
    return m_members[Index].get();
  }

  ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByName(LPCSTR Name) override {
    // The comparison is exact, including case, and the first match wins. A null name counts as not
    // found.
    if (m_type && Name)
      for (std::size_t i = 0; i < m_members.size(); ++i)
        if (m_type->members[i].name == Name)
          return m_members[i].get();
    return m_invalid;
  }

  LPCSTR STDMETHODCALLTYPE GetMemberTypeName(UINT Index) override {
    // The result is a string and not an object, so failure is a null pointer here.
    if (!m_type || Index >= m_type->members.size())
      return nullptr;
    return m_type->members[Index].name.c_str();
  }

private:
  const ShaderType *m_type = nullptr;
  ReflectionType *m_invalid;
  std::vector<std::unique_ptr<ReflectionType>> m_members;
};

class ReflectionConstantBuffer;

// Wraps one ShaderVariable together with its type tree. m_type points either at the object's own
// m_ownType or at the shared invalid type, so moving a valid variable would leave that pointer
// aimed at the old object.
class ReflectionVariable final : public ID3D11ShaderReflectionVariable {
public:
  // An invalid variable.
  ReflectionVariable(ReflectionType *invalidType,
                     ReflectionConstantBuffer *invalidBuffer)
      : m_type(invalidType), m_buffer(invalidBuffer) {}
  ReflectionVariable(const ShaderVariable &variable,
                     ReflectionType *invalidType,
                     ReflectionConstantBuffer *buffer)
      : m_variable(&variable), m_ownType(variable.type, invalidType),
        m_type(&m_ownType), m_buffer(buffer) {}

  HRESULT STDMETHODCALLTYPE
  GetDesc(D3D11_SHADER_VARIABLE_DESC *pDesc) override {
    if (!m_variable)
      return E_FAIL;
    if (!pDesc)
      return E_INVALIDARG;
    pDesc->Name = m_variable->name.c_str();
    pDesc->StartOffset = m_variable->offset;
    pDesc->Size = m_variable->size;
    pDesc->uFlags = m_variable->used ? D3D_SVF_USED : 0;
    // The container records no default value and no texture or sampler range for a variable, so
    // these fields are the same for each one: null, a start of all ones and a size of zero.
    pDesc->DefaultValue = nullptr;
    pDesc->StartTexture = 0xffffffffu;
    pDesc->TextureSize = 0;
    pDesc->StartSampler = 0xffffffffu;
    pDesc->SamplerSize = 0;
    return S_OK;
  }

  ID3D11ShaderReflectionType *STDMETHODCALLTYPE GetType() override {
    return m_type;
  }

  ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE GetBuffer() override;

private:
  const ShaderVariable *m_variable = nullptr;
  ReflectionType m_ownType;
  ReflectionType *m_type;
  ReflectionConstantBuffer *m_buffer;
};

// Wraps one ConstantBufferInfo; m_variables runs parallel to its variables, which lets the name
// lookup test one list and answer from the other. Each variable keeps a pointer back to this
// object for GetBuffer, so it too must not move.
class ReflectionConstantBuffer final
    : public ID3D11ShaderReflectionConstantBuffer {
public:
  // An invalid buffer; its variable lookups give `invalidVariable`, which is
  // set once that exists.
  ReflectionConstantBuffer() = default;
  ReflectionConstantBuffer(const ConstantBufferInfo &buffer,
                           ReflectionType *invalidType,
                           ReflectionVariable *invalidVariable)
      : m_buffer(&buffer), m_invalidVariable(invalidVariable) {
    for (const ShaderVariable &v : buffer.variables)
      m_variables.push_back(
          std::make_unique<ReflectionVariable>(v, invalidType, this));
  }

  // Closes the cycle between the invalid buffer and the invalid variable: each needs the other's
  // address, so one link has to be set after construction.
  void SetInvalidVariable(ReflectionVariable *variable) {
    m_invalidVariable = variable;
  }

  HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_BUFFER_DESC *pDesc) override {
    if (!m_buffer)
      return E_FAIL;
    if (!pDesc)
      return E_INVALIDARG;
    pDesc->Name = m_buffer->name.c_str();
    pDesc->Type = m_buffer->kind == BufferKind::Constant ? D3D_CT_CBUFFER
                                                         : D3D_CT_TBUFFER;
    pDesc->Variables = static_cast<UINT>(m_buffer->variables.size());
    pDesc->Size = m_buffer->size;
    pDesc->uFlags = 0;
    return S_OK;
  }

  ID3D11ShaderReflectionVariable *STDMETHODCALLTYPE
  GetVariableByIndex(UINT Index) override {
    if (Index >= m_variables.size())
      return m_invalidVariable;
    return m_variables[Index].get();
  }

  ID3D11ShaderReflectionVariable *STDMETHODCALLTYPE
  GetVariableByName(LPCSTR Name) override {
    if (m_buffer && Name)
      for (std::size_t i = 0; i < m_variables.size(); ++i)
        if (m_buffer->variables[i].name == Name)
          return m_variables[i].get();
    return m_invalidVariable;
  }

private:
  const ConstantBufferInfo *m_buffer = nullptr;
  ReflectionVariable *m_invalidVariable = nullptr;
  std::vector<std::unique_ptr<ReflectionVariable>> m_variables;
};

// Defined only here because converting m_buffer to its interface pointer needs the complete class.
// For the invalid variable this gives the invalid buffer.
ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
ReflectionVariable::GetBuffer() {
  return m_buffer;
}

void FillSignature(const SignatureElement &e,
                   D3D11_SIGNATURE_PARAMETER_DESC *pDesc) {
  pDesc->SemanticName = e.semanticName.c_str();
  pDesc->SemanticIndex = e.semanticIndex;
  // Outputs such as depth carry kNoRegister, which passes through unchanged as 0xffffffff.
  pDesc->Register = e.registerIndex;
  pDesc->SystemValueType = static_cast<D3D_NAME>(e.systemValue);
  pDesc->ComponentType =
      static_cast<D3D_REGISTER_COMPONENT_TYPE>(e.componentType);
  // One bit per component starting with x at bit 0, so a three-component element has mask 7.
  pDesc->Mask = e.mask;
  pDesc->ReadWriteMask = e.readWriteMask;
  pDesc->Stream = e.stream;
  pDesc->MinPrecision = D3D_MIN_PRECISION_DEFAULT;
}

void FillBinding(const BoundResource &r, D3D11_SHADER_INPUT_BIND_DESC *pDesc) {
  pDesc->Name = r.name.c_str();
  pDesc->Type = static_cast<D3D_SHADER_INPUT_TYPE>(r.kind);
  pDesc->BindPoint = r.bindPoint;
  pDesc->BindCount = r.bindCount;
  UINT flags = 0;
  if (r.explicitRegister)
    flags |= D3D_SIF_USERPACKED;
  if (r.comparisonSampler)
    flags |= D3D_SIF_COMPARISON_SAMPLER;
  // Bits 2 and 3 hold the component count minus one: two components give 4 and four give 12, so a
  // four-component texture with an explicit register ends up with 13. The range check keeps a
  // count of 0 from wrapping around in the subtraction.
  if ((r.kind == ResourceKind::Texture ||
       r.kind == ResourceKind::ReadWriteTyped) &&
      r.components >= 1 && r.components <= 4)
    flags |= (r.components - 1) << 2;
  pDesc->uFlags = flags;
  pDesc->ReturnType = static_cast<D3D_RESOURCE_RETURN_TYPE>(r.returnType);
  pDesc->Dimension = static_cast<D3D_SRV_DIMENSION>(r.dimension);
  // For structured buffers this is the structure's stride in place of a sample count.
  pDesc->NumSamples = r.numSamples;
}

class ShaderReflection final : public com::ComObject<ID3D11ShaderReflection> {
public:
  explicit ShaderReflection(ShaderBytecode code)
      : ComObject({IID_ID3D11ShaderReflection}), m_code(std::move(code)),
        m_invalidVariable(&m_invalidType, &m_invalidBuffer) {
    // Must happen before the first lookup on the invalid buffer, which would otherwise return null
    // and break callers that chain calls without checking.
    m_invalidBuffer.SetInvalidVariable(&m_invalidVariable);
    for (const ConstantBufferInfo &cb : m_code.constantBuffers)
      m_buffers.push_back(std::make_unique<ReflectionConstantBuffer>(
          cb, &m_invalidType, &m_invalidVariable));
  }

  HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_DESC *pDesc) override {
    HRESULT injected = S_OK;
    // An injected failure returns its own HRESULT before pDesc is examined or written.
    if (detail::ConsumeInjectedFailure("ID3D11ShaderReflection::GetDesc",
                                       &injected))
      return injected;
    if (!pDesc)
      return E_INVALIDARG;
    // Fields that the container has no data for read as zero, so only the known ones are set
    // below.
    std::memset(pDesc, 0, sizeof *pDesc);
    // The stage sits from bit 16 up, the major version in bits 4 to 7 and the minor in bits 0 to
    // 3. A compute shader of model 5.0 gives 0x50050, a vertex shader of model 4.1 gives 0x10041.
    pDesc->Version = static_cast<UINT>(m_code.profile.stage) << 16 |
                     (m_code.profile.major & 0xf) << 4 |
                     (m_code.profile.minor & 0xf);
    pDesc->Creator = kCreator;
    pDesc->ConstantBuffers = static_cast<UINT>(m_code.constantBuffers.size());
    pDesc->BoundResources = static_cast<UINT>(m_code.resources.size());
    pDesc->InputParameters = static_cast<UINT>(m_code.inputs.size());
    pDesc->OutputParameters = static_cast<UINT>(m_code.outputs.size());
    pDesc->GSOutputTopology =
        static_cast<D3D_PRIMITIVE_TOPOLOGY>(m_code.geometryOutput);
    pDesc->GSMaxOutputVertexCount = m_code.maxVertexCount;
    pDesc->InputPrimitive = static_cast<D3D_PRIMITIVE>(m_code.geometryInput);
    pDesc->cGSInstanceCount = m_code.geometryInstanceCount;
    return S_OK;
  }

  ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByIndex(UINT Index) override {
    if (Index >= m_buffers.size())
      return &m_invalidBuffer;
    return m_buffers[Index].get();
  }

  ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByName(LPCSTR Name) override {
    if (Name)
      for (std::size_t i = 0; i < m_buffers.size(); ++i)
        if (m_code.constantBuffers[i].name == Name)
          return m_buffers[i].get();
    return &m_invalidBuffer;
  }

  HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(
      UINT ResourceIndex, D3D11_SHADER_INPUT_BIND_DESC *pDesc) override {
    // Bindings have no invalid object to return, so a bad index is an error code and *pDesc stays
    // untouched.
    if (!pDesc || ResourceIndex >= m_code.resources.size())
      return E_INVALIDARG;
    FillBinding(m_code.resources[ResourceIndex], pDesc);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetInputParameterDesc(
      UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) override {
    HRESULT injected = S_OK;
    if (detail::ConsumeInjectedFailure(
            "ID3D11ShaderReflection::GetInputParameterDesc", &injected))
      return injected;
    if (!pDesc || ParameterIndex >= m_code.inputs.size())
      return E_INVALIDARG;
    FillSignature(m_code.inputs[ParameterIndex], pDesc);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(
      UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) override {
    if (!pDesc || ParameterIndex >= m_code.outputs.size())
      return E_INVALIDARG;
    FillSignature(m_code.outputs[ParameterIndex], pDesc);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(
      LPCSTR Name, D3D11_SHADER_INPUT_BIND_DESC *pDesc) override {
    if (!Name || !pDesc)
      return E_INVALIDARG;
    // The first match wins, so if names repeat, the container's resource order decides which
    // binding is reported.
    for (const BoundResource &r : m_code.resources)
      if (r.name == Name) {
        FillBinding(r, pDesc);
        return S_OK;
      }
    return E_INVALIDARG;
  }

  D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() override {
    return static_cast<D3D_PRIMITIVE>(m_code.geometryInput);
  }

  UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT *pSizeX, UINT *pSizeY,
                                            UINT *pSizeZ) override {
    const std::uint32_t *size = m_code.threadGroupSize;
    if (pSizeX)
      *pSizeX = size[0];
    if (pSizeY)
      *pSizeY = size[1];
    if (pSizeZ)
      *pSizeZ = size[2];
    // A group of 8 by 8 by 1 returns 64. A shader that leaves the default sizes returns 0, and
    // each output pointer is optional.
    return size[0] * size[1] * size[2];
  }

private:
  // Declared before m_buffers, whose wrappers point into it, so it is built first and destroyed
  // last.
  ShaderBytecode m_code;
  ReflectionType m_invalidType;
  ReflectionConstantBuffer m_invalidBuffer;
  ReflectionVariable m_invalidVariable;
  std::vector<std::unique_ptr<ReflectionConstantBuffer>> m_buffers;
};

} // namespace

// The catch also covers the wrappers allocated in the constructor, and whatever was built by then
// is released. The parameter itself is initialised by the caller, outside this try, so a caller
// that copies a container must handle that allocation failing.
ID3D11ShaderReflection *CreateShaderReflection(ShaderBytecode code) {
  try {
    return new ShaderReflection(std::move(code));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

} // namespace platform::hlsl
