// MaterialTexture.cpp: a material slot's texture from its texture chunk and
// the legacy operation table.
#include "model/MaterialTexture.h"

#include "model/ORVTexture.h"

#include "image/2DTexture.h"
#include "image/Image.h"

#include <boost/filesystem/path.hpp>

// Turns a loaded texture chunk into a small component tree, a texture owning a file image, and
// maps legacy operation codes to stage operation numbers. Directory and device are attached as
// path references, not as owned objects. The two functions share no state.
std::unique_ptr<C2DTexture>
CreateMaterialTexture(const CORVTexture &chunk, const std::string &name,
                      const CComponentPath &devicePath,
                      const CComponentPath &directoryPath) {
  if (!chunk.HasTexture.Get() || chunk.SkipTexture.Get())
    return nullptr;
  std::string fileName = chunk.FileNames[0].Get();
  // The empty test must come first, since front() needs a character. Only one star goes: "**a.png"
  // becomes "*a.png".
  if (!fileName.empty() && fileName.front() == '*')
    fileName.erase(0, 1);
  auto texture = std::make_unique<C2DTexture>(name);
  auto image =
      std::make_unique<CFileImage>("Image", boost::filesystem::path(fileName));
  // The reference has to be added before the move below, which leaves image null.
  image->AddReference(
      "Directory",
      CComponentPath::Append(CComponentPath("Parent"), directoryPath));
  texture->AddChild(std::move(image));
  texture->AddReference("Device", devicePath);
  return texture;
}

std::uint32_t MapLegacyTextureOperation(ORV_LEGACY_TEXTURE_OPERATION code) {
  switch (code) {
  case ORVLTO_SELECTARG1:
    return 7;
  case ORVLTO_SELECTARG2:
    return 8;
  // Several codes share a result, so the mapping cannot be reversed: 2X and 4X both give 1.
  case ORVLTO_MODULATE2X:
  case ORVLTO_MODULATE4X:
    return 1;
  case ORVLTO_ADD:
  case ORVLTO_ADDSIGNED:
  case ORVLTO_ADDSIGNED2X:
    return 2;
  case ORVLTO_SUBTRACT:
    return 3;
  case ORVLTO_ADDSMOOTH:
    return 4;
  case ORVLTO_BLENDDIFFUSEALPHA:
  case ORVLTO_BLENDTEXTUREALPHA:
  case ORVLTO_BLENDFACTORALPHA:
  case ORVLTO_BLENDTEXTUREALPHAPM:
  case ORVLTO_BLENDCURRENTALPHA:
    return 5;
  case ORVLTO_DOTPRODUCT3:
    return 6;
  default:
    return 0;
  }
}
