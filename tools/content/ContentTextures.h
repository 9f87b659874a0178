// ContentTextures.h: the sample content's textures, drawn procedurally and
// written as PNG files through FreeImage.
#ifndef GV_TOOLS_CONTENT_CONTENTTEXTURES_H
#define GV_TOOLS_CONTENT_CONTENTTEXTURES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// An RGBA image, rows from the top.
struct SContentImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgba;
  std::uint8_t Alpha(int x, int y) const {
    return Rgba[(static_cast<std::size_t>(y) * Width + x) * 4 + 3];
  }
};

// The texture of the material of that name (any name gives a texture; the
// known ones get their own pattern). Square, a power of two, at most 256.
SContentImage DrawContentTexture(const std::string &material);

// Writes the image as PNG (with alpha only when some texel is not opaque).
// Throws std::runtime_error when FreeImage cannot write it.
void WriteContentTexture(const SContentImage &image,
                         const std::filesystem::path &file);

#endif
