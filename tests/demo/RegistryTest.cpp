// RegistryTest.cpp: the program's registry of serializable classes holds
// exactly the classes that archives must know, each once.
#include "persistence/RegisteredType.h"

#include "foundation/TypeNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// The registered classes, written as in the sources.
const char *const kRegisteredClasses[] = {
    "C2DLibrary",
    "C2DSamplerType",
    "C2DShader",
    "C2DTexture",
    "C2DTextureSize",
    "C3DSamplerType",
    "CAlphaBlendingSetting",
    "CAnimationImage",
    "CAnimationImageTimeRange",
    "CApplication",
    "CArrayType",
    "CArrayValue<CVectorValue<4, 4>>",
    "CAxisLabelGlyphLayout",
    "CAxisVertexSource",
    "CBatch",
    "CBatchSetup",
    "CBone",
    "CCamera",
    "CCameraDefinition",
    "CClippingSetting",
    "CColorOutputSetting",
    "CCombinedLight",
    "CCombinedLightDefinition",
    "CComponentPath",
    "CComputeTask",
    "CComputeWorkload",
    "CConstant<CArrayValue<CVectorValue<4, 4>>>",
    "CConstant<CMatrixValue<2, 2, 4>>",
    "CConstant<CMatrixValue<4, 4, 4>>",
    "CConstant<CScalarValue<1>>",
    "CConstant<CScalarValue<2>>",
    "CConstant<CScalarValue<4>>",
    "CConstant<CVectorValue<2, 1>>",
    "CConstant<CVectorValue<2, 4>>",
    "CConstant<CVectorValue<3, 2>>",
    "CConstant<CVectorValue<3, 4>>",
    "CConstant<CVectorValue<4, 4>>",
    "CConstantManager",
    "CContextPath",
    "CCullingSetting",
    "CDefine<CScalarValue<0>>",
    "CDefine<CScalarValue<1>>",
    "CDefine<CScalarValue<2>>",
    "CDefine<CScalarValue<4>>",
    "CDefine<CVectorValue<3, 2>>",
    "CDefine<CVectorValue<3, 4>>",
    "CDefine<CVectorValue<4, 4>>",
    "CDefinitionParentComponent",
    "CDeviceD3D11",
    "CDeviceD3D9",
    "CDirectionalLight",
    "CDiscardOutputDeclaratorHLSL",
    "CDomainSize",
    "CDomainTransform",
    "CEmptyGeometryStreamData",
    "CEmptyVertexSource",
    "CEndApplicationCallback",
    "CFXFile",
    "CFactoryTemplate<C2DTextureFactoryContextD3D11>",
    "CFactoryTemplate<C2DTextureFactoryContextD3D9>",
    "CFactoryTemplate<C3DTextureFactoryContextD3D11>",
    "CFactoryTemplate<C3DTextureFactoryContextD3D9>",
    "CFactoryTemplate<CBatchSetupFactoryContextD3D11>",
    "CFactoryTemplate<CBatchSetupFactoryContextD3D9>",
    "CFactoryTemplate<CComputeTaskFactoryContextD3D11>",
    "CFactoryTemplate<CGeometryFactoryContextD3D11>",
    "CFactoryTemplate<CGeometryFactoryContextD3D9>",
    "CFactoryTemplate<CRendererFactoryContextD3D11>",
    "CFactoryTemplate<CRendererFactoryContextD3D9>",
    "CFactoryTemplate<CVertexFormatFactoryContextD3D11>",
    "CFactoryTemplate<CVertexFormatFactoryContextD3D9>",
    "CFileImage",
    "CFileStream<1>",
    "CFileStream<2>",
    "CFileStream<3>",
    "CFlatBatchSet",
    "CFunction",
    "CFunctionCodeHLSL",
    "CFunctionDefinition",
    "CFunctionOutputData",
    "CGeometryStreamType",
    "CGloamview",
    "CGlyphImage",
    "CGlyphTexture",
    "CGraph",
    "CGraphVertexSource",
    "CHighLevelShadingLanguage",
    "CIdealSupportedBRDF",
    "CImageFileOutput",
    "CIndexBuffer",
    "CIndexFileSource",
    "CIndexSet",
    "CIndexSetCollection",
    "CInputStringStream",
    "CInterpolatorPostGeometryParameter",
    "CInterpolatorPreGeometryParameter",
    "CInterpolatorVectorParameter",
    "CLightLibrary",
    "CMaterial",
    "CMaterialCollection",
    "CMatrixType",
    "CMatrixValue<1, 1, 0>",
    "CMatrixValue<1, 1, 1>",
    "CMatrixValue<1, 1, 2>",
    "CMatrixValue<1, 1, 4>",
    "CMatrixValue<1, 2, 1>",
    "CMatrixValue<1, 2, 4>",
    "CMatrixValue<1, 3, 2>",
    "CMatrixValue<1, 3, 4>",
    "CMatrixValue<1, 4, 4>",
    "CMatrixValue<2, 2, 4>",
    "CMatrixValue<3, 2, 4>",
    "CMatrixValue<3, 3, 4>",
    "CMatrixValue<3, 4, 4>",
    "CMatrixValue<4, 3, 4>",
    "CMatrixValue<4, 4, 4>",
    "CMesh",
    "CMipMapSetting",
    "CModel",
    "CModelBatchSet",
    "CModelDefinition",
    "CModelLODBatchSet",
    "CModelLODMesh",
    "CModelMaterialBatchSet",
    "CModelMesh",
    "CModelPartBatchSet",
    "CModelPartMesh",
    "CMultiSampleSetting",
    "CNamedBinding<CShaderOutputCollection>",
    "COnDeviceResetCallbackD3D9",
    "COutputDeclaratorHLSL",
    "CParameterDeclarator",
    "CParameterDeclaratorTemplate<CConstantBufferDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CConstantDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CDefineDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CDummyDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CGeometryInterpolatorDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CGeometryStreamDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CGroupsharedDataDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CInOutDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CInterpolatorDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CReadWriteTextureDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CSamplerDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CThreadGroupSizeDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CThreadIDDeclaratorContextHLSL>",
    "CParameterDeclaratorTemplate<CVertexDataDeclaratorContextHLSL>",
    "CParticipatingMedia",
    "CPathInstantiator",
    "CPipeline",
    "CPipelineInputTemplate<CConstantInputContext>",
    "CPipelineInputTemplate<CDefineInputContext>",
    "CPipelineInputTemplate<CGeometryStreamInputContext>",
    "CPipelineInputTemplate<CReadWriteTextureInputContext>",
    "CPipelineInputTemplate<CSamplerInputContext>",
    "CPipelineInputTemplate<CThreadIDInputContext>",
    "CPipelineInputTemplate<CVertexInputContext>",
    "CPipelineOutputTemplate<CGroupsharedDataOutputContext>",
    "CPipelineOutputTemplate<CReadWriteTextureOutputContext>",
    "CPipelineOutputTemplate<CThreadGroupSizeOutputContext>",
    "CPipelineStage",
    "CPipelineVectorOutput",
    "CPlaceholder",
    "CPlainAnimation",
    "CPlainParentComponent",
    "CPlot",
    "CPostComputeEffect",
    "CPostGeometryImplementation",
    "CPostGeometryOutputDeclaratorHLSL",
    "CPostProcessingEffect",
    "CPreGeometryImplementation",
    "CRadianceCombiner",
    "CReadWriteTextureData",
    "CReadWriteTextureType",
    "CReference",
    "CRenderTargetCollection",
    "CRenderTargetManager",
    "CRenderer",
    "CRoom",
    "CRoot",
    "CSRGBTextureSetting",
    "CSample",
    "CSampler",
    "CSamplerData",
    "CScalarType",
    "CScalarValue<0>",
    "CScalarValue<1>",
    "CScalarValue<2>",
    "CScalarValue<4>",
    "CScatteringIntegrator",
    "CScreenImage",
    "CShaderCodeManager",
    "CShaderFactoryD3D11",
    "CShaderFactoryD3D9",
    "CShaderOutput",
    "CShaderOutputCollection",
    "CShaderOutputParameter",
    "CShaderPack",
    "CShadowMap",
    "CSimpleBatchSet",
    "CSkeletalAnimation",
    "CSmart2DDepthStencilTexture",
    "CSmart2DRenderTarget",
    "CStage",
    "CStageSetting",
    "CStencilSetting",
    "CStructure",
    "CSubdirectory",
    "CSumIntegratorDefinition",
    "CSurfaceRemovalSetting",
    "CTNLShader",
    "CTextBlock",
    "CTextBlockGlyphLayout",
    "CTextBlockLayout",
    "CTextBlockLayoutSize",
    "CTextVertexSource",
    "CTextureAddressSetting",
    "CTextureImage",
    "CTextureInterpolationSetting",
    "CTexturePipeline",
    "CTextureThresholdSetting",
    "CThreadIDData",
    "CTransformationLibrary",
    "CTypeDef",
    "CTypedAnimatedValue<C3DVector>",
    "CTypedAnimatedValue<CQuaternion>",
    "CTypedAnimatedValue<float>",
    "CVectorType",
    "CVectorValue<2, 1>",
    "CVectorValue<2, 4>",
    "CVectorValue<3, 2>",
    "CVectorValue<3, 4>",
    "CVectorValue<4, 4>",
    "CVertexBuffer",
    "CVertexBufferCollection",
    "CVertexData",
    "CVertexFileSource",
    "CVertexFormat",
    "CWindow",
    "CWindowApplication",
    "CWindowManager",
    "CWorkingDirectory",
    "CWorkloadCollection"};

