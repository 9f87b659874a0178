// DeclaratorContextHLSL.cpp: the declarations each HLSL declarator context
// makes, and the registration of the declarator template instances.
#include "shader/DeclaratorContextHLSL.h"

#include "shader/OutputDeclaratorHLSL.h"
#include "shader/ParameterDataSources.h"
#include "shader/ParameterDeclarationHLSL.h"
#include "shader/PipelineStageParameter.h"

#include "function/FunctionContext.h"
#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"

#include "render/ThreadIDData.h"

#include "framework/ComponentArchive.h"
#include "framework/DataSourceContext.h"

#include "foundation/TextFormat.h"
#include "foundation/Value.h"
#include "foundation/VectorValue.h"

#include <iterator>
#include <string>

namespace {

using Declaration = std::unique_ptr<CParameterDeclaration>;

// A declaration made with the prefix-suffix constructor.
Declaration Template(const std::string &prefix, const std::string &suffix,
                     const std::string &section) {
  // The section decides where the finished text goes. Callers here pass ParameterList,
  // GeometryStructure, ConstantBufferContent or GlobalDeclarationList.
  return std::make_unique<CParameterDeclarationHLSL>(prefix, suffix, section);
}

} // namespace

Declaration CConstantDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  return Template("uniform ", "", "ParameterList");
}

Declaration CDefineDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *dataSource) {
  // A missing data source and one that holds no value end the same way, in a null declaration.
  const CValue *value = dataSource ? dataSource->GetValue() : nullptr;
  if (!value)
    return nullptr;
  // The literal is fixed in the text here, so a later change of the value does not reach this
  // declaration, while $(Identifier) stays a field. A value printed as 4 gives "#define
  // $(Identifier) 4".
  return CParameterDeclarationHLSL::CreateWithFields(
      "#define $(Identifier) " + value->ToString(), "GlobalDeclarationList",
      true);
}

Declaration CSamplerDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  return std::make_unique<CSamplerDeclarationHLSL>();
}

Declaration CVertexDataDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *dataSource) {
  // The vertex data hands out a copy already.
  const auto *vertexData = dynamic_cast<CVertexDataContextBase *>(dataSource);
  // A dynamic_cast of a null pointer yields null, so this test covers a missing data source as
  // well as one of another class.
  return vertexData ? vertexData->CreateDeclaration("HLSL") : nullptr;
}

Declaration CInterpolatorDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *parameter,
    std::uint32_t index, CDataSourceContext *) {
  // The direction comes from the stage parameter, not from the data source, which lets one context
  // serve both ends of a link. Without a parameter, or with a component of another class, the
  // declaration falls back to "in ".
  const auto *component = dynamic_cast<const CPipelineStageParameter *>(
      parameter ? parameter->GetComponent() : nullptr);
  const bool output = component && component->IsOutput();
  // Index 2 on an output gives the prefix "out " and the suffix ":TEXCOORD2". HLSL matches the
  // stages by this semantic, so both ends of a link need the same index.
  return Template(output ? "out " : "in ", ":TEXCOORD" + std::to_string(index),
                  "ParameterList");
}

Declaration CGeometryInterpolatorDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t index,
    CDataSourceContext *) {
  // A structure member takes no "in" or "out", hence the empty prefix.
  return Template("", ":TEXCOORD" + std::to_string(index), "GeometryStructure");
}

Declaration CPostGeometryOutputDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t index,
    CDataSourceContext *dataSource) {
  // GetComponent gives the declarator this context belongs to, which supplies the semantic. The
  // data source supplies the output.
  const auto *declarator =
      dynamic_cast<const CPostGeometryOutputDeclaratorHLSL *>(GetComponent());
  const auto *output = dynamic_cast<CFunctionOutputContext *>(dataSource);
  std::uint32_t position = 0;
  // The lookup has to succeed before position is used, since the 0 it starts with would otherwise
  // pass for the first output.
  if (!declarator || !output || !output->FindOutputIndex(position))
    return nullptr;
  // FindOutputIndex found the function context and its definition.
  const CFunctionDefinition *definition =
      output->GetFunctionContext()->GetDefinition();
  // The member name is written out and only the type stays a field. Output "Clip" with semantic
  // SV_POSITION and index 0 gives "$(Type) Clip:SV_POSITION0".
  return CParameterDeclarationHLSL::CreateWithFields(
      "$(Type) " + definition->GetOutputName(position) + ":" +
          declarator->GetSemantic() + std::to_string(index),
      "GeometryStructure", true);
}

