// ORVFileHeader.h: the file header chunk, which opens every model file with
// its version.
#ifndef GV_MODEL_ORVFILEHEADER_H
#define GV_MODEL_ORVFILEHEADER_H

#include "model/Chunk.h"
#include "model/DataSet.h"

#include <cstdint>

// "$ORV_FILE_HEADER": the file version, a reserved number that must be 0
// and a number not interpreted (20 bytes of payload). It is read with
// kGreatestVersion; every later chunk with the version it holds.
class CORVFileHeader : public CChunk {
public:
  CORVFileHeader();
  const char *GetIdentifier() const override;

  CSimpleDataSet<SVersion> Version;
  CSimpleDataSet<std::uint32_t> Reserved;
  CSimpleDataSet<std::uint32_t> Unused3;

private:
  CChunkEnd m_end;
};

#endif