// One spelling for a class name: no blanks, and integer template arguments
// without the demangler's casts and suffixes ("(ORV_X)1" and "2u" give "1"
// and "2").
std::string Normalized(const std::string &name) {
  // Collects the characters that are kept. For "CMatrixValue<(ORV_X)1, 2u>" the result is
  // "CMatrixValue<1,2>", and a listed "CMatrixValue<1, 2>" gives the same text, so the two compare
  // equal.
  std::string text;
  // Runs by index and not by character, because skipping a cast moves the position forward and the
  // suffix check looks at the next character.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Dropping blanks removes the difference between "<4, 4>" and "<4,4>", and between closing
    // brackets written "> >" and ">>".
    if (c == ' ')
      continue;
    if (c == '(') {
      // A cast in front of a number.
      const std::size_t close = name.find(')', i);
      // A parenthesis counts as a cast only if it is closed and a digit follows directly.
      // Otherwise it falls through and is copied like other characters. The bounds are tested
      // before name[close + 1] is read, and the conversion to unsigned char is needed because
      // std::isdigit is undefined for negative values.
      if (close != std::string::npos && close + 1 < name.size() &&
          std::isdigit(static_cast<unsigned char>(name[close + 1]))) {
        // Moves to the closing parenthesis, not past it. The increment of the loop then steps onto
        // the digit, which is copied in the next round. For "(ORV_X)1" this jumps from position 0
        // to 6, and the loop goes on with the "1" at 7.
        i = close;
        continue;
      }
    }
    // Drops a "u" only between a digit and a comma or closing bracket, where it is a number's
    // suffix. The "u" in "CVectorValue" follows a letter and stays. The digit is looked up in the
    // collected text, which must not be empty for back() to be valid, and the next character is
    // read only if there is one.
    if (c == 'u' && !text.empty() &&
        std::isdigit(static_cast<unsigned char>(text.back())) &&
        i + 1 < name.size() && (name[i + 1] == ',' || name[i + 1] == '>'))
      continue;
    text += c;
  }
  return text;
}

