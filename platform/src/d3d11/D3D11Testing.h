// D3D11Testing.h: the layer side of the Direct3D 11 testing API: the
// "hardware" that tests describe, the queue of Present results, and the
// count of live objects by kind.
#ifndef GV_PLATFORM_SRC_D3D11_D3D11TESTING_H
#define GV_PLATFORM_SRC_D3D11_D3D11TESTING_H

#include <d3d11.h>

#include "platform/testing.h"

#include <deque>
#include <map>
#include <optional>

namespace platform::d3d11 {

struct STestingConfig {
  D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
  bool doubles = true;
  // Sample count to quality levels; counts not listed are unsupported.
  std::map<UINT, UINT> qualityLevels{{1, 1}, {2, 1}, {4, 1}, {8, 1}};
  // Support bits taken away per format.
  std::map<DXGI_FORMAT, UINT> denied;
  std::deque<HRESULT> presentResults;
  bool pacing = true;
  bool keepWholeRecord = false;
  // The last D3D11CreateDeviceAndSwapChain call.
  std::optional<testing::SD3D11CreateDeviceCall> lastCreateDevice;
};

// The one configuration; main thread only.
STestingConfig &TestingConfig();

// Counts one object of `kind` for as long as it lives.
class CLiveD3D11Object {
public:
  explicit CLiveD3D11Object(testing::ORV_D3D11_OBJECT kind);
  ~CLiveD3D11Object();
  CLiveD3D11Object(const CLiveD3D11Object &) = delete;
  CLiveD3D11Object &operator=(const CLiveD3D11Object &) = delete;

private:
  testing::ORV_D3D11_OBJECT m_kind;
};

} // namespace platform::d3d11

#endif
