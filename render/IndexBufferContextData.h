// IndexBufferContextData.h: the back-end neutral part of index buffer data.
#ifndef GV_RENDER_INDEXBUFFERCONTEXTDATA_H
#define GV_RENDER_INDEXBUFFERCONTEXTDATA_H

#include <cstdint>

class CIndexArray;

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

// Takes the width, the count and the range of all indices of the array
// into the data; false for an array without indices, which leaves the
// smallest index and the vertex count 0 and the width 16-bit.
bool InitIndexRange(CIndexBufferContextData &data, const CIndexArray &indices);

#endif
