// 3DTextureBase.cpp: the 3D texture context base.
#include "image/3DTextureBase.h"

C3DTextureBaseContext::~C3DTextureBaseContext() = default;
