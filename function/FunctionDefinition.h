// FunctionDefinition.h: a shader function as a component: its
// implementations per shading language, the parameter list derived from
// them, one binding per input and output and one output child per output.
#ifndef GV_FUNCTION_FUNCTIONDEFINITION_H
#define GV_FUNCTION_FUNCTIONDEFINITION_H

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/FunctionParameter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCPUFunction;
class CFunctionImplementation;
class CStageSettingContext;

extern template class CTypedBinding<CStageSettingContext, CComponent>;

// Bindings: "StageSetting" (class table), then one per input ("_in_" + name
// for an inout parameter, else the name) and one per output (the name), in
// the order of the input and output lists. Archives hold the
// CParentComponent part as "BaseType", then "vpImplementation", the
// implementations in language order.
class CFunctionDefinition : public CParentComponent {
public:
  class CFunctionTable : public CBindingTable {
  public:
    CFunctionTable();
    CTypedBinding<CStageSettingContext, CComponent> StageSetting;
  };
  // Languages in byte order, a prefix first.
  typedef std::map<std::string, std::unique_ptr<CFunctionImplementation>>
      CImplementationMap;

  // Empty, without Base0; for loading.
  explicit CFunctionDefinition(const std::string &name = "Function");
  // Named `name`, else after a valid implementation, else unnamed. A valid
  // implementation is kept; an invalid one (or null)
  // is destroyed on return. Adds Base0 to "Parent/Parent", the output children
  // and, for a non-empty stage name, a stage setting.
  CFunctionDefinition(std::unique_ptr<CFunctionImplementation> implementation,
                      const std::string &name, const std::string &stageName);
  ~CFunctionDefinition() override;

  static CFunctionTable &GetStaticBindingTable();
  // The per-instance table, based on the class table.
  const CBindingTable &GetBindingTable() const override;
  // A new CFunctionContext.
  CContext *CreateContext() override;

  // Derives parameters, name table, input and output lists and bindings
  // from the implementation first in language order; creates the output
  // children when asked (a taken name drops the child silently). Marks the
  // definition unresolved.
  void RebuildParameterBindings(bool createOutputs);

  // A copy of the implementation of exactly that language, or null.
  std::unique_ptr<CFunctionImplementation>
  CloneImplementation(const std::string &languageName) const;
  // Inserts under the implementation's language; false (the implementation
  // is destroyed) when the language is present already or it is null.
  bool
  AddImplementation(std::unique_ptr<CFunctionImplementation> implementation);

  bool FindParameterIndex(const std::string &name, std::uint32_t &index) const;
  // The position of the named parameter in the output list.
  bool FindOutputIndex(const std::string &name, std::uint32_t &position) const;
  // The parameter name at the output position; "" outside the list.
  std::string GetOutputName(std::uint32_t position) const;
  // The binding name of the input at the position; "" outside the list.
  std::string GetInputName(std::uint32_t position) const;

  const std::vector<SFunctionParameter> &GetParameters() const {
    return m_vParameter;
  }
  const std::vector<std::uint32_t> &GetInputIndices() const {
    return m_vInputIndex;
  }
  const std::vector<std::uint32_t> &GetOutputIndices() const {
    return m_vOutputIndex;
  }
  const CImplementationMap &GetImplementations() const {
    return m_implementations;
  }
  CCPUFunction *GetCPUImplementation() const {
    return m_pCPUImplementation.get();
  }
  // Replaces (and deletes) the CPU implementation and marks the definition
  // changed.
  void SetCPUImplementation(std::unique_ptr<CCPUFunction> implementation);

private:
  GV_DECLARE_SERIALIZE();
  template <class Archive> void Save(Archive &archive) const;
  template <class Archive> void Load(Archive &archive);

  CImplementationMap m_implementations;
  std::unique_ptr<CCPUFunction> m_pCPUImplementation;
  std::vector<SFunctionParameter> m_vParameter;
  std::vector<std::pair<std::string, std::uint32_t>> m_vParameterName;
  std::vector<std::uint32_t> m_vInputIndex;
  std::vector<std::uint32_t> m_vOutputIndex;
  CBindingTable m_bindingTable;
};

GV_EXPORT_KEY(CFunctionDefinition)

// Creates a CStageSetting "StageSetting" of the stage and adds it to the
// parent, replacing a child of that name.
bool AddStageSetting(CParentComponent &parent, const std::string &stageName);

#endif
