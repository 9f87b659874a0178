// FactoryContext.h: CFactoryContext and the back-end neutral factory
// contexts of each kind, through which engine contexts get their back-end
// context data.
#ifndef GV_RENDER_FACTORYCONTEXT_H
#define GV_RENDER_FACTORYCONTEXT_H

#include "framework/Context.h"

#include "foundation/Size.h"
#include "foundation/TexelType.h"

#include <cstdint>
#include <typeindex>
#include <typeinfo>
#include <vector>

class C2DTextureContextData;
class C3DTextureContextData;
class CBatchSetting;
class CBatchSetupContextData;
class CComputeTaskContextData;
class CDeviceContext;
class CGPUShader;
class CImageData;
class CIndexArray;
class CIndexBufferContextData;
class CRendererContextData;
class CShaderSetup;
class CVertexArray;
class CVertexBufferContextData;
class CVertexFormatContextData;
struct SSetupValueTable;
struct SShaderDescription;

// The size of a volume texture.
struct SVolumeSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Depth = 0;
};

// The context of a CFactory. A back end's factory context compiles only
// when its "Parent" context is that back end's device context. Every
// creation operation returns a new object that the caller owns, or null;
// callers also delete a result whose IsValid is false.
class CFactoryContext : public CContext {
public:
  // The context bound through the factory's "Parent" binding when it is a
  // device context; null otherwise (and before resolution).
  CDeviceContext *GetParentDeviceContext() const;
};

class C2DTextureFactoryContext : public CFactoryContext {
public:
  // A sampled texture holding the image converted to the texel type.
  virtual C2DTextureContextData *CreateTextureData(CTexelType texelType,
                                                   const CImageData &image) = 0;
  // An empty colour texture; mip level count 0 is the full chain. Views for
  // multisampled sampling, rendering and read-write access as flagged.
  virtual C2DTextureContextData *
  CreateColorTextureData(CTexelType texelType, SSize resolution,
                         std::uint32_t sampleCount, std::uint32_t mipLevelCount,
                         bool multisampledView, bool rendering,
                         bool readWrite) = 0;
  // A depth-stencil texture of the texel type's depth-stencil type,
  // shader-readable when flagged.
  virtual C2DTextureContextData *
  CreateDepthTextureData(CTexelType texelType, SSize resolution,
                         std::uint32_t sampleCount, bool multisampledView,
                         bool readable) = 0;
};

class C3DTextureFactoryContext : public CFactoryContext {
public:
  // A volume texture from its image slices, first slice first.
  virtual C3DTextureContextData *
  CreateVolumeTextureData(CTexelType texelType, const SVolumeSize &size,
                          const std::vector<const CImageData *> &slices) = 0;
};

class CGeometryFactoryContext : public CFactoryContext {
public:
  virtual CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &vertices) = 0;
  virtual CIndexBufferContextData *
  CreateIndexBufferData(const CIndexArray &indices) = 0;
};

class CVertexFormatFactoryContext : public CFactoryContext {
public:
  virtual CVertexFormatContextData *
  CreateVertexFormatData(CContext *vertexFormatContext) = 0;
};

class CRendererFactoryContext : public CFactoryContext {
public:
  virtual CRendererContextData *
  CreateRendererData(CContext *rendererContext) = 0;
};

class CComputeTaskFactoryContext : public CFactoryContext {
public:
  // From the context of the compute task's shader output.
  virtual CComputeTaskContextData *
  CreateComputeTaskData(CContext *shaderOutputContext) = 0;
};

// Whether a dispatch of these thread-group counts runs any group: exactly
// when no count is 0. A back end's compute-task data dispatch only then;
// the 32-bit product of the counts can wrap to 0 for large counts that
// still run groups.
bool HasThreadGroups(std::uint32_t x, std::uint32_t y, std::uint32_t z);

class CBatchSetupFactoryContext : public CFactoryContext {
public:
  // Stands for one setting class that a back end translates.
  class CBatchSettingFactoryBase {
  public:
    explicit CBatchSettingFactoryBase(const std::type_info &settingType)
        : m_settingType(settingType) {}
    virtual ~CBatchSettingFactoryBase();
    // A new setting of the class with its defaults, owned by the caller;
    // null here.
    virtual CBatchSetting *CreateDefaultSetting() const;

    std::type_index GetSettingType() const { return m_settingType; }

  private:
    std::type_index m_settingType;
  };
  // The factory of setting class T (render/BatchSettingFactory.h).
  template <class T> class CBatchSettingFactory;

  // From the batch's effective settings; may throw CCausalException.
  virtual CBatchSetupContextData *
  CreateBatchSetupData(CContext *batchContext) = 0;
};

class CShaderFactoryContext : public CFactoryContext {
public:
  // May throw CCausalException.
  virtual CGPUShader *CreateGPUShader(const SShaderDescription &description,
                                      CContext *shaderManagerContext) = 0;
  // Starts work that CreateGPUShader for the same description will use,
  // such as compiling its stages; throws nothing. Nothing here.
  virtual void PrepareGPUShader(const SShaderDescription &description,
                                CContext *shaderManagerContext);
  // Null for a GPU shader of another back end.
  virtual CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                          const SSetupValueTable &values) = 0;
};

#endif
