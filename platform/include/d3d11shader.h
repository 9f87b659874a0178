// d3d11shader.h: reflection of compiled Direct3D 11 shaders: the shader,
// its constant buffers, their variables and the variables' types.
#ifndef GV_PLATFORM_D3D11SHADER_H
#define GV_PLATFORM_D3D11SHADER_H

#include <d3dcommon.h>

// Shader kinds, in the high 16 bits of D3D11_SHADER_DESC::Version.
enum D3D11_SHADER_VERSION_TYPE {
  D3D11_SHVER_PIXEL_SHADER = 0,
  D3D11_SHVER_VERTEX_SHADER = 1,
  D3D11_SHVER_GEOMETRY_SHADER = 2,
  D3D11_SHVER_HULL_SHADER = 3,
  D3D11_SHVER_DOMAIN_SHADER = 4,
  D3D11_SHVER_COMPUTE_SHADER = 5,
};

#define D3D11_SHVER_GET_TYPE(_Version) (((_Version) >> 16) & 0xffff)
#define D3D11_SHVER_GET_MAJOR(_Version) (((_Version) >> 4) & 0xf)
#define D3D11_SHVER_GET_MINOR(_Version) (((_Version) >> 0) & 0xf)

struct D3D11_SHADER_DESC {
  UINT Version;
  LPCSTR Creator;
  UINT Flags;
  UINT ConstantBuffers;
  UINT BoundResources;
  UINT InputParameters;
  UINT OutputParameters;
  UINT InstructionCount;
  UINT TempRegisterCount;
  UINT TempArrayCount;
  UINT DefCount;
  UINT DclCount;
  UINT TextureNormalInstructions;
  UINT TextureLoadInstructions;
  UINT TextureCompInstructions;
  UINT TextureBiasInstructions;
  UINT TextureGradientInstructions;
  UINT FloatInstructionCount;
  UINT IntInstructionCount;
  UINT UintInstructionCount;
  UINT StaticFlowControlCount;
  UINT DynamicFlowControlCount;
  UINT MacroInstructionCount;
  UINT ArrayInstructionCount;
  UINT CutInstructionCount;
  UINT EmitInstructionCount;
  D3D_PRIMITIVE_TOPOLOGY GSOutputTopology;
  UINT GSMaxOutputVertexCount;
  D3D_PRIMITIVE InputPrimitive;
  UINT PatchConstantParameters;
  UINT cGSInstanceCount;
  UINT cControlPoints;
  D3D_TESSELLATOR_OUTPUT_PRIMITIVE HSOutputPrimitive;
  D3D_TESSELLATOR_PARTITIONING HSPartitioning;
  D3D_TESSELLATOR_DOMAIN TessellatorDomain;
  UINT cBarrierInstructions;
  UINT cInterlockedInstructions;
  UINT cTextureStoreInstructions;
};

struct D3D11_SHADER_BUFFER_DESC {
  LPCSTR Name;
  D3D_CBUFFER_TYPE Type;
  UINT Variables;
  UINT Size;
  UINT uFlags;
};

struct D3D11_SHADER_VARIABLE_DESC {
  LPCSTR Name;
  UINT StartOffset;
  UINT Size;
  UINT uFlags;
  LPVOID DefaultValue;
  UINT StartTexture;
  UINT TextureSize;
  UINT StartSampler;
  UINT SamplerSize;
};

struct D3D11_SHADER_TYPE_DESC {
  D3D_SHADER_VARIABLE_CLASS Class;
  D3D_SHADER_VARIABLE_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;
  UINT Members;
  UINT Offset;
  LPCSTR Name;
};

struct D3D11_SHADER_INPUT_BIND_DESC {
  LPCSTR Name;
  D3D_SHADER_INPUT_TYPE Type;
  UINT BindPoint;
  UINT BindCount;
  UINT uFlags;
  D3D_RESOURCE_RETURN_TYPE ReturnType;
  D3D_SRV_DIMENSION Dimension;
  UINT NumSamples;
};

