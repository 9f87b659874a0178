// RasterizedImage.h: the abstract base of images that are rasterised at a
// resolution in dots per inch rather than read from an image file.
#ifndef GV_TEXT_RASTERIZEDIMAGE_H
#define GV_TEXT_RASTERIZEDIMAGE_H

#include "image/Image.h"

#include "foundation/Size.h"

#include <string>

// DotsPerInch holds the horizontal (Width) and vertical (Height)
// resolution. Archives hold the CImage part as "BaseType", then
// "DotsPerInch".
class CRasterizedImage : public CImage {
public:
  ~CRasterizedImage() override = 0;

  SSize DotsPerInch{96, 96};

protected:
  CRasterizedImage(const std::string &name, SSize dotsPerInch);

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CRasterizedImage)

#endif
