// PipelineInputOutputTest.cpp: which data sources each input and output
// kind accepts, uniform inputs, registered names and loaded fields.
#include "shader/ParameterDataSources.h"
#include "shader/PipelineInput.h"
#include "shader/PipelineOutput.h"

#include "render/SamplerValue.h"
#include "render/ThreadIDData.h"

#include "image/RenderTarget.h"

#include "framework/Component.h"
#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/Root.h"

#include "foundation/MatrixType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/shader/fakes/PipelineDoubles.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using shaderdoubles::ContextOf;
using shaderdoubles::CTypedSource;

// A data source whose value is a sampler value.
class CSamplerSource : public CDataSource {
public:
  explicit CSamplerSource(const std::string &name) : CDataSource(name) {}
  // There is no value type to look at, so the Sampler kind has to accept this source by its value
  // or its class. GetValue() returns the address of a member, which is valid only as long as the
  // source lives.
  std::unique_ptr<CType> CreateValueType() const override { return nullptr; }
  const CValue *GetValue() const override { return &m_value; }

private:
  CSamplerValue m_value;
};

// A geometry stream source that reports a null value type. The Stream row of the table still
// expects it to be accepted, so that check cannot depend on a type being present.
class CStreamSource : public CEmptyGeometryStreamDataBase {
public:
  explicit CStreamSource(const std::string &name)
      : CEmptyGeometryStreamDataBase(name) {}
  std::unique_ptr<CType> CreateValueType() const override { return nullptr; }
};

// Returns the vector type as a base pointer, so the result can be handed straight to the sources
// that take ownership of a CType.
std::unique_ptr<CType> Vector(std::uint32_t n, ORV_SHADER_SCALAR_TYPE type) {
  return std::make_unique<CVectorType>(n, type);
}

