// ResourceContents.h: what a Direct3D 11 texture or buffer holds, read
// through the device (copied to a staging resource and mapped), and the
// descriptions of the resources behind a texture's views.
#ifndef GV_TESTS_D3D11_RESOURCECONTENTS_H
#define GV_TESTS_D3D11_RESOURCECONTENTS_H

#include "d3d11/TextureContextDataD3D11.h"

#include <d3d11.h>

#include <cstdint>
#include <vector>

namespace d3d11test {

// Level `mip` of a 2D texture (or slice run of a volume), rows of
// `rowBytes` bytes packed one after the other; each row is read from the
// mapped row pitch. Empty when a step fails.
std::vector<std::uint8_t> ReadTexture2DLevel(ID3D11Device *device,
                                             ID3D11Texture2D *texture,
                                             unsigned mip, unsigned rowBytes);
// Every slice of level `mip` of a volume, rows of `rowBytes` bytes packed.
std::vector<std::uint8_t> ReadTexture3DLevel(ID3D11Device *device,
                                             ID3D11Texture3D *texture,
                                             unsigned mip, unsigned rowBytes);
// The bytes of a buffer.
std::vector<std::uint8_t> ReadBuffer(ID3D11Device *device,
                                     ID3D11Buffer *buffer);

// The resource behind a view as a 2D or 3D texture (a new reference, or
// null), and its description.
ID3D11Texture2D *Texture2DOf(ID3D11View *view);
ID3D11Texture3D *Texture3DOf(ID3D11View *view);
D3D11_TEXTURE2D_DESC Texture2DDescOf(ID3D11View *view);
D3D11_TEXTURE3D_DESC Texture3DDescOf(ID3D11View *view);

// The texture data as this back end's, or null.
CTextureContextDataD3D11 *AsD3D11(CTextureBaseContextData *data);

} // namespace d3d11test

#endif
