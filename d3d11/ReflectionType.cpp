// ReflectionType.cpp: reflected types to engine shader types.
#include "d3d11/ReflectionType.h"

#include "foundation/ArrayType.h"
#include "foundation/CausalException.h"
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/Structure.h"
#include "foundation/VectorType.h"

#include <cstdint>
#include <string>

namespace {

// The scalar type of a reflected variable type; false for every type that
// is not void, bool, int, uint, float or double.
bool MapVariableType(D3D_SHADER_VARIABLE_TYPE type,
                     ORV_SHADER_SCALAR_TYPE &scalarType) {
  // An unsupported type leaves scalarType untouched, so callers must test the result before using
  // it.
  switch (type) {
  case D3D_SVT_VOID:
    scalarType = ORVSST_VOID;
    return true;
  case D3D_SVT_BOOL:
    scalarType = ORVSST_BOOL;
    return true;
  case D3D_SVT_INT:
    scalarType = ORVSST_INT;
    return true;
  case D3D_SVT_FLOAT:
    scalarType = ORVSST_FLOAT;
    return true;
  case D3D_SVT_UINT:
    scalarType = ORVSST_UINT;
    return true;
  case D3D_SVT_DOUBLE:
    scalarType = ORVSST_DOUBLE;
    return true;
  default:
    return false;
  }
}

// Converts the members through ConvertReflectionTypeD3D11, which calls back here for nested
// structures. An exception from a member at any depth ends the whole conversion, and the
// unique_ptr frees the partly filled structure.
std::unique_ptr<CType> ConvertStructure(ID3D11ShaderReflectionType &type,
                                        const D3D11_SHADER_TYPE_DESC &desc) {
  auto structure = std::make_unique<CStructure>(desc.Name, desc.Members);
  for (UINT i = 0; i < desc.Members; ++i) {
    const LPCSTR name = type.GetMemberTypeName(i);
    // Lives only until the end of this pass; AddMember gets a reference, not ownership.
    const std::unique_ptr<CType> member =
        ConvertReflectionTypeD3D11(type.GetMemberTypeByIndex(i));
    structure->AddMember(*member, name ? name : "");
  }
  return structure;
}

} // namespace

std::unique_ptr<CType>
ConvertReflectionTypeD3D11(ID3D11ShaderReflectionType *type) {
  D3D11_SHADER_TYPE_DESC desc{};
  if (!type || FAILED(type->GetDesc(&desc)))
    throw CCausalException(
        "Failed to obtain a description of a type from Direct3D 11.", "");
  // A null name counts as unnamed, just like an empty one. Scalars, vectors and matrices may be
  // unnamed; the placeholder then only serves the failure text.
  const bool named = desc.Name && desc.Name[0] != '\0';
  const std::string name = named ? desc.Name : "<unnamed type>";
  const std::string failure = "Failed to map the Direct3D type " + name +
                              " to an internal type description.";

  ORV_SHADER_SCALAR_TYPE scalarType = ORVSST_VOID;
  // Structures are reflected with the variable type void, so void has to pass here although no
  // scalar is built from it.
  if (!MapVariableType(desc.Type, scalarType))
    throw CCausalException(
        failure, "The underlying variable type of the type is currently not "
                 "supported.");
  // The switch below has no default and would leave result null for a class above structures, so
  // such classes must be refused first. The unsigned cast makes a negative value fail the same
  // comparison.
  if (static_cast<std::uint32_t>(desc.Class) > D3D_SVC_STRUCT)
    throw CCausalException(failure,
                           "The class of the type is currently not supported.");

  std::unique_ptr<CType> result;
  switch (desc.Class) {
  case D3D_SVC_SCALAR:
    result = std::make_unique<CScalarType>(scalarType);
    break;
  case D3D_SVC_VECTOR:
    result = std::make_unique<CVectorType>(desc.Columns, scalarType);
    break;
  case D3D_SVC_MATRIX_ROWS:
  // Both packing classes give the same matrix type; the result doesn't record which one it was.
  case D3D_SVC_MATRIX_COLUMNS:
    result = std::make_unique<CMatrixType>(desc.Rows, desc.Columns, scalarType);
    break;
  case D3D_SVC_OBJECT:
  case D3D_SVC_STRUCT:
    if (!named)
      throw CCausalException(
          "Failed to map a Direct3D type to an internal type description.",
          "The type is an object or a structure but still no type name is "
          "available.");
    result = ConvertStructure(*type, desc);
    break;
  }
  // Elements is 0 for a variable that is no array. A float4 array of length 3 arrives as a vector
  // with 4 columns and Elements 3, so the vector built above is wrapped last.
  if (desc.Elements > 0)
    result = std::make_unique<CArrayType>(std::move(result), desc.Elements);
  return result;
}
