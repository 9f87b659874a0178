// VertexArchiveException.cpp: the error of unusable vertex archives.
#include "foundation/VertexArchiveException.h"

CVertexArchiveException::CVertexArchiveException(const std::string &text,
                                                 const std::string &reason)
    : CCausalException(text, reason) {}

CVertexArchiveException::~CVertexArchiveException() = default;
