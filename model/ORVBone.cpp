// ORVBone.cpp: the bone chunk and the counts of its arrays.
#include "model/ORVBone.h"

CORVBone::CORVBone() {
  MeshIndices.SetCountSource(&MeshCount.Get());
  MeshToBoneMatrices.SetCountSource(&MeshCount.Get());
  ScalingKeys.SetCountSource(&ScalingKeyCount.Get());
  TranslationKeys.SetCountSource(&TranslationKeyCount.Get());
  RotationKeys.SetCountSource(&RotationKeyCount.Get());
}

const char *CORVBone::GetIdentifier() const { return "$ORV_BONE"; }
