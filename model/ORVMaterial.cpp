// ORVMaterial.cpp: the material chunk and its version ranges.
#include "model/ORVMaterial.h"

CORVMaterial::CORVMaterial() {
  Unused9.Set(1.0f);
  Unused9.SetVersionRange(SVersion{0, 0, 0}, SVersion{2, 1, 0});
  Unused10.Set(1.15f);
  Unused10.SetVersionRange(SVersion{2, 1, 0}, SVersion{2, 1, 0});
}

const char *CORVMaterial::GetIdentifier() const { return "$ORV_MATERIAL"; }
