// RasterizedImage.cpp: the rasterised image base and its archive layout.
#include "text/RasterizedImage.h"

#include "framework/ComponentArchive.h"

// Hands the name to the image base, keeps the resolution beside it and archives the base part
// first.
CRasterizedImage::CRasterizedImage(const std::string &name, SSize dotsPerInch)
    : CImage(name), DotsPerInch(dotsPerInch) {}

// A pure virtual destructor still needs this definition, because the destructors of derived
// classes call it.
CRasterizedImage::~CRasterizedImage() = default;

template <class Archive>
void CRasterizedImage::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CImage>(*this));
  archive &boost::serialization::make_nvp("DotsPerInch", DotsPerInch);
}

GV_INSTANTIATE_ARCHIVES(CRasterizedImage);
