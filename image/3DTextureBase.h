// 3DTextureBase.h: the base of the contexts of 3D textures, which samplers
// tell apart from 2D ones.
#ifndef GV_IMAGE_3DTEXTUREBASE_H
#define GV_IMAGE_3DTEXTUREBASE_H

#include "image/TextureBase.h"

class C3DTextureBaseContext : public CTextureBaseContext {
public:
  ~C3DTextureBaseContext() override;
};

#endif
