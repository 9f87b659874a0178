// Material.h: a model's material, an instance of the model's material
// shader fed with its colours, and the numbered collection of a model's
// materials.
#ifndef GV_LIBRARY_MATERIAL_H
#define GV_LIBRARY_MATERIAL_H

#include "library/TNLShader.h"

#include "foundation/Color128Bit.h"

#include "framework/Collection.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <memory>
#include <string>

class CTexturePipeline;

// The level of a colour: (r + g + b) x 0.33333334 in single precision;
// alpha does not count.
float GetColorLevel(const SColor128Bit &color);

// Instantiates "/Definition/Model/MaterialShader". BuildReflectance and
// BuildEmission add the children that weight the light's radiance with the
// material's colours and give the result as "OutgoingRadiance". No fields;
// archives hold the CTNLShader part as "BaseType"; loading constructs it
// named "Material" with that path.
class CMaterial : public CTNLShader {
public:
  explicit CMaterial(const std::string &name = "Material");
  ~CMaterial() override;

  // The child "TexturePipeline", made empty when there is none; null when
  // a child of that name is of another class or the new one is refused.
  CTexturePipeline *GetTexturePipeline();

  // In one update scope: with a diffuse level above 0 the constant
  // "DiffuseAlbedoFactor" (the colour) and "DiffuseAlbedo" referring to it;
  // with a specular level above 0 the constant "SpecularAlbedoAndPower"
  // (r, g, b, power), its split "SplitSpecularAlbedoAndPower" and the
  // references "SpecularAlbedo" and "CosineLobePower"; then "CombineBRDF",
  // the radiance combiner of the positive terms, diffuse first.
  void BuildReflectance(const SColor128Bit &diffuse,
                        const SColor128Bit &specular, float specularPower);
  // In one update scope, after BuildReflectance: with an emitted level
  // above 0 the constant "EmittedRadiance" (r, g, b) and
  // "AddEmittedRadiance" adding it to the combined radiance, and
  // "OutgoingRadiance" referring to the sum; otherwise only
  // "OutgoingRadiance" referring to "CombineBRDF/CombinedRadiance".
  void BuildEmission(const SColor128Bit &emitted);

private:
  GV_DECLARE_SERIALIZE();
};

extern template class CTypedBinding<CContext, CMaterial>;

// The materials of a model: the child "Material" owns them under their
// names, and element i is "Material<i>" (required, resolved), a reference
// to "Material/" + the name of the material stored at i, whose component
// must be a CMaterial. Archives hold the CCollection<CParentComponent> part
// as "BaseType"; loading constructs it named "MaterialCollection" without
// elements and without "Material".
class CMaterialCollection : public CCollection<CParentComponent> {
public:
  // The elements and the empty child "Material".
  CMaterialCollection(std::uint32_t count, const std::string &name);
  // Neither elements nor "Material"; for loading.
  explicit CMaterialCollection(const std::string &name = "MaterialCollection");
  ~CMaterialCollection() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

  // Stores the material under "Material" (replacing one of the same name)
  // and points "Material<index>" at it, in one update scope. False, with
  // the material deleted, for no material, no "Material" child, an index
  // not below the element count or a material that cannot be added.
  bool SetMaterial(std::uint32_t index, std::unique_ptr<CMaterial> material);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CMaterial)
GV_EXPORT_KEY(CMaterialCollection)

#endif
