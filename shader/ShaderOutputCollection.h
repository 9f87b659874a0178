// ShaderOutputCollection.h: the shader outputs of a shader pack, bound by
// name, so that renderers and batches reach them by position or name.
#ifndef GV_SHADER_SHADEROUTPUTCOLLECTION_H
#define GV_SHADER_SHADEROUTPUTCOLLECTION_H

#include "render/ForwardTypedBindings.h"

#include "framework/NamedBinding.h"
#include "framework/NamedCollection.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <string>

class CShaderOutput;
class CShaderOutputContext;

extern template class CTypedBinding<CShaderOutputContext, CShaderOutput>;
extern template class CNamedBindingContext<CShaderOutputCollection>;

// Each element binds the shader output of its name, optional and compiled;
// default names "ShaderOutput%u". Its context is a plain CContext. Archives
// hold the named collection part as "BaseType".
class CShaderOutputCollection : public CNamedCollection<CParentComponent> {
public:
  explicit CShaderOutputCollection(const std::string &name);
  ~CShaderOutputCollection() override;

  CContextBinding *CreateNamedElementBinding(const std::string &name) override;
  // The element binding at the index; null from the element count on.
  virtual CContextBinding *GetElementBinding(std::uint32_t index) const;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderOutputCollection)
GV_EXPORT_BUILT_KEY(GetCNamedBindingTypeName,
                    CNamedBinding<CShaderOutputCollection>);

#endif
