// DeviceD3D11.cpp: the Direct3D 11 device component and its archive layout.
#include "d3d11/DeviceD3D11.h"

#include "d3d11/BatchSetupFactoryContextD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/GeometryFactoryContextD3D11.h"
#include "d3d11/ShaderFactoryD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"
#include "d3d11/VertexFormatFactoryContextD3D11.h"
#include "d3d11/WorkloadFactoryContextsD3D11.h"

#include "shader/DefaultShaderPipelines.h"

#include "framework/ComponentArchive.h"

#include "persistence/Vector.h"

#include <memory>

// Builds the device component's tree of factories, makes its context and archives its settings.
// The two-argument constructor fills the tree itself, while the name-only one leaves the component
// childless with default settings, which serialize can then overwrite. The sample settings held
// here are later read by the context and the texture factory through the component.
CDeviceD3D11::CDeviceD3D11(const std::string &name,
                           DXGI_SAMPLE_DESC multisampleType)
    : CDevice(name), MultiSampleType(multisampleType) {
  AddChild(std::make_unique<CFactoryTemplate<CRendererFactoryContextD3D11>>(
      "RendererFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CComputeTaskFactoryContextD3D11>>(
      "ComputeTaskFactory"));
  AddChild(std::make_unique<CFactoryTemplate<C2DTextureFactoryContextD3D11>>(
      "_2DTextureFactory"));
  AddChild(std::make_unique<CFactoryTemplate<C3DTextureFactoryContextD3D11>>(
      "_3DTextureFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CGeometryFactoryContextD3D11>>(
      "GeometryFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CVertexFormatFactoryContextD3D11>>(
      "VertexFormatFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CBatchSetupFactoryContextD3D11>>(
      "BatchSetupFactory"));
  AddChild(std::make_unique<CShaderFactoryD3D11>("ShaderFactory"));
  // Comes last, so that the pipelines are built on a device that already has its eight factory
  // children.
  BuildDefaultShaderPipelines(*this);
}

CDeviceD3D11::CDeviceD3D11(const std::string &name) : CDevice(name) {}

CDeviceD3D11::~CDeviceD3D11() = default;

// Nothing here keeps the pointer, so the new context is handed over to the caller.
CContext *CDeviceD3D11::CreateContext() { return new CDeviceContextD3D11(); }

// Stored counts 0 and 1 both give 1, and 4 gives 4. The member keeps its stored value, so a 0 is
// archived as 0.
std::uint32_t CDeviceD3D11::GetMultiSampleCount() const {
  return MultiSampleType.Count > 1 ? MultiSampleType.Count : 1;
}

// One body serves both directions: the & operator writes with an output archive and reads with an
// input one. The version is ignored, so every archive must hold the same seven entries in this
// order.
template <class Archive>
void CDeviceD3D11::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDevice>(*this));
  archive &boost::serialization::make_nvp("ReferenceDevice", ReferenceDevice);
  // The DXGI structure is archived as two plain numbers, which needs no serialize function for a
  // Windows type.
  archive &boost::serialization::make_nvp("MultiSampleType.Count",
                                          MultiSampleType.Count);
  archive &boost::serialization::make_nvp("MultiSampleType.Quality",
                                          MultiSampleType.Quality);
  archive &boost::serialization::make_nvp("vTextureSampleCountQuality",
                                          vTextureSampleCountQuality);
  archive &boost::serialization::make_nvp("DebugMode", DebugMode);
  archive &boost::serialization::make_nvp("MemoryLeakDebugMode",
                                          MemoryLeakDebugMode);
}

GV_REGISTER_COMPONENT("DeviceD3D11", CDeviceD3D11);
