// GlLimitFrames.h: the limit of the demonstration's frames on this machine,
// independent of the engine: a hand-written OpenGL 4.5 program in its own
// surfaceless EGL context that draws, for each family of techniques, the
// passes such a frame needs with the load of the engine's frame, as
// bench_demo counts it in the frame's captured calls (SetLoad): the
// engine's draws into the shadow map and of the scene, each with the
// engine's own vertices as its vertex programs wrote them (captured with
// the frame: the positions in clip space and in the world, the normals and
// texture coordinates) and the states that decide which samples a draw
// covers, through pass-through vertex programs of the limit's own (without
// a load, its own scene of boxes, a ground and a sky, cut into as many
// draws of as many triangles); the engine's map size; a texture
// of the engine's size and mip levels; the scene's draws with the scene
// batch set's settings (trilinear, 4x anisotropic filtering, alpha
// blending, alpha-test discard, depth test; its emissive draws without
// blending, as the engine draws them), lit as the scene's material
// program lights (Torrance-Sparrow with Schlick's Fresnel term and a
// visibility term, Lambert's diffuse term, absorption by the medium), the
// ones the engine draws emissive (its background) through a program that
// writes one colour; full-screen passes as quads of two triangles; and a
// present that reads the frame into main memory. Drawn from the engine's
// vertices, the limit covers the engine's samples, and its light is the
// engine's light.
// The families:
//   - Hard: one point-sampled depth read per pixel, as the engine's
//     sampler reads it;
//   - PCF 5x5: 25 bilinear comparison taps on the receiver's plane;
//   - the default technique: a 4-sample shadow map resolved into four
//     moments (16 bits each), a 9-tap Gaussian across and down, and the
//     four-moment reconstruction;
//   - PCSS: the engine's algorithm and sample pattern: a blocker search
//     of the texels whose centres lie in the search rectangle, at most
//     8 a side spread evenly, then an 8 x 8 grid of comparison taps over
//     the penumbra's rectangle at the receiver's depth (no receiver
//     plane);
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

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace benchgl {

enum class ELimitFamily { Hard, Pcf5x5, Default, Pcss, RayMarching };

inline constexpr ELimitFamily kLimitFamilies[] = {
    ELimitFamily::Hard, ELimitFamily::Pcf5x5, ELimitFamily::Default,
    ELimitFamily::Pcss, ELimitFamily::RayMarching};

// "Hard", "Pcf5x5", "Default", "Pcss", "RayMarching".
const char *LimitFamilyName(ELimitFamily family);

// The load a limit draws, counted in the engine's frame: each draw into
// the shadow map and of the scene with its triangles (and whether it is
// emissive: drawn with a program that samples nothing and is not lit, as
// the engine draws its background), the shadow map's size, and the size
// and mip levels of the scene's textures; best with the engine's own
// vertices, as its vertex programs wrote them, and the states that decide
// which samples each draw covers.
struct SLimitLoad {
  // GL's enumerants.
  struct SStates {
    bool DepthTest = true, DepthWrite = true, Cull = true;
    bool PolygonOffset = false;
    unsigned CullFace = 0x0405 /* GL_BACK */, FrontFace = 0x0901 /* GL_CCW */;
    unsigned DepthFunc = 0x0201 /* GL_LESS */;
    float OffsetFactor = 0.0f, OffsetUnits = 0.0f;
  };
  struct SDraw {
    unsigned Triangles = 0;
    bool Emissive = false;
    SStates States;
    // Three vertices a triangle, in the order drawn: into the map, the
    // position in the light's clip space (4 floats); of the scene, the
    // position in clip space, then the normal and the first texture
    // coordinate, then the position in the world and the second texture
    // coordinate (12 floats). Empty: the draw's triangles are cut from the
    // limit's own scene.
    std::vector<float> Vertices;
  };
  std::vector<SDraw> DepthDraws;
  std::vector<SDraw> SceneDraws;
  int MapSize = 0;
  int TextureSize = 0, TextureLevels = 0;
  // With the engine's vertices: the clip space they are in (depth 0 to 1
  // or -1 to 1; the origin at the lower left), the scene's size, and the
  // engine's views from the world to the clip space of its vertices (rows
  // first: the M of M * v), from which the limit takes its camera, its
  // light's direction and its shadow lookups.
  bool EngineVertices = false;
  bool ZeroToOneDepth = false;
  int Width = 0, Height = 0;
  std::array<float, 16> ViewProjection{}, LightViewProjection{};
};

// What a frame drew, by class of draw: into the shadow map, full-screen
// passes, lit and emissive draws of the scene.
enum ELoadClass { kDepthDraws, kFullScreenDraws, kLitDraws, kEmissiveDraws };
inline constexpr std::size_t kLoadClasses = 4;

struct SLoadCounts {
  std::array<std::size_t, kLoadClasses> Draws{}, Triangles{};
  // Samples that passed the depth test.
  std::array<std::size_t, kLoadClasses> Samples{};
  int MapSize = 0, TextureSize = 0, TextureLevels = 0;
};

// The seconds of a frame's passes: the shadow map (with the default
// technique's resolve and blur), the scene, and what follows it (the ray
// marching, the present).
struct SPassSeconds {
  double Map = 0.0, Scene = 0.0, After = 0.0;
};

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
  // Draws the load counted in the engine's frame from now on: the engine's
  // vertices (or, without them, the limit's own scene cut into the
  // engine's draws of each pass), with the engine's map size and texture
  // size and levels. Before the first call the limit draws its own scene
  // as its own 25 draws, with a 1024 x 1024 map and 512 x 512 textures of
  // 10 levels. False with the reason when a draw has more triangles than
  // the limit's scene or other vertices than its triangles, the scene is
  // not the limit's size, or GL reports an error.
  bool SetLoad(const SLimitLoad &load, std::string *error);
  // The draws of the last frame of the family and the triangles they drew
  // (a full-screen pass is one triangle), counted as they were drawn; 0
  // before its first frame.
  unsigned Draws(ELimitFamily family) const;
  unsigned Triangles(ELimitFamily family) const;
  // The same by class, with the samples that passed the depth test
  // (counted by queries in the first frame of the family after Create or
  // SetLoad, kept for the frames after it) and the map and texture sizes.
  SLoadCounts Counts(ELimitFamily family) const;
  // From now on the fastest frames of the same picture (true) or the frames
  // with the render states the engine's tree sets (false, from Create):
  // the fastest draw the scene without blending and without the alpha
  // test's discard: its texture is opaque, so the pixels are the same.
  // (bench_demo takes the cheaper of the two as the fastest limit: both
  // give the same picture.)
  void SetFastest(bool fastest);
  // One frame as Frame, its passes timed with the GL work finished at each
  // pass's end (which serialises them: a frame so timed is not one of the
  // timed frames).
  bool PassSecondsFrame(ELimitFamily family, SPassSeconds *seconds,
                        std::string *error);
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
