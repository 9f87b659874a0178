// DeclaratorContextHLSLTest.cpp: the declarations every HLSL declarator
// context makes for its data sources, the output declarators through
// archives, and the registered names of the declarator templates.
#include "shader/DeclaratorContextHLSL.h"
#include "shader/OutputDeclaratorHLSL.h"
#include "shader/ParameterDataSources.h"
#include "shader/ParameterDeclarationHLSL.h"

#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "render/ThreadIDData.h"

#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/Define.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ArrayType.h"
#include "foundation/MatrixType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"
#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using shaderdoubles::ContextOf;

// Makes a new object at each call, because the constructors that take the type also take ownership
// of it.
std::unique_ptr<CType> Float4() {
  return std::make_unique<CVectorType>(4, ORVSST_FLOAT);
}

using functiontest::AddExpected;

// What a declarator makes: nothing, a template declaration, or one of the
// two declarations with code of their own.
enum EMade { kMadeNull, kMadeTemplate, kMadeSampler, kMadeDiscard };

// Declarators, data sources and stage parameters by name, all under one
// root, with a function whose output "Color" a reader holds compiled.
class DeclaratorFamilyTest : public ::testing::Test {
protected:
  // Builds the tree in the order the references need it: the definition first, then the world with
  // the function and its reader, then the sources, parameters and declarators that the tests look
  // up by name.
  void SetUp() override {
    CUpdateScope scope;
    auto *definitions = AddExpected(
        root, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *functions = AddExpected(
        *definitions, std::make_unique<CPlainParentComponent>("Function"));
    auto *library =
        AddExpected(*functions, std::make_unique<CPlainParentComponent>("Lib"));
    // The names of the parents down to here, Definition, Function and Lib, must spell the path
    // that the function F is given below.
    AddExpected(*library,
                std::make_unique<CFunctionDefinition>(
                    std::make_unique<CFunctionCodeHLSL>(functiontest::MakeHLSL(
                        "Shade", "void", "out float4 Color, float x")),
                    "", ""));
    world = AddExpected(root, std::make_unique<CPlainParentComponent>("World"));
    AddExpected(*world, std::make_unique<CConstant<CScalarValue<4>>>("X"));
    auto function = std::make_unique<CFunction>(
        CComponentPath("/Definition/Function/Lib/Shade"), "F");
    // The path goes through the parent, so X and F have to be siblings under world.
    function->AddReferenceString("x", "Parent/X");
    AddExpected(*world, std::move(function));
    // The output Color has no entry in the sources map; the tests reach it through this reader,
    // under the name FunctionOutput in SourceContext.
    reader = AddExpected(*world, std::make_unique<functiontest::CReader>(
                                     "Read", "Parent/F/Color"));

    Source(std::make_unique<CConstant<CVectorValue<4, 4>>>(
        "Float4", CVectorValue<4, 4>{1, 2, 3, 4}));
    // Uint3 and Float3 hold the same numbers and differ only in scalar type. ThreadGroupSize tells
    // them apart: Uint3 gives numthreads(8,8,1), Float3 gives numthreads(0,0,0).
    Source(std::make_unique<CDefine<CVectorValue<3, 2>>>(
        "Uint3", CVectorValue<3, 2>{8, 8, 1}));
    Source(std::make_unique<CDefine<CVectorValue<3, 4>>>(
        "Float3", CVectorValue<3, 4>{8, 8, 1}));
    // Also serves as the mismatched source: Define, ThreadID and ThreadGroupSize are expected to
    // make nothing from it.
    Source(std::make_unique<CGroupsharedData>("Cache", Float4()));
    // This vertex data carries a declaration to hand on. NoVertex below has none, which is the
    // case where the VertexData declarator makes nothing.
    Source(std::make_unique<shaderdoubles::CTestVertexData>(
        "Vertex", std::make_unique<CParameterDeclarationHLSL>(
                      "in ", ":POSITION", "ParameterList")));
    Source(std::make_unique<shaderdoubles::CTestVertexData>("NoVertex"));
    // Kinds 0 to 3 each have a semantic in the table of MadeDeclarations. Kind 4 is the first one
    // past them and must give no declaration.
    for (std::uint32_t kind = 0; kind < 5; ++kind)
      Source(std::make_unique<CThreadIDData>("Thread" + std::to_string(kind),
                                             kind));

    // The flag decides the direction of an interpolator: Sending (true) is declared with out,
    // Receiving (false) with in.
    for (const bool output : {false, true}) {
      const std::string name = output ? "Sending" : "Receiving";
      parameters[name] = AddExpected(
          *world,
          std::make_unique<shaderdoubles::CTestParameter>(name, output));
    }

    // These declarators share one component template and differ only in the context class it
    // creates. The ones from Target on are component classes of their own.
    Declarator<CConstantDeclaratorContextHLSL>("Constant");
    Declarator<CDefineDeclaratorContextHLSL>("Define");
    Declarator<CSamplerDeclaratorContextHLSL>("Sampler");
    Declarator<CVertexDataDeclaratorContextHLSL>("VertexData");
    Declarator<CInterpolatorDeclaratorContextHLSL>("Interpolator");
    Declarator<CGeometryInterpolatorDeclaratorContextHLSL>(
        "GeometryInterpolator");
    Declarator<CThreadIDDeclaratorContextHLSL>("ThreadID");
    Declarator<CGroupsharedDataDeclaratorContextHLSL>("Groupshared");
    Declarator<CThreadGroupSizeDeclaratorContextHLSL>("ThreadGroupSize");
    Declarator<CDummyDeclaratorContextHLSL>("Dummy");
    Declarator<CConstantBufferDeclaratorContextHLSL>("ConstantBuffer");
    Declarator<CInOutDeclaratorContextHLSL>("InOut");
    Declarator<CGeometryStreamDeclaratorContextHLSL>("GeometryStream");
    Declarator<CReadWriteTextureDeclaratorContextHLSL>("ReadWriteTexture");
    declarators["Target"] =
        AddExpected(*world, std::make_unique<COutputDeclaratorHLSL>(
                                "Target", "SV_TARGET", Float4()));
    // Has no output type, so its text keeps the placeholder $(Type), where Target spells out
    // float4.
    declarators["Position"] = AddExpected(
        *world,
        std::make_unique<COutputDeclaratorHLSL>("Position", "SV_POSITION"));
    // An array type shows that the size goes behind the identifier: float4 $(Identifier)[2].
    declarators["Weights"] =
        AddExpected(*world, std::make_unique<COutputDeclaratorHLSL>(
                                "Weights", "SV_TARGET",
                                std::make_unique<CArrayType>(Float4(), 2)));
    declarators["PostGeometry"] =
        AddExpected(*world, std::make_unique<CPostGeometryOutputDeclaratorHLSL>(
                                "PostGeometry", "TEXCOORD"));
    declarators["Discard"] = AddExpected(
        *world, std::make_unique<CDiscardOutputDeclaratorHLSL>("Discard"));
  }

  // The name is both the component's name and the key in the map, so it must be unused in both.
  // The map keeps a bare pointer to the component that is moved into world.
  template <class T> void Declarator(const std::string &name) {
    declarators[name] = AddExpected(
        *world, std::make_unique<CParameterDeclaratorTemplate<T>>(name));
  }
  void Source(std::unique_ptr<CDataSource> source) {
    // Copied before the move below, after which source no longer points to the component.
    const std::string name = source->GetName();
    sources[name] = AddExpected(*world, std::move(source));
  }

  // Three cases: an empty name gives null, which stands for no data source; FunctionOutput gives
  // what the reader holds; any other name must be a key of sources, since at() throws for an
  // unknown one.
  CDataSourceContext *SourceContext(const std::string &name) {
    if (name.empty())
      return nullptr;
    if (name == "FunctionOutput")
      return reader->GetSource();
    return dynamic_cast<CDataSourceContext *>(ContextOf(sources.at(name)));
  }

  // What the named declarator makes for the data source through the
  // parameter (names; empty for none).
  std::unique_ptr<CParameterDeclaration>
  Declare(const std::string &declarator, const std::string &source,
          std::uint32_t index = 0, const std::string &parameter = "") {
    auto *context = dynamic_cast<CParameterDeclaratorContext *>(
        ContextOf(declarators.at(declarator)));
    // A null result is a valid answer for some rows, so a missing context is reported as a failure
    // here before null is returned; otherwise it would pass for a declarator that makes nothing.
    EXPECT_TRUE(context) << declarator;
    if (!context)
      return nullptr;
    auto *parameterContext =
        parameter.empty() ? nullptr
                          : dynamic_cast<CPipelineStageParameterContext *>(
                                ContextOf(parameters.at(parameter)));
    return context->CreateDeclaration(identifier, parameterContext, index,
                                      SourceContext(source));
  }

  CRoot root{"Root"};
  CPlainParentComponent *world = nullptr;
  functiontest::CReader *reader = nullptr;
  // The three maps hold bare pointers into the tree under root, so they are good only while those
  // components stay in it.
  std::map<std::string, CComponent *> declarators;
  std::map<std::string, CComponent *> sources;
  std::map<std::string, CComponent *> parameters;
  // Declarators never read it.
  const SIdentifier identifier{"Identifier", 0, Float4()};
};

TEST_F(DeclaratorFamilyTest, MadeDeclarations) {
  // The last three fields have defaults because rows that expect null, a sampler or a discard
  // declaration are not compared by text, section or assignment.
  struct SRow {
    const char *Declarator;
    const char *Source;
    const char *Parameter;
    std::uint32_t Index;
    EMade Made;
    const char *Text = "";
    const char *Section = "";
    bool Assigns = false;
  };
  // The expected texts keep the $(...) placeholders, because the declaration text is compared
  // before anything is put in their place. The rows store c_str() pointers into these strings, so
  // the strings must stay alive and unchanged until the loop ends.
  const std::string tmpl = "$(Type) $(Identifier)$(ArraySuffix)";
  const std::string uniform = "uniform " + tmpl;
  // The number after the semantic is the index given to Declare: 3 gives TEXCOORD3, and 12 in the
  // geometry text below checks an index of two digits.
  const std::string outTexcoord = "out " + tmpl + ":TEXCOORD3";
  const std::string inTexcoord = "in " + tmpl + ":TEXCOORD3";
  const std::string geometry = tmpl + ":TEXCOORD12";
  const std::string inPosition = "in " + tmpl + ":POSITION";
  const std::string position = "out " + tmpl + ":SV_POSITION0";
  const std::string inout = "inout " + tmpl;
  const std::string readWrite = tmpl + ";";
  const std::string dispatch = tmpl + ":SV_DispatchThreadID";
  const std::string group = tmpl + ":SV_GroupID";
  const std::string groupThread = tmpl + ":SV_GroupThreadID";
  const std::string groupIndex = tmpl + ":SV_GroupIndex";
  // PostGeometry and Groupshared write the source's own name, Color or Cache, where the other
  // texts with a name keep $(Identifier). ConstantBuffer makes the bare declaration, while
  // ReadWriteTexture adds a semicolon. Define writes the value with six decimals. A declarator
  // that needs a source has rows with none or an unfitting one, and these expect null.
  const SRow rows[] = {
      {"Constant", "", "", 0, kMadeTemplate, uniform.c_str(), "ParameterList",
       true},
      {"Define", "Float4", "", 0, kMadeTemplate,
       "#define $(Identifier) "
       "float4(1.000000,2.000000,3.000000,4.000000)",
       "GlobalDeclarationList", true},
      {"Define", "Cache", "", 0, kMadeNull},
      {"Define", "", "", 0, kMadeNull},
      {"Sampler", "", "", 0, kMadeSampler},
      {"VertexData", "Vertex", "", 0, kMadeTemplate, inPosition.c_str(),
       "ParameterList", true},
      {"VertexData", "NoVertex", "", 0, kMadeNull},
      {"VertexData", "Float4", "", 0, kMadeNull},
      {"VertexData", "", "", 0, kMadeNull},
      {"Interpolator", "", "Sending", 3, kMadeTemplate, outTexcoord.c_str(),
       "ParameterList", true},
      {"Interpolator", "", "Receiving", 3, kMadeTemplate, inTexcoord.c_str(),
       "ParameterList", true},
      {"GeometryInterpolator", "", "", 12, kMadeTemplate, geometry.c_str(),
       "GeometryStructure", true},
      {"PostGeometry", "FunctionOutput", "", 2, kMadeTemplate,
       "$(Type) Color:TEXCOORD2", "GeometryStructure", true},
      {"PostGeometry", "Float4", "", 2, kMadeNull},
      {"PostGeometry", "", "", 2, kMadeNull},
      {"Target", "", "", 0, kMadeTemplate,
       "out float4 $(Identifier):SV_TARGET0", "ParameterList", true},
      {"Position", "", "", 0, kMadeTemplate, position.c_str(), "ParameterList",
       true},
      {"Weights", "", "", 1, kMadeTemplate,
       "out float4 $(Identifier)[2]:SV_TARGET1", "ParameterList", true},
      {"ThreadID", "Thread0", "", 0, kMadeTemplate, dispatch.c_str(),
       "ParameterList", true},
      {"ThreadID", "Thread1", "", 0, kMadeTemplate, group.c_str(),
       "ParameterList", true},
      {"ThreadID", "Thread2", "", 0, kMadeTemplate, groupThread.c_str(),
       "ParameterList", true},
      {"ThreadID", "Thread3", "", 0, kMadeTemplate, groupIndex.c_str(),
       "ParameterList", true},
      {"ThreadID", "Thread4", "", 0, kMadeNull},
      {"ThreadID", "Cache", "", 0, kMadeNull},
      {"ThreadID", "", "", 0, kMadeNull},
      {"Groupshared", "Cache", "", 0, kMadeTemplate,
       "groupshared $(Type) Cache$(ArraySuffix);", "GlobalDeclarationList",
       false},
      {"Groupshared", "", "", 0, kMadeNull},
      {"ThreadGroupSize", "Uint3", "", 0, kMadeTemplate, "[numthreads(8,8,1)]",
       "MainFunctionAnnotation", false},
      {"ThreadGroupSize", "Float3", "", 0, kMadeTemplate, "[numthreads(0,0,0)]",
       "MainFunctionAnnotation", false},
      {"ThreadGroupSize", "Cache", "", 0, kMadeNull},
      {"ThreadGroupSize", "", "", 0, kMadeNull},
      {"Dummy", "", "", 0, kMadeTemplate, "", "Dummy", false},
      {"ConstantBuffer", "", "", 0, kMadeTemplate, tmpl.c_str(),
       "ConstantBufferContent", true},
      {"InOut", "", "", 0, kMadeTemplate, inout.c_str(), "ParameterList", true},
      {"GeometryStream", "", "", 0, kMadeTemplate, inout.c_str(),
       "ParameterList", true},
      {"ReadWriteTexture", "", "", 0, kMadeTemplate, readWrite.c_str(),
       "GlobalDeclarationList", true},
      {"Discard", "", "", 0, kMadeDiscard},
  };
  // Without this check an unbound output would show up only as a null declaration in the
  // PostGeometry row, which hides the cause.
  ASSERT_TRUE(reader->GetSource()) << "the function output is not bound";
  for (const SRow &row : rows) {
    // Source and parameter are joined without a separator, which stays readable because no row
    // names both.
    const std::string where = std::string(row.Declarator) + " for " +
                              row.Source + row.Parameter + " at " +
                              std::to_string(row.Index);
    const std::unique_ptr<CParameterDeclaration> made =
        Declare(row.Declarator, row.Source, row.Index, row.Parameter);
    // The continue statements go on to the next row. Only a template declaration breaks out of the
    // switch and reaches the text comparisons below.
    switch (row.Made) {
    case kMadeNull:
      EXPECT_EQ(made, nullptr) << where;
      continue;
    case kMadeSampler:
      // Only the class is checked, as this declaration is not compared by text.
      EXPECT_TRUE(dynamic_cast<CSamplerDeclarationHLSL *>(made.get())) << where;
      continue;
    case kMadeDiscard:
      EXPECT_TRUE(dynamic_cast<CDiscardOutputDeclarationHLSL *>(made.get()))
          << where;
      continue;
    case kMadeTemplate:
      break;
    }
    const auto *declaration =
        dynamic_cast<const CParameterDeclarationHLSL *>(made.get());
    // Ends the whole test on a wrong class or null, since the next lines use the pointer. The
    // comparisons after it are EXPECTs, so one wrong text does not hide the other rows.
    ASSERT_TRUE(declaration) << where;
    EXPECT_EQ(declaration->GetDeclarationText(), row.Text) << where;
    EXPECT_EQ(declaration->GetSectionName(), row.Section) << where;
    EXPECT_EQ(declaration->RequiresOutputAssignment(), row.Assigns) << where;
  }
}

// An output declared wider than the value assigned to it gets the missing
// components as zeros, a fourth as 1; values as wide or wider, and types
// that are not vectors or scalars, are assigned unchanged.
TEST(OutputPadding, NarrowerValuesGetZerosAndAFourthOne) {
  const CVectorType float4(4, ORVSST_FLOAT);
  const CVectorType float2(2, ORVSST_FLOAT);
  // The field declared is a reference, so the two types above must outlive the rows. An empty
  // value means that no padding is made. Only the component counts matter: two halves are padded
  // like two floats, and a single uint like a single float. The 1 belongs to the fourth place
  // alone, so a scalar becomes (value,0,0,1) in a float4 but (value,0) in a float2.
  const struct {
    const CType &declared;
    std::unique_ptr<CType> assigned;
    const char *value;
  } rows[] = {
      {float4, std::make_unique<CScalarType>(ORVSST_FLOAT),
       "float4($(Value),0,0,1)"},
      {float4, std::make_unique<CVectorType>(2, ORVSST_FLOAT),
       "float4($(Value),0,1)"},
      {float4, std::make_unique<CVectorType>(3, ORVSST_FLOAT),
       "float4($(Value),1)"},
      {float4, std::make_unique<CVectorType>(2, ORVSST_HALF),
       "float4($(Value),0,1)"},
      {float4, std::make_unique<CScalarType>(ORVSST_UINT),
       "float4($(Value),0,0,1)"},
      {float4, std::make_unique<CVectorType>(4, ORVSST_FLOAT), ""},
      {float4, std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT), ""},
      {float4, std::make_unique<CArrayType>(Float4(), 2), ""},
      {float4, nullptr, ""},
      {float2, std::make_unique<CScalarType>(ORVSST_FLOAT),
       "float2($(Value),0)"},
      {float2, std::make_unique<CVectorType>(3, ORVSST_FLOAT), ""},
  };
  // Taken by reference because a row owns its assigned type and cannot be copied. One row has a
  // null type, hence the test for it in the message.
  for (const auto &row : rows)
    EXPECT_EQ(PaddedOutputValue(row.declared, row.assigned.get()), row.value)
        << row.declared.GetName() << " from "
        << (row.assigned ? row.assigned->GetName() : "nothing");
}

