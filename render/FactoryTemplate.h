// FactoryTemplate.h: CFactoryTemplate<X>, the factory component whose
// context is a new X, one instance per back-end factory context class.
#ifndef GV_RENDER_FACTORYTEMPLATE_H
#define GV_RENDER_FACTORYTEMPLATE_H

#include "render/Factory.h"

#include "foundation/TypeNames.h"

#include <string>
#include <typeinfo>

// The name of X in the registered name of CFactoryTemplate<X>: its class
// name. Specialise it where a template instance registers another name.
template <class X> std::string GetFactoryContextTypeName() {
  return GetReadableClassName(typeid(X));
}

// Archives hold the CFactory part as "BaseType" and nothing else; a factory
// read from an archive is named "Factory" until its stored name is read.
// Each instance that archives use registers itself where X is defined:
//   GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName, CFactoryTemplate<X>);
// in a header, and GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<X>) in
// a source that includes render/FactoryTemplateArchive.h.
template <class X> class CFactoryTemplate : public CFactory {
public:
  explicit CFactoryTemplate(const std::string &name = "Factory")
      : CFactory(name) {}
  ~CFactoryTemplate() override = default;

  CContext *CreateContext() override { return new X(); }

  // "CFactoryTemplate<" + the name of X + ">".
  static std::string GetCFactoryTemplateTypeName() {
    return "CFactoryTemplate<" + GetFactoryContextTypeName<X>() + ">";
  }

private:
  GV_DECLARE_SERIALIZE();
};

#endif