Declaration COutputDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &identifier, CPipelineStageParameterContext *,
    std::uint32_t index, CDataSourceContext *) {
  const auto *declarator =
      dynamic_cast<const COutputDeclaratorHLSL *>(GetComponent());
  if (!declarator)
    return nullptr;
  // The type is optional. Null leaves type and array suffix as fields, to be taken from the
  // identifier.
  const CType *type = declarator->GetOutputType();
  // The name suffix follows the identifier because HLSL writes array bounds after the name. With
  // type float4, semantic SV_TARGET and index 1 the text is "out float4 $(Identifier):SV_TARGET1".
  auto declaration = CParameterDeclarationHLSL::CreateWithFields(
      "out " + (type ? type->GetName() : std::string("$(Type)")) +
          " $(Identifier)" +
          (type ? type->GetNameSuffix() : std::string("$(ArraySuffix)")) + ":" +
          declarator->GetSemantic() + std::to_string(index),
      "ParameterList", true);
  // Only a type set by the declarator can differ from the identifier's own type, so only then is
  // the assigned value worked out from the two.
  if (type)
    declaration->SetAssignedValue(
        PaddedOutputValue(*type, identifier.pType.get()));
  return declaration;
}

Declaration CThreadIDDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *dataSource) {
  // The data's Type is the index into this table, so the order of the entries matters: Type 1
  // selects ":SV_GroupID". A new kind needs its entry at the matching place.
  static const char *const kSemantics[] = {":SV_DispatchThreadID",
                                           ":SV_GroupID", ":SV_GroupThreadID",
                                           ":SV_GroupIndex"};
  const auto *data = dynamic_cast<const CThreadIDData *>(
      dataSource ? dataSource->GetComponent() : nullptr);
  // The range test must come before the table is indexed below.
  if (!data || data->Type >= std::size(kSemantics))
    return nullptr;
  return Template("", kSemantics[data->Type], "ParameterList");
}

Declaration CGroupsharedDataDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *dataSource) {
  if (!dataSource)
    return nullptr;
  // HLSL allows groupshared variables only at global scope. The name is the data source's
  // component name instead of $(Identifier), so a component "Cache" gives "groupshared $(Type)
  // Cache$(ArraySuffix);".
  return CParameterDeclarationHLSL::CreateWithFields(
      "groupshared $(Type) " + dataSource->GetComponentName() +
          "$(ArraySuffix);",
      "GlobalDeclarationList", false);
}

Declaration CThreadGroupSizeDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *dataSource) {
  const CValue *value = dataSource ? dataSource->GetValue() : nullptr;
  if (!value)
    return nullptr;
  // Only a uint3 value gives a size; any other gives zeros.
  std::uint32_t size[3] = {0, 0, 0};
  // The cast tests the exact vector type and does not convert. A uint3 of 8, 8, 1 ends as
  // "[numthreads(8,8,1)]".
  if (const auto *uint3 = dynamic_cast<const CVectorValue<3, 2> *>(value))
    for (std::uint32_t i = 0; i < 3; ++i)
      size[i] = (*uint3)[i];
  // HLSL expects this attribute in front of the entry function, so it has a section apart from the
  // parameters.
  return std::make_unique<CParameterDeclarationHLSL>(
      FormatString(true, "[numthreads(%u,%u,%u)]", size[0], size[1], size[2]),
      "MainFunctionAnnotation");
}

Declaration CDummyDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  // The result is an empty declaration and not null, which other contexts here return when they
  // have nothing to declare.
  return CParameterDeclarationHLSL::CreateWithFields("", "Dummy", false);
}

Declaration CConstantBufferDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  // No "uniform " here, since the text becomes a buffer member and not an entry function
  // parameter.
  return Template("", "", "ConstantBufferContent");
}

Declaration CInOutDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  // CGeometryStreamDeclaratorContextHLSL inherits this method, so a change here also alters how
  // geometry streams are declared.
  return Template("inout ", "", "ParameterList");
}

Declaration CReadWriteTextureDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  // A global declaration is a statement of its own and brings its semicolon along, unlike the
  // parameter list entries.
  return Template("", ";", "GlobalDeclarationList");
}

Declaration CDiscardOutputDeclaratorContextHLSL::CreateDeclaration(
    const SIdentifier &, CPipelineStageParameterContext *, std::uint32_t,
    CDataSourceContext *) {
  return std::make_unique<CDiscardOutputDeclarationHLSL>();
}

// Only contexts wrapped in CParameterDeclaratorTemplate are registered here. The contexts for
// outputs, post-geometry outputs and discard are absent, as they go with declarator classes of
// their own. The list names the same contexts as the exported keys in the header, so extend both
// together.
#define GV_REGISTER_DECLARATOR(Context)                                        \
  GV_REGISTER_COMPONENT("ParameterDeclarator",                                 \
                        CParameterDeclaratorTemplate<Context>)
GV_REGISTER_DECLARATOR(CConstantDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CDefineDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CSamplerDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CVertexDataDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CInterpolatorDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CConstantBufferDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CGroupsharedDataDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CThreadGroupSizeDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CThreadIDDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CReadWriteTextureDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CInOutDeclaratorContextHLSL);
// It behaves as the in-out context but is a separate template instance, so it is registered
// separately.
GV_REGISTER_DECLARATOR(CGeometryStreamDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CDummyDeclaratorContextHLSL);
GV_REGISTER_DECLARATOR(CGeometryInterpolatorDeclaratorContextHLSL);
#undef GV_REGISTER_DECLARATOR