TEST_F(DeclaratorFamilyTest, DefineTextIsTakenWhenMade) {
  const std::unique_ptr<CParameterDeclaration> before =
      Declare("Define", "Float4");
  // The cast relies on SetUp having added Float4 as exactly this constant type; a change there
  // must be made here too.
  static_cast<CConstant<CVectorValue<4, 4>> *>(sources.at("Float4"))
      ->SetValue(CVectorValue<4, 4>{5, 6, 7, 8});
  // A second declaration is needed to show that the declarator reads the value anew at each call.
  // Without it, the unchanged first text could also mean that the new value was not taken over.
  const std::unique_ptr<CParameterDeclaration> after =
      Declare("Define", "Float4");
  ASSERT_TRUE(before && after);
  // The first declaration still shows 1 to 4 although the source now holds 5 to 8: the text was
  // fixed when the declaration was made.
  EXPECT_EQ(
      static_cast<CParameterDeclarationHLSL &>(*before).GetDeclarationText(),
      "#define $(Identifier) float4(1.000000,2.000000,3.000000,4.000000)");
  EXPECT_EQ(
      static_cast<CParameterDeclarationHLSL &>(*after).GetDeclarationText(),
      "#define $(Identifier) float4(5.000000,6.000000,7.000000,8.000000)");
}

