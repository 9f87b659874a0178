// RenderTarget.h: output textures, render targets, the smart render target
// that takes its texture from the render-target manager, their contexts and
// the read-write data source of a render target.
#ifndef GV_IMAGE_RENDERTARGET_H
#define GV_IMAGE_RENDERTARGET_H

#include "image/TextureBase.h"
#include "render/ReadWriteTextureValue.h"

#include "framework/DataSource.h"

#include "foundation/Size.h"
#include "foundation/VectorType.h"

#include <cstdint>
#include <string>

class CRenderTargetManagerContext;
class CWorkloadContext;
class C2DRenderTargetBase;

extern template class CTypedBinding<CWorkloadContext, CComponent>;
extern template class CTypedBinding<CRenderTargetManagerContext, CComponent>;
extern template class CTypedBinding<C2DTextureBaseContext, C2DRenderTargetBase>;

// A 2D texture that workloads fill. Archives hold the C2DTextureBase part as
// "BaseType", then "Resolution", "nSample" and "Multisampled".
class C2DOutputTexture : public C2DTextureBase {
public:
  ~C2DOutputTexture() override;

  SSize Resolution;
  std::uint32_t nSample = 1;
  // Asks for a multisampled shader view.
  bool Multisampled = false;

protected:
  explicit C2DOutputTexture(const std::string &name);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(C2DOutputTexture)

// A colour output texture for drawing and/or read-write access; the latter
// through the child "ReadWriteTextureData". Archives hold the
// C2DOutputTexture part as "BaseType", then "SupportRendering" and
// "SupportReadWrite".
class C2DRenderTargetBase : public C2DOutputTexture {
public:
  class C2DRenderTargetBaseTable : public CBindingTable {
  public:
    C2DRenderTargetBaseTable();
    CTypedBinding<CReadWriteTextureDataContext, CComponent>
        ReadWriteTextureData;
  };

  ~C2DRenderTargetBase() override;

  static C2DRenderTargetBaseTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;

  bool SupportRendering = true;
  bool SupportReadWrite = false;

protected:
  // Colour texel type of the vector type, Multisampled false; with
  // read-write support, the child "ReadWriteTextureData".
  C2DRenderTargetBase(const std::string &name, SSize resolution,
                      SVectorType vectorType, std::uint32_t sampleCount,
                      bool supportRendering, bool supportReadWrite);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(C2DRenderTargetBase)

// A render target whose texture the render-target manager lends it.
// References "Device" → "/Engine/Device" and "RenderTargetManager" →
// "Workload/RenderTargetManager"; whoever builds the tree adds "Workload".
// Archives hold the C2DRenderTargetBase part as "BaseType".
class CSmart2DRenderTarget : public C2DRenderTargetBase {
public:
  class CSmart2DRenderTargetTable : public CBindingTable {
  public:
    CSmart2DRenderTargetTable();
    CTypedBinding<CWorkloadContext, CComponent> Workload;
    CTypedBinding<CRenderTargetManagerContext, CComponent> RenderTargetManager;
  };

  // Archive loading: 4 x unsigned char normalized, 0 x 0, one sample,
  // rendering only, no children and no references.
  explicit CSmart2DRenderTarget(const std::string &name);
  CSmart2DRenderTarget(const std::string &name, SSize resolution,
                       SVectorType vectorType, std::uint32_t sampleCount,
                       bool supportRendering, bool supportReadWrite);
  ~CSmart2DRenderTarget() override;

  static CSmart2DRenderTargetTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CSmart2DRenderTarget)

class C2DRenderTargetBaseContext : public C2DTextureBaseContext {
public:
  ~C2DRenderTargetBaseContext() override;

  // Throws CCausalException when the texel type is unspecified, neither
  // access is enabled, or read-write data is missing or not mutually bound.
  void ValidateRenderTarget() const;
};

// Takes its texture from the render-target manager's assignments.
class CSmart2DRenderTargetContext : public C2DRenderTargetBaseContext {
public:
  ~CSmart2DRenderTargetContext() override;

  bool DoCompile() override;
  // Forgets the texture; the manager owns it.
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;
};

// The read-write view of its parent render target for shaders; type and
// value come from its context. Always named "ReadWriteTextureData".
// Archives hold the CDataSource part as "BaseType".
class CReadWriteTextureData : public CDataSource {
public:
  class CReadWriteTextureDataTable : public CBindingTable {
  public:
    CReadWriteTextureDataTable();
    CTypedBinding<C2DTextureBaseContext, C2DRenderTargetBase> Parent;
  };

  explicit CReadWriteTextureData(
      const std::string &name = "ReadWriteTextureData");
  ~CReadWriteTextureData() override;

  static CReadWriteTextureDataTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  CContext *CreateContext() override;
  // None: the type is known once a context compiled.
  std::unique_ptr<CType> CreateValueType() const override;
  const CValue *GetValue() const override;
  bool IsDefine() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CReadWriteTextureData)

#endif
