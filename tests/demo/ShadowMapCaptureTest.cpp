// ShadowMapCaptureTest.cpp: the shadow-map captures of the demonstration as
// its user takes them, on each back end: the program's own tree on the GL
// executor in a prepared folder whose Harbour is a square slab floating
// over a ground, both flat with straight edges, keys held over its window.
// F6 writes a readable map for every technique; F9 held writes the
// history, whose layers show the fragments of each depth complexity; and
// the filtered maps the captures show reach across the slab's edges as
// far as the kernel setting says (the reach table is printed).
#include "tests/demo/support/HeadlessDemo.h"
#include "tests/model/LoaderFixtures.h"

#include "library/TechniqueTable.h"

#include "platform/testing.h"

#include <dinput.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace shadowmapcapturetest {

namespace fs = std::filesystem;

const char *const kMapFile = "Output/DirectionalLightShadowMap.tif";

// A ground of 60 units a side at height 0 and a slab of 16 units a side 4
// units above it, both square, axis-aligned and drawn from both sides.
std::string SlabModelText() {
  std::string text = "version 2 1 0\n"
                     "header parts 1 lods 1 frames 1 materials 1 bones 0\n"
                     "layout sets 2 0 0 0 0 0 0 0 weights 0\n"
                     "material 0 \"Plain\" diffuse 1 1 1 1 specular 0 0 0 1 "
                     "emitted 0 0 0 1 power 1\n"
                     "mesh part 0 lod 0 frame 0\n";
  int vertex = 0;
  std::string triangles;
  struct SSquare {
    float Half, Height;
  };
  for (const SSquare square : {SSquare{30.0f, 0.0f}, SSquare{8.0f, 4.0f}}) {
    const float half = square.Half, height = square.Height;
    const float corners[4][2] = {
        {-half, -half}, {half, -half}, {half, half}, {-half, half}};
    vertex += 4;
    for (const auto &corner : corners)
      text += "vertex " + std::to_string(corner[0]) + " " +
              std::to_string(height) + " " +
              std::to_string(corner[1]) + " normal 0 1 0 coords 0 0\n";
    const int v = vertex - 4;
    const auto triangle = [&](int a, int b, int c) {
      triangles += "triangle " + std::to_string(v + a) + " " +
                   std::to_string(v + b) + " " + std::to_string(v + c) +
                   " material 0\n";
    };
    triangle(0, 1, 2);
    triangle(0, 2, 3);
    triangle(0, 2, 1);
    triangle(0, 3, 2);
  }
  return text + triangles;
}

// A map read from a capture: every channel of every texel as a double.
struct SMap {
  unsigned Width = 0, Height = 0, Channels = 0;
  bool Integer = false; // integer channels (normalised ones as stored)
  std::vector<double> Values;
  double At(unsigned x, unsigned y, unsigned c) const {
    return Values[(std::size_t(y) * Width + x) * Channels + c];
  }
  // Whether every texel holds the same values.
  bool OneColour() const {
    for (std::size_t i = Channels; i < Values.size(); ++i)
      if (Values[i] != Values[i % Channels])
        return false;
    return true;
  }
};

