// ShaderOutput.h: CShaderOutput, the component that defines one GPU shader
// by connecting data of a shader pack to outputs of a pipeline, and its
// context, which holds the shader setup made for it.
#ifndef GV_RENDER_SHADEROUTPUT_H
#define GV_RENDER_SHADEROUTPUT_H

#include "render/ForwardTypedBindings.h"
#include "render/ShaderSetup.h"

#include "shader/ShaderOutputParameter.h"

#include "framework/BindingTable.h"
#include "framework/Collection.h"
#include "framework/Context.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/ComponentPath.h"
#include "foundation/TextFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CShaderManagerContext;
class CShaderPackContext;

extern template class CTypedBinding<CShaderPackContext, CComponent>;
extern template class CTypedBinding<CShaderManagerContext, CComponent>;
extern template class CTypedBinding<CContext, CShaderOutputParameter>;

// The context of a shader output: it owns the shader setup that its compile
// makes (none before). Registration succeeds without doing anything.
class CShaderOutputContext : public CContext {
public:
  CShaderOutputContext();
  // Deletes the shader setup.
  ~CShaderOutputContext() override;

  // Asks the shader manager context bound at "ShaderManager" for a shader
  // setup and keeps it. False, without a message, when no shader manager
  // context is bound; CCausalException when it is not the one bound at the
  // shader pack's "ShaderManager", and the errors of the shader creation.
  bool DoCompile() override;
  // Gives the setup's use of the shader cache entry back and deletes the
  // setup.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;
  // Outputs compiled together start their shaders' compiles together.
  bool PreparesCompileAhead() const override;
  // Asks the bound shader manager context to prepare the output's shader.
  void PrepareCompile() override;

  CShaderSetup *GetShaderSetup() const { return m_pShaderSetup.get(); }

protected:
  std::unique_ptr<CShaderSetup> m_pShaderSetup;
};

// The pipeline output path and index of a standard connection: kind 0 the
// projection-space position, 1 the discarded pixel, 2 and above the colour
// of render target kind - 2.
void GetStandardShaderOutput(std::uint32_t kind, CComponentPath &pipelineOutput,
                             std::int32_t &index);

// Binds its shader pack ("ShaderPack"), the pack's shader manager
// ("ShaderManager") and a pipeline ("Pipeline"); the children "Parameter%u"
// are its connections, each bound through the element of the same name.
// Archives hold the collection part as "BaseType".
//
// The table and everything that makes a shader output are inline: the
// shader pack and shader manager contexts and the pipeline are only
// declared here, so a shader output is made only where those classes exist.
class CShaderOutput : public CCollection<CParentComponent> {
public:
  class CShaderOutputTable : public CBindingTable {
  public:
    CShaderOutputTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          ShaderPack("ShaderPack", false, ORVCS_RESOLVED, false),
          ShaderManager("ShaderManager", false, ORVCS_COMPILED, false),
          Pipeline("Pipeline", false, ORVCS_DEPENDENCIES_COMPILED, false) {
      AddBinding(&ShaderPack);
      AddBinding(&ShaderManager);
      AddBinding(&Pipeline);
    }

    CTypedBinding<CShaderPackContext, CComponent> ShaderPack;
    CTypedBinding<CShaderManagerContext, CComponent> ShaderManager;
    CTypedBinding<CContext, CPipeline> Pipeline;
  };

  // Named "ShaderOutput", without references or parameters.
  CShaderOutput() : CShaderOutput(std::string("ShaderOutput")) {}
  // Named, without references or parameters: the start of a load.
  explicit CShaderOutput(const std::string &name)
      : CCollection<CParentComponent>(name) {
    GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
  }
  // All paths are read from the shader output; the shader manager is the
  // pack's "ShaderManager". Each non-empty source is connected, in the
  // order position, colour of render target 0, discarded pixel.
  CShaderOutput(const std::string &name, const CComponentPath &shaderPack,
                const CComponentPath &positionSource,
                const CComponentPath &colorSource,
                const CComponentPath &discardSource,
                const CComponentPath &pipeline)
      : CShaderOutput(name) {
    AddReference("ShaderPack", shaderPack);
    AddReference("ShaderManager", CComponentPath("ShaderPack/ShaderManager"));
    AddReference("Pipeline", pipeline);
    if (!positionSource.GetElements().empty())
      AddStandardParameter(0, positionSource);
    if (!colorSource.GetElements().empty())
      AddStandardParameter(2, colorSource);
    if (!discardSource.GetElements().empty())
      AddStandardParameter(1, discardSource);
  }
  ~CShaderOutput() override = default;

  static CShaderOutputTable &GetStaticBindingTable() {
    static CShaderOutputTable table;
    return table;
  }
  bool RequiresRegistration() const override { return false; }
  // A new CShaderOutputContext.
  CContext *CreateContext() override { return new CShaderOutputContext(); }
  // "Parameter%u", binding the parameter's context once it is compiled.
  CContextBinding *CreateElementBinding(std::uint32_t index) override {
    return new CTypedBinding<CContext, CShaderOutputParameter>(
        FormatString(true, "Parameter%u", index), false, ORVCS_COMPILED, false);
  }

  // Connects the source to a standard pipeline output
  // (GetStandardShaderOutput).
  void AddStandardParameter(std::uint32_t kind,
                            const CComponentPath &sourcePath) {
    CComponentPath pipelineOutput;
    std::int32_t index = 0;
    GetStandardShaderOutput(kind, pipelineOutput, index);
    AddParameter(pipelineOutput, sourcePath, index);
  }

  // Adds the parameter "Parameter%u" numbered with the current count,
  // replacing a child of that name, whose data source is the source under
  // the shader pack and whose pipeline output is the given one under the
  // pipeline; then one element more binds it.
  void AddParameter(const CComponentPath &pipelineOutputPath,
                    const CComponentPath &sourcePath, std::int32_t index) {
    const std::uint32_t n = GetElementCount();
    AddChild(std::make_unique<CShaderOutputParameter>(
        FormatString(true, "Parameter%u", n),
        CComponentPath::Append(CComponentPath("Parent/ShaderPack"), sourcePath),
        CComponentPath::Append(CComponentPath("Parent/Pipeline"),
                               pipelineOutputPath),
        index));
    SetCount(n + 1);
  }

private:
  GV_DECLARE_SERIALIZE();
};

template <class Archive>
void CShaderOutput::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
}

GV_EXPORT_KEY(CShaderOutput)

#endif
