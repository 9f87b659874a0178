// ShaderFactoryArchive.h: the archive layout of the back ends' shader
// factories, for the sources that register one.
#ifndef GV_SHADER_SHADERFACTORYARCHIVE_H
#define GV_SHADER_SHADERFACTORYARCHIVE_H

#include "shader/ShaderFactory.h"

#include "application/FilePathArchive.h"

#include "framework/ComponentArchive.h"

template <class Archive, class F>
void CShaderFactory::SerializeShaderFactory(Archive &archive, F &factory) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CFactory>(factory));
  archive &boost::serialization::make_nvp("ShaderDirectory",
                                          factory.ShaderDirectory);
}

#endif
