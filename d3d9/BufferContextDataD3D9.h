// BufferContextDataD3D9.h: Direct3D 9 vertex and index buffers and vertex
// declarations, with the element conversion and the semantics that the
// declarations infer from vertex data names.
#ifndef GV_D3D9_BUFFERCONTEXTDATAD3D9_H
#define GV_D3D9_BUFFERCONTEXTDATAD3D9_H

#include "render/IndexBufferContextData.h"
#include "render/VertexBufferContextData.h"
#include "render/VertexFormatContextData.h"

#include "foundation/VectorType.h"

#include <d3d9.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class CContext;
class CIndexArray;
class CVertexArray;

// How a member of `type` is stored in a Direct3D 9 vertex buffer (element
// type and channel count) and read by a declaration. A type outside the 17
// element types or a channel count outside 1 to 4 gives 0x0003 and
// D3DDECLTYPE_UNUSED.
SVectorType GetD3D9VertexStorageType(SVectorType type);
D3DDECLTYPE GetD3D9DeclarationType(SVectorType type);

// A declaration usage and its index.
using CVertexUsageD3D9 = std::pair<std::uint8_t, std::uint8_t>;

// The usage of a vertex data name: the first of "pos", "binormal", "norm",
// "weight", "ind", "bitangent", "tangent" and "color" that the lower-case
// name contains, else a texture coordinate; the index is the last digit of
// the name (0 without one), raised while the pair is in `used`. The result
// is added to `used`.
CVertexUsageD3D9 InferVertexSemanticD3D9(const std::string &name,
                                         std::set<CVertexUsageD3D9> &used);
// ":POSITION0" and so on; empty for a usage without a semantic name.
std::string FormatVertexSemanticD3D9(std::uint8_t usage,
                                     std::uint8_t usageIndex);

// The vertices in their stored types. Valid when the structure has a
// stride; an array without vertices gives a valid buffer without a vertex
// buffer object.
class CVertexBufferContextDataD3D9 : public CVertexBufferContextData {
public:
  CVertexBufferContextDataD3D9(IDirect3DDevice9 *device,
                               const CVertexArray &vertices) noexcept;
  ~CVertexBufferContextDataD3D9() override;
  CVertexBufferContextDataD3D9(const CVertexBufferContextDataD3D9 &) = delete;
  CVertexBufferContextDataD3D9 &
  operator=(const CVertexBufferContextDataD3D9 &) = delete;

  bool IsValid() const override { return VertexStructure.GetStride() != 0; }
  IDirect3DVertexBuffer9 *GetVertexBuffer() const { return m_pVertexBuffer; }

private:
  IDirect3DVertexBuffer9 *m_pVertexBuffer = nullptr;
};

// 16-bit or 32-bit indices; valid when the index buffer exists.
class CIndexBufferContextDataD3D9 : public CIndexBufferContextData {
public:
  CIndexBufferContextDataD3D9(IDirect3DDevice9 *device,
                              const CIndexArray &indices) noexcept;
  ~CIndexBufferContextDataD3D9() override;
  CIndexBufferContextDataD3D9(const CIndexBufferContextDataD3D9 &) = delete;
  CIndexBufferContextDataD3D9 &
  operator=(const CIndexBufferContextDataD3D9 &) = delete;

  bool IsValid() const override { return m_pIndexBuffer != nullptr; }
  IDirect3DIndexBuffer9 *GetIndexBuffer() const { return m_pIndexBuffer; }

private:
  IDirect3DIndexBuffer9 *m_pIndexBuffer = nullptr;
};

// One element per vertex data declaration of the context's vertex format,
// with a member and an HLSL parameter declaration per vertex data name;
// valid when the declaration exists.
class CVertexFormatContextDataD3D9 : public CVertexFormatContextData {
public:
  CVertexFormatContextDataD3D9(IDirect3DDevice9 *device,
                               const CContext &vertexFormatContext) noexcept;
  ~CVertexFormatContextDataD3D9() override;
  CVertexFormatContextDataD3D9(const CVertexFormatContextDataD3D9 &) = delete;
  CVertexFormatContextDataD3D9 &
  operator=(const CVertexFormatContextDataD3D9 &) = delete;

  bool IsValid() const override { return m_pDeclaration != nullptr; }
  IDirect3DVertexDeclaration9 *GetDeclaration() const { return m_pDeclaration; }

private:
  void Build(IDirect3DDevice9 *device, const CContext &vertexFormatContext);

  IDirect3DVertexDeclaration9 *m_pDeclaration = nullptr;
};

#endif
