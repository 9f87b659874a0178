// BoundedBinaryIArchive.cpp: a checked binary input archive with its
// stream's size.
#include "persistence/BoundedBinaryIArchive.h"

CBoundedBinaryIArchive::CBoundedBinaryIArchive(std::istream &stream,
                                               std::uint64_t streamBytes)
    : CBinaryInputArchive(stream), m_nStreamBytes(streamBytes) {}

CBoundedBinaryIArchive::~CBoundedBinaryIArchive() = default;
