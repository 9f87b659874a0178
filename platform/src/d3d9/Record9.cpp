// Record9.cpp: the Direct3D 9 record and its conversion for tests.
#include "platform/src/d3d9/Record9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::d3d9 {

// Stores the draw snapshots of recent frames and turns them into the form the tests read. Each
// frame keeps its draws beside one growing byte store, and a draw refers to its variable data
// there by offset, because Grow may move the bytes. EndFrame retires old frames into a spare list
// and opens the next one, taking a spare if there is one. Snapshots walks the frames and resolves
// the offsets and names.
void SFrame9::Grow(std::size_t size) {
  bytes.resize(std::max(used + size, 2 * bytes.size()));
}

void CRecord9::EndFrame(bool keepEverything) {
  if (!keepEverything) {
    // A loop, not a single step, since earlier calls with keepEverything may have left many
    // frames. The one that stays is the frame just ended.
    while (m_frames.size() > 1) {
      m_spare.push_back(std::move(m_frames.front()));
      m_frames.pop_front();
    }
  }
  if (m_spare.empty()) {
    m_frames.emplace_back();
  } else {
    m_frames.push_back(std::move(m_spare.back()));
    m_spare.pop_back();
    // A spare frame still holds its old draws and offsets; Clear forgets them but keeps the
    // memory.
    m_frames.back().Clear();
  }
}

void CRecord9::Clear() {
  for (SFrame9 &frame : m_frames)
    frame.Clear();
  // One frame must stay, as Current takes the back of the deque.
  while (m_frames.size() > 1)
    m_frames.pop_front();
}

// Appends to *draws, oldest frame first, without emptying it.
void CRecord9::Snapshots(std::vector<testing::SD3D9Draw> *draws) const {
  for (const SFrame9 &frame : m_frames) {
    for (const SDrawRecord9 &r : frame.draws) {
      testing::SD3D9Draw d;
      static const char *const kTypes[] = {
          "?",          "POINTLIST",    "LINELIST",
          "LINESTRIP",  "TRIANGLELIST", "TRIANGLESTRIP",
          "TRIANGLEFAN"};
      const char *type = r.type <= D3DPT_TRIANGLEFAN ? kTypes[r.type] : "?";
      char call[128];
      if (r.indexed)
        std::snprintf(call, sizeof call,
                      "DrawIndexedPrimitive(%s, %d, %u, %u, %u, %u)", type,
                      r.baseVertex, r.minVertex, r.vertexCount, r.start,
                      r.primitives);
      else
        std::snprintf(call, sizeof call, "DrawPrimitive(%s, %u, %u)", type,
                      r.start, r.primitives);
      d.call = call;
      d.dropped = r.dropped;
      d.carriedOut = r.carriedOut;
      d.vertexShader = NameText(r.vertexShader);
      d.pixelShader = NameText(r.pixelShader);
      d.declaration = NameText(r.declaration);
      d.indices = NameText(r.indices);
      const BYTE *bytes = frame.bytes.data();
      d.elements.resize(r.elementCount);
      if (r.elementCount)
        std::memcpy(d.elements.data(), bytes + r.elements,
                    sizeof(D3DVERTEXELEMENT9) * r.elementCount);
      for (UINT s = 0; s < 16; ++s)
        d.streams.push_back(
            {NameText(r.streams[s]), r.streamOffsets[s], r.streamStrides[s]});
      std::memcpy(d.renderStates, bytes + r.renderStates,
                  sizeof d.renderStates);
      // Put packs data without padding, so a sampler record may start at any byte and is copied
      // out rather than read in place.
      for (UINT i = 0; i < r.samplerCount; ++i) {
        SSamplerRecord9 s;
        std::memcpy(&s, bytes + r.samplers + i * sizeof s, sizeof s);
        testing::SD3D9Sampler out;
        out.index = s.index;
        out.texture = NameText(s.texture);
        std::memcpy(out.states, s.states, sizeof out.states);
        d.samplers.push_back(out);
      }
      for (const SName9 &t : r.targets)
        d.renderTargets.push_back(NameText(t));
      d.depthStencil = NameText(r.depthStencil);
      d.viewport = r.viewport;
      d.vertexConstants.assign(bytes + r.vertexConstants,
                               bytes + r.vertexConstants +
                                   r.vertexConstantBytes);
      d.pixelConstants.assign(bytes + r.pixelConstants,
                              bytes + r.pixelConstants + r.pixelConstantBytes);
      const std::string problems(
          reinterpret_cast<const char *>(bytes) + r.problems, r.problemBytes);
      std::size_t begin = 0;
      // For "a\nbc\n" this yields "a" (0 to 1) and "bc" (2 to 4), then stops at 5. It relies on
      // the last line ending in '\n' too.
      while (begin < problems.size()) {
        const std::size_t end = problems.find('\n', begin);
        d.problems.push_back(problems.substr(begin, end - begin));
        begin = end + 1;
      }
      draws->push_back(std::move(d));
    }
  }
}

} // namespace platform::d3d9
