// ParameterDeclarator.cpp: the plain declarator component and its layout.
#include "shader/ParameterDeclarator.h"

#include "framework/ComponentArchive.h"

// Supplies the non-template base of the declarator components: construction, a plain context and
// the archive layout that each template instance nests as its own base part.
CParameterDeclarator::CParameterDeclarator(const std::string &name)
    : CParentComponent(name) {}

CParameterDeclarator::~CParameterDeclarator() = default;

// The result is no CParameterDeclaratorContext, so a cast to that class gives null for this base.
CContext *CParameterDeclarator::CreateContext() { return new CContext(); }

template <class Archive>
void CParameterDeclarator::serialize(Archive &archive,
                                     const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("ParameterDeclarator", CParameterDeclarator);
