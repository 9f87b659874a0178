// GlLimitFrames.h: the limit of the demonstration's frames on this machine,
// independent of the engine: a hand-written OpenGL 4.5 program in its own
// surfaceless EGL context that draws, for each family of techniques, the
// passes such a frame needs with the load the demonstration's Harbour start
// view has (counted from its frames): a 1024 x 1024 shadow map of 2,990
// triangles in 2 draws, a 1024 x 768 scene of 2,990 triangles in 23 draws
// with the scene batch set's settings (trilinear, 4x anisotropic textures
// with mips, alpha blending, alpha-test discard, depth test), the same
// lighting as the scene's material program (Torrance-Sparrow with Schlick's
// Fresnel term and a visibility term, Lambert's diffuse term, absorption
// by the medium), and a present that reads the frame into main memory.
// The families:
//   - Hard: one depth read per pixel;
//   - PCF 5x5: 25 bilinear comparison taps on the receiver's plane;
//   - the default technique: a 4-sample shadow map resolved into four
//     moments (16 bits each), a 9-tap Gaussian across and down, and the
//     four-moment reconstruction;
//   - PCSS: a blocker search of up to 8 x 8 loads and an 8 x 8 grid of
//     comparison taps;
//   - ray marching: 9 x 9 PCF (what the demonstration draws beneath it)
//     and a full-screen pass of 64 shadow-map loads a pixel, added onto
//     the frame.
// Nothing of the engine runs and no call of it is repeated: this is what
// a program written for these frames alone costs llvmpipe.
//
// The calls go through function pointers from eglGetProcAddress. Each
// frame makes the program's context current and makes the context that was
// current before current again after it, so that a GL executor of the same
// thread finds its own.
#ifndef GV_BENCH_GLLIMITFRAMES_H
#define GV_BENCH_GLLIMITFRAMES_H

#include <memory>
#include <string>

namespace benchgl {

enum class ELimitFamily { Hard, Pcf5x5, Default, Pcss, RayMarching };

inline constexpr ELimitFamily kLimitFamilies[] = {
    ELimitFamily::Hard, ELimitFamily::Pcf5x5, ELimitFamily::Default,
    ELimitFamily::Pcss, ELimitFamily::RayMarching};

// "Hard", "Pcf5x5", "Default", "Pcss", "RayMarching".
const char *LimitFamilyName(ELimitFamily family);

class CGlLimitFrames {
public:
  // Null, with the reason, when no OpenGL 4.5 core context or program can
  // be had.
  static std::unique_ptr<CGlLimitFrames> Create(std::string *error);
  ~CGlLimitFrames();
  CGlLimitFrames(const CGlLimitFrames &) = delete;
  CGlLimitFrames &operator=(const CGlLimitFrames &) = delete;

  // One frame of the family, finished (its present read back); false with
  // the reason when GL reported an error.
  bool Frame(ELimitFamily family, std::string *error);
  // Seconds per frame of at least `least` frames, run on while they took
  // less than `seconds`; negative (with the reason) when a frame fails.
  double SecondsPerFrame(ELimitFamily family, int least, double seconds,
                         std::string *error);
  // The draws of the last frame of the family and the triangles they drew
  // (a full-screen pass is one triangle), counted as they were drawn; 0
  // before its first frame.
  unsigned Draws(ELimitFamily family) const;
  unsigned Triangles(ELimitFamily family) const;
  // The mean of the presented image's red, green and blue bytes, a check
  // that the frame shows something lit and something shadowed.
  double MeanBrightness() const { return m_brightness; }

private:
  struct SState;
  explicit CGlLimitFrames(std::unique_ptr<SState> state);
  std::unique_ptr<SState> m_state;
  double m_brightness = 0.0;
};

} // namespace benchgl

#endif
