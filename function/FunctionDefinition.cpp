// FunctionDefinition.cpp: function definitions, their bindings, output
// children and archive layout.
#include "function/FunctionDefinition.h"

#include "function/CPUFunction.h"
#include "function/FunctionContext.h"
#include "function/FunctionImplementation.h"
#include "function/FunctionOutputData.h"
#include "function/StageSetting.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "persistence/Vector.h"

#include <algorithm>
#include <optional>

// Keeps the implementations of a function by language and derives its parameters, bindings and
// output children from the first of them. RebuildParameterBindings does this once the
// implementations are in place, from the constructor and from Load, and the name and index lookups
// read the lists it fills. CFunctionContext finds its slots by the order made there: base
// bindings, then inputs, then outputs. The CPU implementation is set separately and is not written
// to the archive.
template class CTypedBinding<CStageSettingContext, CComponent>;

CFunctionDefinition::CFunctionTable::CFunctionTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      StageSetting("StageSetting", true, ORVCS_DEFINED, false) {
  AddBinding(&StageSetting);
}

CFunctionDefinition::CFunctionTable &
CFunctionDefinition::GetStaticBindingTable() {
  // One table serves all definitions as the base of their own tables. It is built on the first
  // call, so it can be used while other statics are being initialised.
  static CFunctionTable table;
  return table;
}

CFunctionDefinition::CFunctionDefinition(const std::string &name)
    : CParentComponent(name), m_bindingTable(&GetStaticBindingTable()) {}

CFunctionDefinition::CFunctionDefinition(
    std::unique_ptr<CFunctionImplementation> implementation,
    const std::string &name, const std::string &stageName)
    : CParentComponent(""), m_bindingTable(&GetStaticBindingTable()) {
  // Worked out before the move below, after which the pointer is null.
  const bool valid = implementation && implementation->IsValid();
  // A given name wins over that of the implementation; with neither, the name stays empty.
  if (!name.empty())
    SetName(name);
  else if (valid)
    SetName(implementation->GetName());
  AddParentBaseReference(0);
  if (valid)
    AddImplementation(std::move(implementation));
  // Must follow AddImplementation, as the parameters are read from the stored implementation.
  // Without one the definition has no parameters.
  RebuildParameterBindings(true);
  if (!stageName.empty())
    AddStageSetting(*this, stageName);
}

CFunctionDefinition::~CFunctionDefinition() {
  // The contexts read the bindings and the CPU implementation: they go
  // while both still exist.
  DestroyContexts();
}

const CBindingTable &CFunctionDefinition::GetBindingTable() const {
  return m_bindingTable;
}

CContext *CFunctionDefinition::CreateContext() {
  return new CFunctionContext();
}

bool CFunctionDefinition::AddImplementation(
    std::unique_ptr<CFunctionImplementation> implementation) {
  if (!implementation)
    return false;
  // Read before the pointer is moved: within one call the order of the arguments is not fixed, and
  // the move could come first.
  const std::string language = implementation->GetLanguageName();
  // The first implementation of a language stays; a second one is not filed and the result is
  // false.
  return m_implementations.emplace(language, std::move(implementation)).second;
}

void CFunctionDefinition::RebuildParameterBindings(bool createOutputs) {
  // Clearing comes before the early return, so a definition without implementations ends up with
  // empty lists and only the base bindings.
  m_vParameter.clear();
  m_vParameterName.clear();
  m_vInputIndex.clear();
  m_vOutputIndex.clear();
  m_bindingTable.Clear();
  m_bindingTable.SetBaseTable(&GetStaticBindingTable());
  if (m_implementations.empty())
    return;

  // Only the first implementation in the map supplies the signature; the others are not compared
  // with it.
  m_vParameter = m_implementations.begin()->second->GetParameters();
  for (std::uint32_t i = 0; i < m_vParameter.size(); ++i) {
    m_vParameterName.emplace_back(m_vParameter[i].Name, i);
    const std::int32_t modifier = m_vParameter[i].InputModifier;
    // A parameter with modifier 3 goes into both lists. Modifiers 1, 3, 2 give the inputs 0, 1 and
    // the outputs 1, 2.
    if (modifier == 1 || modifier == 3)
      m_vInputIndex.push_back(i);
    if (modifier == 2 || modifier == 3)
      m_vOutputIndex.push_back(i);
  }
  // FindParameterIndex searches by halving and needs this order. Equal names are ordered by index,
  // so the lowest index is found.
  std::sort(m_vParameterName.begin(), m_vParameterName.end());

  std::optional<CUpdateScope> scope;
  if (createOutputs) {
    // Stays open until the function returns, so it covers the new children, the bindings and
    // MarkUnresolved.
    scope.emplace();
    for (std::uint32_t k = 0; k < m_vOutputIndex.size(); ++k) {
      auto output = std::make_unique<CFunctionOutputData>(GetOutputName(k));
      // On success the parent owns the output and the pointer is released; on failure the unique
      // pointer destroys it.
      if (output->SetParent(this))
        output.release();
    }
  }
  // Inputs must be added before outputs, because CFunctionContext counts its slots in that order.
  for (std::uint32_t j = 0; j < m_vInputIndex.size(); ++j)
    m_bindingTable.AddBinding(new CTypedBinding<CDataSourceContext, CComponent>(
        GetInputName(j),
        m_vParameter[m_vInputIndex[j]].DefaultValueAvailable != 0,
        ORVCS_COMPILED, false));
  for (std::uint32_t k = 0; k < m_vOutputIndex.size(); ++k)
    m_bindingTable.AddBinding(
        new CTypedBinding<CFunctionOutputContext, CComponent>(
            GetOutputName(k),
            m_vParameter[m_vOutputIndex[k]].DefaultValueAvailable != 0,
            ORVCS_RESOLVED, false));
  MarkUnresolved();
}