TEST_F(DeclaratorFamilyTest, VertexDataHandsOnItsOwnCopy) {
  // Confirms that the source has a vertex data context, so a failure further down is not due to a
  // wrong test double.
  auto *context =
      dynamic_cast<CVertexDataContextBase *>(SourceContext("Vertex"));
  ASSERT_TRUE(context);
  const std::unique_ptr<CParameterDeclaration> first =
      Declare("VertexData", "Vertex");
  const std::unique_ptr<CParameterDeclaration> second =
      Declare("VertexData", "Vertex");
  ASSERT_TRUE(first && second);
  // Both declarations are alive here, so different addresses mean two objects. Compare giving 0
  // then shows that they are equal in content, so each caller can own its result.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->Compare(*second), 0);
}

TEST_F(DeclaratorFamilyTest, GeometryStreamAndInOutDeclareAlike) {
  // Three sources, among them none at all, times two indices make six pairs. The two declarators
  // are compared with each other, not with a fixed text, so a change to one of them alone fails
  // here.
  for (const char *source : {"", "Cache", "Thread3"})
    for (const std::uint32_t index : {0u, 7u}) {
      const auto inout = Declare("InOut", source, index, "Sending");
      const auto stream = Declare("GeometryStream", source, index, "Sending");
      ASSERT_TRUE(inout && stream);
      EXPECT_EQ(inout->Compare(*stream), 0);
      EXPECT_EQ(static_cast<CParameterDeclarationHLSL &>(*inout)
                    .RequiresOutputAssignment(),
                static_cast<CParameterDeclarationHLSL &>(*stream)
                    .RequiresOutputAssignment());
    }
  // Compares the characters, not the pointers. As the two classes declare alike, their names are
  // what keeps them apart.
  EXPECT_STRNE(CInOutDeclaratorContextHLSL::GetClassNameText(),
               CGeometryStreamDeclaratorContextHLSL::GetClassNameText());
}

