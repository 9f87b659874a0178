// FunctionTestSupport.h: a type library that declares one structure, a
// component that reads data sources, and helpers that build and look at
// function implementations in the tests.
#ifndef GV_TESTS_FUNCTION_FUNCTIONTESTSUPPORT_H
#define GV_TESTS_FUNCTION_FUNCTIONTESTSUPPORT_H

#include "function/CPUFunction.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"
#include "framework/DataSourceContext.h"
#include "framework/PlainParentComponent.h"

#include "foundation/Structure.h"
#include "foundation/TypeLibrary.h"

#include "persistence/Archive.h"

#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace functiontest {

// Adds the child, expecting the parent to take it, and returns it.
template <class T>
T *AddExpected(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  EXPECT_TRUE(parent.AddChild(std::move(child)));
  return raw;
}

// Requires registration, so that its context and, through its optional
// bindings "In", "In1", "In2" ..., the data sources it reads are raised.
class CReader : public CPlainParentComponent {
public:
  CReader(const std::string &name, const std::vector<std::string> &sources)
      : CPlainParentComponent(name),
        m_table(&CComponent::GetStaticBindingTable()) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::string binding = i ? "In" + std::to_string(i) : "In";
      m_table.AddBinding(
          new CContextBinding(binding, true, ORVCS_COMPILED, false));
      AddReferenceString(binding, sources[i]);
    }
  }
  CReader(const std::string &name, const std::string &source)
      : CReader(name, std::vector<std::string>{source}) {}
  const CBindingTable &GetBindingTable() const override { return m_table; }
  bool RequiresRegistration() const override { return true; }

  // The data source context bound at the i-th source of the reader's first
  // context; null when there is none.
  CDataSourceContext *GetSource(std::size_t i = 0) const {
    if (GetContexts().empty())
      return nullptr;
    const std::vector<CContext *> &bound = GetContexts()[0]->GetBoundContexts();
    const std::size_t index = m_table.GetBaseBindingCount() + i;
    return index < bound.size()
               ? dynamic_cast<CDataSourceContext *>(bound[index])
               : nullptr;
  }

private:
  CBindingTable m_table;
};

// Declares the structure SLight alone.
class COneStructureLibrary : public CTypeLibrary {
public:
  COneStructureLibrary()
      : m_Light("SLight", "float3 Direction; float4 Color;", nullptr) {}

  std::unique_ptr<CType> CloneType(const std::string &name) const override {
    return name == "SLight" ? m_Light.Clone() : nullptr;
  }

private:
  CStructure m_Light;
};

inline CFunctionCodeHLSL MakeHLSL(const std::string &name,
                                  const std::string &returnType,
                                  const std::string &parameterText,
                                  const std::string &body = "") {
  static const COneStructureLibrary library;
  return CFunctionCodeHLSL(name, returnType, parameterText, body, &library);
}

// A definition of a void function with the parameters and, when given, the
// CPU implementation.
inline std::unique_ptr<CFunctionDefinition>
MakeDefinition(const std::string &name, const std::string &parameters,
               std::unique_ptr<CCPUFunction> implementation = nullptr) {
  auto definition = std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(MakeHLSL(name, "void", parameters)),
      "", "");
  if (implementation)
    definition->SetCPUImplementation(std::move(implementation));
  return definition;
}

// Name and suffix, the way a declaration prints the type; "" without type.
inline std::string FullName(const CType *type) {
  return type ? type->GetName() + type->GetNameSuffix() : std::string();
}

// The implementation written as a pointer into an XML archive.
inline std::string WriteXML(const CFunctionImplementation *implementation) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_xml_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Implementation", implementation);
  }
  return stream.str();
}

inline std::unique_ptr<CFunctionImplementation>
ReadXML(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_xml_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  RegisterAllTypes(archive);
  CFunctionImplementation *implementation = nullptr;
  archive >> boost::serialization::make_nvp("Implementation", implementation);
  return std::unique_ptr<CFunctionImplementation>(implementation);
}

// Reads back the XML archive of the implementation with the last `from`
// replaced by `to` (the class's own fields come last); none when `from` is
// not in the text.
inline std::unique_ptr<CFunctionImplementation>
ReadEdited(const CFunctionImplementation &implementation,
           const std::string &from, const std::string &to) {
  std::string text = WriteXML(&implementation);
  const std::size_t at = text.rfind(from);
  if (at == std::string::npos)
    return nullptr;
  text.replace(at, from.size(), to);
  return ReadXML(text);
}

} // namespace functiontest

#endif
