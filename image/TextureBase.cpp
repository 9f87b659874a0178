// TextureBase.cpp: the texture bases, their table and archive layouts.
#include "image/TextureBase.h"

#include "render/TextureContextData.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Provides the common base of textures and the contexts that expose their data. Every texture
// binds a compiled device and, optionally, a sampler setup, which samplers reading the texture use
// as their starting settings. The table extends that of CComponent. A 2D context hands out its
// data only after SetContextData has accepted it.
CTextureBase::CTextureBaseTable::CTextureBaseTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Device("Device", false, ORVCS_COMPILED, false),
      SamplerSetup("SamplerSetup", true, ORVCS_COMPILED, false) {
  AddBinding(&Device);
  AddBinding(&SamplerSetup);
}

CTextureBase::CTextureBase(const std::string &name) : CParentComponent(name) {}

CTextureBase::~CTextureBase() = default;

CTextureBase::CTextureBaseTable &CTextureBase::GetStaticBindingTable() {
  static CTextureBaseTable table;
  return table;
}

const CBindingTable &CTextureBase::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool CTextureBase::RequiresRegistration() const { return false; }

bool CTextureBase::GetTextureFlag() const { return false; }

template <class Archive>
void CTextureBase::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  archive &boost::serialization::make_nvp("TexelType", TexelType);
}

GV_INSTANTIATE_ARCHIVES(CTextureBase);

C2DTextureBase::C2DTextureBase(const std::string &name) : CTextureBase(name) {}

C2DTextureBase::~C2DTextureBase() = default;

template <class Archive>
void C2DTextureBase::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  // Adds no field of its own but still nests a level: the TexelType lies inside this "BaseType"
  // element.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CTextureBase>(*this));
}

GV_INSTANTIATE_ARCHIVES(C2DTextureBase);

CTextureBaseContext::~CTextureBaseContext() = default;

// Null means no data. The 2D override also returns null until data is set, so callers must check.
const CTextureBaseContextData *CTextureBaseContext::GetTextureData() const {
  return nullptr;
}

C2DTextureBaseContext::~C2DTextureBaseContext() = default;

const CTextureBaseContextData *C2DTextureBaseContext::GetTextureData() const {
  return m_pData;
}

// The first valid data wins: null, invalid or second data is refused and leaves the current
// pointer unchanged. The null test must come first because IsValid is called through the pointer.
// Only the pointer is kept, so the data must outlive its use here.
bool C2DTextureBaseContext::SetContextData(C2DTextureContextData *data) {
  if (!data || m_pData || !data->IsValid())
    return false;
  m_pData = data;
  return true;
}
