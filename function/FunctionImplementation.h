// FunctionImplementation.h: the body of a shader function for one shading
// language with its typed parameter list, and the total order of such
// bodies.
#ifndef GV_FUNCTION_FUNCTIONIMPLEMENTATION_H
#define GV_FUNCTION_FUNCTIONIMPLEMENTATION_H

#include "foundation/FunctionParameter.h"

#include "persistence/LoadedObjects.h"
#include "persistence/Serializable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Immutable once built or loaded. An empty name marks an implementation
// that failed to build. Main thread only.
class CFunctionImplementation {
public:
  // Archives note the implementations they construct
  // (persistence/LoadedObjects.h).
  using TLoadedObjectBase = CFunctionImplementation;

  CFunctionImplementation &operator=(const CFunctionImplementation &) = delete;
  virtual ~CFunctionImplementation();

  // The shading language under which a definition keys the implementation:
  // "HLSL" or "FixedFunction".
  virtual std::string GetLanguageName() const = 0;
  // A new copy owned by the caller. The base copies through a binary
  // archive in memory (CopyFunctionImplementation).
  virtual std::unique_ptr<CFunctionImplementation> Clone() const;
  // True when the name is not empty.
  virtual bool IsValid() const;
  // Only called with an implementation of the same class, after the names
  // and parameters compared equal (CompareFunctionImplementation). Returns
  // true when equal; otherwise writes to `less` whether this one orders
  // first.
  virtual bool Compare(const CFunctionImplementation &other,
                       bool &less) const = 0;

  const std::string &GetName() const { return m_Name; }
  std::uint32_t GetParameterCount() const;
  // In signature order; a return value is the last parameter.
  const std::vector<SFunctionParameter> &GetParameters() const {
    return m_vParameter;
  }

protected:
  explicit CFunctionImplementation(const std::string &name);
  // Copies the name and the parameters, each with a clone of its type.
  CFunctionImplementation(const CFunctionImplementation &other) = default;

  std::vector<SFunctionParameter> m_vParameter;
  std::string m_Name;

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CFunctionImplementation)

// Writes the implementation (or null) as a polymorphic pointer into a binary
// archive in memory, with every registered class, and reads it back as a new
// object. Null gives null.
std::unique_ptr<CFunctionImplementation>
CopyFunctionImplementation(const CFunctionImplementation *implementation);

// The order of parameters: InputModifier (signed), DefaultValueAvailable
// (false first), Name (byte-wise, a prefix first), a parameter with a type
// before one without, then the types (CompareTypes). Returns true when
// equal; otherwise writes to `less` whether `a` orders first.
bool CompareFunctionParameter(const SFunctionParameter &a,
                              const SFunctionParameter &b, bool &less);

// The total order of implementations: the names (byte-wise), the classes
// (CompareTypeInfos), the parameter counts, the parameters pair by pair,
// then the class's own Compare. Returns true when equal; otherwise writes to
// `less` whether `a` orders first.
bool CompareFunctionImplementation(const CFunctionImplementation &a,
                                   const CFunctionImplementation &b,
                                   bool &less);

#endif
