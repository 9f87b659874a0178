// RampImage.cpp: writes the counting PNG through FreeImage and makes a
// texture of it.
#include "tests/support/RampImage.h"

#include "image/2DTexture.h"
#include "image/Image.h"

#include "framework/ParentComponent.h"
#include "framework/UpdateManager.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace testsupport {

// Builds a small test image pixel by pixel, saves it, and wires it into a component tree as a file
// image inside a texture.
void SaveRampPng(const std::string &path) {
  FIBITMAP *bitmap = FreeImage_Allocate(8, 4, 24);
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < 4; ++y) {
    // FreeImage stores scanlines bottom-up, so row 0 from the top goes to scanline 3. The texel at
    // x = 2, y = 1 has i = 10 and holds (10, 20, 30).
    BYTE *line = FreeImage_GetScanLine(bitmap, 3 - y);
    for (int x = 0; x < 8; ++x) {
      const int i = y * 8 + x;
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(i);
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(2 * i);
      line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(3 * i);
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  // Unloaded before the assertion, which returns from the function on failure and would leave the
  // bitmap allocated.
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved) << path;
}

void AddRampTexture(CParentComponent &parent, const std::string &devicePath) {
  SaveRampPng("photo.png");
  // Declared first and so destroyed last: the scope still spans the moment the finished texture
  // joins the parent.
  CUpdateScope scope;
  auto texture = std::make_unique<C2DTexture>("Texture");
  auto image = std::make_unique<CFileImage>("Image", "photo.png");
  image->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  texture->AddChild(std::move(image));
  texture->AddReferenceString("Device", devicePath);
  parent.AddChild(std::move(texture));
}

} // namespace testsupport
