// TestTextureD3D11.h: 2D texture data of the Direct3D 11 back end made
// directly on a device, for the tests that need colour and depth targets
// before the texture factory makes them.
#ifndef GV_TESTS_D3D11_TESTTEXTURED3D11_H
#define GV_TESTS_D3D11_TESTTEXTURED3D11_H

#include "d3d11/TextureContextDataD3D11.h"

#include <cstdint>

// What a test texture is made with.
struct STestTextureDesc {
  SSize Size{16, 16};
  // Colour: the requested format (the data take its storage format);
  // depth: ORVDST_D32_FLOAT or ORVDST_D24_UNORM_S8_DEPTH.
  CTexelType TexelType =
      CTexelType::Color(SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4));
  UINT SampleCount = 1;
  // Colour only; 0 is the full chain, which can generate its mips.
  UINT MipLevels = 1;
  bool RenderTarget = true;
  bool UnorderedAccess = false;
  // A multisampled colour texture is sampled through a resolve texture of
  // one sample with the same mips, not through a multisampled view.
  bool ResolveTexture = false;
  // Depth only: whether shaders can read it, and whether it gets its
  // depth-stencil view.
  bool ShaderResource = true;
  bool DepthStencilView = true;
};

class CTestTexture2D : public C2DTextureContextDataD3D11 {
public:
  // Views as described; any failed creation leaves the view null (so the
  // data may be invalid).
  CTestTexture2D(ID3D11Device *device, const STestTextureDesc &desc);

  // The texture drawn into (the multisampled one with a resolve texture).
  ID3D11Texture2D *RenderedTexture() const { return m_pRendered; }

  ~CTestTexture2D() override;

private:
  ID3D11Texture2D *m_pRendered = nullptr;
};

#endif
