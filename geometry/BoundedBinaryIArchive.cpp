// BoundedBinaryIArchive.cpp: a binary input archive with its stream's size.
#include "geometry/BoundedBinaryIArchive.h"

CBoundedBinaryIArchive::CBoundedBinaryIArchive(std::istream &stream,
                                               std::uint64_t streamBytes)
    : boost::archive::binary_iarchive(stream), m_nStreamBytes(streamBytes) {}

CBoundedBinaryIArchive::~CBoundedBinaryIArchive() = default;
