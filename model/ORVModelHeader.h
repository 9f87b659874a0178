// ORVModelHeader.h: the model header chunk: the numbers of parts, frames,
// levels of detail, materials and bones, and the vertex layout that the
// mesh chunks share.
#ifndef GV_MODEL_ORVMODELHEADER_H
#define GV_MODEL_ORVMODELHEADER_H

#include "model/Chunk.h"
#include "model/DataSet.h"

#include <cstdint>

// "$ORV_MODEL_HEADER". Mesh chunks take the lengths of their
// texture-coordinate and skin arrays from it.
class CORVModelHeader : public CChunk {
public:
  CORVModelHeader();
  const char *GetIdentifier() const override;

  CSimpleDataSet<std::uint32_t> Unused1;
  CSimpleDataSet<std::uint32_t> PartCount;
  // Frames of vertex tweening per level of detail.
  CSimpleDataSet<std::uint32_t> FrameCount;
  // Levels of detail per part.
  CSimpleDataSet<std::uint32_t> LODCount;
  CSimpleDataSet<std::uint32_t> MaterialCount;
  // 0 for a model without a skeleton.
  CSimpleDataSet<std::uint32_t> BoneCount;
  CSimpleDataSet<bool> VertexTweening;
  // One value per level of detail (LODCount of them); not interpreted.
  CArrayDataSet<float, 0> LODValues;
  // Floats per vertex of texture-coordinate set 0 to 7 (0: set unused).
  CArrayDataSet<std::uint32_t, 8> TexCoordSetSizes;
  // Skin weights per vertex (0: no skinning).
  CSimpleDataSet<std::uint32_t> SkinWeightCount;
  CSimpleDataSet<bool> Unused11;

private:
  CChunkEnd m_end;
};

#endif
