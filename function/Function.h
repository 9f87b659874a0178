// Function.h: a function instance, which instantiates the function
// definition at its path so that its children bind the definition's inputs.
#ifndef GV_FUNCTION_FUNCTION_H
#define GV_FUNCTION_FUNCTION_H

#include "framework/PathInstantiator.h"

#include <string>

// Archives hold the CPathInstantiator part as "BaseType".
class CFunction : public CPathInstantiator {
public:
  // Named "Function", with the empty relative path; for loading.
  CFunction();
  // Named `name`, with the empty relative path.
  explicit CFunction(const std::string &name);
  // Named `name`, or after the last element of the path when it is empty.
  CFunction(const CComponentPath &path, const std::string &name);
  ~CFunction() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFunction)

// The last element of the path; "" for a path without elements.
std::string GetLastPathElement(const CComponentPath &path);

#endif
