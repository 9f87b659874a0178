// ShaderOutputParameter.h: CShaderOutputParameter, one connection of a
// shader output: the data source that feeds a pipeline output, with the
// index that tells apart several uses of that output.
#ifndef GV_SHADER_SHADEROUTPUTPARAMETER_H
#define GV_SHADER_SHADEROUTPUTPARAMETER_H

#include "framework/BindingTable.h"
#include "framework/DataSourceContext.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/ComponentPath.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstdint>
#include <string>

class CPipelineOutputContext;

extern template class CTypedBinding<CDataSourceContext, CComponent>;
extern template class CTypedBinding<CPipelineOutputContext, CComponent>;

// Binds the data source at its reference "DataSource" and the pipeline
// output at "PipelineOutput"; its context is a plain CContext. Archives hold
// the CParentComponent part as "BaseType", then "iParameter" (unsigned).
//
// The table and everything that makes a parameter are inline: the pipeline
// output's context class is only declared here, so a parameter is made only
// where that class exists.
class CShaderOutputParameter : public CParentComponent {
public:
  class CShaderOutputParameterTable : public CBindingTable {
  public:
    CShaderOutputParameterTable()
        : CBindingTable(nullptr),
          DataSource("DataSource", false, ORVCS_COMPILED, false),
          PipelineOutput("PipelineOutput", false, ORVCS_COMPILED, false) {
      AddBinding(&DataSource);
      AddBinding(&PipelineOutput);
    }

    CTypedBinding<CDataSourceContext, CComponent> DataSource;
    CTypedBinding<CPipelineOutputContext, CComponent> PipelineOutput;
  };

  // An empty path adds no reference.
  CShaderOutputParameter(const std::string &name,
                         const CComponentPath &dataSourcePath,
                         const CComponentPath &pipelineOutputPath,
                         std::int32_t iParameter)
      : CParentComponent(name), m_iParameter(iParameter) {
    if (!dataSourcePath.GetElements().empty())
      AddReference("DataSource", dataSourcePath);
    if (!pipelineOutputPath.GetElements().empty())
      AddReference("PipelineOutput", pipelineOutputPath);
  }
  // No references, index 0: the start of a load.
  explicit CShaderOutputParameter(const std::string &name)
      : CParentComponent(name) {}
  ~CShaderOutputParameter() override = default;

  static CShaderOutputParameterTable &GetStaticBindingTable() {
    static CShaderOutputParameterTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }

  // Tells apart outputs of the same pipeline output (for colours, the
  // render target).
  std::int32_t GetParameterIndex() const;

private:
  GV_DECLARE_SERIALIZE();

  std::int32_t m_iParameter = 0;
};

template <class Archive>
void CShaderOutputParameter::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  std::uint32_t stored = static_cast<std::uint32_t>(m_iParameter);
  archive &boost::serialization::make_nvp("iParameter", stored);
  if constexpr (Archive::is_loading::value)
    m_iParameter = static_cast<std::int32_t>(stored);
}

GV_EXPORT_KEY(CShaderOutputParameter)

#endif
