// TexelFormatsD3D9.h: the mapping between the engine's texel formats and
// Direct3D 9 formats: the format of a texture and the texel format it
// stores, the fall-back element types for textures whose first format
// cannot generate mip-maps, and the texel format of a surface read back.
#ifndef GV_D3D9_TEXELFORMATSD3D9_H
#define GV_D3D9_TEXELFORMATSD3D9_H

#include "texel/TexelConversionRequest.h"

#include "foundation/ElementFormat.h"

#include <d3d9.h>

#include <cstdint>

// The format of a texture holding texels of `format`. `format` becomes the
// texel format stored in it: 32-bit integers as 16-bit ones, the 10-bit
// types as unsigned 16-bit ones, doubles as floats, and the channel count
// the format holds (one signed channel widens to two, three channels to
// four, two unsigned 8-bit channels to four). `channelMap` is the
// blue-red exchange (2, 1, 0, 3) for D3DFMT_A8R8G8B8 and the identity
// otherwise. Outside the table (an element type above 16, a channel count
// of 0 or above 4) the result is D3DFMT_UNKNOWN, `format` is unchanged
// and `channelMap` is the identity. Both maps are written in every case.
D3DFORMAT GetD3D9TextureFormat(SVectorType &format, SChannelMap &channelMap);

// The format of a colour render target of `format`: the texture format,
// except that one unsigned 8-bit channel, whose D3DFMT_L8 is no render
// target, is rendered into D3DFMT_A8R8G8B8 as two are. `format` becomes
// the stored format, `channelMap` as GetD3D9TextureFormat.
D3DFORMAT GetD3D9RenderTargetFormat(SVectorType &format,
                                    SChannelMap &channelMap);

// The element type that a texture stores instead of the stored element
// type `scalarType` when the device cannot generate mip-maps for the first
// format: half for the 8-bit signed and the 16-bit integer types, float for
// the 32-bit types, half and double, 8-bit unsigned for the 10-bit types,
// and the type itself for the 8-bit unsigned ones. A type above 16 is
// returned unchanged.
std::uint8_t GetD3D9FallbackScalarType(std::uint8_t scalarType);

// The fall-back applied to a stored texel format (a result of
// GetD3D9TextureFormat): four channels of the fall-back element type of its
// element type, looked up in the texture table again. The device is not
// asked about the result. Outside the table as GetD3D9TextureFormat.
D3DFORMAT GetD3D9FallbackTextureFormat(SVectorType &storedFormat,
                                       SChannelMap &channelMap);

// The texel format of a surface of `format`, with the bytes of one texel in
// it and its channel maps (the blue-red exchange for D3DFMT_R8G8B8,
// D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8, the identity otherwise). A format
// that the engine cannot read gives 0x0003, no channels, and 0 bytes;
// callers test the channel count. D3DFMT_X8R8G8B8 gives three channels in 4
// bytes, D3DFMT_A2B10G10R10 three normalised 10-bit channels in 4 bytes.
SVectorType GetTexelTypeFromD3D9Format(D3DFORMAT format,
                                       std::uint32_t &bytesPerTexel,
                                       SChannelMap &channelMap);

#endif