// Loads the file into the map; an error text when it cannot be read.
std::string LoadMap(const fs::path &file, SMap &map) {
  const FREE_IMAGE_FORMAT format =
      FreeImage_GetFileType(file.string().c_str(), 0);
  FIBITMAP *bitmap = format == FIF_UNKNOWN
                         ? nullptr
                         : FreeImage_Load(format, file.string().c_str(), 0);
  if (!bitmap)
    return file.string() + " cannot be read";
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  const unsigned bytes = FreeImage_GetBPP(bitmap) / 8;
  unsigned element = 0; // bytes of a channel
  char kind = 'u';      // unsigned, signed, float
  switch (type) {
  case FIT_BITMAP:
    element = 1;
    break;
  case FIT_UINT16:
  case FIT_RGB16:
  case FIT_RGBA16:
    element = 2;
    break;
  case FIT_INT16:
    element = 2;
    kind = 's';
    break;
  case FIT_UINT32:
    element = 4;
    break;
  case FIT_INT32:
    element = 4;
    kind = 's';
    break;
  case FIT_FLOAT:
  case FIT_RGBF:
  case FIT_RGBAF:
    element = 4;
    kind = 'f';
    break;
  default:
    break;
  }
  if (element == 0 || bytes == 0 || bytes % element != 0) {
    FreeImage_Unload(bitmap);
    return file.string() + " has a pixel type the test does not read";
  }
  map.Integer = kind != 'f';
  map.Width = FreeImage_GetWidth(bitmap);
  map.Height = FreeImage_GetHeight(bitmap);
  map.Channels = bytes / element;
  map.Values.assign(std::size_t(map.Width) * map.Height * map.Channels, 0.0);
  for (unsigned y = 0; y < map.Height; ++y) {
    const BYTE *line = FreeImage_GetScanLine(bitmap, int(y));
    for (unsigned i = 0; i < map.Width * map.Channels; ++i) {
      const BYTE *p = line + std::size_t(i) * element;
      double value = 0.0;
      if (kind == 'f') {
        float f;
        std::memcpy(&f, p, 4);
        value = f;
      } else if (element == 1) {
        value = *p;
      } else if (element == 2) {
        std::uint16_t u;
        std::memcpy(&u, p, 2);
        value = kind == 's' ? double(std::int16_t(u)) : double(u);
      } else {
        std::uint32_t u;
        std::memcpy(&u, p, 4);
        value = kind == 's' ? double(std::int32_t(u)) : double(u);
      }
      map.Values[std::size_t(y) * map.Width * map.Channels + i] = value;
    }
  }
  FreeImage_Unload(bitmap);
  return {};
}

// The techniques the program offers.
const ORV_SHADOW_MAPPING_TECHNIQUE kOffered[] = {
    ORVSMT_HARD,
    ORVSMT_PCF,
    ORVSMT_VARIANCE,
    ORVSMT_EXPONENTIAL,
    ORVSMT_EXPONENTIAL_VARIANCE,
    ORVSMT_HAMBURGER_4_MOMENTS,
    ORVSMT_HAUSDORFF_4_MOMENTS,
    ORVSMT_PCSS,
    ORVSMT_VARIANCE_SOFT,
    ORVSMT_4_MOMENT_SOFT};

// The filtered techniques whose maps hold powers of the depth, which the
// blur keeps where the depth changes smoothly. The exponential maps
// (Exponential, Exponential variance) are blurred by the same chain, but a
// blur changes an exponential of a sloped depth everywhere, so that this
// measure does not apply to them.
const ORV_SHADOW_MAPPING_TECHNIQUE kFiltered[] = {ORVSMT_VARIANCE,
                                                  ORVSMT_HAMBURGER_4_MOMENTS};
const std::uint32_t kKernels[] = {1, 5, 7, 9, 15};

const char *TechniqueName(ORV_SHADOW_MAPPING_TECHNIQUE technique) {
  switch (technique) {
  case ORVSMT_HARD:
    return "Hard";
  case ORVSMT_PCF:
    return "PCF";
  case ORVSMT_VARIANCE:
    return "Variance";
  case ORVSMT_EXPONENTIAL:
    return "Exponential";
  case ORVSMT_EXPONENTIAL_VARIANCE:
    return "Exponential variance";
  case ORVSMT_HAMBURGER_4_MOMENTS:
    return "Hamburger 4 moments";
  case ORVSMT_HAUSDORFF_4_MOMENTS:
    return "Hausdorff 4 moments";
  case ORVSMT_PCSS:
    return "PCSS";
  case ORVSMT_VARIANCE_SOFT:
    return "Variance soft";
  case ORVSMT_4_MOMENT_SOFT:
    return "4 moment soft";
  default:
    return "?";
  }
}

