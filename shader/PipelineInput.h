// PipelineInput.h: the stage parameters through which outside data enters
// a stage (defines, constants, samplers, vertex data, the geometry stream,
// read-write textures, thread ids), one template instance per kind.
#ifndef GV_SHADER_PIPELINEINPUT_H
#define GV_SHADER_PIPELINEINPUT_H

#include "shader/PipelineStageParameter.h"

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Archives hold the pipeline parameter part as "BaseType".
class CPipelineInput : public CPipelineParameter {
public:
  ~CPipelineInput() override;

protected:
  CPipelineInput(const std::string &name, bool output, std::int32_t nParameter);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CPipelineInput)

// An input whose context is a new T; T provides its class name as static
// const char *GetClassNameText(). The archive key is
// "CPipelineInputTemplate<" + that name + ">"; archives hold the
// CPipelineInput part as "BaseType".
template <class T> class CPipelineInputTemplate : public CPipelineInput {
public:
  explicit CPipelineInputTemplate(const std::string &name, bool output = false,
                                  std::int32_t nParameter = -1)
      : CPipelineInput(name, output, nParameter) {}
  ~CPipelineInputTemplate() override = default;
  CContext *CreateContext() override { return new T(); }

  static std::string GetCPipelineInputTemplateTypeName() {
    return "CPipelineInputTemplate<" + std::string(T::GetClassNameText()) + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

template <class T>
template <class Archive>
void CPipelineInputTemplate<T>::serialize(Archive &archive,
                                          const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPipelineInput>(*this));
}

// Every type is accepted; declarations check the data source again.
class CPipelineInputContext : public CPipelineParameterContext {
public:
  bool AcceptsType(const CType &type) override;
  std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(CDataSourceContext *dataSource,
                    const SIdentifier &identifier, std::uint32_t index,
                    CParameterDeclaratorContext *declarator) override;
  // Whether the shader setup sets the data source's value when drawing.
  virtual bool IsUniformInput() const = 0;
};

#define GV_DECLARE_INPUT_CONTEXT(Class)                                        \
  class Class : public CPipelineInputContext {                                 \
  public:                                                                      \
    static const char *GetClassNameText() { return #Class; }                   \
    bool AcceptsDataSource(CDataSourceContext *dataSource) override;           \
    bool IsUniformInput() const override;                                      \
  }

// A define data source.
GV_DECLARE_INPUT_CONTEXT(CDefineInputContext);
// A value whose element type is not void (constants and defines); uniform.
GV_DECLARE_INPUT_CONTEXT(CConstantInputContext);
// A sampler value; uniform.
GV_DECLARE_INPUT_CONTEXT(CSamplerInputContext);
// A vertex data context.
GV_DECLARE_INPUT_CONTEXT(CVertexInputContext);
// A geometry stream without data.
GV_DECLARE_INPUT_CONTEXT(CGeometryStreamInputContext);
// Read-write texture data; uniform.
GV_DECLARE_INPUT_CONTEXT(CReadWriteTextureInputContext);
// Thread-index data.
GV_DECLARE_INPUT_CONTEXT(CThreadIDInputContext);

#undef GV_DECLARE_INPUT_CONTEXT

#define GV_INPUT_KEY(Context)                                                  \
  GV_EXPORT_BUILT_KEY(GetCPipelineInputTemplateTypeName,                       \
                      CPipelineInputTemplate<Context>)
GV_INPUT_KEY(CDefineInputContext);
GV_INPUT_KEY(CConstantInputContext);
GV_INPUT_KEY(CSamplerInputContext);
GV_INPUT_KEY(CVertexInputContext);
GV_INPUT_KEY(CGeometryStreamInputContext);
GV_INPUT_KEY(CReadWriteTextureInputContext);
GV_INPUT_KEY(CThreadIDInputContext);
#undef GV_INPUT_KEY

#endif