std::unique_ptr<CFunctionImplementation>
CFunctionDefinition::CloneImplementation(
    const std::string &languageName) const {
  auto found = m_implementations.find(languageName);
  if (found == m_implementations.end())
    return nullptr;
  return found->second->Clone();
}

bool CFunctionDefinition::FindParameterIndex(const std::string &name,
                                             std::uint32_t &index) const {
  auto found =
      std::lower_bound(m_vParameterName.begin(), m_vParameterName.end(), name,
                       [](const auto &entry, const std::string &key) {
                         return entry.first < key;
                       });
  // The search gives the first name not less than the key, which may be a different one: looking
  // for "b" among "a" and "c" stops at "c".
  if (found == m_vParameterName.end() || found->first != name)
    return false;
  index = found->second;
  return true;
}

bool CFunctionDefinition::FindOutputIndex(const std::string &name,
                                          std::uint32_t &position) const {
  std::uint32_t index = 0;
  if (!FindParameterIndex(name, index))
    return false;
  // A pure input has a parameter index but is not in this list, so it gives false and leaves
  // position unchanged.
  auto found = std::find(m_vOutputIndex.begin(), m_vOutputIndex.end(), index);
  if (found == m_vOutputIndex.end())
    return false;
  position = static_cast<std::uint32_t>(found - m_vOutputIndex.begin());
  return true;
}

std::string CFunctionDefinition::GetOutputName(std::uint32_t position) const {
  if (position >= m_vOutputIndex.size())
    return std::string();
  return m_vParameter[m_vOutputIndex[position]].Name;
}

std::string CFunctionDefinition::GetInputName(std::uint32_t position) const {
  if (position >= m_vInputIndex.size())
    return std::string();
  const SFunctionParameter &parameter = m_vParameter[m_vInputIndex[position]];
  // An inout parameter has an input and an output binding; the prefix on the input side keeps
  // their names apart, while the output keeps the plain name.
  if (parameter.InputModifier == 3)
    return GetInputNamePrefix() + parameter.Name;
  return parameter.Name;
}

void CFunctionDefinition::SetCPUImplementation(
    std::unique_ptr<CCPUFunction> implementation) {
  // Destroys the previous implementation; null just removes it. Evaluation records reach it
  // through the definition at each call, so none keeps a pointer to the old one.
  m_pCPUImplementation = std::move(implementation);
  MarkChanged();
}

template <class Archive>
void CFunctionDefinition::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  // Chosen at compile time, since Save uses << and Load uses >>, and an archive of one direction
  // need not offer the other.
  if constexpr (Archive::is_saving::value)
    Save(archive);
  else
    Load(archive);
}

template <class Archive>
void CFunctionDefinition::Save(Archive &archive) const {
  // Plain pointers for the archive only; the map keeps the ownership.
  std::vector<CFunctionImplementation *> implementations;
  for (const auto &entry : m_implementations)
    implementations.push_back(entry.second.get());
  archive << boost::serialization::make_nvp("vpImplementation",
                                            implementations);
}

template <class Archive> void CFunctionDefinition::Load(Archive &archive) {
  std::vector<CFunctionImplementation *> implementations;
  try {
    archive >>
        boost::serialization::make_nvp("vpImplementation", implementations);
  } catch (...) {
    // The pointers read before the failure have no owner yet and would leak.
    for (CFunctionImplementation *implementation : implementations)
      delete implementation;
    throw;
  }
  // Each pointer gets an owner here; a null is ignored and a repeated language is destroyed.
  for (CFunctionImplementation *implementation : implementations)
    AddImplementation(std::unique_ptr<CFunctionImplementation>(implementation));
  // The parameter lists and bindings are not archived, so they are derived again; false means that
  // no output children are created here.
  RebuildParameterBindings(false);
}

GV_REGISTER_COMPONENT("Function", CFunctionDefinition);

bool AddStageSetting(CParentComponent &parent, const std::string &stageName) {
  // The child is given the same name as the StageSetting binding; the result is that of AddChild.
  return parent.AddChild(
      std::make_unique<CStageSetting>(stageName, "StageSetting"));
}
