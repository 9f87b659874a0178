// FunctionCode.h: a shader function implementation given as program text,
// which writes the call statements of the function.
#ifndef GV_FUNCTION_FUNCTIONCODE_H
#define GV_FUNCTION_FUNCTIONCODE_H

#include "function/FunctionImplementation.h"

#include <string>
#include <vector>

class CFunctionCode : public CFunctionImplementation {
public:
  ~CFunctionCode() override;

  // Compares the code texts as unsigned bytes up to their first NUL.
  bool Compare(const CFunctionImplementation &other, bool &less) const override;
  // The statement that calls the function with one argument text per
  // parameter, in parameter order ("" for none). Missing arguments are
  // empty and extra ones are dropped. Returns "" when an argument is
  // missing that nothing can stand in for; the caller decides what that
  // means.
  virtual std::string
  GetCallStatement(std::vector<std::string> arguments) const = 0;

  // The complete text of the function.
  const std::string &GetDefinition() const { return m_Definition; }

protected:
  CFunctionCode(const std::string &name, const std::string &definition);
  CFunctionCode(const CFunctionCode &other) = default;

  std::string m_Definition;

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CFunctionCode)

// Orders texts by their bytes, as unsigned values, up to the first NUL of
// each; a text that is a prefix of the other orders first. Returns the
// sign of the difference.
int CompareCodeText(const std::string &a, const std::string &b);

#endif
