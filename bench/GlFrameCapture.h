// GlFrameCapture.h: records the OpenGL calls of one frame of the GL
// executor and replays them with nothing between the calls: the same
// programs (the executor's compiled GLSL), the same textures, buffers and
// framebuffers, the same states and the same draws, clears, blits and
// read-backs. A frame against its replay measures the CPU work of the
// engine and the executor between the calls, not the cost of the calls
// themselves, which the replay repeats; the limit of a frame on this
// machine is GlLimitFrames.h's hand-written program.
//
// The recorder stands between the engine library and libOpenGL: the
// executable that links GlFrameCapture.cpp defines the OpenGL entry points
// the executor calls, and the dynamic linker binds the library's calls to
// them. Each forwards to libOpenGL's own function; between Begin and End it
// also appends the call, its arguments copied, to the frame. Nothing in the
// executor knows of it.
//
// A replay runs in the same context right after the capture, while every
// object the frame used is alive and the context holds the state the frame
// left (which is the state it found, as frames of an unchanged view repeat
// their calls):
//   - objects the frame made (temporary views, resolve targets) are made
//     afresh by each replay and deleted by it at the latest at its end;
//   - the constants the frame bound from the executor's ring are copied at
//     the bind and replayed from a buffer of the frame's own, so that the
//     ring's later contents do not matter;
//   - uploads replay the bytes they had; read-backs read into scratch
//     memory, and the first replay compares their bytes with the frame's
//     (a replay that missed a state shows there);
//   - fences and queries are not replayed: the executor's ring needs them,
//     the replay does not.
// A frame that calls what a replay cannot repeat (compiles a program, maps
// a buffer, deletes an object it did not make) fails its capture with the
// reason.
#ifndef GV_BENCH_GLFRAMECAPTURE_H
#define GV_BENCH_GLFRAMECAPTURE_H

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace benchgl {

struct SReplayState;

// What one draw of a captured frame drew, counted while it was captured.
struct SDrawLoad {
  // The class of its programs: into a target without colour (a shadow
  // map), a full-screen pass (no depth test), a lit draw of the scene
  // (its fragment program samples textures) or an emissive one (its
  // fragment program samples none).
  enum EClass { Depth, FullScreen, Lit, Emissive, kClasses };
  EClass Class = Lit;
  int Width = 0, Height = 0; // its viewport
  std::size_t Triangles = 0;
  std::size_t Samples = 0; // samples that passed the depth test
  // The largest texture with mips its fragment program samples, 0 when
  // none.
  int TextureSize = 0, TextureLevels = 0;
  // The states that decide which samples it covers and passes (GL's
  // enumerants).
  bool DepthTest = true, DepthWrite = true, Cull = false, PolygonOffset = false;
  unsigned CullFace = 0, FrontFace = 0, DepthFunc = 0;
  float OffsetFactor = 0.0f, OffsetUnits = 0.0f;
  // The vertices its vertex program wrote (not for a full-screen pass),
  // three a triangle in the order drawn, `Floats` floats each: every
  // output of the program, gl_Position first (location -1), then the
  // others by location, each at its offset in floats. Empty when its
  // vertex program could not be run again.
  struct SOutput {
    int Location = -1, Components = 0, Offset = 0;
  };
  std::vector<SOutput> Outputs;
  int Floats = 0;
  std::vector<float> Vertices;
  // The clip space it was drawn in (glClipControl).
  bool ZeroToOneDepth = false, UpperLeft = false;
  // The 4 x 4 matrices in the constants its vertex and fragment programs
  // read, as they were bound for it, by the names the programs give them
  // (rows first: M of M * v).
  struct SMatrix {
    std::string Name;
    std::array<float, 16> Rows{};
  };
  std::vector<SMatrix> VertexMatrices, FragmentMatrices;
};

// One captured frame.
class CGlFrame {
public:
  ~CGlFrame();
  CGlFrame(const CGlFrame &) = delete;
  CGlFrame &operator=(const CGlFrame &) = delete;

  // Runs the frame's calls, then glFinish. The first replay also compares
  // the bytes of every read-back with the frame's; false (with the reason)
  // on a difference. With `passes`, the GL work is finished at each pass's
  // end and the seconds of the passes are given: up to the scene's first
  // draw (the shadow map and what follows it), the scene's draws, and
  // the rest (full-screen passes after the scene, the present).
  bool Replay(std::string *error, std::array<double, 3> *passes = nullptr);
  // Seconds per replay of at least `least` replays, run on while they took
  // less than `seconds`; negative (with the reason) when a replay fails.
  // `cpuSeconds`, when given, receives the calling thread's CPU seconds per
  // replay.
  double SecondsPerReplay(int least, double seconds, std::string *error,
                          double *cpuSeconds = nullptr);

  // The calls recorded, the draws among them, the triangles they draw and
  // the bytes of the frame's uploads and constants.
  std::size_t Calls() const { return m_calls.size(); }
  std::size_t Draws() const { return m_draws; }
  std::size_t Triangles() const { return m_triangles; }
  std::size_t DataBytes() const;
  // Each draw's load, in the order drawn.
  const std::vector<SDrawLoad> &Loads() const { return m_loads; }

private:
  friend class CGlFrameRecorder;
  CGlFrame();

  std::vector<std::function<void(SReplayState &)>> m_calls;
  std::unique_ptr<SReplayState> m_state;
  std::vector<SDrawLoad> m_loads;
  std::vector<std::size_t> m_drawCalls; // the call of each draw
  std::size_t m_draws = 0;
  std::size_t m_triangles = 0;
  bool m_checked = false;
};

// Begins recording the calls of the current thread's context; the calls
// until EndCapture make the frame.
void BeginCapture();
// The frame recorded since BeginCapture, or null with the reason.
std::unique_ptr<CGlFrame> EndCapture(std::string *error);

} // namespace benchgl

#endif
