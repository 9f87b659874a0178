// ParameterDeclarator.h: declarator components, one per shading language
// under each stage parameter, and the abstract context that makes the
// parameter declarations.
#ifndef GV_SHADER_PARAMETERDECLARATOR_H
#define GV_SHADER_PARAMETERDECLARATOR_H

#include "shader/Identifier.h"
#include "shader/ParameterDeclaration.h"

#include "framework/Context.h"
#include "framework/ParentComponent.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstdint>
#include <memory>
#include <string>

class CDataSourceContext;
class CPipelineStageParameterContext;

// Makes the declaration of one data source of a stage parameter in the
// declarator's language.
class CParameterDeclaratorContext : public CContext {
public:
  // A new declaration, or null when this data source cannot be declared.
  // The index is the caller's: the use count of an input, the parameter
  // index of an output, the register of an interpolator.
  virtual std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(const SIdentifier &identifier,
                    CPipelineStageParameterContext *parameter,
                    std::uint32_t index, CDataSourceContext *dataSource) = 0;
};

// The base of the declarator components; its own context is a plain
// CContext. Archives hold the CParentComponent part as "BaseType".
class CParameterDeclarator : public CParentComponent {
public:
  explicit CParameterDeclarator(const std::string &name);
  ~CParameterDeclarator() override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CParameterDeclarator)

// A declarator whose context is a new T. T provides its class name as
// static const char *GetClassNameText(); the instance's archive key is
// "CParameterDeclaratorTemplate<" + that name + ">". Archives hold the
// CParameterDeclarator part as "BaseType".
template <class T>
class CParameterDeclaratorTemplate : public CParameterDeclarator {
public:
  explicit CParameterDeclaratorTemplate(const std::string &name)
      : CParameterDeclarator(name) {}
  ~CParameterDeclaratorTemplate() override = default;
  CContext *CreateContext() override { return new T(); }

  static std::string GetCParameterDeclaratorTemplateTypeName() {
    return "CParameterDeclaratorTemplate<" +
           std::string(T::GetClassNameText()) + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

template <class T>
template <class Archive>
void CParameterDeclaratorTemplate<T>::serialize(
    Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CParameterDeclarator>(*this));
}

#endif
