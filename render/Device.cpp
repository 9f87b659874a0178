// Device.cpp: the archive layout of the device component.
#include "render/Device.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Instantiates the factory bindings that the device header declares extern, and defines the
// archive layout of a device. One serialize function serves both saving and loading, so the order
// of its statements is also the stored order of the fields.
template class CTypedBinding<CRendererFactoryContext, CComponent>;
template class CTypedBinding<C2DTextureFactoryContext, CComponent>;
template class CTypedBinding<C3DTextureFactoryContext, CComponent>;
template class CTypedBinding<CGeometryFactoryContext, CComponent>;
template class CTypedBinding<CVertexFormatFactoryContext, CComponent>;
template class CTypedBinding<CShaderFactoryContext, CComponent>;
template class CTypedBinding<CBatchSetupFactoryContext, CComponent>;
template class CTypedBinding<CComputeTaskFactoryContext, CComponent>;

template <class Archive>
void CDevice::serialize(Archive &archive, const unsigned int /*version*/) {
  // The base part comes first and carries the children; reordering or renaming these entries
  // breaks the reading of archives already written.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  archive &boost::serialization::make_nvp("FullScreenMode", FullScreenMode);
  archive &boost::serialization::make_nvp("FullScreenResolution",
                                          FullScreenResolution);
  archive &boost::serialization::make_nvp("FullScreenRefreshRate",
                                          FullScreenRefreshRate);
  archive &boost::serialization::make_nvp("VSyncEnabled", VSyncEnabled);
}

GV_INSTANTIATE_ARCHIVES(CDevice);