// Each of the fourteen template instances: its registered name, and a copy
// through an archive of the same class.
template <class T> void ExpectRegisteredTemplate(const char *contextName) {
  // The name is put together from the context's class name, so the expected key follows one
  // pattern for all instances. Boost writes such a key into archives to find the class of an
  // object held by a base pointer; changing it makes stored archives unreadable.
  const std::string name =
      "CParameterDeclaratorTemplate<" + std::string(contextName) + ">";
  EXPECT_EQ(boost::serialization::guid<CParameterDeclaratorTemplate<T>>(),
            name);
  CParameterDeclaratorTemplate<T> declarator("HLSL");
  // Each pass checks one copy: the first went through a text archive, the second through a binary
  // one.
  for (const auto &read :
       {archivetest::ReadText(archivetest::WriteText(&declarator)),
        archivetest::ReadBinary(archivetest::WriteBinary(&declarator))}) {
    // Leaves only this function, so the test that calls it still goes on to the next instance.
    ASSERT_TRUE(read) << name;
    // typeid of the dereferenced pointer gives the class of the object itself, so a copy loaded as
    // some base class would fail.
    EXPECT_EQ(typeid(*read), typeid(declarator)) << name;
    EXPECT_EQ(read->GetName(), "HLSL") << name;
    // CreateContext returns a bare pointer that the caller owns, so it is put into a unique_ptr at
    // once. The exact class must be T, which shows that the loaded declarator still creates its
    // own kind of context.
    std::unique_ptr<CContext> context(read->CreateContext());
    EXPECT_EQ(typeid(*context), typeid(T)) << name;
  }
}

