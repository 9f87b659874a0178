// Image.cpp: the image base classes, the file image and their archive
// layouts.
#include "image/Image.h"

#include "image/FileImageContext.h"

#include "application/FileResourceArchive.h"

#include "framework/ComponentArchive.h"

// Gives the image classes their out-of-line destructors, archive functions and the one
// instantiation of the file resource template. Both serialize functions hand on only their base
// part, and a file image adds just the context that decodes it.
CImage::~CImage() = default;

template <class Archive>
void CImage::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CImage);

CImageContext::~CImageContext() = default;

// Matches the extern template declaration in the header, which keeps including files from
// instantiating the class themselves.
template class CFileResource<CImage, 1>;

GV_INSTANTIATE_ARCHIVES(CFileResource<CImage, 1>);

CFileImage::~CFileImage() = default;

CContext *CFileImage::CreateContext() { return new CFileImageContext(); }

template <class Archive>
void CFileImage::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFileResource<CImage, 1>>(*this));
}

GV_REGISTER_COMPONENT("FileResource", CFileImage);
