// Blob.h: the layer's ID3DBlob, a reference-counted copy of some bytes.
#ifndef GV_PLATFORM_SRC_HLSL_BLOB_H
#define GV_PLATFORM_SRC_HLSL_BLOB_H

#include <d3dcommon.h>

#include <cstddef>

namespace platform::hlsl {

// A new blob (count 1) holding a copy of `size` bytes and, after them, a
// NUL that GetBufferSize does not count, so that message text can be read
// as a C string. Null when memory runs out.
ID3DBlob *CreateBlob(const void *data, std::size_t size);

} // namespace platform::hlsl

#endif
