// Value.h: the interface of typed data handed to shaders and to the CPU
// implementations of shader functions, and the content of one register.
#ifndef GV_FOUNDATION_VALUE_H
#define GV_FOUNDATION_VALUE_H

#include "foundation/ShaderScalarType.h"
#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

class CType;

// Four 32-bit components, each the bit pattern of a float, int or uint.
struct SRegisterValue {
  std::uint32_t Component[4] = {0, 0, 0, 0};

  void SetFloat(std::uint32_t i, float value) {
    Component[i] = std::bit_cast<std::uint32_t>(value);
  }
  void SetInt(std::uint32_t i, std::int32_t value) {
    Component[i] = static_cast<std::uint32_t>(value);
  }
  void SetUInt(std::uint32_t i, std::uint32_t value) { Component[i] = value; }
  float GetFloat(std::uint32_t i) const {
    return std::bit_cast<float>(Component[i]);
  }
  std::int32_t GetInt(std::uint32_t i) const {
    return static_cast<std::int32_t>(Component[i]);
  }
  std::uint32_t GetUInt(std::uint32_t i) const { return Component[i]; }

  friend bool operator==(const SRegisterValue &,
                         const SRegisterValue &) = default;
};

static_assert(sizeof(SRegisterValue) == 16, "a register is 16 bytes");

// A value knows its shader type, prints itself as an HLSL literal and
// reports the registers it occupies. Owners delete values through CValue.
class CValue {
public:
  // Archives note the values they construct (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CValue;

  virtual ~CValue();

  // A new type describing the value, owned by the caller.
  virtual std::unique_ptr<CType> GetType() const = 0;
  // The HLSL literal ("float4(0.000000,0.000000,0.000000,1.000000)").
  virtual std::string ToString() const = 0;
  // The scalar type of the elements.
  virtual ORV_SHADER_SCALAR_TYPE GetElementType() const = 0;
  virtual std::uint32_t GetRegisterCount() const = 0;
  // Copies the other value's elements when both have exactly the same class;
  // otherwise returns false and changes nothing. Does not allocate.
  virtual bool CopyFrom(const CValue &other) = 0;
  // A new, independent copy owned by the caller.
  virtual std::unique_ptr<CValue> Clone() const = 0;

protected:
  CValue() = default;
  CValue(const CValue &) = default;
  CValue &operator=(const CValue &) = default;

private:
  GV_DECLARE_SERIALIZE();
};

#endif
