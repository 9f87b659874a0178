// ShaderStageParameterDescription.h: the description of one parameter of a
// stage's main function (an input, an output or an interpolator register)
// with its declaration, and the order of such descriptions.
#ifndef GV_SHADER_SHADERSTAGEPARAMETERDESCRIPTION_H
#define GV_SHADER_SHADERSTAGEPARAMETERDESCRIPTION_H

#include "shader/ParameterDeclaration.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// True when a and b are equal as unsigned numbers; otherwise false, with
// less telling whether a is the smaller.
template <class T> bool CompareUnsigned(T a, T b, bool &less) {
  const auto x = static_cast<std::make_unsigned_t<T>>(a);
  const auto y = static_cast<std::make_unsigned_t<T>>(b);
  less = x < y;
  return x == y;
}

// Identifier numbers are positions in the stage's identifier list.
// Descriptions own their declaration.
class CShaderStageParameterDescription {
public:
  CShaderStageParameterDescription(
      bool output, std::unique_ptr<CParameterDeclaration> declaration,
      int identifier, int parameterIndex)
      : Output(output), pDeclaration(std::move(declaration)),
        Identifier(identifier), ParameterIndex(parameterIndex) {}
  CShaderStageParameterDescription(const CShaderStageParameterDescription &) =
      delete;
  CShaderStageParameterDescription &
  operator=(const CShaderStageParameterDescription &) = delete;
  virtual ~CShaderStageParameterDescription() = 0;

  // Only called with a description of the same class. Output (false
  // first), Identifier and ParameterIndex (unsigned), a description with a
  // declaration before one without, then the declarations' classes and
  // their own order. Returns true when equal; otherwise writes to less
  // whether this one orders first.
  virtual bool Compare(const CShaderStageParameterDescription &other,
                       bool &less) const;

  int GetIdentifier() const { return Identifier; }

  // True for pipeline outputs and the sending side of an interpolator.
  bool Output;
  std::unique_ptr<CParameterDeclaration> pDeclaration;
  int Identifier;
  int ParameterIndex;
};

class CShaderParameterDescription : public CShaderStageParameterDescription {
public:
  using CShaderStageParameterDescription::CShaderStageParameterDescription;
};

// Fed through a pipeline input; ParameterIndex counts the earlier data
// sources of the stage on the same input.
class CShaderInputDescription : public CShaderParameterDescription {
public:
  CShaderInputDescription(std::unique_ptr<CParameterDeclaration> declaration,
                          int identifier, int parameterIndex)
      : CShaderParameterDescription(false, std::move(declaration), identifier,
                                    parameterIndex) {}
};

// Written to a pipeline output; ParameterIndex is the output's index and
// SourceIdentifier the variable assigned to it.
class CShaderOutputDescription : public CShaderParameterDescription {
public:
  CShaderOutputDescription(std::unique_ptr<CParameterDeclaration> declaration,
                           int identifier, int parameterIndex,
                           int sourceIdentifier)
      : CShaderParameterDescription(true, std::move(declaration), identifier,
                                    parameterIndex),
        SourceIdentifier(sourceIdentifier) {}
  // The base's order, then SourceIdentifier.
  bool Compare(const CShaderStageParameterDescription &other,
               bool &less) const override;

  int SourceIdentifier;
};

// The components that the data source with the identifier contributes to
// a register: pairs (data source component, register component).
struct SInterpolatorComponentMap {
  int Identifier = -1;
  std::vector<std::pair<int, int>> vComponent;
};

// One interpolator register, or one data source carried unchanged (with
// an empty map), on one side of an interpolator.
class CInterpolatorDescription : public CShaderStageParameterDescription {
public:
  CInterpolatorDescription(bool output,
                           std::unique_ptr<CParameterDeclaration> declaration,
                           int identifier, int parameterIndex,
                           std::vector<SInterpolatorComponentMap> map)
      : CShaderStageParameterDescription(output, std::move(declaration),
                                         identifier, parameterIndex),
        vComponentMap(std::move(map)) {}
  // The base's order, then the number of map entries, then the entries
  // (Identifier, then the pairs lexicographically).
  bool Compare(const CShaderStageParameterDescription &other,
               bool &less) const override;

  std::vector<SInterpolatorComponentMap> vComponentMap;
};

#endif
