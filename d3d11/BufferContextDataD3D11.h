// BufferContextDataD3D11.h: the immutable Direct3D 11 vertex and index
// buffers made from a mesh's vertex and index arrays.
#ifndef GV_D3D11_BUFFERCONTEXTDATAD3D11_H
#define GV_D3D11_BUFFERCONTEXTDATAD3D11_H

#include "render/IndexBufferContextData.h"
#include "render/VertexBufferContextData.h"

#include <d3d11.h>

class CVertexArray;

// Vertex buffer data: the vertices in the storage formats of their members
// (each member's type as the DXGI mapping stores it, packed one after the
// other), the structure the buffer really has and the vertex count. Owns
// its buffer. The constructor never throws and never logs: a refused array
// or a failed Direct3D call (an exhausted memory included) leaves the data
// not valid with nothing recorded.
class CVertexBufferContextDataD3D11 : public CVertexBufferContextData {
public:
  // An array of stride 0 is refused; an array without vertices gives valid
  // data with the device structure, count 0 and no buffer.
  CVertexBufferContextDataD3D11(ID3D11Device *device,
                                const CVertexArray &vertices) noexcept;
  ~CVertexBufferContextDataD3D11() override;
  CVertexBufferContextDataD3D11(const CVertexBufferContextDataD3D11 &) = delete;
  CVertexBufferContextDataD3D11 &
  operator=(const CVertexBufferContextDataD3D11 &) = delete;

  // The recorded structure's stride is not 0.
  bool IsValid() const override;

  // Null for data without vertices.
  ID3D11Buffer *GetBuffer() const { return m_pBuffer; }

private:
  ID3D11Buffer *m_pBuffer = nullptr;
};

// Index buffer data: the indices in their own width, with the range they
// address. Owns its buffer; fails as the vertex buffer data do.
class CIndexBufferContextDataD3D11 : public CIndexBufferContextData {
public:
  // An array without indices is refused.
  CIndexBufferContextDataD3D11(ID3D11Device *device,
                               const CIndexArray &indices) noexcept;
  ~CIndexBufferContextDataD3D11() override;
  CIndexBufferContextDataD3D11(const CIndexBufferContextDataD3D11 &) = delete;
  CIndexBufferContextDataD3D11 &
  operator=(const CIndexBufferContextDataD3D11 &) = delete;

  // The buffer exists.
  bool IsValid() const override;

  ID3D11Buffer *GetBuffer() const { return m_pBuffer; }

private:
  ID3D11Buffer *m_pBuffer = nullptr;
};

#endif
