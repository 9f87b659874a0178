// FakeTextureData.h: texture data of the fake back end, carrying the
// identity of the device context they belong to and the views they have.
#ifndef GV_TESTS_RENDER_FAKES_FAKETEXTUREDATA_H
#define GV_TESTS_RENDER_FAKES_FAKETEXTUREDATA_H

#include "render/TextureContextData.h"

#include <cstdint>
#include <vector>

// The views a texture of the fake back end has.
struct SFakeViews {
  bool ShaderResource = false;
  bool RenderTarget = false;
  bool UnorderedAccess = false;
  bool DepthStencil = false;
};

class CFakeTextureData : public C2DTextureContextData {
public:
  // Of the back end whose identity is backEnd (a device context's address).
  CFakeTextureData(const void *backEnd, CTexelType texelType, SSize resolution,
                   std::uint32_t sampleCount, SFakeViews views);
  ~CFakeTextureData() override;

  // Valid unless made invalid on purpose, like a texture without a view.
  bool IsValid() const override { return Valid; }

  const void *BackEnd;
  SFakeViews Views;
  bool Valid = true;
  // What the creating call asked for.
  std::uint32_t MipLevelCount = 0;
  bool MultisampledView = false;
  // The image a sampled texture was made from, in the image's own format,
  // for read-back; no texels for other textures.
  SVectorType ImageFormat;
  std::vector<std::uint8_t> ImageTexels;

  // Texture data alive now, for leak checks.
  static int &LiveCount();
};

class CFake3DTextureData : public C3DTextureContextData {
public:
  explicit CFake3DTextureData(const void *backEnd) : BackEnd(backEnd) {}
  bool IsValid() const override { return Valid; }

  const void *BackEnd;
  bool Valid = true;
};

#endif
