// Sampler.cpp: samplers, their settings chain and compile check, sampler
// data, and the archive layouts.
#include "image/Sampler.h"

#include "render/BatchSetup.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/Type.h"

// Ties a texture to the settings it is read with and offers the pair to shaders through a child
// data source. The sampler's context joins the texture's setups and its own into one ordered
// chain. The compile check and the collecting of settings both walk that chain, so they agree on
// what applies. Binding tables are shared by all instances of a class, while the chain is built
// anew on each call.
template class CTypedBinding<CTextureBaseContext, CComponent>;
template class CTypedBinding<CSamplerContext, CComponent>;

// SamplerData is asked for only in the resolved state, because its own table asks for this sampler
// compiled; wanting compiled on both sides would make each wait for the other. SamplerSetup alone
// is optional.
CSampler::CSamplerTable::CSamplerTable()
    : CBindingTable(nullptr),
      SamplerData("SamplerData", false, ORVCS_RESOLVED, false),
      Texture("Texture", false, ORVCS_COMPILED, false),
      SamplerSetup("SamplerSetup", true, ORVCS_COMPILED, false) {
  AddBinding(&SamplerData);
  AddBinding(&Texture);
  AddBinding(&SamplerSetup);
}

CSampler::CSampler(const std::string &name, const CComponentPath &texturePath,
                   SVectorType forcedTexelType)
    : CParentComponent(name), ForcedTexelType(forcedTexelType) {
  AddChild(std::make_unique<CSamplerData>());
  // The default path is empty and relative, so it adds no reference. An empty absolute path still
  // adds one.
  if (!texturePath.GetElements().empty() || texturePath.IsAbsolute())
    AddReference("Texture", texturePath);
}

CSampler::~CSampler() = default;

CSampler::CSamplerTable &CSampler::GetStaticBindingTable() {
  // Built on the first call and shared by every sampler from then on.
  static CSamplerTable table;
  return table;
}

const CBindingTable &CSampler::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSampler::CreateContext() { return new CSamplerContext(); }

template <class Archive>
void CSampler::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  // Boost archives are read in the order they were written, so this field must stay after the base
  // part.
  archive &boost::serialization::make_nvp("ForcedTexelType", ForcedTexelType);
}

GV_REGISTER_COMPONENT("Sampler", CSampler);

CSamplerContext::~CSamplerContext() = default;

// Order decides precedence: with setup A on the texture and B on the sampler the chain is A, B,
// and B overrides A. The cast of a null or unrelated context yields null, so a missing setup
// simply adds nothing.
std::vector<CBatchSetup *> CSamplerContext::GetSetupChain() const {
  std::vector<CBatchSetup *> chain;
  const CContext *texture = GetBoundContextByName(this, "Texture");
  if (const auto *setup = dynamic_cast<const CBatchSetupContext *>(
          GetBoundContextByName(texture, "SamplerSetup")))
    setup->AppendSetupChain(chain);
  if (const auto *setup = dynamic_cast<const CBatchSetupContext *>(
          GetBoundContextByName(this, "SamplerSetup")))
    setup->AppendSetupChain(chain);
  return chain;
}

bool CSamplerContext::DoCompile() {
  // One unsuitable setting fails the whole sampler, even when it comes from the texture's setup.
  // An empty chain compiles.
  for (const CBatchSetup *setup : GetSetupChain())
    for (const CBatchSetting *setting : setup->GetSettings())
      if (!setting->IsSamplerSetting())
        return false;
  return true;
}

void CSamplerContext::CollectBatchSettings(
    std::vector<CBatchSetting *> &settings) const {
  // Passes the chain with the texture's part first, which is what lets the sampler's own settings
  // win.
  GatherEffectiveBatchSettings(settings, GetSetupChain());
}

CSamplerData::CSamplerDataTable::CSamplerDataTable()
    : CBindingTable(nullptr), Parent("Parent", false, ORVCS_COMPILED, false) {
  AddBinding(&Parent);
}

CSamplerData::CSamplerData(const std::string &name) : CDataSource(name) {}

CSamplerData::~CSamplerData() = default;

CSamplerData::CSamplerDataTable &CSamplerData::GetStaticBindingTable() {
  static CSamplerDataTable table;
  return table;
}

const CBindingTable &CSamplerData::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CSamplerData::CreateContext() { return new CSamplerDataContext(); }

std::unique_ptr<CType> CSamplerData::CreateValueType() const { return nullptr; }

const CValue *CSamplerData::GetValue() const { return nullptr; }

bool CSamplerData::IsDefine() const { return false; }

template <class Archive>
void CSamplerData::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
}

GV_REGISTER_COMPONENT("SamplerData", CSamplerData);
