// BoundedBinaryIArchive.h: the engine's checked binary input archive
// (persistence/ArchiveBounds.h) that also knows how many bytes its stream
// holds, so that a raw block whose claimed size fits in them is read at once
// instead of in growing chunks.
#ifndef GV_PERSISTENCE_BOUNDEDBINARYIARCHIVE_H
#define GV_PERSISTENCE_BOUNDEDBINARYIARCHIVE_H

#include "persistence/ArchiveBounds.h"

#include <cstdint>
#include <istream>

class CBoundedBinaryIArchive : public CBinaryInputArchive {
public:
  // streamBytes: the size of the whole stream, which no block read from it
  // can exceed.
  CBoundedBinaryIArchive(std::istream &stream, std::uint64_t streamBytes);
  ~CBoundedBinaryIArchive() override;

  std::uint64_t GetStreamBytes() const { return m_nStreamBytes; }

private:
  std::uint64_t m_nStreamBytes;
};

#endif
