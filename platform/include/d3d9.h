// d3d9.h: the Direct3D 9 declarations the engine uses.
#ifndef GV_PLATFORM_D3D9_H
#define GV_PLATFORM_D3D9_H

#include <windows.h>

#include <cstddef>

// A call with invalid arguments; also answered by include handlers whose
// Close gets a pointer they never handed out.
#define D3DERR_INVALIDCALL GV_HRESULT(0x8876086Cu)

enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
};

struct D3DLOCKED_RECT {
  INT Pitch;
  void *pBits;
};
static_assert(sizeof(D3DLOCKED_RECT) == 16 &&
                  offsetof(D3DLOCKED_RECT, pBits) == 8,
              "D3DLOCKED_RECT layout");

struct D3DLOCKED_BOX {
  INT RowPitch;
  INT SlicePitch;
  void *pBits;
};
static_assert(sizeof(D3DLOCKED_BOX) == 16 &&
                  offsetof(D3DLOCKED_BOX, pBits) == 8,
              "D3DLOCKED_BOX layout");

#endif
