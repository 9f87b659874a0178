// ORVFileHeader.cpp: the file header chunk.
#include "model/ORVFileHeader.h"

CORVFileHeader::CORVFileHeader() = default;

const char *CORVFileHeader::GetIdentifier() const { return "$ORV_FILE_HEADER"; }
