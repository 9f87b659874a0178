// ShaderBytecode.h: the layer's compiled-shader container and its reader.
//
// D3DCompile hands out this container as the "bytecode" of a shader; the
// device reads it back to create shaders and input layouts, and D3DReflect
// answers from it. It holds the shader's stage and profile, its SPIR-V, and
// the reflection that the Direct3D APIs expose: constant buffers with their
// HLSL-packed offsets and sizes, the resources the shader really uses with
// their kinds and bind points, the input and output signatures, the
// thread-group size of a compute shader and the primitive data of a geometry
// shader. Nothing in here depends on a Direct3D version: the enumerations
// below use the numbering that Direct3D 9 and Direct3D 11 both publish, so
// either API maps them by value.
//
// Reading (for the device and the reflection):
//
//   platform::hlsl::ShaderBytecode code;
//   std::string error;
//   if (!platform::hlsl::ParseShaderBytecode(bytes, size, &code, &error))
//     return E_INVALIDARG;            // not a container, or a damaged one
//   code.stage, code.inputs, code.spirv, ...
//
// ParseShaderBytecode checks every length and count against the bytes it is
// given, and every bind point, bind count, buffer size and thread count
// against the limits below, so arbitrary input gives false and a message,
// never a crash, a long loop or a huge allocation. IsShaderBytecode only checks
// the header.
//
// Bindings in the SPIR-V. Every resource the shader uses carries, in the
// SPIR-V, DescriptorSet = its register class (0 constant buffers "b",
// 1 shader resources "t", 2 samplers "s", 3 unordered access "u") and
// Binding = its bind point; `spirvId` is the id of its variable. Stage
// inputs and outputs keep the SPIR-V locations recorded in `location`
// (-1 for built-ins such as SV_Position), which differ from the Direct3D
// registers when system values come first. The SPIR-V block offsets of
// constant buffers follow glslang's rules and may differ from the HLSL
// layout recorded here for arrays, matrices and structures.
#ifndef GV_PLATFORM_SRC_HLSL_SHADERBYTECODE_H
#define GV_PLATFORM_SRC_HLSL_SHADERBYTECODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::hlsl {

// Shader kinds, numbered as in the version word of Direct3D 11 reflection.
enum class ShaderStage : std::uint32_t {
  Pixel = 0,
  Vertex = 1,
  Geometry = 2,
  Compute = 5,
};

// A compilation target: stage and shader model. `name` is the profile text
// ("vs_4_0_level_9_3").
struct ShaderProfile {
  ShaderStage stage = ShaderStage::Vertex;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::string name;
};

enum class VariableClass : std::uint32_t {
  Scalar = 0,
  Vector = 1,
  MatrixRows = 2,    // row_major
  MatrixColumns = 3, // column_major, the default
  Object = 4,
  Struct = 5,
};

enum class ScalarType : std::uint32_t {
  Void = 0, // structures
  Bool = 1,
  Int = 2,
  Float = 3,
  UInt = 19,
  Double = 39,
};

struct ShaderTypeMember;

// The type of a constant-buffer variable. Rows and columns are HLSL's: a
// float4x3 has 4 rows and 3 columns, a float3 1 row and 3 columns; a
// structure has 1 row and its component count as columns. `elements` is the
// array length (0 for no array); the other fields describe one element.
struct ShaderType {
  VariableClass typeClass = VariableClass::Scalar;
  ScalarType scalar = ScalarType::Float;
  std::uint32_t rows = 1;
  std::uint32_t columns = 1;
  std::uint32_t elements = 0;
  std::uint32_t offset = 0; // from the start of the enclosing structure
  std::string name;         // "float4", "float4x4", the structure's name
  std::vector<ShaderTypeMember> members;
};

struct ShaderTypeMember {
  std::string name;
  ShaderType type;
};

struct ShaderVariable {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  bool used = false; // the shader reads it
  ShaderType type;
};

enum class BufferKind : std::uint32_t {
  Constant = 0, // cbuffer, and "$Globals" for loose uniforms
  Texture = 1,  // tbuffer
};

// A constant buffer the shader uses. Buffers none of whose members are used
// are not recorded at all.
struct ConstantBufferInfo {
  std::string name;
  BufferKind kind = BufferKind::Constant;
  std::uint32_t size = 0; // multiple of 16
  std::vector<ShaderVariable> variables;
};

// Resource kinds, numbered as Direct3D's shader input types.
enum class ResourceKind : std::uint32_t {
  ConstantBuffer = 0,
  TextureBuffer = 1,
  Texture = 2,
  Sampler = 3,
  ReadWriteTyped = 4,
  Structured = 5,
  ReadWriteStructured = 6,
  ByteAddress = 7,
  ReadWriteByteAddress = 8,
  AppendStructured = 9,
  ConsumeStructured = 10,
};

// The register class of a resource kind: 'b', 't', 's' or 'u'.
char RegisterClassOf(ResourceKind kind);

// Resource dimensions, numbered as Direct3D's shader resource dimensions.
enum class ResourceDimension : std::uint32_t {
  Unknown = 0,
  Buffer = 1,
  Texture1D = 2,
  Texture1DArray = 3,
  Texture2D = 4,
  Texture2DArray = 5,
  Texture2DMS = 6,
  Texture2DMSArray = 7,
  Texture3D = 8,
  TextureCube = 9,
  TextureCubeArray = 10,
};

// Element types of textures, numbered as Direct3D's return types (0 for
// resources without one).
enum class ReturnType : std::uint32_t {
  None = 0,
  SInt = 3,
  UInt = 4,
  Float = 5,
  Double = 7,
};

