// Record9.h: the Direct3D 9 device's own record: one snapshot per draw,
// with its validation problems. The record keeps the current frame and the
// previous one (a frame ends at Present), or every frame when asked; the
// memory of a dropped frame is reused, so that a steady frame allocates
// nothing.
#ifndef GV_PLATFORM_SRC_D3D9_RECORD9_H
#define GV_PLATFORM_SRC_D3D9_RECORD9_H

#include "platform/src/d3d9/Objects9.h"

#include <cstdarg>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace platform::d3d9 {

struct SSamplerRecord9 {
  DWORD index = 0;
  SName9 texture;
  DWORD states[kSamplerStates9] = {};
};

// One snapshot. Variable parts live in the frame's byte store.
struct SDrawRecord9 {
  // The call, printed when a test asks.
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  bool indexed = false;
  INT baseVertex = 0;
  UINT minVertex = 0, vertexCount = 0, start = 0, primitives = 0;
  bool dropped = false;
  bool carriedOut = false;
  SName9 vertexShader, pixelShader, declaration, indices;
  SName9 streams[16];
  UINT streamOffsets[16] = {};
  UINT streamStrides[16] = {};
  UINT renderStates = 0; // kRenderStates9 values, shared by equal draws
  SName9 targets[4];
  SName9 depthStencil;
  D3DVIEWPORT9 viewport{};
  UINT elements = 0, elementCount = 0;
  UINT samplers = 0, samplerCount = 0;
  UINT vertexConstants = 0, vertexConstantBytes = 0;
  UINT pixelConstants = 0, pixelConstantBytes = 0;
  UINT problems = 0, problemBytes = 0; // lines ending in '\n'
};

struct SFrame9 {
  std::vector<SDrawRecord9> draws;
  // The byte store: its first `used` bytes are taken; the rest is room
  // kept for the next ones.
  std::vector<BYTE> bytes;
  std::size_t used = 0;
  // Where the render states of the last draw were stored, ~0u for none,
  // and the device's generation of render states they hold.
  UINT lastRenderStates = ~0u;
  std::uint64_t lastGeneration = 0;
  // Where the elements of the last draw's declaration were stored, and the
  // id of that declaration (0 for none).
  UINT lastElements = 0;
  UINT lastDeclaration = 0;
  // The constants last stored for each stage: of which shader, assembled
  // from which version of the registers, and where.
  struct SStoredConstants {
    const void *shader = nullptr;
    std::uint64_t version = 0;
    UINT at = 0, bytes = 0;
  } lastConstants[2];
  void Clear() {
    draws.clear();
    used = 0;
    lastRenderStates = ~0u;
    lastDeclaration = 0;
    lastConstants[0] = lastConstants[1] = {};
  }
  // Stores `size` bytes and returns where.
  UINT Put(const void *data, std::size_t size) {
    const std::size_t at = used;
    if (size == 0)
      return static_cast<UINT>(at);
    if (bytes.size() - at < size)
      Grow(size);
    std::memcpy(bytes.data() + at, data, size);
    used = at + size;
    return static_cast<UINT>(at);
  }

private:
  void Grow(std::size_t size);
};

// A snapshot being made: problems are collected before the frame takes it.
struct SDrawBuilder9 {
  SDrawRecord9 *record = nullptr;
  std::string problems; // capacity kept between draws
  void Problem(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

class CRecord9 {
public:
  SFrame9 &Current() { return m_frames.back(); }
  void EndFrame(bool keepEverything);
  void Clear();
  void Snapshots(std::vector<testing::SD3D9Draw> *draws) const;

private:
  std::deque<SFrame9> m_frames{1};
  std::deque<SFrame9> m_spare;
};

} // namespace platform::d3d9

#endif
