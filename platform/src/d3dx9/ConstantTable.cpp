// ConstantTable.cpp: the D3DX constant table of a Direct3D 9 shader blob.
#include "platform/src/d3dx9/ConstantTable.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::d3dx9 {

namespace {

using hlsl::ResourceDimension;
using hlsl::ScalarType;
using hlsl::ShaderType;
using hlsl::VariableClass;

// Builds the constant table as one byte vector in which records refer to each other by offset.
// WriteConstantTable reserves the header and the array of constant infos first, then appends names
// and type infos through TableWriter and fills each reserved record once its offsets are known.
// Types come from the shader's reflection, or from the register row itself when no variable
// matches.
constexpr char kCreator[] = "Gloamview HLSL compiler for Direct3D 9";

// Clamps instead of wrapping: 70000 becomes 65535, not 4464.
WORD Word(std::uint32_t v) {
  return static_cast<WORD>(std::min<std::uint32_t>(v, 0xffff));
}

// Hands out offsets, never pointers, because any later Reserve may move the bytes.
class TableWriter {
public:
  // Appends `size` zero bytes on a 4-byte boundary; returns their offset.
  DWORD Reserve(std::size_t size) {
    // With one register the creator text starts at 48 and takes 39 bytes, ending at 87; one zero
    // byte then puts the next record at 88.
    while (m_bytes.size() % 4)
      m_bytes.push_back(0);
    const auto at = static_cast<DWORD>(m_bytes.size());
    m_bytes.resize(m_bytes.size() + size);
    return at;
  }

  DWORD Text(const std::string &text) {
    const DWORD at = Reserve(text.size() + 1);
    std::memcpy(m_bytes.data() + at, text.c_str(), text.size() + 1);
    return at;
  }

  // Overwrites bytes that Reserve has already returned; it doesn't grow the vector.
  template <class Record> void Put(DWORD at, const Record &record) {
    std::memcpy(m_bytes.data() + at, &record, sizeof record);
  }

  // Writes the type info of `t` and, after it, its members' records.
  DWORD Type(const ShaderType &t) {
    // The place is reserved before the members are written but filled last, since StructMemberInfo
    // is known only after the member array has its offset.
    const DWORD at = Reserve(sizeof(D3DXSHADER_TYPEINFO));
    D3DXSHADER_TYPEINFO info{};
    // Cast, not mapped, so the numbers of VariableClass go into the table as they are.
    info.Class = static_cast<WORD>(t.typeClass);
    info.Type = TypeOf(t.scalar, t.typeClass);
    info.Rows = Word(t.rows);
    info.Columns = Word(t.columns);
    // A type that is no array may have 0 elements here; the table wants 1.
    info.Elements = Word(std::max<std::uint32_t>(1, t.elements));
    info.StructMembers = Word(static_cast<std::uint32_t>(t.members.size()));
    if (!t.members.empty()) {
      // The whole array is reserved at once so that its entries stay adjacent; the names and
      // nested types written in the loop land behind it.
      info.StructMemberInfo =
          Reserve(sizeof(D3DXSHADER_STRUCTMEMBERINFO) * t.members.size());
      for (std::size_t i = 0; i < t.members.size(); ++i) {
        D3DXSHADER_STRUCTMEMBERINFO member{};
        member.Name = Text(t.members[i].name);
        // Recurses, so a structure inside a structure gets its own member array further on.
        member.TypeInfo = Type(t.members[i].type);
        Put(static_cast<DWORD>(info.StructMemberInfo +
                               i * sizeof(D3DXSHADER_STRUCTMEMBERINFO)),
            member);
      }
    }
    Put(at, info);
    return at;
  }

  DWORD SamplerType(const ShaderRegisters &row) {
    const DWORD at = Reserve(sizeof(D3DXSHADER_TYPEINFO));
    D3DXSHADER_TYPEINFO info{};
    info.Class = D3DXPC_OBJECT;
    info.Type = SamplerTypeOf(row.dimension);
    info.Rows = 1;
    info.Columns = 1;
    info.Elements = Word(std::max<std::uint32_t>(1, row.count));
    Put(at, info);
    return at;
  }

