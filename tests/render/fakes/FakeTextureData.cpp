// FakeTextureData.cpp: the live count of fake texture data.
#include "tests/render/fakes/FakeTextureData.h"

// Fills the base texture fields and keeps a shared count that construction raises and destruction
// lowers.
CFakeTextureData::CFakeTextureData(const void *backEnd, CTexelType texelType,
                                   SSize resolution, std::uint32_t sampleCount,
                                   SFakeViews views)
    : BackEnd(backEnd), Views(views) {
  // Inherited members cannot be set in the initializer list.
  TexelType = texelType;
  Resolution = resolution;
  SampleCount = sampleCount;
  ++LiveCount();
}

CFakeTextureData::~CFakeTextureData() { --LiveCount(); }

int &CFakeTextureData::LiveCount() {
  static int count = 0;
  return count;
}