// A resource the shader uses.
struct BoundResource {
  std::string name;
  ResourceKind kind = ResourceKind::Texture;
  std::uint32_t bindPoint = 0;
  std::uint32_t bindCount = 1;
  bool explicitRegister = false;  // bound with register(...)
  bool comparisonSampler = false; // SamplerComparisonState
  ResourceDimension dimension = ResourceDimension::Unknown;
  ReturnType returnType = ReturnType::None;
  std::uint32_t components = 0; // of a texture's element type, 1 to 4
  std::uint32_t numSamples = 0; // structure stride for structured buffers
  std::uint32_t spirvId = 0;
};

// System values of signature elements, numbered as Direct3D's names.
enum class SystemValue : std::uint32_t {
  None = 0,
  Position = 1,
  ClipDistance = 2,
  CullDistance = 3,
  RenderTargetArrayIndex = 4,
  ViewportArrayIndex = 5,
  VertexId = 6,
  PrimitiveId = 7,
  InstanceId = 8,
  IsFrontFace = 9,
  SampleIndex = 10,
  Target = 64,
  Depth = 65,
  Coverage = 66,
  DepthGreaterEqual = 67,
  DepthLessEqual = 68,
  StencilRef = 69,
};

enum class ComponentType : std::uint32_t {
  Unknown = 0,
  UInt32 = 1,
  SInt32 = 2,
  Float32 = 3,
};

// The register that no output of this kind occupies (depth, coverage).
inline constexpr std::uint32_t kNoRegister = 0xffffffffu;

// One element of an input or output signature. Inputs take registers in
// declaration order, system values included, one register per element
// (matrices and arrays give one element per row or element); outputs
// likewise, except SV_Target n at register n and depth-like outputs at
// kNoRegister. Outputs are not packed together.
struct SignatureElement {
  // Upper case ("TEXCOORD", "SV_POSITION"); Direct3D compares semantic
  // names without regard to case, so matching against them must too.
  std::string semanticName;
  std::uint32_t semanticIndex = 0;
  std::uint32_t registerIndex = 0;
  SystemValue systemValue = SystemValue::None;
  ComponentType componentType = ComponentType::Float32;
  std::uint8_t mask = 0;          // declared components, x = bit 0
  std::uint8_t readWriteMask = 0; // inputs: components read; outputs: 0
  std::uint32_t stream = 0;
  std::int32_t location = -1; // SPIR-V location, -1 for built-ins
};

// Geometry-shader input primitive, numbered as Direct3D's primitives.
enum class GeometryInput : std::uint32_t {
  Undefined = 0,
  Point = 1,
  Line = 2,
  Triangle = 3,
  LineAdjacency = 6,
  TriangleAdjacency = 7,
};

// Geometry-shader output topology, numbered as Direct3D's topologies.
enum class GeometryOutput : std::uint32_t {
  Undefined = 0,
  PointList = 1,
  LineStrip = 3,
  TriangleStrip = 5,
};

struct ShaderBytecode {
  ShaderProfile profile;
  std::string entryPoint; // of the SPIR-V module
  std::vector<std::uint32_t> spirv;
  std::vector<ConstantBufferInfo> constantBuffers; // by bind point
  // Samplers, shader resources, unordered-access resources, then constant
  // buffers, each group by bind point.
  std::vector<BoundResource> resources;
  std::vector<SignatureElement> inputs;
  std::vector<SignatureElement> outputs;
  std::uint32_t threadGroupSize[3] = {0, 0, 0};
  GeometryInput geometryInput = GeometryInput::Undefined;
  GeometryOutput geometryOutput = GeometryOutput::Undefined;
  std::uint32_t maxVertexCount = 0;
  std::uint32_t geometryInstanceCount = 0;
};

// What one shader may use, Direct3D 11's limits: the slots of each register
// class, the size of a constant buffer, the elements of a signature and the
// thread-group and geometry-shader bounds. The reader refuses a container
// beyond them; the compiler reports a shader beyond them.
inline constexpr std::uint32_t kConstantBufferSlots = 14;  // b
inline constexpr std::uint32_t kShaderResourceSlots = 128; // t
inline constexpr std::uint32_t kSamplerSlots = 16;         // s
inline constexpr std::uint32_t kUnorderedAccessSlots = 8;  // u
inline constexpr std::uint32_t kConstantBufferRegisters = 4096;
inline constexpr std::uint32_t kSignatureElements = 32;
inline constexpr std::uint32_t kThreadGroupSize[3] = {1024, 1024, 64};
inline constexpr std::uint32_t kThreadGroupThreads = 1024;
inline constexpr std::uint32_t kGeometryMaxVertexCount = 1024;
inline constexpr std::uint32_t kGeometryInstanceCount = 32;

// The number of slots of a register class ('b', 't', 's' or 'u').
std::uint32_t SlotCountOf(char registerClass);

// Serialises `code` into the container's byte form.
std::vector<std::uint8_t> SerializeShaderBytecode(const ShaderBytecode &code);

// True when the bytes start with the container's header.
bool IsShaderBytecode(const void *data, std::size_t size);

// Reads a container. Returns false, with a short reason in *error (when not
// null), for bytes that are not a complete, well-formed container; *out is
// then unspecified.
bool ParseShaderBytecode(const void *data, std::size_t size,
                         ShaderBytecode *out, std::string *error);

} // namespace platform::hlsl

#endif