TEST(HLSLDeclarators, TemplateInstancesLoadUnderTheirRegisteredNames) {
// The # operator turns the argument into text, so the class and its expected name cannot drift
// apart through a typing error. A new declarator context needs a line of its own below.
#define GV_EXPECT_REGISTERED(Context)                                          \
  ExpectRegisteredTemplate<Context>(#Context)
  GV_EXPECT_REGISTERED(CConstantDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CDefineDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CSamplerDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CVertexDataDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CInterpolatorDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CConstantBufferDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CGroupsharedDataDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CThreadGroupSizeDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CThreadIDDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CReadWriteTextureDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CInOutDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CGeometryStreamDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CDummyDeclaratorContextHLSL);
  GV_EXPECT_REGISTERED(CGeometryInterpolatorDeclaratorContextHLSL);
#undef GV_EXPECT_REGISTERED
}

TEST(HLSLDeclarators, OutputDeclaratorsThroughArchives) {
  // The four objects cover an output type that is set, one that is null, and the two declarator
  // classes with contents of their own.
  const COutputDeclaratorHLSL typed("Color", "SV_TARGET",
                                    std::make_unique<CArrayType>(Float4(), 2));
  const COutputDeclaratorHLSL untyped("Position", "SV_POSITION");
  const CPostGeometryOutputDeclaratorHLSL postGeometry("Member", "TEXCOORD");
  const CDiscardOutputDeclaratorHLSL discard("Discard");
  // Fixes the order of the XML elements, which readers of stored archives depend on: the base
  // parts with the name come first, then the output type, then the semantic.
  EXPECT_TRUE(archivetest::InOrder(archivetest::WriteXml(&typed),
                                   {"<BaseType", "<BaseType", "<Name",
                                    "<pOutputType", "<Semantic>SV_TARGET<"}));
  EXPECT_TRUE(
      archivetest::InOrder(archivetest::WriteXml(&postGeometry),
                           {"<BaseType", "<Name", "<Semantic>TEXCOORD<"}));

  for (const auto &read : archivetest::ReadXmlAndBinary(typed)) {
    const auto *output =
        dynamic_cast<const COutputDeclaratorHLSL *>(read.get());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetName(), "Color");
    EXPECT_EQ(output->GetSemantic(), "SV_TARGET");
    // Checked before use, because a null type is a valid state, as the next loop shows.
    ASSERT_TRUE(output->GetOutputType());
    // The type's text comes in two parts, name and suffix, so that a declaration can put the
    // identifier between them.
    EXPECT_EQ(output->GetOutputType()->GetName() +
                  output->GetOutputType()->GetNameSuffix(),
              "float4[2]");
  }
  for (const auto &read : archivetest::ReadXmlAndBinary(untyped)) {
    const auto *output =
        dynamic_cast<const COutputDeclaratorHLSL *>(read.get());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetName(), "Position");
    EXPECT_EQ(output->GetSemantic(), "SV_POSITION");
    // The missing type must come back as null and not as some default type, as null is what makes
    // the declarator use the identifier's type.
    EXPECT_EQ(output->GetOutputType(), nullptr);
  }
  for (const auto &read : archivetest::ReadXmlAndBinary(postGeometry)) {
    const auto *output =
        dynamic_cast<const CPostGeometryOutputDeclaratorHLSL *>(read.get());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetName(), "Member");
    EXPECT_EQ(output->GetSemantic(), "TEXCOORD");
  }
  // Beside the class, the name is the only thing compared for this declarator.
  for (const auto &read : archivetest::ReadXmlAndBinary(discard)) {
    EXPECT_TRUE(dynamic_cast<const CDiscardOutputDeclaratorHLSL *>(read.get()));
    EXPECT_EQ(read->GetName(), "Discard");
  }
}

