// PipelineOutput.h: the stage parameters through which a stage hands its
// results to the fixed parts of the pipeline (positions, colours, discarded
// pixels, read-write texture writes, the thread-group size, group-shared
// data).
#ifndef GV_SHADER_PIPELINEOUTPUT_H
#define GV_SHADER_PIPELINEOUTPUT_H

#include "shader/PipelineStageParameter.h"

#include "foundation/ShaderScalarType.h"

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Archives hold the pipeline parameter part as "BaseType".
class CPipelineOutput : public CPipelineParameter {
public:
  ~CPipelineOutput() override;

protected:
  CPipelineOutput(const std::string &name, bool output,
                  std::int32_t nParameter);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CPipelineOutput)

// An output whose context is a new T; T provides its class name as static
// const char *GetClassNameText(). The archive key is
// "CPipelineOutputTemplate<" + that name + ">"; archives hold the
// CPipelineOutput part as "BaseType".
template <class T> class CPipelineOutputTemplate : public CPipelineOutput {
public:
  explicit CPipelineOutputTemplate(const std::string &name, bool output = false,
                                   std::int32_t nParameter = -1)
      : CPipelineOutput(name, output, nParameter) {}
  ~CPipelineOutputTemplate() override = default;
  CContext *CreateContext() override { return new T(); }

  static std::string GetCPipelineOutputTemplateTypeName() {
    return "CPipelineOutputTemplate<" + std::string(T::GetClassNameText()) +
           ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

template <class T>
template <class Archive>
void CPipelineOutputTemplate<T>::serialize(Archive &archive,
                                           const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineOutput>(*this));
}

// A vector output: data of the scalar type (ORVSST_VOID: any) with
// nMinScalar to nMaxScalar scalars. Output is false. Archives hold the
// CPipelineOutput part as "BaseType", then "ScalarType" (int),
// "nMinScalar" and "nMaxScalar".
class CPipelineVectorOutput : public CPipelineOutput {
public:
  explicit CPipelineVectorOutput(
      const std::string &name, std::int32_t nParameter = -1,
      ORV_SHADER_SCALAR_TYPE scalarType = ORVSST_VOID,
      std::uint32_t nMinScalar = 0, std::uint32_t nMaxScalar = 0);
  ~CPipelineVectorOutput() override;
  CContext *CreateContext() override;

  ORV_SHADER_SCALAR_TYPE GetScalarType() const { return m_ScalarType; }
  std::uint32_t GetMinScalarCount() const { return m_nMinScalar; }
  std::uint32_t GetMaxScalarCount() const { return m_nMaxScalar; }

private:
  GV_DECLARE_SERIALIZE();

  ORV_SHADER_SCALAR_TYPE m_ScalarType;
  std::uint32_t m_nMinScalar;
  std::uint32_t m_nMaxScalar;
};

GV_EXPORT_KEY(CPipelineVectorOutput)

// Declarations are made without checking the data source again.
class CPipelineOutputContext : public CPipelineParameterContext {};

// The sum of the register sizes of the type; 0 for a negative register
// count.
std::uint32_t GetScalarCount(const CType &type);

#define GV_DECLARE_OUTPUT_CONTEXT(Class)                                       \
  class Class : public CPipelineOutputContext {                                \
  public:                                                                      \
    static const char *GetClassNameText() { return #Class; }                   \
    bool AcceptsDataSource(CDataSourceContext *dataSource) override;           \
    bool AcceptsType(const CType &type) override;                              \
  }

// A type of the output's scalar type and scalar count range.
GV_DECLARE_OUTPUT_CONTEXT(CPipelineVectorOutputContext);
// A read-write texture type.
GV_DECLARE_OUTPUT_CONTEXT(CReadWriteTextureOutputContext);
// A define of type uint3.
GV_DECLARE_OUTPUT_CONTEXT(CThreadGroupSizeOutputContext);
// Group-shared data, of any type.
GV_DECLARE_OUTPUT_CONTEXT(CGroupsharedDataOutputContext);

#undef GV_DECLARE_OUTPUT_CONTEXT

#define GV_OUTPUT_KEY(Context)                                                 \
  GV_EXPORT_BUILT_KEY(GetCPipelineOutputTemplateTypeName,                      \
                      CPipelineOutputTemplate<Context>)
GV_OUTPUT_KEY(CGroupsharedDataOutputContext);
GV_OUTPUT_KEY(CThreadGroupSizeOutputContext);
GV_OUTPUT_KEY(CReadWriteTextureOutputContext);
#undef GV_OUTPUT_KEY

#endif
