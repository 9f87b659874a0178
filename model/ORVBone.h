// ORVBone.h: the bone chunk: a bone of the skeleton with its resting
// transformation and its animation keys.
#ifndef GV_MODEL_ORVBONE_H
#define GV_MODEL_ORVBONE_H

#include "model/Chunk.h"
#include "model/DataSet.h"

#include <cstdint>

// "$ORV_BONE". Each array takes its length from the count before it.
class CORVBone : public CChunk {
public:
  CORVBone();
  const char *GetIdentifier() const override;

  // Below the model header's bone count.
  CSimpleDataSet<std::uint32_t> BoneIndex;
  CStringDataSet Name;
  // 65535 or 4294967295 for a root bone.
  CSimpleDataSet<std::uint32_t> ParentIndex;
  CSimpleDataSet<float> Unused4;
  CSimpleDataSet<bool> Unused5;
  // The meshes the bone is attached to (1 in a skinned model), their
  // indices (not interpreted) and the transformations from each mesh's
  // space into the bone's space in its resting pose.
  CSimpleDataSet<std::uint32_t> MeshCount;
  CArrayDataSet<std::uint32_t, 0> MeshIndices;
  CArrayDataSet<CMatrix4x4, 0> MeshToBoneMatrices;
  CSimpleDataSet<std::uint32_t> ScalingKeyCount;
  CArrayDataSet<SScalingKey, 0> ScalingKeys;
  CSimpleDataSet<std::uint32_t> TranslationKeyCount;
  CArrayDataSet<STranslationKey, 0> TranslationKeys;
  CSimpleDataSet<std::uint32_t> RotationKeyCount;
  CArrayDataSet<SRotationKey, 0> RotationKeys;

private:
  CChunkEnd m_end;
};

#endif
