// ORVMaterial.h: the material chunk: colours, specular power and eight
// texture slots with their nested texture chunks.
#ifndef GV_MODEL_ORVMATERIAL_H
#define GV_MODEL_ORVMATERIAL_H

#include "model/Chunk.h"
#include "model/DataSet.h"
#include "model/ORVTexture.h"

#include <cstdint>

// "$ORV_MATERIAL". Unused9 exists in files up to version 2.1.0 (1.0 when
// not read), Unused10 in version 2.1.0 only (1.15 when not read). The
// colours are opaque black when not read.
class CORVMaterial : public CChunk {
public:
  CORVMaterial();
  const char *GetIdentifier() const override;

  // The slot in the model's material collection.
  CSimpleDataSet<std::uint32_t> MaterialIndex;
  CStringDataSet Name;
  CSimpleDataSet<SColor128Bit> Unused3;
  CSimpleDataSet<SColor128Bit> DiffuseColor;
  CSimpleDataSet<SColor128Bit> SpecularColor;
  CSimpleDataSet<SColor128Bit> EmittedColor;
  CSimpleDataSet<float> SpecularPower;
  CSimpleDataSet<float> Unused8;
  CSimpleDataSet<float> Unused9;
  CSimpleDataSet<float> Unused10;
  // Per texture slot 0 to 7: the operation and the texture-coordinate set.
  CArrayDataSet<ORV_LEGACY_TEXTURE_OPERATION, 8> TextureOperations;
  CArrayDataSet<std::uint32_t, 8> TexCoordSets;
  // The texture of slot 0 to 7.
  CChunkDataSet<CORVTexture> Textures[8];
  CSimpleDataSet<bool> Unused21;

private:
  CChunkEnd m_end;
};

#endif
