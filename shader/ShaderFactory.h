// ShaderFactory.h: what the shader factory components of the back ends
// share: the directory into which generated programs are dumped, the
// shading-language child "HLSL" and the binding table; and the dump of one
// generated program.
#ifndef GV_SHADER_SHADERFACTORY_H
#define GV_SHADER_SHADERFACTORY_H

#include "render/Factory.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include <boost/filesystem/path.hpp>
#include <boost/serialization/assume_abstract.hpp>

#include <cstdint>
#include <string>

class CHighLevelShadingLanguageContext;

extern template class CTypedBinding<CHighLevelShadingLanguageContext,
                                    CComponent>;

// The factory of a back end's GPU shaders and shader setups, the child
// "ShaderFactory" of its device. Binds "Parent" (the device, resolved), then
// its child "HLSL" (compiled). Each back end derives its factory class with
// its own context; its archive layout is that of SerializeShaderFactory, so
// that no part of this class shows in archives.
class CShaderFactory : public CFactory {
public:
  class CShaderFactoryTable : public CBindingTable {
  public:
    CShaderFactoryTable();
    CTypedBinding<CHighLevelShadingLanguageContext, CComponent> HLSL;
  };

  ~CShaderFactory() override;

  static CShaderFactoryTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // The back end's shader factory context.
  CContext *CreateContext() override = 0;

  // The directory into which generated programs are written; empty: none
  // are written. Back ends read it anew for every stage they compile.
  boost::filesystem::path ShaderDirectory;

protected:
  // An empty shader directory. With addLanguage a CHighLevelShadingLanguage
  // "HLSL" becomes the only child; a factory made for a load has none.
  CShaderFactory(const std::string &name, bool addLanguage);

  // The layout of a back end's factory F, called from F's serialize:
  // "BaseType" (the CFactory part), then "ShaderDirectory" (a path). Defined
  // in shader/ShaderFactoryArchive.h.
  template <class Archive, class F>
  static void SerializeShaderFactory(Archive &archive, F &factory);
};

// Writes the generated program text of one stage into the directory under
// the name profile + "_%04u.fx" filled with the counter, which advances at
// every dump; each back end keeps one counter for the process. An empty
// directory writes nothing and leaves the counter alone. Missing parents
// of the directory are created; when that fails a warning is logged and the
// dump goes on. Returns the path of the written file, or the empty path when
// nothing was written (no directory, or the file could not be written).
boost::filesystem::path
DumpGeneratedShader(const boost::filesystem::path &directory,
                    const std::string &profile, const std::string &text,
                    std::uint32_t &counter);

#endif
