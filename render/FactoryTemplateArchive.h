// FactoryTemplateArchive.h: the archive layout of CFactoryTemplate<X>, for
// the sources that register an instance.
#ifndef GV_RENDER_FACTORYTEMPLATEARCHIVE_H
#define GV_RENDER_FACTORYTEMPLATEARCHIVE_H

#include "render/FactoryTemplate.h"

#include "framework/ComponentArchive.h"

template <class X>
template <class Archive>
void CFactoryTemplate<X>::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CFactory>(*this));
}

#endif
