// TextureBase.h: the bases of every texture component and of the contexts
// of 2D textures, which hold the back end's texture data.
#ifndef GV_IMAGE_TEXTUREBASE_H
#define GV_IMAGE_TEXTUREBASE_H

#include "render/BatchSetupContext.h"
#include "render/DeviceContext.h"

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/TexelType.h"

#include <string>

class C2DTextureContextData;
class CTextureBaseContextData;

extern template class CTypedBinding<CDeviceContext, CComponent>;

// A texture on the device bound as "Device", optionally with sampler
// settings bound as "SamplerSetup". Archives hold the CParentComponent part
// as "BaseType", then "TexelType".
class CTextureBase : public CParentComponent {
public:
  class CTextureBaseTable : public CBindingTable {
  public:
    CTextureBaseTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
    CTypedBinding<CBatchSetupContext, CComponent> SamplerSetup;
  };

  ~CTextureBase() override;

  static CTextureBaseTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // Texture contexts are never registered.
  bool RequiresRegistration() const override;
  CContext *CreateContext() override = 0;
  virtual bool GetTextureFlag() const;

  CTexelType TexelType;

protected:
  explicit CTextureBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CTextureBase)

// A 2D texture. Archives hold the CTextureBase part as "BaseType".
class C2DTextureBase : public CTextureBase {
public:
  ~C2DTextureBase() override;

protected:
  explicit C2DTextureBase(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(C2DTextureBase)

class CTextureBaseContext : public CContext {
public:
  ~CTextureBaseContext() override;

  // The back end's texture data, not owned; null here.
  virtual const CTextureBaseContextData *GetTextureData() const;
};

// Points at texture data that it does not own; null until compiled.
class C2DTextureBaseContext : public CTextureBaseContext {
public:
  ~C2DTextureBaseContext() override;

  // Stores the data once: false, storing nothing, for null, for invalid
  // data, or when data is held already.
  bool SetContextData(C2DTextureContextData *data);
  C2DTextureContextData *GetContextData() const { return m_pData; }
  const CTextureBaseContextData *GetTextureData() const override;

protected:
  // Forgets the data without deleting it.
  void ForgetContextData() { m_pData = nullptr; }

private:
  C2DTextureContextData *m_pData = nullptr;
};

#endif