// One data source of every kind the table uses, and one parameter of every
// kind, all under one root.
class AcceptanceTest : public ::testing::Test {
protected:
  // Fills the two maps in step with the tree. A source and a parameter may share a map key, such
  // as "Define", because the maps are separate. Their components are siblings under one root, so
  // the parameter carries the prefix P and the names stay distinct.
  AcceptanceTest() {
    Source("Define", std::make_unique<CDefine<CScalarValue<4>>>(
                         "Define", CScalarValue<4>(1.0f)));
    Source("Constant",
           std::make_unique<CConstant<CVectorValue<4, 4>>>("Constant"));
    Source("Sampler", std::make_unique<CSamplerSource>("Sampler"));
    Source("Vertex",
           std::make_unique<shaderdoubles::CTestVertexData>("Vertex"));
    Source("Stream", std::make_unique<CStreamSource>("Stream"));
    Source("ReadWrite", std::make_unique<CReadWriteTextureData>("ReadWrite"));
    Source("ThreadID", std::make_unique<CThreadIDData>("ThreadID"));
    Source("Groupshared", std::make_unique<CGroupsharedData>(
                              "Groupshared", Vector(4, ORVSST_FLOAT)));
    // The sources from here to Float4x4 share one class and differ only in value type. A row that
    // accepts one and refuses another therefore shows a rule about the type and not about the
    // class of the source.
    Source("Float", std::make_unique<CTypedSource>(
                        "Float", std::make_unique<CScalarType>(ORVSST_FLOAT)));
    Source("Int2",
           std::make_unique<CTypedSource>("Int2", Vector(2, ORVSST_INT)));
    Source("Uint3",
           std::make_unique<CTypedSource>("Uint3", Vector(3, ORVSST_UINT)));
    Source("Float3",
           std::make_unique<CTypedSource>("Float3", Vector(3, ORVSST_FLOAT)));
    Source("Float4",
           std::make_unique<CTypedSource>("Float4", Vector(4, ORVSST_FLOAT)));
    Source("Int4",
           std::make_unique<CTypedSource>("Int4", Vector(4, ORVSST_INT)));
    Source("Float4x4",
           std::make_unique<CTypedSource>(
               "Float4x4", std::make_unique<CMatrixType>(4, 4, ORVSST_FLOAT)));
    // This source has no value type at all. The Color, Position, ReadWriteOut and GroupSize kinds
    // are each tried with it and must answer false rather than read through the null type.
    Source("Untyped", std::make_unique<CTypedSource>("Untyped", nullptr, true));
    // A real CDefine of three components, used by two kinds: the Define input accepts it as it
    // accepts the scalar define, and GroupSize accepts it as its thread group size.
    Source("Uint3Define", std::make_unique<CDefine<CVectorValue<3, 2>>>(
                              "Uint3Define", CVectorValue<3, 2>()));
    // Carries the same third argument as Untyped but a signed vector type. GroupSize refuses it,
    // and it also refuses Uint3, which has the unsigned type without that argument.
    Source("Int3Define", std::make_unique<CTypedSource>(
                             "Int3Define", Vector(3, ORVSST_INT), true));
    // The value type is a read-write texture, but the source is not a CReadWriteTextureData. This
    // separates the two directions: ReadWriteOut accepts it by its type, while ReadWriteIn refuses
    // it and accepts only the ReadWrite source in the table.
    Source(
        "ReadWriteType",
        std::make_unique<CTypedSource>(
            "ReadWriteType", std::make_unique<CReadWriteTextureType>(
                                 std::make_unique<CScalarType>(ORVSST_FLOAT))));

    Parameter("Define",
              std::make_unique<CPipelineInputTemplate<CDefineInputContext>>(
                  "PDefine"));
    Parameter("Constant",
              std::make_unique<CPipelineInputTemplate<CConstantInputContext>>(
                  "PConstant"));
    Parameter("Sampler",
              std::make_unique<CPipelineInputTemplate<CSamplerInputContext>>(
                  "PSampler"));
    Parameter("Vertex",
              std::make_unique<CPipelineInputTemplate<CVertexInputContext>>(
                  "PVertex"));
    Parameter(
        "Stream",
        std::make_unique<CPipelineInputTemplate<CGeometryStreamInputContext>>(
            "PStream"));
    Parameter(
        "ReadWriteIn",
        std::make_unique<CPipelineInputTemplate<CReadWriteTextureInputContext>>(
            "PReadWriteIn"));
    Parameter("ThreadID",
              std::make_unique<CPipelineInputTemplate<CThreadIDInputContext>>(
                  "PThreadID"));
    // The last two numbers are the least and the greatest scalar count. With ORVSST_VOID the
    // scalar type is left open, so Float (1), Int2 (2), Uint3 (3) and Float4 (4) all fit, while
    // Float4x4 has 16 scalars and is refused.
    Parameter("Color", std::make_unique<CPipelineVectorOutput>(
                           "PColor", 8, ORVSST_VOID, 1, 4));
    // Equal limits demand exactly four scalars, and the scalar type is fixed to float. Float3 then
    // fails on the count and Int4 on the scalar type, so each refusal tests one condition.
    Parameter("Position", std::make_unique<CPipelineVectorOutput>(
                              "PPosition", 1, ORVSST_FLOAT, 4, 4));
    Parameter("ReadWriteOut",
              std::make_unique<
                  CPipelineOutputTemplate<CReadWriteTextureOutputContext>>(
                  "PReadWriteOut"));
    Parameter("GroupSize",
              std::make_unique<
                  CPipelineOutputTemplate<CThreadGroupSizeOutputContext>>(
                  "PGroupSize"));
    Parameter("Groupshared",
              std::make_unique<
                  CPipelineOutputTemplate<CGroupsharedDataOutputContext>>(
                  "PGroupshared"));
  }

  // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
  // context is fetched once the component is in the tree.
  void Source(const std::string &key, std::unique_ptr<CComponent> source) {
    CComponent *raw = source.get();
    root.AddChild(std::move(source));
    // A context of another class gives a null entry instead of a crash here. The table test checks
    // for null before it uses the pointer.
    sources[key] = dynamic_cast<CDataSourceContext *>(ContextOf(raw));
  }
  // Works like Source(), but keeps the context as a stage parameter context, the common base
  // through which inputs and outputs are both asked.
  void Parameter(const std::string &key,
                 std::unique_ptr<CComponent> parameter) {
    CComponent *raw = parameter.get();
    root.AddChild(std::move(parameter));
    parameters[key] =
        dynamic_cast<CPipelineStageParameterContext *>(ContextOf(raw));
  }

  // The root owns every component. It is declared before the maps, so it is destroyed after them,
  // and the maps only hold plain pointers into its tree.
  CRoot root{"Root"};
  std::map<std::string, CDataSourceContext *> sources;
  std::map<std::string, CPipelineStageParameterContext *> parameters;
};

// Each kind gets at least one source it accepts and at least one it refuses. The refused ones are
// often near misses, so that a check that became too loose would show up in a row.
TEST_F(AcceptanceTest, EachKindAcceptsItsDataSources) {
  struct SCase {
    const char *Parameter;
    const char *Source;
    bool Accepted;
  };
  for (const SCase &c :
       std::vector<SCase>{{"Define", "Define", true},
                          {"Define", "Constant", false},
                          {"Define", "Uint3Define", true},
                          {"Constant", "Define", true},
                          {"Constant", "Constant", true},
                          {"Constant", "Sampler", false},
                          {"Constant", "Float", false},
                          {"Sampler", "Sampler", true},
                          {"Sampler", "Constant", false},
                          {"Vertex", "Vertex", true},
                          {"Vertex", "Float3", false},
                          {"Stream", "Stream", true},
                          {"Stream", "Vertex", false},
                          {"ReadWriteIn", "ReadWrite", true},
                          {"ReadWriteIn", "ReadWriteType", false},
                          {"ThreadID", "ThreadID", true},
                          {"ThreadID", "Uint3", false},
                          {"Color", "Float", true},
                          {"Color", "Int2", true},
                          {"Color", "Uint3", true},
                          {"Color", "Float4", true},
                          {"Color", "Float4x4", false},
                          {"Color", "Untyped", false},
                          {"Position", "Float4", true},
                          {"Position", "Float3", false},
                          {"Position", "Int4", false},
                          {"Position", "Untyped", false},
                          {"ReadWriteOut", "ReadWriteType", true},
                          {"ReadWriteOut", "Float4", false},
                          {"ReadWriteOut", "Untyped", false},
                          {"GroupSize", "Uint3Define", true},
                          {"GroupSize", "Uint3", false},
                          {"GroupSize", "Int3Define", false},
                          {"GroupSize", "Untyped", false},
                          {"Groupshared", "Groupshared", true},
                          {"Groupshared", "Float4", false}}) {
    // at() throws for an unknown key, so a misspelt name in the table fails the test. With
    // operator[] it would add a null entry and change the map instead.
    CPipelineStageParameterContext *parameter = parameters.at(c.Parameter);
    CDataSourceContext *source = sources.at(c.Source);
    ASSERT_TRUE(parameter && source) << c.Parameter << " " << c.Source;
    EXPECT_EQ(parameter->AcceptsDataSource(source), c.Accepted)
        << c.Parameter << " " << c.Source;
  }
  // A null source must be refused by all twelve parameters, inputs and outputs alike, so callers
  // may pass a failed lookup on without checking it first.
  for (const auto &parameter : parameters)
    EXPECT_FALSE(parameter.second->AcceptsDataSource(nullptr))
        << parameter.first;
}

