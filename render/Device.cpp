// Device.cpp: the archive layout of the device component.
#include "render/Device.h"

#include "framework/ComponentArchive.h"

template <class Archive>
void CDevice::serialize(Archive &archive, const unsigned int /*version*/) {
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
