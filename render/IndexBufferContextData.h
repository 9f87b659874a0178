// IndexBufferContextData.h: the back-end neutral part of index buffer data.
#ifndef GV_RENDER_INDEXBUFFERCONTEXTDATA_H
#define GV_RENDER_INDEXBUFFERCONTEXTDATA_H

#include <cstdint>

class CIndexBufferContextData {
public:
  virtual ~CIndexBufferContextData() = default;
  virtual bool IsValid() const = 0;

  bool Indices32Bit = false;
  std::uint32_t IndexCount = 0;
  std::uint32_t SmallestIndex = 0;
  // Largest index + 1; 0 without indices.
  std::uint32_t VertexCount = 0;
};

#endif
