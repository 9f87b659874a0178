// TextureContextDataD3D9.cpp: the release of the textures and surfaces that
// texture data own.
#include "d3d9/TextureContextDataD3D9.h"

#include "render/BackEndHelpers.h"

CTextureContextDataD3D9::~CTextureContextDataD3D9() {
  ReleaseComObject(&Texture);
}

C2DTextureContextDataD3D9::~C2DTextureContextDataD3D9() {
  ReleaseComObject(&DepthStencilSurface);
}

bool C2DTextureContextDataD3D9::IsValid() const {
  return Texture != nullptr || DepthStencilSurface != nullptr;
}

C3DTextureContextDataD3D9::~C3DTextureContextDataD3D9() = default;