// Covers the seven input kinds; the five outputs are left out because the question exists only on
// input contexts. Constants, samplers and read-write textures count as uniform, while defines,
// vertex data, streams and thread IDs do not.
TEST_F(AcceptanceTest, UniformInputs) {
  for (const auto &[key, uniform] :
       std::vector<std::pair<std::string, bool>>{{"Define", false},
                                                 {"Constant", true},
                                                 {"Sampler", true},
                                                 {"Vertex", false},
                                                 {"Stream", false},
                                                 {"ReadWriteIn", true},
                                                 {"ThreadID", false}}) {
    // The map stores the wider parameter context, so a cast down to the input context is needed.
    // It is null for anything that is not an input.
    auto *input = dynamic_cast<CPipelineInputContext *>(parameters.at(key));
    ASSERT_TRUE(input) << key;
    EXPECT_EQ(input->IsUniformInput(), uniform) << key;
  }
}

// Boost writes these names into archives to find the class of a polymorphic object when loading.
// Renaming a context class or changing how the name is put together would leave existing archives
// without a matching class, so the exact text is fixed here.
TEST(PipelineInputsOutputs, RegisteredNamesAreBuiltFromTheContextNames) {
  EXPECT_STREQ(
      boost::serialization::guid<CPipelineInputTemplate<CDefineInputContext>>(),
      "CPipelineInputTemplate<CDefineInputContext>");
  EXPECT_STREQ(boost::serialization::guid<
                   CPipelineInputTemplate<CThreadIDInputContext>>(),
               "CPipelineInputTemplate<CThreadIDInputContext>");
  EXPECT_STREQ(boost::serialization::guid<
                   CPipelineOutputTemplate<CThreadGroupSizeOutputContext>>(),
               "CPipelineOutputTemplate<CThreadGroupSizeOutputContext>");
  EXPECT_STREQ(boost::serialization::guid<CPipelineVectorOutput>(),
               "CPipelineVectorOutput");
}

TEST(PipelineInputsOutputs, LoadedInstancesKeepTheirStoredFields) {
  // The flag true and the count 3 are chosen so that the copy can be told apart from one that
  // ignored them. The copy is made through the base class, so its exact type has to survive as
  // well.
  CPipelineInputTemplate<CConstantInputContext> input("Constant", true, 3);
  std::unique_ptr<CComponent> copy(CopyComponentTree(&input));
  auto *read =
      dynamic_cast<CPipelineInputTemplate<CConstantInputContext> *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->IsOutput());
  EXPECT_EQ(read->GetParameterCount(), 3);
  EXPECT_EQ(read->GetName(), "Constant");

  // The four values after the name come back as parameter count, scalar type, least and greatest
  // scalar count. They all differ, so two fields swapped while loading would be noticed.
  CPipelineVectorOutput output("Color", 8, ORVSST_INT, 1, 4);
  std::unique_ptr<CComponent> outputCopy(CopyComponentTree(&output));
  auto *readOutput = dynamic_cast<CPipelineVectorOutput *>(outputCopy.get());
  ASSERT_TRUE(readOutput);
  EXPECT_EQ(readOutput->GetParameterCount(), 8);
  EXPECT_EQ(readOutput->GetScalarType(), ORVSST_INT);
  EXPECT_EQ(readOutput->GetMinScalarCount(), 1u);
  EXPECT_EQ(readOutput->GetMaxScalarCount(), 4u);
}

TEST(PipelineInputsOutputs, ScalarCounts) {
  EXPECT_EQ(GetScalarCount(CVectorType(4, ORVSST_FLOAT)), 4u);
  EXPECT_EQ(GetScalarCount(CVectorType(3, ORVSST_FLOAT)), 3u);
  // A matrix counts rows times columns, 4 * 4 = 16, a vector its components, and a plain scalar
  // one. The acceptance table relies on these counts when Color, with its limit of 4, refuses the
  // matrix.
  EXPECT_EQ(GetScalarCount(CMatrixType(4, 4, ORVSST_FLOAT)), 16u);
  EXPECT_EQ(GetScalarCount(CScalarType(ORVSST_FLOAT)), 1u);
}

} // namespace
