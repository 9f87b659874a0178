// ORVTexture.cpp: the texture chunk and its presence rules.
#include "model/ORVTexture.h"

// Ties the chunk's values to its own two flags by address: HasTexture governs the values and the
// first file name, IsCube the other five names.
CORVTexture::CORVTexture() {
  const bool *hasTexture = &HasTexture.Get();
  Unused2.SetPresenceFlag(hasTexture);
  Unused3.SetPresenceFlag(hasTexture);
  IsCube.SetPresenceFlag(hasTexture);
  SkipTexture.SetPresenceFlag(hasTexture);
  Unused6.SetPresenceFlag(hasTexture);
  FileNames[0].SetPresenceFlag(hasTexture);
  for (int i = 1; i < 6; ++i)
    FileNames[i].SetPresenceFlag(&IsCube.Get());
}

const char *CORVTexture::GetIdentifier() const { return "$ORV_TEXTURE"; }
