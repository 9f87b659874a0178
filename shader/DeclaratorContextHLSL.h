// DeclaratorContextHLSL.h: the HLSL declarator contexts, one per kind of
// stage parameter, which make the parameter declarations of generated HLSL
// programs, and the declarator components that are nothing but one of them.
#ifndef GV_SHADER_DECLARATORCONTEXTHLSL_H
#define GV_SHADER_DECLARATORCONTEXTHLSL_H

#include "shader/ParameterDeclarator.h"

#include <cstdint>
#include <memory>

#define GV_DECLARE_DECLARATOR_CONTEXT_HLSL(Class)                              \
  class Class : public CParameterDeclaratorContext {                           \
  public:                                                                      \
    static const char *GetClassNameText() { return #Class; }                   \
    std::unique_ptr<CParameterDeclaration>                                     \
    CreateDeclaration(const SIdentifier &identifier,                           \
                      CPipelineStageParameterContext *parameter,               \
                      std::uint32_t index,                                     \
                      CDataSourceContext *dataSource) override;                \
  }

// "uniform " + template, a parameter of the entry function.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CConstantDeclaratorContextHLSL);
// "#define $(Identifier) " + the literal of the data source's value, taken
// now; null without a value.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CDefineDeclaratorContextHLSL);
// A CSamplerDeclarationHLSL.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CSamplerDeclaratorContextHLSL);
// The declaration that vertex data holds for HLSL; null when the data
// source is no vertex data or holds none.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CVertexDataDeclaratorContextHLSL);
// "out " (on a sending parameter) or "in " + template + ":TEXCOORD" + index.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CInterpolatorDeclaratorContextHLSL);
// Template + ":TEXCOORD" + index, a member of the geometry structure.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CGeometryInterpolatorDeclaratorContextHLSL);
// A member of the geometry structure named after the definition's output
// that the data source, a function output, stands for, with the
// declarator's semantic and the index; null for other data sources.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CPostGeometryOutputDeclaratorContextHLSL);
// "out " + the declarator's output type (or the identifier's) + ":" + its
// semantic + index.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(COutputDeclaratorContextHLSL);
// Template + the system value of the thread-ID data source's kind; null for
// other data sources and kinds above 3.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CThreadIDDeclaratorContextHLSL);
// A global "groupshared" variable named after the data source; it assigns
// no output.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CGroupsharedDataDeclaratorContextHLSL);
// The "[numthreads(x,y,z)]" annotation of the entry function from a uint3
// value, zeros for other values; null without a value.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CThreadGroupSizeDeclaratorContextHLSL);
// An empty text in a section the generator never reads.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CDummyDeclaratorContextHLSL);
// Template, a member of the constant buffer.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CConstantBufferDeclaratorContextHLSL);
// "inout " + template, a parameter of the entry function.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CInOutDeclaratorContextHLSL);
// Template + ";" at global scope.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CReadWriteTextureDeclaratorContextHLSL);
// A CDiscardOutputDeclarationHLSL.
GV_DECLARE_DECLARATOR_CONTEXT_HLSL(CDiscardOutputDeclaratorContextHLSL);

#undef GV_DECLARE_DECLARATOR_CONTEXT_HLSL

// Declares exactly as CInOutDeclaratorContextHLSL, under a name of its own.
class CGeometryStreamDeclaratorContextHLSL
    : public CInOutDeclaratorContextHLSL {
public:
  static const char *GetClassNameText() {
    return "CGeometryStreamDeclaratorContextHLSL";
  }
};

#define GV_DECLARATOR_KEY(Context)                                             \
  GV_EXPORT_BUILT_KEY(GetCParameterDeclaratorTemplateTypeName,                 \
                      CParameterDeclaratorTemplate<Context>)
GV_DECLARATOR_KEY(CConstantDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CDefineDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CSamplerDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CVertexDataDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CInterpolatorDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CConstantBufferDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CGroupsharedDataDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CThreadGroupSizeDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CThreadIDDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CReadWriteTextureDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CInOutDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CGeometryStreamDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CDummyDeclaratorContextHLSL);
GV_DECLARATOR_KEY(CGeometryInterpolatorDeclaratorContextHLSL);
#undef GV_DECLARATOR_KEY

#endif
