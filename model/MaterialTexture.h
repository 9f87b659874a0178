// MaterialTexture.h: the texture of a material's texture slot, made from
// its texture chunk, and the translation of the chunk's legacy texture
// operations into texture-stage operations.
#ifndef GV_MODEL_MATERIALTEXTURE_H
#define GV_MODEL_MATERIALTEXTURE_H

#include "model/ModelFileTypes.h"

#include "foundation/ComponentPath.h"

#include <cstdint>
#include <memory>
#include <string>

class C2DTexture;
class CORVTexture;

// A new, unattached C2DTexture of that name with default settings, the
// reference "Device" to the device path and the child "Image", a
// CFileImage of the chunk's first file name (without a leading "*"; no
// "File" stream for an empty name) whose reference "Directory" is "Parent"
// followed by the directory path. Only the first name is used, also for a
// cube texture. Null when the chunk holds no texture (data set 1 false) or
// asks for none (data set 5 true).
std::unique_ptr<C2DTexture>
CreateMaterialTexture(const CORVTexture &chunk, const std::string &name,
                      const CComponentPath &devicePath,
                      const CComponentPath &directoryPath);

// The stage operation (CStage) of a legacy code: SELECTARG1 7, SELECTARG2
// 8, MODULATE2X and MODULATE4X 1, ADD to ADDSIGNED2X 2, SUBTRACT 3,
// ADDSMOOTH 4, the five BLEND...ALPHA codes 5, DOTPRODUCT3 6, any other
// code (MODULATE among them) 0.
std::uint32_t MapLegacyTextureOperation(ORV_LEGACY_TEXTURE_OPERATION code);

#endif
