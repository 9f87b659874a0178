// OutputDeclaratorHLSL.h: the HLSL declarators of stage outputs that carry
// settings of their own: an output with a semantic and an optional fixed
// type, a member of the post-geometry vertex structure, and the
// pixel-discard output.
#ifndef GV_SHADER_OUTPUTDECLARATORHLSL_H
#define GV_SHADER_OUTPUTDECLARATORHLSL_H

#include "shader/ParameterDeclarator.h"

#include "foundation/Type.h"

#include <memory>
#include <string>

// Declares "out", the output type (the identifier's own without one), the
// identifier and the semantic followed by the index; with an output type
// wider than the identifier's, the assignment pads the value
// (PaddedOutputValue). Archives hold the CParameterDeclarator part as
// "BaseType", then "pOutputType" (polymorphic, may be null) and "Semantic".
class COutputDeclaratorHLSL : public CParameterDeclarator {
public:
  explicit COutputDeclaratorHLSL(const std::string &name,
                                 const std::string &semantic = "",
                                 std::unique_ptr<CType> outputType = nullptr);
  ~COutputDeclaratorHLSL() override;
  CContext *CreateContext() override;

  // Null when the identifier's type is declared.
  const CType *GetOutputType() const { return m_pOutputType.get(); }
  const std::string &GetSemantic() const { return m_Semantic; }

private:
  GV_DECLARE_SERIALIZE();

  std::unique_ptr<CType> m_pOutputType;
  std::string m_Semantic;
};

// The value an output declared with the fixed type `declared` is assigned
// from an identifier of type `assigned`, as a text in which "$(Value)"
// stands for the identifier: "" (the identifier unchanged) unless both are
// vectors or scalars and the identifier has fewer components. Then the
// output is padded by one rule, the one a texture read follows for the
// channels its format lacks: the missing components are 0, except a fourth,
// which is 1. A float2 into a float4 gives "float4($(Value),0,1)", a float3
// colour keeps an opaque alpha: "float4($(Value),1)".
std::string PaddedOutputValue(const CType &declared, const CType *assigned);

// Declares a member of the vertex structure that the post-geometry stage
// emits, with its semantic. Archives hold the CParameterDeclarator part as
// "BaseType", then "Semantic".
class CPostGeometryOutputDeclaratorHLSL : public CParameterDeclarator {
public:
  explicit CPostGeometryOutputDeclaratorHLSL(const std::string &name,
                                             const std::string &semantic = "");
  ~CPostGeometryOutputDeclaratorHLSL() override;
  CContext *CreateContext() override;

  const std::string &GetSemantic() const { return m_Semantic; }

private:
  GV_DECLARE_SERIALIZE();

  std::string m_Semantic;
};

// Declares the output whose true value discards the pixel. Archives hold
// the CParameterDeclarator part as "BaseType".
class CDiscardOutputDeclaratorHLSL : public CParameterDeclarator {
public:
  explicit CDiscardOutputDeclaratorHLSL(const std::string &name);
  ~CDiscardOutputDeclaratorHLSL() override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(COutputDeclaratorHLSL)
GV_EXPORT_KEY(CPostGeometryOutputDeclaratorHLSL)
GV_EXPORT_KEY(CDiscardOutputDeclaratorHLSL)

#endif
