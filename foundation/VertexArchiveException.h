// VertexArchiveException.h: the error raised when an archive holds a vertex
// structure or a vertex array that the engine refuses to take in.
#ifndef GV_FOUNDATION_VERTEXARCHIVEEXCEPTION_H
#define GV_FOUNDATION_VERTEXARCHIVEEXCEPTION_H

#include "foundation/CausalException.h"

#include <string>

// Thrown while reading when the stored content is unusable (an element type
// above 16, an entry count outside 1 to 4, a byte size beyond 32 bits). A
// stream that ends early or whose framing is damaged raises Boost's
// archive_exception instead. Either way the object being read keeps what it
// held before the read.
class CVertexArchiveException : public CCausalException {
public:
  CVertexArchiveException(const std::string &text, const std::string &reason);
  ~CVertexArchiveException() override;
};

#endif
