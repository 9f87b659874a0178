// ReflectionTypeTest.cpp: engine types of the types that the platform's
// compiler reflects, and the failures of types the compiler never gives,
// shown with hand-made reflection types.
#include "d3d11/ReflectionType.h"

#include "foundation/ArrayType.h"
#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/Structure.h"
#include "foundation/Type.h"

#include "tests/d3d11/ShaderReflectionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using reflectiontest::Reflect;

// The causes of the conversion's failure; "" when it converts.
std::string ConversionFailure(ID3D11ShaderReflectionType *type) {
  // The converted type is dropped at once, since only the exception matters here. Another
  // exception type than CCausalException is not caught and fails the calling test.
  try {
    ConvertReflectionTypeD3D11(type);
  } catch (const CCausalException &exception) {
    // The text holds the whole chain of causes, each line ended by a newline, so the expected
    // strings below end in one too.
    return exception.FormatCauses();
  }
  return "";
}

// Main reads from every member, which keeps the buffer in the compiled shader: a constant buffer
// that no code uses is left out of the reflection. M has the default column-major layout and R is
// declared row_major, so both matrix classes occur.
constexpr const char kBuffer[] =
    "struct SLight{float3 Direction;float Intensity;};\n"
    "cbuffer ConstantBuffer:register(b0){\n"
    "\tfloat F;\n"
    "\tbool B;\n"
    "\tfloat3 V;\n"
    "\tint2 I;\n"
    "\tuint U;\n"
    "\tfloat1 One;\n"
    "\tfloat3x3 M;\n"
    "\trow_major float2x3 R;\n"
    "\tfloat4 A[3];\n"
    "\tSLight L;\n"
    "};\n"
    "float4 Main(float4 p:POSITION0):SV_POSITION{\n"
    "\treturn p*F*(B?1:2)+float4(V,I.x+U+One)+mul(float3(1,2,3),M).xyzz+"
    "float4(R[1],1)+A[2]+L.Direction.xyzz*L.Intensity;\n"
    "}\n";

// Compiles kBuffer, looks up each variable by name and compares its converted type with a table,
// then looks into the matrix, the array and the structure through their own classes.
TEST(ReflectionTypeTest, TypesOfTheCompilersReflection) {
  const auto code = d3dtest::CompileShader(kBuffer, "vs_5_0");
  ASSERT_FALSE(code.empty());
  // The buffer, variable and type pointers below belong to this object and hold no reference of
  // their own, so it has to stay alive until the last conversion.
  d3dtest::Ref<ID3D11ShaderReflection> reflection = Reflect(code);
  ASSERT_TRUE(reflection);
  ID3D11ShaderReflectionConstantBuffer *buffer =
      reflection->GetConstantBufferByName("ConstantBuffer");
  const struct {
    const char *Variable;
    const char *Name;
    ORV_SHADER_SCALAR_TYPE ScalarType;
    // The expected counts follow the shape of the type: 1 for a scalar or vector, 3 for the three
    // columns of M and also of the row_major float2x3 R, 3 for the three float4 elements of A, and
    // 2 for SLight with its two members.
    std::int32_t Registers;
  } cases[] = {
      {"F", "float", ORVSST_FLOAT, 1},    {"B", "bool", ORVSST_BOOL, 1},
      {"V", "float3", ORVSST_FLOAT, 1},   {"I", "int2", ORVSST_INT, 1},
      {"U", "uint", ORVSST_UINT, 1},      {"One", "float1", ORVSST_FLOAT, 1},
      {"M", "float3x3", ORVSST_FLOAT, 3}, {"R", "float2x3", ORVSST_FLOAT, 3},
      {"A", "float4", ORVSST_FLOAT, 3},   {"L", "SLight", ORVSST_FLOAT, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Variable);
    std::unique_ptr<CType> type;
    // The pointer is declared outside the macro because the macro runs its statement in a block of
    // its own.
    ASSERT_NO_THROW(type = ConvertReflectionTypeD3D11(
                        buffer->GetVariableByName(c.Variable)->GetType()));
    ASSERT_TRUE(type);
    // For the array A this is the element's name, "float4"; the "[3]" comes separately from
    // GetNameSuffix().
    EXPECT_EQ(c.Name, type->GetName());
    EXPECT_EQ(c.ScalarType, type->GetScalarType());
    EXPECT_EQ(c.Registers, type->GetRegisterCount());
    EXPECT_TRUE(type->IsValid());
  }

  // Both matrix classes give the matrix of their rows and columns.
  const auto matrix =
      ConvertReflectionTypeD3D11(buffer->GetVariableByName("R")->GetType());
  const auto *rowMajor = dynamic_cast<const CMatrixType *>(matrix.get());
  ASSERT_TRUE(rowMajor);
  // R has unequal sides, so swapped rows and columns would show here; the square M could not
  // reveal them.
  EXPECT_EQ(2u, rowMajor->GetRowCount());
  EXPECT_EQ(3u, rowMajor->GetColumnCount());

  const auto array =
      ConvertReflectionTypeD3D11(buffer->GetVariableByName("A")->GetType());
  const auto *arrayType = dynamic_cast<const CArrayType *>(array.get());
  ASSERT_TRUE(arrayType);
  EXPECT_EQ(3, arrayType->GetElementCount());
  EXPECT_EQ("[3]", arrayType->GetNameSuffix());

  const auto light =
      ConvertReflectionTypeD3D11(buffer->GetVariableByName("L")->GetType());
  const auto *structure = dynamic_cast<const CStructure *>(light.get());
  ASSERT_TRUE(structure);
  // Members keep the order of their declaration, and each carries a converted type of its own.
  ASSERT_EQ(2u, structure->GetMemberCount());
  EXPECT_EQ("Direction", structure->GetMemberName(0));
  EXPECT_EQ("float3", structure->GetMemberType(0)->GetName());
  EXPECT_EQ("Intensity", structure->GetMemberName(1));
  EXPECT_EQ("float", structure->GetMemberType(1)->GetName());
}

