// ORVModelHeader.cpp: the model header chunk.
#include "model/ORVModelHeader.h"

CORVModelHeader::CORVModelHeader() {
  LODValues.SetCountSource(&LODCount.Get());
}

const char *CORVModelHeader::GetIdentifier() const {
  return "$ORV_MODEL_HEADER";
}
