// bench_gl_limit.cpp: the independent limits of the demonstration's frames
// on this machine alone (GlLimitFrames.h): the hand-written frames of hard
// shadows, PCF 5x5, the default technique, PCSS and ray marching, the
// families in turn, round by round (every other round in reverse order),
// each figure the median of its rounds. The hard-shadow frame is the
// baseline of the others: what each family's passes cost beside it when
// written by hand, from which bench_demo's targets of the techniques
// against hard shadows are set. bench_demo times each family's frames of
// the engine against the same limits in its own process.
//
// Also a check of the frame capture (GlFrameCapture.h) that both link:
// a frame that makes a texture, binds it to a unit and reads it through a
// compute pass replays with the texture it made itself.
#define GL_GLEXT_PROTOTYPES
#include "bench/GlFrameCapture.h"
#include "bench/GlLimitFrames.h"
#include "bench/harness/BenchHarness.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr double kLeastTimedSeconds = 0.25;

struct SLimitRuns {
  std::map<std::string, std::vector<double>> Seconds;
  std::string Error;
};

std::string BenchmarkName(benchgl::ELimitFamily family) {
  return std::string("BM_GlLimit") + benchgl::LimitFamilyName(family);
}

SLimitRuns MeasureLimits() {
  SLimitRuns runs;
  std::unique_ptr<benchgl::CGlLimitFrames> frames =
      benchgl::CGlLimitFrames::Create(&runs.Error);
  if (!frames)
    return runs;
  const bool smoke = gvbench::Smoke();
  const int rounds = smoke ? 1 : kRounds;
  constexpr std::size_t kCount = std::size(benchgl::kLimitFamilies);
  for (int round = 0; round < rounds && runs.Error.empty(); ++round)
    for (std::size_t k = 0; k < kCount && runs.Error.empty(); ++k) {
      const benchgl::ELimitFamily family =
          benchgl::kLimitFamilies[round % 2 ? kCount - 1 - k : k];
      std::string error;
      // One frame first: the first after another family's changes its
      // targets' use.
      const double seconds =
          frames->Frame(family, &error)
              ? frames->SecondsPerFrame(
                    family, 1, smoke ? 0.0 : kLeastTimedSeconds, &error)
              : -1.0;
      if (seconds < 0) {
        runs.Error = BenchmarkName(family) + ": " + error;
        break;
      }
      runs.Seconds[BenchmarkName(family)].push_back(seconds);
      if (round == 0)
        std::printf("%s: %u draws, %u triangles, mean brightness %.1f\n",
                    BenchmarkName(family).c_str(), frames->Draws(family),
                    frames->Triangles(family), frames->MeanBrightness());
    }
  return runs;
}

const SLimitRuns &LimitRuns() {
  static const SLimitRuns runs = MeasureLimits();
  return runs;
}

void BM_GlLimit(benchmark::State &state, const std::string &name) {
  const SLimitRuns &runs = LimitRuns();
  if (!runs.Error.empty())
    return state.SkipWithError(runs.Error.c_str());
  const auto found = runs.Seconds.find(name);
  if (found == runs.Seconds.end())
    return state.SkipWithError("no limit frame was measured");
  gvbench::RecordSamples(name, found->second);
  std::vector<double> seconds = found->second;
  std::sort(seconds.begin(), seconds.end());
  gvbench::ReportTime(state, seconds[seconds.size() / 2]);
}

const bool g_limits = [] {
  for (benchgl::ELimitFamily family : benchgl::kLimitFamilies)
    benchmark::RegisterBenchmark(BenchmarkName(family).c_str(), BM_GlLimit,
                                 BenchmarkName(family))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

// ---- The capture of a texture the frame makes ----

// Copies the texture of unit 0 into the image of unit 0, texel by texel.
const char kCopyProgram[] = R"(#version 450
layout(local_size_x = 4, local_size_y = 4) in;
layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba8) uniform writeonly image2D target;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  imageStore(target, p, texelFetch(source, p, 0));
}
)";

// A frame that makes a 4 x 4 texture, uploads `texels`, binds it with
// glBindTextureUnit, copies it into a second texture it makes and reads
// that back, captured; then the texture the frame made is overwritten
// with other texels, and the replay must read what the frame read: it
// binds the texture it makes itself, not the frame's. Returns why not, or
// an empty string.
std::string CheckTextureMadeInFrame() {
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                               EGL_DEFAULT_DISPLAY, nullptr)
                                  : EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
      !eglBindAPI(EGL_OPENGL_API))
    return "no surfaceless EGL display";
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context =
      eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return "no OpenGL 4.5 core context";
  std::string why;
  const char *text = kCopyProgram;
  const GLuint program = glCreateShaderProgramv(GL_COMPUTE_SHADER, 1, &text);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked)
    why = "the copy program did not link";
  GLuint textures[2] = {};
  std::unique_ptr<benchgl::CGlFrame> frame;
  if (why.empty()) {
    glUseProgram(program);
    std::array<std::uint8_t, 64> texels{}, other{}, read{};
    for (std::size_t i = 0; i < texels.size(); ++i) {
      texels[i] = static_cast<std::uint8_t>(3 * i + 1);
      other[i] = static_cast<std::uint8_t>(255 - i);
    }
    benchgl::BeginCapture();
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (GLuint texture : textures)
      glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glTextureSubImage2D(textures[0], 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels.data());
    glBindTextureUnit(0, textures[0]);
    glBindImageTexture(0, textures[1], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    glDispatchCompute(1, 1, 1);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glGetTextureSubImage(textures[1], 0, 0, 0, 0, 4, 4, 1, GL_RGBA,
                         GL_UNSIGNED_BYTE, GLsizei(read.size()), read.data());
    frame = benchgl::EndCapture(&why);
    if (frame && read != texels)
      why = "the frame itself did not copy the texture";
    // The frame's texture now holds other texels: a replay that bound it
    // instead of its own would read them.
    glTextureSubImage2D(textures[0], 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE,
                        other.data());
  }
  if (frame && why.empty() && !frame->Replay(&why) && why.empty())
    why = "the replay failed";
  frame.reset();
  glDeleteTextures(2, textures);
  glDeleteProgram(program);
  if (glGetError() != GL_NO_ERROR && why.empty())
    why = "GL reported an error";
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  return why;
}

// Not a measure: a check that runs in the smoke run too.
void BM_CaptureTextureMadeInFrame(benchmark::State &state) {
  const std::string why = CheckTextureMadeInFrame();
  if (!why.empty())
    return state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
}
BENCHMARK(BM_CaptureTextureMadeInFrame)->Iterations(1);

} // namespace
