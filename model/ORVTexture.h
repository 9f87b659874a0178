// ORVTexture.h: the texture chunk, one texture slot of a material with its
// image file names.
#ifndef GV_MODEL_ORVTEXTURE_H
#define GV_MODEL_ORVTEXTURE_H

#include "model/Chunk.h"
#include "model/DataSet.h"

#include <cstdint>

// "$ORV_TEXTURE", found nested in a material chunk. Without HasTexture the
// chunk holds that one byte; with it, the other values and file name 0;
// with IsCube also file names 1 to 5. A file name that begins with "*"
// stands for the name without that character; the chunk keeps it as read.
class CORVTexture : public CChunk {
public:
  CORVTexture();
  const char *GetIdentifier() const override;

  CSimpleDataSet<bool> HasTexture;
  CSimpleDataSet<std::uint32_t> Unused2;
  CSimpleDataSet<std::uint32_t> Unused3;
  // Six file names (the faces of a cube texture) instead of one.
  CSimpleDataSet<bool> IsCube;
  // No texture is made for the slot.
  CSimpleDataSet<bool> SkipTexture;
  CSimpleDataSet<float> Unused6;
  // The file names in order: 0 present with HasTexture, 1 to 5 with
  // IsCube.
  CStringDataSet FileNames[6];

private:
  CChunkEnd m_end;
};

#endif
