// ShaderDeviceDoubles.cpp: the test back end's device, factories and
// contexts, and the archive layout of its shader factory.
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ShaderFactoryArchive.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include "d3d11/FactoryTemplate.h"

#include <memory>

namespace shaderdoubles {

namespace {

class CTestRendererFactoryContext : public CRendererFactoryContext {
public:
  CRendererContextData *CreateRendererData(CContext *) override {
    return nullptr;
  }
};

class CTest2DTextureFactoryContext : public C2DTextureFactoryContext {
public:
  C2DTextureContextData *CreateTextureData(CTexelType,
                                           const CImageData &) override {
    return nullptr;
  }
  C2DTextureContextData *CreateColorTextureData(CTexelType, SSize,
                                                std::uint32_t, std::uint32_t,
                                                bool, bool, bool) override {
    return nullptr;
  }
  C2DTextureContextData *CreateDepthTextureData(CTexelType, SSize,
                                                std::uint32_t, bool,
                                                bool) override {
    return nullptr;
  }
};

class CTest3DTextureFactoryContext : public C3DTextureFactoryContext {
public:
  C3DTextureContextData *
  CreateVolumeTextureData(CTexelType, const SVolumeSize &,
                          const std::vector<const CImageData *> &) override {
    return nullptr;
  }
};

class CTestGeometryFactoryContext : public CGeometryFactoryContext {
public:
  CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &) override {
    return nullptr;
  }
  CIndexBufferContextData *CreateIndexBufferData(const CIndexArray &) override {
    return nullptr;
  }
};

class CTestVertexFormatFactoryContext : public CVertexFormatFactoryContext {
public:
  CVertexFormatContextData *CreateVertexFormatData(CContext *) override {
    return nullptr;
  }
};

class CTestBatchSetupFactoryContext : public CBatchSetupFactoryContext {
public:
  CBatchSetupContextData *CreateBatchSetupData(CContext *) override {
    return nullptr;
  }
};

template <class X> void AddFactory(CDevice &device, const char *name) {
  device.AddChild(std::make_unique<CFactoryTemplate<X>>(name));
}

} // namespace

bool CTestShaderFactoryContext::DoCompile() {
  return dynamic_cast<CTestShaderFactory *>(GetComponent()) &&
         dynamic_cast<CTestDeviceContext *>(GetParentDeviceContext());
}

CGPUShader *
CTestShaderFactoryContext::CreateGPUShader(const SShaderDescription &,
                                           CContext *) {
  return nullptr;
}

CShaderSetup *
CTestShaderFactoryContext::CreateShaderSetup(CGPUShader *,
                                             const SSetupValueTable &) {
  return nullptr;
}

CTestShaderFactory::CTestShaderFactory()
    : CShaderFactory("TestShaderFactory", false) {}

CTestShaderFactory::CTestShaderFactory(const std::string &name)
    : CShaderFactory(name, true) {}

CTestShaderFactory::~CTestShaderFactory() = default;

CContext *CTestShaderFactory::CreateContext() {
  return new CTestShaderFactoryContext();
}

template <class Archive>
void CTestShaderFactory::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  SerializeShaderFactory(archive, *this);
}

bool CTestDeviceContext::SetRenderTargets(
    const std::vector<C2DTextureContextData *> *, C2DTextureContextData *) {
  return false;
}

SRenderTargetRect CTestDeviceContext::GetRenderTargetRect() const { return {}; }

bool CTestDeviceContext::ReadBack(CImageData &, C2DTextureContextData *) {
  return false;
}

bool CTestDeviceContext::BeginScene() { return false; }

bool CTestDeviceContext::EndScene() { return false; }

bool CTestDeviceContext::Present() { return false; }

CTestDevice::CTestDevice(const std::string &name) : CDevice(name) {
  AddFactory<CTestRendererFactoryContext>(*this, "RendererFactory");
  AddFactory<CTest2DTextureFactoryContext>(*this, "_2DTextureFactory");
  AddFactory<CTest3DTextureFactoryContext>(*this, "_3DTextureFactory");
  AddFactory<CTestGeometryFactoryContext>(*this, "GeometryFactory");
  AddFactory<CTestVertexFormatFactoryContext>(*this, "VertexFormatFactory");
  AddFactory<CTestBatchSetupFactoryContext>(*this, "BatchSetupFactory");
  AddChild(std::make_unique<CTestShaderFactory>("ShaderFactory"));
  BuildDefaultShaderPipelines(*this);
}

CTestDevice::~CTestDevice() = default;

CContext *CTestDevice::CreateContext() { return new CTestDeviceContext(); }

CTestDevice *AddTestDevice(CParentComponent &parent, const std::string &name) {
  parent.AddChild(std::make_unique<CTestWindow>("Window"));
  auto device = std::make_unique<CTestDevice>(name);
  device->AddReferenceString("Window", "Parent/Window");
  CTestDevice *raw = device.get();
  parent.AddChild(std::move(device));
  return raw;
}

} // namespace shaderdoubles

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, shaderdoubles::CTestShaderFactory *factory,
                         const unsigned int) {
  ::new (factory) shaderdoubles::CTestShaderFactory();
  ::NoteLoadConstructed(factory);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(shaderdoubles::CTestShaderFactory);
