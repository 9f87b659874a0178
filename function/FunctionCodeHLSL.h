// FunctionCodeHLSL.h: an HLSL shader function, built from its name, return
// type, parameter text and body, with the parameter text parsed into typed
// parameters.
#ifndef GV_FUNCTION_FUNCTIONCODEHLSL_H
#define GV_FUNCTION_FUNCTIONCODEHLSL_H

#include "function/FunctionCode.h"

#include "persistence/Serializable.h"

#include <string>
#include <vector>

class CTypeLibrary;

class CFunctionCodeHLSL : public CFunctionCode {
public:
  // The definition is returnType + " " + name + "(" + parameterText + "){" +
  // body + "}\n", kept even when parsing fails. The parameter text is split
  // at the commas outside all brackets and each declaration parsed; types
  // that are no built-in HLSL type are looked up in `library` (or none). A
  // return type other than exactly "void" becomes the last parameter,
  // "Return". A declaration or return type that does not parse clears the
  // name (so IsValid is false) and adds nothing; the others are still
  // recorded. Nothing is logged.
  CFunctionCodeHLSL(const std::string &name, const std::string &returnType,
                    const std::string &parameterText, const std::string &body,
                    const CTypeLibrary *library);
  CFunctionCodeHLSL(const CFunctionCodeHLSL &other) = default;
  ~CFunctionCodeHLSL() override;

  // "HLSL".
  std::string GetLanguageName() const override;
  // A copy made by copy construction.
  std::unique_ptr<CFunctionImplementation> Clone() const override;
  // The code texts, then the number of default texts, then the default
  // texts pair by pair, the texts compared as unsigned bytes.
  bool Compare(const CFunctionImplementation &other, bool &less) const override;
  // "r=F(x,y);" for a function F with a return value, "F(x,y);" without
  // one. An empty argument takes the parameter's default text; with no
  // default (always so for "Return"), the result is "".
  std::string
  GetCallStatement(std::vector<std::string> arguments) const override;

  // The default-value text of each parameter as written in the signature,
  // "" for none; parallel to the parameters.
  const std::vector<std::string> &GetParameterDefaults() const {
    return m_vParameterDefault;
  }

private:
  // Parses one parameter declaration and appends it; false, appending
  // nothing, when it does not match or its type is unknown.
  bool ParseParameter(const std::string &declaration,
                      const CTypeLibrary *library);
  void ParseParameterText(const std::string &parameterText,
                          const CTypeLibrary *library);
  void ParseReturnType(const std::string &returnType,
                       const CTypeLibrary *library);

  std::vector<std::string> m_vParameterDefault;

  GV_DECLARE_SERIALIZE();
  // Empty, named "HLSLFunction", for loading.
  CFunctionCodeHLSL();
};

GV_EXPORT_KEY(CFunctionCodeHLSL)

#endif