struct D3D11_SIGNATURE_PARAMETER_DESC {
  LPCSTR SemanticName;
  UINT SemanticIndex;
  UINT Register;
  D3D_NAME SystemValueType;
  D3D_REGISTER_COMPONENT_TYPE ComponentType;
  BYTE Mask;
  BYTE ReadWriteMask;
  UINT Stream;
  D3D_MIN_PRECISION MinPrecision;
};

class ID3D11ShaderReflectionConstantBuffer;

// The type of a variable. Owned by its reflection object (no reference
// count). A type that does not exist answers E_FAIL from GetDesc.
class ID3D11ShaderReflectionType {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_TYPE_DESC *pDesc) = 0;
  virtual ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByIndex(UINT Index) = 0;
  virtual ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByName(LPCSTR Name) = 0;
  virtual LPCSTR STDMETHODCALLTYPE GetMemberTypeName(UINT Index) = 0;

protected:
  ~ID3D11ShaderReflectionType() = default;
};

// A variable of a constant buffer. Owned by its reflection object.
class ID3D11ShaderReflectionVariable {
public:
  virtual HRESULT STDMETHODCALLTYPE
  GetDesc(D3D11_SHADER_VARIABLE_DESC *pDesc) = 0;
  virtual ID3D11ShaderReflectionType *STDMETHODCALLTYPE GetType() = 0;
  virtual ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetBuffer() = 0;

protected:
  ~ID3D11ShaderReflectionVariable() = default;
};

// A constant buffer. Owned by its reflection object.
class ID3D11ShaderReflectionConstantBuffer {
public:
  virtual HRESULT STDMETHODCALLTYPE
  GetDesc(D3D11_SHADER_BUFFER_DESC *pDesc) = 0;
  virtual ID3D11ShaderReflectionVariable *STDMETHODCALLTYPE
  GetVariableByIndex(UINT Index) = 0;
  virtual ID3D11ShaderReflectionVariable *STDMETHODCALLTYPE
  GetVariableByName(LPCSTR Name) = 0;

protected:
  ~ID3D11ShaderReflectionConstantBuffer() = default;
};

// {8D536CA1-0CCA-4956-A837-786963755584}
inline constexpr IID IID_ID3D11ShaderReflection = {
    0x8d536ca1,
    0x0cca,
    0x4956,
    {0xa8, 0x37, 0x78, 0x69, 0x63, 0x75, 0x55, 0x84}};

// Reflection of one compiled shader. Lookups of constant buffers never
// return null: a buffer that is not there (absent, or removed because the
// shader uses none of its members) comes back as an object whose GetDesc
// fails, and the same holds for variables and types.
class ID3D11ShaderReflection : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_DESC *pDesc) = 0;
  virtual ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByIndex(UINT Index) = 0;
  virtual ID3D11ShaderReflectionConstantBuffer *STDMETHODCALLTYPE
  GetConstantBufferByName(LPCSTR Name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResourceBindingDesc(
      UINT ResourceIndex, D3D11_SHADER_INPUT_BIND_DESC *pDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputParameterDesc(
      UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputParameterDesc(
      UINT ParameterIndex, D3D11_SIGNATURE_PARAMETER_DESC *pDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResourceBindingDescByName(
      LPCSTR Name, D3D11_SHADER_INPUT_BIND_DESC *pDesc) = 0;
  virtual D3D_PRIMITIVE STDMETHODCALLTYPE GetGSInputPrimitive() = 0;
  // Writes the thread-group size of a compute shader (0 elsewhere) into the
  // pointers that are not null and returns the product.
  virtual UINT STDMETHODCALLTYPE GetThreadGroupSize(UINT *pSizeX, UINT *pSizeY,
                                                    UINT *pSizeZ) = 0;

protected:
  ~ID3D11ShaderReflection() = default;
};
typedef ID3D11ShaderReflection *LPD3D11SHADERREFLECTION;

#endif
