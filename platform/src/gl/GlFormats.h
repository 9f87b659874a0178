// GlFormats.h: how the OpenGL executor stores and moves each DXGI format.
//
// A row gives the sized internal format of textures and views of the
// format, and the client format and type under which GL takes and gives
// texels with exactly the bytes of the DXGI layout (BGRA formats through
// GL_BGRA, packed formats through the _REV types). Depth and stencil
// formats stay depth textures. Typeless formats name the storage of their
// family: the unsigned integer member where there is one, so that raw
// transfers keep every bit, and views give the typed members.
#ifndef GV_PLATFORM_SRC_GL_GLFORMATS_H
#define GV_PLATFORM_SRC_GL_GLFORMATS_H

#include <dxgiformat.h>

#include <GL/glcorearb.h>

#include <cstdint>

namespace platform::gl {

enum : std::uint16_t {
  GF_DEPTH = 1u << 0,
  GF_STENCIL = 1u << 1,
  GF_INTEGER = 1u << 2,    // sampled as integers; never filtered
  GF_COMPRESSED = 1u << 3, // transfers in blocks
  GF_SWAP_D24S8 = 1u << 4, // DXGI depth in bits 0-23, GL in bits 8-31
  GF_ALPHA_ONLY = 1u << 5, // A8: red sampled as alpha
  GF_NO_ALPHA = 1u << 6,   // X8 formats: alpha sampled as 1
  GF_SRGB = 1u << 7,
};

struct SGlFormat {
  GLenum internal = 0; // 0: not supported by this executor
  GLenum format = 0;   // client format of raw transfers
  GLenum type = 0;     // client type of raw transfers
  std::uint16_t flags = 0;
};

// The row of `format`; internal 0 for formats outside the table.
const SGlFormat &GlFormat(DXGI_FORMAT format);

// The storage of a texture of `format`: its typeless family's storage for
// a typeless format, and a depth format for a depth-bindable typeless
// texture (R16, R24G8, R32, R32G8X24 families).
const SGlFormat &GlStorageFormat(DXGI_FORMAT format, bool depthBindable);

// The image-unit format qualifier of a UAV of `format` ("rgba16",
// "r32f", ...); null when GL has none.
const char *GlImageQualifier(DXGI_FORMAT format);

} // namespace platform::gl

#endif