// The folder prepared once for the suite (the content's other scenes
// stay), with the slab as the Harbour.
class ShadowMapCapture : public ::testing::TestWithParam<bool> {
protected:
  static void SetUpTestSuite() {
    s_folder = fs::path(::testing::TempDir()) /
               ("gv-shadow-map-capture-" + std::to_string(::getpid()));
    s_error = demotest::PrepareDemoFolder(s_folder);
    if (!s_error.empty())
      return;
    try {
      std::ofstream(s_folder / "models" / "Harbour.orv", std::ios::binary)
          << loadertest::WriteModel(SlabModelText());
    } catch (const std::exception &exception) {
      s_error = std::string("the slab model cannot be written: ") +
                exception.what();
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(s_folder, ignored);
  }
  void SetUp() override {
    ASSERT_EQ(s_error, "");
    m_demo = std::make_unique<demotest::CHeadlessDemo>(
        s_folder, platform::testing::D3DExecutor::Gl, GetParam());
    ASSERT_EQ(m_demo->Error(), "");
  }
  void TearDown() override { m_demo.reset(); }

  // Draws the technique with the kernel, then captures its map with F6
  // into `map`; an error text when no readable map was written.
  std::string Capture(ORV_SHADOW_MAPPING_TECHNIQUE technique,
                      std::uint32_t kernel, SMap &map,
                      bool antialiased = true) {
    demotest::SDemoOptions options;
    options.Technique = technique;
    options.Kernel = kernel;
    if (!GetParam() || !antialiased)
      options.Antialiasing = 1;
    std::error_code ignored;
    fs::remove(kMapFile, ignored);
    if (!m_demo->Select(options) || !m_demo->Step() ||
        !m_demo->StepWithKeys({DIK_F6}))
      return m_demo->Error();
    if (!fs::exists(kMapFile))
      return std::string("F6 wrote no file for ") + TechniqueName(technique);
    return LoadMap(kMapFile, map);
  }

  // The warnings that a capture failed.
  std::vector<std::string> CaptureWarnings() const {
    std::vector<std::string> lines;
    for (const std::string &line : m_demo->LoggedWarnings())
      if (line.find("store a shadow") != std::string::npos ||
          line.find("DoCompile() has failed") != std::string::npos)
        lines.push_back(line);
    return lines;
  }

  static fs::path s_folder;
  static std::string s_error;
  std::unique_ptr<demotest::CHeadlessDemo> m_demo;
};

fs::path ShadowMapCapture::s_folder;
std::string ShadowMapCapture::s_error;

// F6 writes, for every technique the back end draws (a technique it
// cannot run gives way to hard shadows), a map that reads back and shows
// the slab over the ground: not one colour.
TEST_P(ShadowMapCapture, F6WritesAReadableMapForEveryTechnique) {
  for (const ORV_SHADOW_MAPPING_TECHNIQUE technique : kOffered) {
    SCOPED_TRACE(TechniqueName(technique));
    SMap map;
    EXPECT_EQ(Capture(technique, 9, map), "");
    EXPECT_GT(map.Width, 0u);
    EXPECT_FALSE(map.OneColour());
  }
  EXPECT_EQ(CaptureWarnings(), std::vector<std::string>{});
}

// F9 held writes "DirectionalLightShadowMap00.tif" (the map as drawn
// before the history starts), then layer k drawn with stencil reference k:
// only the fragment that k fragments before it covered. Layer 1 holds the
// slab (drawn over the ground), so it differs from layer 0 and is not one
// colour; without the stencil test every layer would be the map itself,
// without the setting's translation nothing would be drawn.
TEST_P(ShadowMapCapture, F9WritesTheLayersOfEachDepthComplexity) {
  for (const ORV_SHADOW_MAPPING_TECHNIQUE technique :
       {ORVSMT_HARD, ORVSMT_HAMBURGER_4_MOMENTS}) {
    SCOPED_TRACE(TechniqueName(technique));
    demotest::SDemoOptions options;
    options.Technique = technique;
    if (!GetParam())
      options.Antialiasing = 1;
    for (const auto &entry : fs::directory_iterator("Output"))
      fs::remove(entry.path());
    ASSERT_TRUE(m_demo->Select(options) && m_demo->Step() &&
                m_demo->StepWithKeys({DIK_F9}, 3))
        << m_demo->Error();
    SMap layers[3];
    for (unsigned k = 0; k < 3; ++k) {
      const std::string file =
          "Output/DirectionalLightShadowMap0" + std::to_string(k) + ".tif";
      ASSERT_EQ(LoadMap(file, layers[k]), "");
    }
    EXPECT_FALSE(layers[0].OneColour());
    EXPECT_FALSE(layers[1].OneColour());
    EXPECT_NE(layers[0].Values, layers[1].Values);
  }
  EXPECT_EQ(CaptureWarnings(), std::vector<std::string>{});
  for (const std::string &line : m_demo->LoggedWarnings())
    EXPECT_EQ(line.find("CStencilSetting"), std::string::npos) << line;
}

// The depth discontinuities of a hard-shadow map, pairs of neighbouring
// texels whose depths differ by more than 2 % of the drawn depths' range:
// those between the slab (the nearer texel) and the ground, and apart
// those where the ground meets the cleared far depth (the map's largest
// value).
struct STexel {
  int X, Y;
};
struct SEdges {
  std::vector<STexel> Slab, Ground, Far;
};
SEdges Discontinuities(const SMap &depth) {
  double highest = depth.Values[0];
  for (std::size_t i = 0; i < depth.Values.size(); i += depth.Channels)
    highest = std::max(highest, depth.Values[i]);
  // The range of the drawn depths: the slab stands out of the ground by
  // far more than the ground's depth changes from texel to texel.
  double lowest = highest, drawn = 0.0;
  for (std::size_t i = 0; i < depth.Values.size(); i += depth.Channels)
    if (depth.Values[i] != highest) {
      lowest = std::min(lowest, depth.Values[i]);
      drawn = std::max(drawn, depth.Values[i]);
    }
  const double jump = 0.02 * (drawn - lowest);
  SEdges edges;
  for (unsigned y = 0; y + 1 < depth.Height; ++y)
    for (unsigned x = 0; x + 1 < depth.Width; ++x)
      for (const STexel q : {STexel{int(x) + 1, int(y)},
                             STexel{int(x), int(y) + 1}}) {
        const STexel p{int(x), int(y)};
        const double d = depth.At(x, y, 0);
        const double e = depth.At(unsigned(q.X), unsigned(q.Y), 0);
        if (std::fabs(d - e) <= jump)
          continue;
        if (d == highest || e == highest) {
          edges.Far.push_back(d == highest ? q : p);
          continue;
        }
        edges.Slab.push_back(d < e ? p : q);
        edges.Ground.push_back(d < e ? q : p);
      }
  return edges;
}

// The Chebyshev distance of every texel to the nearest of the texels, up
// to `far` (far + 1 beyond).
std::vector<int> Distances(const std::vector<STexel> &texels, int w, int h,
                           int far) {
  std::vector<int> distance(std::size_t(w) * h, far + 1);
  for (const STexel &t : texels)
    for (int y = std::max(0, t.Y - far); y <= std::min(h - 1, t.Y + far); ++y)
      for (int x = std::max(0, t.X - far); x <= std::min(w - 1, t.X + far);
           ++x) {
        int &d = distance[std::size_t(y) * w + x];
        d = std::min(d, std::max(std::abs(x - t.X), std::abs(y - t.Y)));
      }
  return distance;
}

// How far the kernel's blur reaches from the slab's straight edges: the
// largest Chebyshev distance, in texels, from a texel whose values the
// blurred map changes to the nearest texel across the slab's edge. A texel counts as changed
// when a channel moves by more than a hundredth of that channel's jump
// across the slab's edges (the median over the edge) and by more than two
// steps of an integer channel, so that the rounding of a quantized map and
// the blur of smooth depths do not count; the outermost tap of every kernel
// carries more than 2 % of the jump. A separable kernel of k taps changes
// exactly the texels within (k - 1) / 2 of an edge, whatever the edge's
// direction. Texels near the ground's own edges and the map's border are
// left out.
int Reach(const SMap &blurred, const SMap &plain, const SEdges &edges,
          bool integer) {
  const int w = int(plain.Width), h = int(plain.Height);
  std::vector<double> threshold(plain.Channels, 0.0), jumps(plain.Channels);
  for (unsigned c = 0; c < plain.Channels; ++c) {
    std::vector<double> edge;
    for (std::size_t e = 0; e < edges.Slab.size(); ++e)
      edge.push_back(std::fabs(
          plain.At(unsigned(edges.Slab[e].X), unsigned(edges.Slab[e].Y), c) -
          plain.At(unsigned(edges.Ground[e].X), unsigned(edges.Ground[e].Y),
                   c)));
    std::nth_element(edge.begin(), edge.begin() + edge.size() / 2,
                     edge.end());
    jumps[c] = edge.empty() ? 0.0 : edge[edge.size() / 2];
  }
  // Only the channels that jump at the edge about as much as the one that
  // jumps most say how far the blur carries it.
  const double most = *std::max_element(jumps.begin(), jumps.end());
  for (unsigned c = 0; c < plain.Channels; ++c)
    threshold[c] = jumps[c] >= 0.5 * most && jumps[c] > 0.0
                       ? std::max(0.01 * jumps[c], integer ? 2.5 : 0.0)
                       : std::numeric_limits<double>::infinity();
  constexpr int kFar = 16;
  const std::vector<int> slab = Distances(edges.Slab, w, h, kFar);
  const std::vector<int> ground = Distances(edges.Ground, w, h, kFar);
  const std::vector<int> far = Distances(edges.Far, w, h, kFar);
  int reach = -1;
  for (int y = kFar; y < h - kFar; ++y)
    for (int x = kFar; x < w - kFar; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      if (far[i] <= kFar)
        continue;
      // A texel nearer the slab's side of the edge lies on it: its
      // distance to the other side is the one to the ground's texels.
      const int across = slab[i] < ground[i] ? ground[i] : slab[i];
      for (unsigned c = 0; c < plain.Channels; ++c)
        if (std::fabs(blurred.At(x, y, c) - plain.At(x, y, c)) >
            threshold[c]) {
          reach = std::max(reach, across);
          break;
        }
    }
  return reach;
}

// The reach of each filtered technique's map by kernel setting, against
// the kernel's own (k - 1) / 2: no more, and at most one texel less. The
// maps are drawn with one sample, whose edge lies where the hard map's
// does (a resolve of several mixes the edge's texels). PCF and PCSS filter
// in the lookup; their map is the depth itself.
TEST_P(ShadowMapCapture, FilteredMapsReachAsFarAsTheKernelSetting) {
  SMap depth;
  ASSERT_EQ(Capture(ORVSMT_HARD, 1, depth, false), "");
  ASSERT_EQ(depth.Channels, 1u);
  const SEdges edges = Discontinuities(depth);
  ASSERT_GT(edges.Slab.size(), depth.Width / 4) << "the slab casts no edge";
  const char *backEnd = GetParam() ? "Direct3D 11" : "Direct3D 9";
  std::cout << "Reach of the filtered maps (" << backEnd << ", "
            << depth.Width << "x" << depth.Height
            << " texels), texels from an edge:\n";
  for (const ORV_SHADOW_MAPPING_TECHNIQUE technique : kFiltered) {
    SCOPED_TRACE(TechniqueName(technique));
    SMap plain;
    ASSERT_EQ(Capture(technique, 1, plain, false), "");
    if (plain.Channels == 1 && plain.Values == depth.Values) {
      // The back end draws hard shadows in its place.
      std::cout << "  " << TechniqueName(technique)
                << ": gives way to hard shadows\n";
      continue;
    }
    std::cout << "  " << TechniqueName(technique) << ":";
    for (const std::uint32_t kernel : kKernels) {
      SMap blurred;
      ASSERT_EQ(Capture(technique, kernel, blurred, false), "");
      ASSERT_EQ(blurred.Channels, plain.Channels);
      const int reach = Reach(blurred, plain, edges, plain.Integer);
      std::cout << " " << kernel << "x" << kernel << " " << reach;
      // The outermost tap of a quantized map may change its texels by less
      // than the threshold: one texel short.
      if (kernel == 1) {
        EXPECT_EQ(reach, -1);
      } else {
        EXPECT_LE(reach, int(kernel - 1) / 2) << "kernel " << kernel;
        EXPECT_GE(reach, int(kernel - 1) / 2 - 1) << "kernel " << kernel;
      }
    }
    std::cout << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ShadowMapCapture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Direct3D11"
                                                          : "Direct3D9");
                         });

} // namespace shadowmapcapturetest
