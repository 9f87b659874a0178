// Sampler.h: the sampler, through which shaders read a texture with its
// sampler settings, its context, and its data source "SamplerData".
#ifndef GV_IMAGE_SAMPLER_H
#define GV_IMAGE_SAMPLER_H

#include "image/TextureBase.h"
#include "render/SamplerValue.h"

#include "framework/DataSource.h"
#include "framework/ParentComponent.h"

#include "foundation/ComponentPath.h"
#include "foundation/ElementFormat.h"

#include <string>
#include <vector>

class CBatchSetting;
class CBatchSetup;
class CSamplerContext;

extern template class CTypedBinding<CTextureBaseContext, CComponent>;
extern template class CTypedBinding<CSamplerContext, CComponent>;

// Binds its child "SamplerData", the texture through the reference child
// "Texture" and optionally its settings, the child setup "SamplerSetup".
// Archives hold the CParentComponent part as "BaseType", then
// "ForcedTexelType"; loading constructs it named "Sampler".
class CSampler : public CParentComponent {
public:
  class CSamplerTable : public CBindingTable {
  public:
    CSamplerTable();
    CTypedBinding<CSamplerDataContext, CComponent> SamplerData;
    CTypedBinding<CTextureBaseContext, CComponent> Texture;
    CTypedBinding<CBatchSetupContext, CComponent> SamplerSetup;
  };

  // Adds the child "SamplerData" and, unless the path is empty and
  // relative, the reference "Texture" to the path (read from the sampler).
  // The defaults are what loading starts from.
  explicit CSampler(const std::string &name = "Sampler",
                    const CComponentPath &texturePath = CComponentPath(),
                    SVectorType forcedTexelType = SVectorType());
  ~CSampler() override;

  static CSamplerTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;

  // With channels, the format shaders see instead of the texture's own.
  SVectorType ForcedTexelType;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSampler)

class CSamplerContext : public CContext {
public:
  ~CSamplerContext() override;

  // False when a setup of the chain holds a setting that is not a sampler
  // setting.
  bool DoCompile() override;

  // Appends the effective sampler settings: the sampler's own setup chain
  // overrides the chain of the texture's "SamplerSetup".
  void CollectBatchSettings(std::vector<CBatchSetting *> &settings) const;

private:
  // The texture's setup chain, then the sampler's own.
  std::vector<CBatchSetup *> GetSetupChain() const;
};

// The sampler as a shader input; type and value come from its context.
// Archives hold the CDataSource part as "BaseType"; loading constructs it
// named "SamplerData".
class CSamplerData : public CDataSource {
public:
  class CSamplerDataTable : public CBindingTable {
  public:
    CSamplerDataTable();
    CTypedBinding<CSamplerContext, CComponent> Parent;
  };

  explicit CSamplerData(const std::string &name = "SamplerData");
  ~CSamplerData() override;

  static CSamplerDataTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;
  // None: the type is known once a context compiled.
  std::unique_ptr<CType> CreateValueType() const override;
  const CValue *GetValue() const override;
  bool IsDefine() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSamplerData)

#endif