// A loaded output declarator whose stored output type was null declares
// with the identifier's type.
TEST(HLSLDeclarators, LoadedWithoutOutputTypeDeclaresTheIdentifierType) {
  CRoot root("Root");
  const COutputDeclaratorHLSL untyped("HLSL", "SV_POSITION");
  // The loaded copy has to join a tree first, because its context is then looked up from the child
  // found under root.
  ASSERT_TRUE(
      root.AddChild(archivetest::ReadXml(archivetest::WriteXml(&untyped))));
  auto *context = dynamic_cast<CParameterDeclaratorContext *>(
      ContextOf(FindChild(&root, "HLSL")));
  ASSERT_TRUE(context);
  // Everything but the index is left empty: a default identifier, no stage parameter and no data
  // source. The declarator must manage with its semantic and the index 5 alone.
  const auto made =
      context->CreateDeclaration(SIdentifier(), nullptr, 5, nullptr);
  const auto *declaration =
      dynamic_cast<const CParameterDeclarationHLSL *>(made.get());
  // Covers two failures at once: the dynamic_cast gives null both when nothing was made and when
  // the class is a different one.
  ASSERT_TRUE(declaration);
  // $(Type) and $(ArraySuffix) are still placeholders, so the type is filled in later from the
  // identifier. SV_POSITION and the index 5 give SV_POSITION5.
  EXPECT_EQ(declaration->GetDeclarationText(),
            "out $(Type) $(Identifier)$(ArraySuffix):SV_POSITION5");
}

} // namespace
