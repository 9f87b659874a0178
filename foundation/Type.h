// Type.h: the shader type interface: HLSL names and declarations, registers
// and their accessors, register layouts and register pairing, and the total
// order on types.
#ifndef GV_FOUNDATION_TYPE_H
#define GV_FOUNDATION_TYPE_H

#include "foundation/LayoutNode.h"
#include "foundation/ShaderScalarType.h"
#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/nvp.hpp>

// Pairs (source register, shader register) appended by CType::MapRegisters.
using RegisterPairList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A register is a group of up to four components. A type occupies
// GetRegisterCount registers; register i holds GetRegisterSize(i) components
// and GetRegisterAccessor(i) appended to an expression of the type reaches
// it. Every operation that returns a type or a layout returns a new object
// owned by the caller. Failures are reported by none, false or a logged
// warning; nothing throws.
class CType {
public:
  // Archives note the types they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CType;

  virtual ~CType() = 0;

  // The HLSL name of the type.
  virtual std::string GetName() const = 0;
  // Text written after a variable's name in a declaration (array brackets).
  virtual std::string GetNameSuffix() const;
  // True when the type needs a declaration of its own in a program.
  virtual bool IsUserDefined() const;
  // HLSL text that declares the type, or "".
  virtual std::string GetDeclaration() const;
  // True when a variable of the type may be copied.
  virtual bool IsCopyable() const;
  virtual std::unique_ptr<CType> Clone() const = 0;
  virtual ORV_SHADER_SCALAR_TYPE GetScalarType() const = 0;
  // Number of registers; -1 when the type has no fixed number of them.
  virtual std::int32_t GetRegisterCount() const = 0;
  // Components (1 to 4) held in register `index`.
  virtual std::uint32_t GetRegisterSize(std::uint32_t index) const;
  virtual std::string GetRegisterAccessor(std::uint32_t index) const;
  // The constant-buffer layout, or none for types without one.
  virtual std::unique_ptr<SLayoutNode> CreateRegisterLayout() const;
  // Pairs this type's registers (the receiver is a data source's type) with
  // those of `other` (a shader input's type), appending (source base + i,
  // shader base + i) to `pairs` and writing the number appended to `count`.
  // The base pairs register by register and warns when the counts differ.
  virtual bool MapRegisters(RegisterPairList &pairs, std::uint32_t &count,
                            const CType &other, std::int32_t shaderBase,
                            std::int32_t sourceBase) const;
  virtual bool IsValid() const = 0;

  // Sum of the register sizes; 0 when the register count is negative.
  std::uint32_t CountComponents() const;
  // Accessor of scalar component `component` counted across all registers
  // ("._m01_m11_m21.y"); "" beyond the last component.
  std::string GetComponentAccessor(std::uint32_t component) const;

protected:
  CType() = default;
  CType(const CType &) = default;
  CType &operator=(const CType &) = default;

private:
  GV_DECLARE_SERIALIZE();
};

// Orders types: invalid types first (all equal to each other), then by name,
// then by declaration, both compared as unsigned bytes with a prefix first.
// Returns true when the types are equal; otherwise writes to `less` whether
// `a` orders before `b`.
bool CompareTypes(const CType &a, bool &less, const CType &b);

// Layouts write a scalar type code as a 32-bit signed integer.
template <class Archive>
void SerializeScalarTypeCode(Archive &archive, const char *name,
                             ORV_SHADER_SCALAR_TYPE &type) {
  std::int32_t code = static_cast<std::int32_t>(type);
  archive &boost::serialization::make_nvp(name, code);
  if constexpr (Archive::is_loading::value)
    type = static_cast<ORV_SHADER_SCALAR_TYPE>(code);
}

#endif
