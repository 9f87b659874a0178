// VertexBufferContextData.h: the back-end neutral part of vertex buffer
// data.
#ifndef GV_RENDER_VERTEXBUFFERCONTEXTDATA_H
#define GV_RENDER_VERTEXBUFFERCONTEXTDATA_H

#include "foundation/VertexStructure.h"

#include <cstdint>

// What a back end uploaded: the structure of the vertices as it stored them
// and their count. An array without vertices gives count 0 and no device
// buffer.
class CVertexBufferContextData {
public:
  virtual ~CVertexBufferContextData() = default;
  virtual bool IsValid() const = 0;

  CVertexStructure VertexStructure;
  std::uint32_t VertexCount = 0;
};

#endif
