// TypeLibrary.h: the interface through which the type parser looks up types
// that an HLSL library file declares by name.
#ifndef GV_FOUNDATION_TYPELIBRARY_H
#define GV_FOUNDATION_TYPELIBRARY_H

#include <memory>
#include <string>

class CType;

// Implemented by the HLSL library files (typedefs and structures).
class CTypeLibrary {
public:
  virtual ~CTypeLibrary();

  // A new clone of the type declared under exactly this name (byte-wise
  // comparison), owned by the caller; none when no such name is declared.
  virtual std::unique_ptr<CType> CloneType(const std::string &name) const = 0;
};

#endif