// Compares the registry with the list in both directions through normalized names, so that
// differences in how a compiler spells template arguments don't count. A class that gains or loses
// its registration has to be added to or removed from the list, and the number below changed with
// it.
TEST(Registry, HoldsExactlyTheListedClassesOnce) {
  // Maps a normalized name to its number of registration objects. A plain set would hide a class
  // that is registered twice.
  std::map<std::string, int> registered;
  // A name seen for the first time starts at zero before it is incremented, so a count of 1 means
  // a single registration. Classes of the fake back end are counted here too and must also be
  // registered just once.
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    ++registered[Normalized(GetReadableClassName(type->GetRegisteredType()))];
  // No class has two registration objects.
  for (const auto &[name, count] : registered)
    EXPECT_EQ(count, 1) << name;

  // Taken from the array itself, so it follows the list when entries are added or removed.
  const std::size_t listed = std::size(kRegisteredClasses);
  // Fixes the length of the list as a second safeguard: an entry lost or added by accident in an
  // edit fails here, even if the registry changed in the same way.
  EXPECT_EQ(listed, 242u);
  // A set keeps equal strings once, so its size falls below the length of the list if a name is
  // listed twice. With one repeated entry the set would hold 241 names against 242 listed.
  EXPECT_EQ(std::set<std::string>(std::begin(kRegisteredClasses),
                                  std::end(kRegisteredClasses))
                .size(),
            listed);
  // Exactly the listed classes: none missing and none besides them.
  std::set<std::string> expected;
  // Does two jobs in one pass: it reports listed classes that the registry lacks and collects the
  // names that the loop after it needs for the opposite check.
  for (const char *name : kRegisteredClasses) {
    // Stored in normalized form, because the names in the registry map are normalized too and a
    // listed name with blanks would not be found among them.
    expected.insert(Normalized(name));
    // Uses count() and not the index operator, which would insert the missing name with a count of
    // zero and make it look registered to the loop below. The failure is not fatal, so one run
    // reports every missing class.
    if (!registered.count(Normalized(name)))
      ADD_FAILURE() << "Not registered: " << name;
  }
  // The fake back end linked into the tests registers its own classes.
  for (const auto &[name, count] : registered)
    if (!expected.count(name) && name.find("Fake") == std::string::npos)
      ADD_FAILURE() << "Registered but not listed: " << name;
}

} // namespace
