// D3D9Testing.h: the layer side of the Direct3D 9 testing API: the
// "hardware" tests describe, the loss scripts and the live-object counts.
#ifndef GV_PLATFORM_SRC_D3D9_D3D9TESTING_H
#define GV_PLATFORM_SRC_D3D9_D3D9TESTING_H

#include <d3d9.h>

#include "platform/testing.h"

#include <deque>
#include <map>

namespace platform::d3d9 {

struct STesting9 {
  DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
  DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
  DWORD simultaneousTargets = 4;
  std::map<D3DFORMAT, DWORD> refused; // format to refused usage bits
  std::map<D3DFORMAT, bool> noAutoGen;
  bool roundToPowersOfTwo = false;
  std::deque<HRESULT> presentResults;
  bool lossScripted = false;
  unsigned lostAnswers = 0;
  HRESULT afterLoss = D3DERR_DEVICENOTRESET;
  unsigned devicesCreated = 0;
  bool keepWholeRecord = false;
};

// The one configuration; main thread only.
STesting9 &Testing9();

// True when the testing API refuses `format` for `usage`.
bool Refused9(D3DFORMAT format, DWORD usage);

// Counts one object of `kind` for as long as it lives.
class CLiveD3D9Object {
public:
  explicit CLiveD3D9Object(testing::ORV_D3D9_OBJECT kind);
  ~CLiveD3D9Object();
  CLiveD3D9Object(const CLiveD3D9Object &) = delete;
  CLiveD3D9Object &operator=(const CLiveD3D9Object &) = delete;

private:
  testing::ORV_D3D9_OBJECT m_kind;
};

} // namespace platform::d3d9

#endif