// A reflected type made by hand: its description, or a failing one, and
// its members.
class CTypeDouble final : public ID3D11ShaderReflectionType {
public:
  // Rows and columns are 1 whatever the class, and the remaining fields stay zero, so the double
  // is neither an array nor has members yet. The name is kept as a pointer and must outlive the
  // double.
  CTypeDouble(D3D_SHADER_VARIABLE_CLASS typeClass,
              D3D_SHADER_VARIABLE_TYPE type, const char *name) {
    m_desc.Class = typeClass;
    m_desc.Type = type;
    m_desc.Rows = 1;
    m_desc.Columns = 1;
    m_desc.Name = name;
  }
  // A type whose description cannot be read.
  CTypeDouble() : m_result(E_FAIL) {}

  // The member is not owned and must outlive this type. The count in the description is renewed
  // with each addition, so it agrees with what GetMemberTypeByIndex() can return.
  void AddMember(const char *name, CTypeDouble *type) {
    m_members.emplace_back(name, type);
    m_desc.Members = static_cast<UINT>(m_members.size());
  }

  HRESULT STDMETHODCALLTYPE GetDesc(D3D11_SHADER_TYPE_DESC *pDesc) override {
    // A failing type leaves the caller's description untouched.
    if (FAILED(m_result))
      return m_result;
    *pDesc = m_desc;
    return S_OK;
  }
  ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByIndex(UINT index) override {
    // An index past the end gives the unreadable type instead of null, so a caller may still call
    // GetDesc() on the result and sees it fail.
    return index < m_members.size() ? m_members[index].second : &m_invalid();
  }
  ID3D11ShaderReflectionType *STDMETHODCALLTYPE
  GetMemberTypeByName(LPCSTR) override {
    return &m_invalid();
  }
  LPCSTR STDMETHODCALLTYPE GetMemberTypeName(UINT index) override {
    return index < m_members.size() ? m_members[index].first : nullptr;
  }

private:
  static CTypeDouble &m_invalid() {
    // Made by the default constructor on the first call and shared by all doubles, so its
    // GetDesc() returns E_FAIL.
    static CTypeDouble invalid;
    return invalid;
  }

  HRESULT m_result = S_OK;
  D3D11_SHADER_TYPE_DESC m_desc{};
  std::vector<std::pair<const char *, CTypeDouble *>> m_members;
};

TEST(ReflectionTypeTest, TypesWithoutAnEngineType) {
  const auto kSampler = static_cast<D3D_SHADER_VARIABLE_TYPE>(10);
  const auto kInterfaceClass = static_cast<D3D_SHADER_VARIABLE_CLASS>(6);
  CTypeDouble unreadable;
  CTypeDouble sampler(D3D_SVC_OBJECT, kSampler, "SamplerState");
  CTypeDouble interfaceClass(kInterfaceClass, D3D_SVT_FLOAT, "ILight");
  CTypeDouble unnamed(D3D_SVC_STRUCT, D3D_SVT_VOID, nullptr);
  // An empty name has to fail just like a null one.
  CTypeDouble emptyName(D3D_SVC_STRUCT, D3D_SVT_VOID, "");
  CTypeDouble unnamedObject(D3D_SVC_OBJECT, D3D_SVT_VOID, nullptr);
  CTypeDouble holder(D3D_SVC_STRUCT, D3D_SVT_VOID, "SHolder");
  // The holder itself is readable and named, so the conversion can fail only on its member. The
  // expected text is the member's failure alone, without a line that names SHolder.
  holder.AddMember("Broken", &unreadable);
  CTypeDouble unnamedFloat4(D3D_SVC_VECTOR, D3D_SVT_FLOAT, nullptr);

  // A null type and a type whose GetDesc() fails are expected to give this same text.
  const std::string description =
      "Failed to obtain a description of a type from Direct3D 11.\n";
  const std::string noName =
      "Failed to map a Direct3D type to an internal type description.\n"
      "Reason: The type is an object or a structure but still no type name "
      "is available.\n";
  const struct {
    const char *Name;
    ID3D11ShaderReflectionType *Type;
    std::string Failure;
  } cases[] = {
      {"Unreadable", &unreadable, description},
      {"Null", nullptr, description},
      {"Unsupported variable type", &sampler,
       "Failed to map the Direct3D type SamplerState to an internal type "
       "description.\nReason: The underlying variable type of the type is "
       "currently not supported.\n"},
      {"Class above structures", &interfaceClass,
       "Failed to map the Direct3D type ILight to an internal type "
       "description.\nReason: The class of the type is currently not "
       "supported.\n"},
      {"Unnamed structure", &unnamed, noName},
      {"Structure with an empty name", &emptyName, noName},
      {"Unnamed object", &unnamedObject, noName},
      {"Unreadable member", &holder, description},
      // A vector needs no name.
      {"Unnamed vector", &unnamedFloat4, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The whole text is compared, including the order of the causes and the last newline; an empty
    // expectation means that the type converts.
    EXPECT_EQ(c.Failure, ConversionFailure(c.Type));
  }
}

} // namespace
