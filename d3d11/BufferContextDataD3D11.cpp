// BufferContextDataD3D11.cpp: vertex buffers in storage formats and index
// buffers.
#include "d3d11/BufferContextDataD3D11.h"

#include "d3d11/TexelFormats.h"
#include "d3d11/TextureUploadD3D11.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"
#include "geometry/VertexConversion.h"

#include "render/BackEndHelpers.h"
#include "render/ComReference.h"

#include <cstdint>
#include <limits>

namespace {

// An immutable buffer of `byteWidth` bytes; null when the size does not fit
// 32 bits or the device refuses.
ID3D11Buffer *CreateImmutableBuffer(ID3D11Device *device, const void *bytes,
                                    std::uint64_t byteWidth, UINT bindFlags,
                                    UINT stride) {
  // Direct3D takes the size as a 32-bit value, so the callers multiply in 64 bits and the product
  // is checked here before the cast. 200,000,000 vertices of 32 bytes make 6,400,000,000 bytes,
  // above 4,294,967,295, and give null instead of a buffer of wrapped size.
  if (byteWidth == 0 || byteWidth > std::numeric_limits<std::uint32_t>::max())
    return nullptr;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(byteWidth);
  // An immutable buffer cannot be written after creation, so its contents have to go in with the
  // CreateBuffer call.
  desc.Usage = D3D11_USAGE_IMMUTABLE;
  desc.BindFlags = bindFlags;
  desc.StructureByteStride = stride;
  const D3D11_SUBRESOURCE_DATA data{bytes, 0, 0};
  ID3D11Buffer *buffer = nullptr;
  if (FAILED(device->CreateBuffer(&desc, &data, &buffer)))
    return nullptr;
  return buffer;
}

} // namespace

CVertexBufferContextDataD3D11::CVertexBufferContextDataD3D11(
    ID3D11Device *device, const CVertexArray &vertices) noexcept {
  try {
    const CVertexStructure &structure = vertices.GetVertexStructure();
    if (!device || structure.GetStride() == 0)
      return;
    // The device structure holds each member in its storage format; the
    // conversion structure differs only where normalised 32-bit members keep
    // their own type, so that their bits are copied, not converted by value.
    CVertexStructure deviceStructure;
    CVertexStructure conversionStructure;
    for (const CVertexStructure::SMember &member : structure.GetMembers()) {
      SVectorType storage = member.Type;
      // The call also turns storage from the member's own type into the type that the format
      // holds, so it must come before storage is used below. One member without a format refuses
      // the whole array.
      if (GetDXGIFormat(storage) == DXGI_FORMAT_UNKNOWN)
        return;
      const SVectorType converted(
          UploadElementType(member.Type.ScalarType, storage.ScalarType, false),
          storage.EntrySet);
      if (!deviceStructure.AddMember(storage, member.Name) ||
          !conversionStructure.AddMember(converted, member.Name))
        return;
    }
    if (deviceStructure.GetStride() == 0)
      return;

    // The structure alone makes the data valid, so an empty mesh is recorded with count 0 and a
    // null buffer rather than treated as a failure.
    if (vertices.GetVertexCount() == 0 || !vertices.GetVertexData()) {
      VertexStructure = deviceStructure;
      VertexCount = 0;
      return;
    }

    const std::uint8_t *bytes = vertices.GetVertexData();
    // Declared outside the branch because bytes may point into it until the buffer has been
    // created.
    CVertexArray converted;
    bool less = false;
    // When the layouts already agree, the mesh's own bytes are uploaded without a copy.
    if (!conversionStructure.Compare(structure, less)) {
      if (!ConvertVertexArray(converted, vertices, conversionStructure))
        return;
      bytes = converted.GetVertexData();
    }
    const std::uint64_t byteWidth =
        std::uint64_t{vertices.GetVertexCount()} * deviceStructure.GetStride();
    ID3D11Buffer *buffer = CreateImmutableBuffer(device, bytes, byteWidth,
                                                 D3D11_BIND_VERTEX_BUFFER,
                                                 deviceStructure.GetStride());
    if (!buffer)
      return;
    // Nothing below throws once the structure is copied.
    CComReference<ID3D11Buffer> held(buffer);
    VertexStructure = deviceStructure;
    VertexCount = vertices.GetVertexCount();
    m_pBuffer = held.Detach();
  } catch (...) {
    // Out of memory: nothing is recorded.
    VertexStructure = CVertexStructure();
    VertexCount = 0;
  }
}

CVertexBufferContextDataD3D11::~CVertexBufferContextDataD3D11() {
  ReleaseComObject(&m_pBuffer);
}

bool CVertexBufferContextDataD3D11::IsValid() const {
  return VertexStructure.GetStride() != 0;
}

CIndexBufferContextDataD3D11::CIndexBufferContextDataD3D11(
    ID3D11Device *device, const CIndexArray &indices) noexcept {
  if (!device || indices.GetCount() == 0)
    return;
  const bool is32Bit = indices.Is32Bit();
  // The width serves as both the byte multiplier and the stride: 300 16-bit indices need 600
  // bytes, 300 32-bit ones 1200.
  const UINT indexSize = is32Bit ? 4 : 2;
  const void *data = is32Bit
                         ? static_cast<const void *>(indices.Get32BitIndices())
                         : static_cast<const void *>(indices.Get16BitIndices());
  if (!data)
    return;
  m_pBuffer = CreateImmutableBuffer(
      device, data, std::uint64_t{indices.GetCount()} * indexSize,
      D3D11_BIND_INDEX_BUFFER, indexSize);
  // The range is recorded after the buffer exists, so a failed creation leaves the range as the
  // base class initialised it.
  if (m_pBuffer)
    InitIndexRange(*this, indices);
}

CIndexBufferContextDataD3D11::~CIndexBufferContextDataD3D11() {
  ReleaseComObject(&m_pBuffer);
}

bool CIndexBufferContextDataD3D11::IsValid() const {
  return m_pBuffer != nullptr;
}