  std::vector<std::uint8_t> &Bytes() { return m_bytes; }

private:
  // Struct is tested first, so a structure's scalar is ignored. Unsigned integers are reported as
  // INT and doubles as FLOAT.
  static WORD TypeOf(ScalarType scalar, VariableClass c) {
    if (c == VariableClass::Struct)
      return D3DXPT_VOID;
    switch (scalar) {
    case ScalarType::Bool:
      return D3DXPT_BOOL;
    case ScalarType::Int:
    case ScalarType::UInt:
      return D3DXPT_INT;
    case ScalarType::Float:
    case ScalarType::Double:
      return D3DXPT_FLOAT;
    case ScalarType::Void:
      break;
    }
    return D3DXPT_VOID;
  }

  // Array and multisampled textures fall back to their plain dimension; dimensions not listed give
  // the general SAMPLER type.
  static WORD SamplerTypeOf(ResourceDimension d) {
    switch (d) {
    case ResourceDimension::Texture1D:
    case ResourceDimension::Texture1DArray:
      return D3DXPT_SAMPLER1D;
    case ResourceDimension::Texture2D:
    case ResourceDimension::Texture2DArray:
    case ResourceDimension::Texture2DMS:
    case ResourceDimension::Texture2DMSArray:
      return D3DXPT_SAMPLER2D;
    case ResourceDimension::Texture3D:
      return D3DXPT_SAMPLER3D;
    case ResourceDimension::TextureCube:
    case ResourceDimension::TextureCubeArray:
      return D3DXPT_SAMPLERCUBE;
    default:
      return D3DXPT_SAMPLER;
    }
  }

  std::vector<std::uint8_t> m_bytes;
};

// Only the "$Globals" buffer is searched. The result points into `code` and is valid only as long
// as that is unchanged.
const hlsl::ShaderVariable *FindVariable(const hlsl::ShaderBytecode &code,
                                         const std::string &name) {
  for (const hlsl::ConstantBufferInfo &cb : code.constantBuffers)
    if (cb.name == "$Globals")
      for (const hlsl::ShaderVariable &v : cb.variables)
        if (v.name == name)
          return &v;
  return nullptr;
}

} // namespace

std::vector<std::uint8_t> WriteConstantTable(const ShaderBlob &blob) {
  TableWriter w;
  const DWORD header = w.Reserve(sizeof(D3DXSHADER_CONSTANTTABLE));
  // Reserved before any text, so entry i is found at infos + i * 20: with two registers the
  // entries lie at 28 and 48, and the texts start at 68.
  const DWORD infos =
      w.Reserve(sizeof(D3DXSHADER_CONSTANTINFO) * blob.registers.size());
  D3DXSHADER_CONSTANTTABLE table{};
  table.Size = sizeof(D3DXSHADER_CONSTANTTABLE);
  table.Creator = w.Text(kCreator);
  table.Version = blob.version;
  table.Constants = static_cast<DWORD>(blob.registers.size());
  table.ConstantInfo = infos;
  table.Target = w.Text(blob.code.profile.name);
  w.Put(header, table);

  for (std::size_t i = 0; i < blob.registers.size(); ++i) {
    const ShaderRegisters &row = blob.registers[i];
    D3DXSHADER_CONSTANTINFO info{};
    info.Name = w.Text(row.name);
    info.RegisterSet = static_cast<WORD>(row.set);
    info.RegisterIndex = Word(row.index);
    info.RegisterCount = Word(row.count);
    if (row.set == RegisterSet::Sampler) {
      info.TypeInfo = w.SamplerType(row);
    } else if (const hlsl::ShaderVariable *v =
                   FindVariable(blob.code, row.variable)) {
      info.TypeInfo = w.Type(v->type);
    } else {
      // Without a reflected variable, the type is made from the row's scalar, rows and columns;
      // the other fields keep the defaults of ShaderType.
      ShaderType t;
      t.scalar = row.scalar;
      t.rows = row.rows;
      t.columns = row.columns;
      info.TypeInfo = w.Type(t);
    }
    w.Put(static_cast<DWORD>(infos + i * sizeof(D3DXSHADER_CONSTANTINFO)),
          info);
  }
  // Bytes returns a reference, so without the move the vector would be copied.
  return std::move(w.Bytes());
}

} // namespace platform::d3dx9
