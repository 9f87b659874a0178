// IndexBufferContextData.cpp: what index buffer data record of their array.
#include "render/IndexBufferContextData.h"

#include "geometry/IndexArray.h"

// Derives the index width and the vertex range of an index array and stores them in the buffer
// data.
bool InitIndexRange(CIndexBufferContextData &data, const CIndexArray &indices) {
  data.IndexCount = indices.GetCount();
  data.Indices32Bit = data.IndexCount != 0 && indices.Is32Bit();
  // Cleared before the range query, so the early return leaves no values from earlier use.
  data.SmallestIndex = 0;
  data.VertexCount = 0;
  std::uint32_t smallest = 0;
  std::uint32_t greatest = 0;
  if (!indices.GetIndexRange(smallest, greatest, 0, 0xFFFFFFFF))
    return false;
  data.SmallestIndex = smallest;
  // Indices 5, 9 and 7 give a smallest index of 5 and a vertex count of 10.
  data.VertexCount = VertexCountFor(greatest);
  return true;
}
