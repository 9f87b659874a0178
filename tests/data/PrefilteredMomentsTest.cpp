// PrefilteredMomentsTest.cpp: the moment prefix sums and the prefiltered
// moment integrals of the participating-media library, run in the harness
// on the GL executor. Every moment generator writes, row by row, the
// transmittance-weighted running means computed here from the same shadow
// map; and for a half-space occluder each moment integral, fed the maps its
// generators write at every precision, lies within 5 % of a ray march
// through the shadow map with 4096 steps and grows with the lit length of
// the ray, with linear and with non-linear rectification.
#include "tests/data/support/LibraryComputeTest.h"
#include "tests/data/support/LibraryHarness.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace prefilteredmomentstest {

using namespace datatest;
using d3dtest::Ref;
using Row = std::vector<float>;
using Matrix = std::array<std::array<double, 4>, 4>;
using Vector4 = std::array<double, 4>;

constexpr double kPi = 3.14159265358979323846;
// The medium of the demonstration: half the light over 70 units.
constexpr double kSigma = 0.6931472 / 70.0;

// ---------------------------------------------------------------------------
// Row-vector algebra

Vector4 Transform(const Vector4 &v, const Matrix &m) {
  Vector4 out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[c] += v[r] * m[r][c];
  return out;
}

Matrix Multiply(const Matrix &a, const Matrix &b) {
  Matrix out{};
  for (int r = 0; r < 4; ++r)
    out[r] = Transform(a[r], b);
  return out;
}

// Gauss-Jordan elimination with partial pivoting.
Matrix Inverse(Matrix m) {
  Matrix inverse{};
  for (int i = 0; i < 4; ++i)
    inverse[i][i] = 1.0;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
        pivot = r;
    std::swap(m[c], m[pivot]);
    std::swap(inverse[c], inverse[pivot]);
    const double scale = 1.0 / m[c][c];
    for (int k = 0; k < 4; ++k) {
      m[c][k] *= scale;
      inverse[c][k] *= scale;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == c)
        continue;
      const double f = m[r][c];
      for (int k = 0; k < 4; ++k) {
        m[r][k] -= f * m[c][k];
        inverse[r][k] -= f * inverse[c][k];
      }
    }
  }
  return inverse;
}

void Append(Row &row, const Matrix &m) {
  for (const auto &r : m)
    for (double e : r)
      row.push_back(float(e));
}

// ---------------------------------------------------------------------------
// What the maps hold: the moment channels of one depth per layout, and the
// optimized four moments of the moment shadow maps.

const double kFourMomentQuantization[4][4] = {
    {-2.0722466, 13.794886, 0.105877705, 9.792406},
    {32.237038, -59.4684, -1.9077467, -33.76521},
    {-68.571075, 82.03597, 9.349655, 47.94561},
    {39.370327, -35.364902, -6.654349, -23.972805}};
constexpr double kFourMomentOffset = 0.035955884;
std::vector<double> OptimizedFourMoments(const std::vector<double> &m) {
  std::vector<double> q(4, 0.0);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r)
      q[c] += m[r] * kFourMomentQuantization[r][c];
  }
  q[0] += kFourMomentOffset;
  return q;
}

std::vector<double> Powers(double b, int n) {
  std::vector<double> p;
  for (int k = 1; k <= n; ++k)
    p.push_back(std::pow(b, k));
  return p;
}

// The channels of both maps, concatenated, of layout "4" (the optimized
// four moments), "2_4" or "3_3" (the Legendre polynomials P1 ... P6 of
// 2 b - 1, each as 0.5 P + 0.5).
std::vector<double> MomentChannels(const std::string &layout, double b) {
  if (layout == "4") {
    const std::vector<double> p = Powers(b, 4);
    return OptimizedFourMoments(p);
  }
  const double s = 2.0 * b - 1.0;
  std::vector<double> legendre = {1.0, s};
  for (int k = 1; k < 6; ++k)
    legendre.push_back(((2 * k + 1) * s * legendre[k] - k * legendre[k - 1]) /
                       (k + 1));
  std::vector<double> channels;
  for (int k = 1; k <= 6; ++k)
    channels.push_back(0.5 * legendre[k] + 0.5);
  return channels;
}

// The two depths and weights matching b1, b2, b3 of a distribution.
void TwoPoints(const std::vector<double> &b, double depths[2],
               double weights[2]) {
  const double variance = b[1] - b[0] * b[0];
  if (variance <= 1.0e-7) {
    depths[0] = depths[1] = b[0];
    weights[0] = weights[1] = 0.5;
    return;
  }
  const double c1 = (b[0] * b[1] - b[2]) / variance;
  const double c0 = -(b[1] + c1 * b[0]);
  const double root = std::sqrt(std::max(0.25 * c1 * c1 - c0, 0.0));
  depths[0] = -0.5 * c1 - root;
  depths[1] = -0.5 * c1 + root;
  weights[0] =
      std::clamp((depths[1] - b[0]) / (depths[1] - depths[0]), 0.0, 1.0);
  weights[1] = 1.0 - weights[0];
}

// ---------------------------------------------------------------------------
// The rectifications of the tests. The scene camera is at the origin and
// the directional light shines down -z.

// Non-linear: rectification space is world space. The orthographic shadow
// camera covers x, y in [-64, 64] and z from 1000 (depth 0) to -1000
// (depth 1); the map is 128 x 128, one texel a unit.
struct SNonLinear {
  static constexpr int kShadowMap = 128;
  Matrix RectificationToShadowMap = {{{1.0 / 64, 0, 0, 0},
                                      {0, 1.0 / 64, 0, 0},
                                      {0, 0, -1.0 / 2000, 0},
                                      {0, 0, 0.5, 1}}};
  double Distance[2] = {0.0, 64.0};
  double Inclination[2] = {0.0, kPi};
  // Row 0's centre has azimuth 0 in a map of 16 rows.
  double Azimuth[2] = {-kPi / 16, 2 * kPi - kPi / 16};
};

// Linear: the rectified shadow camera looks along +x from the camera with
// the light's direction as its z axis; its projection (w = x) spans x in
// [1, 65], y / x in [-0.5, 0.5] and z / x in [-1, 1] at depths 0 to 1.
struct SLinear {
  Matrix WorldToProjection;
  Matrix ProjectionToWorld;
  SLinear() {
    // View axes b = +x, c = l x b = -y, l = -z, origin at the camera.
    const Matrix view = {
        {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
    const double minX = 1.0, maxX = 65.0, minY = -0.5, maxY = 0.5, minZ = -1.0,
                 maxZ = 1.0;
    const double a = (maxX + minX) / (maxX - minX);
    Matrix projection{};
    projection[0][0] = a;
    projection[0][2] = minZ / (minZ - maxZ);
    projection[0][3] = 1.0;
    projection[1][1] = 2.0 * minX / (maxY - minY);
    projection[2][2] = minX / (maxZ - minZ);
    projection[3][0] = (1.0 - a) * maxX;
    WorldToProjection = Multiply(view, projection);
    ProjectionToWorld = Inverse(WorldToProjection);
  }
  // The world-space point at texture coordinate (u, v) and depth.
  Vector4 Point(double u, double v, double depth) const {
    Vector4 p = Transform({2.0 * u - 1.0, 1.0 - 2.0 * v, depth, 1.0},
                          ProjectionToWorld);
    for (double &e : p)
      e /= p[3];
    return p;
  }
};

// (U, V, depth) in the shadow map of the world-space point.
Vector4 ShadowMapCoordinates(const Vector4 &p, const Matrix &worldToShadow) {
  const Vector4 q = Transform(p, worldToShadow);
  return {0.5 * q[0] / q[3] + 0.5, 0.5 - 0.5 * q[1] / q[3], q[2] / q[3], 1.0};
}

// The integral of e^(-sigma t) over [t0, t1].
double Weight(double t0, double t1) {
  return (std::exp(-kSigma * t0) - std::exp(-kSigma * std::max(t1, t0))) /
         kSigma;
}

// Point sampling of a map of channels (rows packed) with clamped
// addressing.
std::vector<double> PointSample(const std::vector<float> &map, int width,
                                int height, int channels, double u, double v) {
  const int x = std::clamp(int(std::floor(u * width)), 0, width - 1);
  const int y = std::clamp(int(std::floor(v * height)), 0, height - 1);
  std::vector<double> texel;
  for (int c = 0; c < channels; ++c)
    texel.push_back(map[(std::size_t(y) * width + x) * channels + c]);
  return texel;
}

// ---------------------------------------------------------------------------
// The fixture: the library and the point and linear samplers of the maps.

class PrefilteredMoments : public LibraryComputeTest {
protected:
  void SetUp() override {
    LibraryComputeTest::SetUp();
    Load(DataShaderDirectory() / "ParticipatingMedia.fx");
    m_point = Sampler(D3D11_FILTER_MIN_MAG_MIP_POINT,
                      D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP);
    m_linear =
        Sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP,
                D3D11_TEXTURE_ADDRESS_CLAMP);
  }
  void TearDown() override {
    m_point = {};
    m_linear = {};
    LibraryComputeTest::TearDown();
  }

  // Pairs of samplers of the textures (each pair's sampler and comparison
  // slot).
  std::vector<ID3D11SamplerState *>
  Samplers(ID3D11SamplerState *sampler,
           const std::vector<ID3D11ShaderResourceView *> &textures) {
    return std::vector<ID3D11SamplerState *>(2 * textures.size(), sampler);
  }

  Ref<ID3D11SamplerState> m_point;
  Ref<ID3D11SamplerState> m_linear;
};

// The input row of a generator for thread row `row`.
Row NonLinearGeneratorInputs(const SNonLinear &r, int row) {
  Row inputs = {0.0f, float(row), 0.0f, float(kSigma)};
  Append(inputs, r.RectificationToShadowMap);
  for (const double *range : {r.Distance, r.Inclination, r.Azimuth})
    inputs.insert(inputs.end(), {float(range[0]), float(range[1])});
  return inputs;
}

Row LinearGeneratorInputs(const SLinear &r, int row) {
  Row inputs = {0.0f, float(row), 0.0f, float(kSigma)};
  Append(inputs, r.ProjectionToWorld);
  inputs.insert(inputs.end(), {0.0f, 0.0f, 0.0f});
  return inputs;
}

// The source of a generator: a depth map, a four-moment map or its halves.
enum class ESource { Depth, Moments, SplitMoments };

struct SGenerator {
  const char *Name;
  const char *Layout;
  ESource Source;
  bool bLinear;
  int Width = 0; // of a non-linear map; 0: the test's own
};

// The channel counts of the maps of a layout.
std::vector<int> Channels(const std::string &layout) {
  if (layout == "4")
    return {4};
  if (layout == "2_4")
    return {2, 4};
  return {3, 3};
}

// The occluder depth variables and weights of a texel of the source, as
// the generators read it: a depth map texel is one depth, a moment texel
// its two-point representation.
void Occluders(ESource source, const std::vector<double> &texel,
               double depths[2], double weights[2]) {
  if (source == ESource::Depth) {
    depths[0] = depths[1] = texel[0];
    weights[0] = 1.0;
    weights[1] = 0.0;
    return;
  }
  // m = (q - o) A^-1, solved here.
  Matrix a{}, inverse;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      a[r][c] = kFourMomentQuantization[r][c];
  inverse = Inverse(a);
  const Vector4 q = {texel[0] - kFourMomentOffset, texel[1], texel[2],
                     texel[3]};
  const Vector4 m = Transform(q, inverse);
  TwoPoints({m[0], m[1], m[2], m[3]}, depths, weights);
}

// The running means of one row of a generator, computed here.
std::vector<std::vector<double>>
ExpectedRow(const SGenerator &g, const std::vector<float> &source,
            int sourceChannels, int sourceSize, int width, int height, int row,
            const SNonLinear &nl, const SLinear &lin) {
  std::vector<std::vector<double>> means;
  std::vector<double> sums;
  double weightSum = 0.0;
  for (int column = 0; column < width; ++column) {
    double weight = 0.0, u = 0.0, v = 0.0;
    double distance = 0.0;
    Vector4 origin{}, direction{};
    if (g.bLinear) {
      v = (row + 0.5) / height;
      // Rows reach back to the camera: distance 0 at U = 0.
      auto t = [&](double uu) {
        const Vector4 p = lin.Point(uu, v, 0.5);
        return uu > 0.0 ? std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])
                        : 0.0;
      };
      weight = Weight(t(double(column) / width), t(double(column + 1) / width));
      u = (column + 0.5) / width;
    } else {
      const double sine = std::max(
          std::sin(0.5 * (nl.Inclination[0] + nl.Inclination[1])), 0.05);
      auto t = [&](double uu) {
        return uu > 0.0
                   ? (nl.Distance[0] + (nl.Distance[1] - nl.Distance[0]) * uu) /
                         sine
                   : 0.0;
      };
      weight = Weight(t(double(column) / width), t(double(column + 1) / width));
      distance = nl.Distance[0] +
                 (nl.Distance[1] - nl.Distance[0]) * (column + 0.5) / width;
      const double azimuth = nl.Azimuth[0] + (nl.Azimuth[1] - nl.Azimuth[0]) *
                                                 (row + 0.5) / height;
      origin = Transform({distance * std::cos(azimuth),
                          distance * std::sin(azimuth), 0.0, 1.0},
                         nl.RectificationToShadowMap);
      direction = nl.RectificationToShadowMap[2];
      u = 0.5 * origin[0] / origin[3] + 0.5;
      v = 0.5 - 0.5 * origin[1] / origin[3];
    }
    const std::vector<double> texel =
        PointSample(source, sourceSize, sourceSize, sourceChannels, u, v);
    std::vector<double> value;
    if (g.bLinear && g.Source == ESource::SplitMoments) {
      value = texel;
    } else {
      double depths[2], weights[2];
      Occluders(g.Source, texel, depths, weights);
      for (int k = 0; k < 2; ++k) {
        double depth = depths[k];
        if (!g.bLinear) {
          const double z = (depth * origin[3] - origin[2]) /
                           (direction[2] - depth * direction[3]);
          // The inclination over its range, mapped to [1/4, 3/4].
          depth = std::clamp(
              0.25 + 0.5 * (std::atan2(distance, z) - nl.Inclination[0]) /
                         (nl.Inclination[1] - nl.Inclination[0]),
              0.0, 1.0);
        }
        const std::vector<double> channels = MomentChannels(g.Layout, depth);
        value.resize(channels.size(), 0.0);
        for (std::size_t c = 0; c < channels.size(); ++c)
          value[c] += weights[k] * channels[c];
      }
    }
    sums.resize(value.size(), 0.0);
    weightSum += weight;
    for (std::size_t c = 0; c < value.size(); ++c)
      sums[c] += weight * value[c];
    std::vector<double> mean;
    for (double s : sums)
      mean.push_back(std::clamp(s / weightSum, 0.0, 1.0));
    means.push_back(mean);
  }
  return means;
}

TEST_F(PrefilteredMoments, GeneratorsWriteTheRunningMeansOfEveryRow) {
  const SGenerator generators[] = {
      {"ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4", "4",
       ESource::Depth, false},
      // A row that ends inside the four texels the pass takes a step.
      {"ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4", "4",
       ESource::Depth, false, 29},
      {"ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM2_4", "2_4",
       ESource::Depth, false},
      {"ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM3_3", "3_3",
       ESource::Depth, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM4",
       "4", ESource::Moments, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM2_"
       "4",
       "2_4", ESource::Moments, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationMSM3_"
       "3",
       "3_3", ESource::Moments, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplit"
       "MSM4",
       "4", ESource::SplitMoments, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplit"
       "MSM2_4",
       "2_4", ESource::SplitMoments, false},
      {"ApplyTransmittanceWeightedPrefixSumFilteredNonLinearRectificationSplit"
       "MSM3_3",
       "3_3", ESource::SplitMoments, false},
      {"ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM2_4", "2_4",
       ESource::Depth, true},
      {"ApplyTransmittanceWeightedPrefixSumLinearRectificationMSM3_3", "3_3",
       ESource::Depth, true},
      {"ApplyTransmittanceWeightedPrefixSumLinearRectificationSplitMSM4", "4",
       ESource::SplitMoments, true},
  };
  // A shadow map of depths in blocks of 8 x 8 texels, and the optimized
  // moments of mixtures of two depths per block.
  constexpr int kSize = 32;
  constexpr int kWidth = 32, kHeight = 8;
  std::mt19937 random(87);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> blockDepths[2], blockWeights;
  for (int b = 0; b < 16; ++b) {
    blockDepths[0].push_back(0.05 + 0.4 * unit(random));
    blockDepths[1].push_back(0.55 + 0.4 * unit(random));
    blockWeights.push_back(0.2 + 0.6 * unit(random));
  }
  std::vector<float> depths, moments, low, high;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int b = (y / 8) * 4 + x / 8;
      const double w = blockWeights[b];
      depths.push_back(float(blockDepths[0][b]));
      std::vector<double> m(4, 0.0);
      for (int k = 0; k < 2; ++k) {
        const std::vector<double> p = Powers(blockDepths[k][b], 4);
        for (int c = 0; c < 4; ++c)
          m[c] += (k == 0 ? w : 1.0 - w) * p[c];
      }
      const std::vector<double> q = OptimizedFourMoments(m);
      for (int c = 0; c < 4; ++c) {
        moments.push_back(float(q[c]));
        (c < 2 ? low : high).push_back(float(q[c]));
      }
    }
  // The moments as the test reads them: the floats the map holds.
  std::vector<float> momentsRead = moments;
  const STexture depthMap =
      Texture(kSize, kSize, DXGI_FORMAT_R32_FLOAT, &depths);
  const STexture momentMap =
      Texture(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT, &moments);
  const STexture lowMap = Texture(kSize, kSize, DXGI_FORMAT_R32G32_FLOAT, &low);
  const STexture highMap =
      Texture(kSize, kSize, DXGI_FORMAT_R32G32_FLOAT, &high);

  SNonLinear nl;
  // The light rays of the map reach over the shadow map of 32 texels.
  nl.RectificationToShadowMap[0][0] = nl.RectificationToShadowMap[1][1] =
      1.0 / 70.0;
  nl.Distance[1] = 60.0;
  nl.Inclination[0] = 0.2;
  nl.Inclination[1] = 2.9;
  const SLinear lin;

  for (const SGenerator &g : generators) {
    SCOPED_TRACE(std::string(g.Name) + " width " + std::to_string(g.Width));
    // The linear maps are the shadow map's own grid.
    const int width = g.bLinear ? kSize : g.Width > 0 ? g.Width : kWidth;
    const int height = g.bLinear ? kSize : kHeight;
    std::vector<STexture> outputs;
    std::vector<ID3D11UnorderedAccessView *> uavs;
    for (int channels : Channels(g.Layout)) {
      outputs.push_back(Texture(width, height,
                                channels == 2 ? DXGI_FORMAT_R32G32_FLOAT
                                              : DXGI_FORMAT_R32G32B32A32_FLOAT,
                                nullptr));
      uavs.push_back(outputs.back().ReadWrite.Get());
    }
    std::vector<ID3D11ShaderResourceView *> sources;
    if (g.Source == ESource::Depth)
      sources = {depthMap.View.Get()};
    else if (g.Source == ESource::Moments)
      sources = {momentMap.View.Get()};
    else
      sources = {lowMap.View.Get(), highMap.View.Get()};
    std::vector<Row> inputs;
    for (int row = 0; row < height; ++row)
      inputs.push_back(g.bLinear ? LinearGeneratorInputs(lin, row)
                                 : NonLinearGeneratorInputs(nl, row));
    Run(g.Name, inputs, sources, Samplers(m_point.Get(), sources), uavs);

    std::vector<std::vector<double>> written;
    for (const STexture &output : outputs)
      written.push_back(Read(output));
    const std::vector<int> channels = Channels(g.Layout);
    const std::vector<float> &source =
        g.Source == ESource::Depth ? depths : momentsRead;
    for (int row = 0; row < height; ++row) {
      const auto expected =
          ExpectedRow(g, source, g.Source == ESource::Depth ? 1 : 4, kSize,
                      width, height, row, nl, lin);
      int failures = 0;
      for (int column = 0; column < width && failures < 4; ++column) {
        std::size_t e = 0;
        for (std::size_t map = 0; map < channels.size(); ++map) {
          // Float maps of 3 channels are written as 4.
          const int stride = channels[map] == 2 ? 2 : 4;
          for (int c = 0; c < channels[map]; ++c, ++e) {
            const double want = expected[column][e];
            const double got =
                written[map][(std::size_t(row) * width + column) * stride + c];
            if (std::abs(got - want) > 1e-4 * std::max(std::abs(want), 0.1)) {
              ADD_FAILURE()
                  << "row " << row << " column " << column << " map " << map
                  << " channel " << c << ": " << got << " instead of " << want;
              ++failures;
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The integrals through a half-space occluder

// A precision of the prefiltered maps: the formats of 2, 3 and 4 channels.
struct SPrecision {
  const char *Name;
  DXGI_FORMAT Two, Three, Four;
};

DXGI_FORMAT FormatOf(const SPrecision &p, int channels) {
  return channels == 2 ? p.Two : channels == 3 ? p.Three : p.Four;
}

// A layout and rectification at a precision, with the moment bias that
// suits the precision and the tolerance relative to the ray march.
struct SIntegralCase {
  const char *Layout;
  bool bLinear;
  ESource Source;
  SPrecision Precision;
  float MomentBias;
  double Tolerance;
};

// The ray of a case, the map coordinates of its end and the lit integral
// of a ray march with 4096 steps through the shadow map.
struct SRay {
  Vector4 Direction;
  double Length;
  double RayEnd[3]; // U, V, depth variable
};

double RayMarch(const SRay &ray, const std::vector<float> &shadowMap, int width,
                int height, const Matrix &worldToShadow) {
  constexpr int kSteps = 4096;
  const double step = ray.Length / kSteps;
  double sum = 0.0;
  for (int i = 0; i < kSteps; ++i) {
    const double t = (i + 0.5) * step;
    const Vector4 p = {t * ray.Direction[0], t * ray.Direction[1],
                       t * ray.Direction[2], 1.0};
    const Vector4 c = ShadowMapCoordinates(p, worldToShadow);
    const double occluder =
        PointSample(shadowMap, width, height, 1, c[0], c[1])[0];
    if (c[2] <= occluder)
      sum += std::exp(-kSigma * t) * step;
  }
  return sum;
}

TEST_F(PrefilteredMoments, IntegralsFollowARayMarchThroughAHalfSpace) {
  const SPrecision unorm8 = {"8-bit", DXGI_FORMAT_R8G8_UNORM,
                             DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_R8G8B8A8_UNORM};
  const SPrecision unorm10 = {"10-bit", DXGI_FORMAT_UNKNOWN,
                              DXGI_FORMAT_R10G10B10A2_UNORM,
                              DXGI_FORMAT_UNKNOWN};
  const SPrecision unorm16 = {"16-bit", DXGI_FORMAT_R16G16_UNORM,
                              DXGI_FORMAT_UNKNOWN,
                              DXGI_FORMAT_R16G16B16A16_UNORM};
  const SPrecision float32 = {"32-bit float", DXGI_FORMAT_R32G32_FLOAT,
                              DXGI_FORMAT_UNKNOWN,
                              DXGI_FORMAT_R32G32B32A32_FLOAT};
  // Six moments in 8 bits need a bias above the demonstration's largest
  // (5e-3) to stay stable, and then miss the lit integral by up to 10 %.
  // The passes of depth maps, and those of filtered moment maps (whole or
  // split) fed the moments of the same depths.
  const ESource depth = ESource::Depth, moments = ESource::Moments,
                split = ESource::SplitMoments;
  const SIntegralCase cases[] = {
      {"4", false, depth, unorm8, 5e-3f, 0.05},
      {"4", false, depth, unorm16, 5e-5f, 0.05},
      {"4", false, depth, float32, 3e-5f, 0.05},
      {"2_4", false, depth, unorm8, 2e-2f, 0.10},
      {"2_4", false, depth, unorm16, 5e-5f, 0.05},
      {"2_4", false, depth, float32, 3e-5f, 0.05},
      {"3_3", false, depth, unorm10, 5e-3f, 0.05},
      {"4", false, moments, unorm16, 5e-5f, 0.05},
      {"2_4", false, split, unorm16, 5e-5f, 0.05},
      {"3_3", false, moments, unorm10, 5e-3f, 0.05},
      {"4", true, split, unorm8, 5e-3f, 0.05},
      {"4", true, split, unorm16, 5e-5f, 0.05},
      {"4", true, split, float32, 3e-5f, 0.05},
      {"2_4", true, depth, unorm8, 2e-2f, 0.10},
      {"2_4", true, depth, unorm16, 5e-5f, 0.05},
      {"2_4", true, depth, float32, 3e-5f, 0.05},
      {"3_3", true, depth, unorm10, 5e-3f, 0.05},
  };
  const SNonLinear nl;
  const SLinear lin;
  constexpr int kNonLinearWidth = 64, kNonLinearHeight = 16;
  constexpr int kLinearWidth = 1024, kLinearHeight = 16;
  constexpr double kLength = 50.0;

  // The rays: non-linear, along +x (azimuth 0, inclination pi / 2: depth
  // variable 1/2) through row 0; linear, through the centre of row 7 at
  // shadow-map depth 1/2. Both are the reference rays of their maps.
  SRay nonLinearRay{{1.0, 0.0, 0.0, 0.0}, kLength, {}};
  nonLinearRay.RayEnd[0] = kLength / nl.Distance[1];
  nonLinearRay.RayEnd[1] =
      (0.0 - nl.Azimuth[0]) / (nl.Azimuth[1] - nl.Azimuth[0]);
  nonLinearRay.RayEnd[2] = 0.25 + 0.5 * 0.5;
  const double slope = (1.0 - 2.0 * (7.5 / kLinearHeight)) / 2.0;
  const double norm = std::sqrt(1.0 + slope * slope);
  SRay linearRay{{1.0 / norm, -slope / norm, 0.0, 0.0}, kLength, {}};
  {
    const Vector4 end = {kLength * linearRay.Direction[0],
                         kLength * linearRay.Direction[1], 0.0, 1.0};
    const Vector4 c = ShadowMapCoordinates(end, lin.WorldToProjection);
    for (int k = 0; k < 3; ++k)
      linearRay.RayEnd[k] = c[k];
  }
  EXPECT_NEAR(linearRay.RayEnd[2], 0.5, 1e-9);

  // The half-space x > x0 (non-linear: the ray is lit before it) or
  // x < x0 (linear: lit after it) holds occluders near the light.
  const double boundaries[] = {10.0, 20.0, 30.0, 40.0};
  for (const SIntegralCase &test : cases) {
    SCOPED_TRACE(std::string(test.Layout) +
                 (test.bLinear ? " linear " : " non-linear ") +
                 (test.Source == ESource::Depth ? "" : "filtered ") +
                 test.Precision.Name);
    const std::string layout = test.Layout;
    const int width = test.bLinear ? kLinearWidth : kNonLinearWidth;
    const int height = test.bLinear ? kLinearHeight : kNonLinearHeight;
    const int shadowWidth =
        test.bLinear ? kLinearWidth : SNonLinear::kShadowMap;
    const int shadowHeight =
        test.bLinear ? kLinearHeight : SNonLinear::kShadowMap;
    const Matrix worldToShadow =
        test.bLinear ? lin.WorldToProjection : nl.RectificationToShadowMap;
    const SRay &ray = test.bLinear ? linearRay : nonLinearRay;
    std::vector<double> litLengths, integrals;
    for (double x0 : boundaries) {
      std::vector<float> depths, momentTexels, low, high;
      for (int y = 0; y < shadowHeight; ++y)
        for (int x = 0; x < shadowWidth; ++x) {
          bool occluded;
          if (test.bLinear) {
            const Vector4 p = lin.Point((x + 0.5) / shadowWidth,
                                        (y + 0.5) / shadowHeight, 0.5);
            occluded = p[0] < x0;
          } else {
            occluded = -64.0 + x + 0.5 > x0;
          }
          const double depth = occluded ? (test.bLinear ? 0.02 : 0.001) : 1.0;
          depths.push_back(float(depth));
          const std::vector<double> q = MomentChannels("4", depth);
          for (double channel : q)
            momentTexels.push_back(float(channel));
          low.insert(low.end(), {float(q[0]), float(q[1])});
          high.insert(high.end(), {float(q[2]), float(q[3])});
        }
      const STexture depthMap =
          Texture(shadowWidth, shadowHeight, DXGI_FORMAT_R32_FLOAT, &depths);
      const STexture momentMap =
          Texture(shadowWidth, shadowHeight, DXGI_FORMAT_R32G32B32A32_FLOAT,
                  &momentTexels);
      const STexture lowMap =
          Texture(shadowWidth, shadowHeight, DXGI_FORMAT_R32G32_FLOAT, &low);
      const STexture highMap =
          Texture(shadowWidth, shadowHeight, DXGI_FORMAT_R32G32_FLOAT, &high);

      // The generator writes the maps at the case's precision.
      std::vector<STexture> maps;
      std::vector<ID3D11UnorderedAccessView *> uavs;
      std::vector<ID3D11ShaderResourceView *> views;
      for (int channels : Channels(layout)) {
        maps.push_back(Texture(width, height,
                               FormatOf(test.Precision, channels), nullptr));
        uavs.push_back(maps.back().ReadWrite.Get());
        views.push_back(maps.back().View.Get());
      }
      std::vector<Row> rows;
      for (int row = 0; row < height; ++row)
        rows.push_back(test.bLinear ? LinearGeneratorInputs(lin, row)
                                    : NonLinearGeneratorInputs(nl, row));
      const std::string generator =
          std::string("ApplyTransmittanceWeightedPrefixSum") +
          (test.Source != ESource::Depth && !test.bLinear ? "Filtered" : "") +
          (test.bLinear ? "LinearRectification" : "NonLinearRectification") +
          (test.Source == ESource::SplitMoments ? "SplitMSM" : "MSM") + layout;
      const std::vector<ID3D11ShaderResourceView *> sources =
          test.Source == ESource::Depth ? std::vector{depthMap.View.Get()}
          : test.Source == ESource::Moments
              ? std::vector{momentMap.View.Get()}
              : std::vector{lowMap.View.Get(), highMap.View.Get()};
      Run(generator, rows, sources, Samplers(m_point.Get(), sources), uavs);

      Row inputs = {float(ray.RayEnd[0]), float(ray.RayEnd[1]),
                    float(ray.RayEnd[2])};
      Append(inputs, lin.WorldToProjection);
      Append(inputs, lin.ProjectionToWorld);
      inputs.insert(inputs.end(),
                    {test.MomentBias, 0.5f, float(kSigma), float(ray.Length)});
      const auto outputs =
          Run("ComputePrefilteredSingleScattering" + layout + "Moments",
              {inputs}, views, Samplers(m_linear.Get(), views));
      ASSERT_EQ(outputs.size(), 1u);
      const double expected =
          RayMarch(ray, depths, shadowWidth, shadowHeight, worldToShadow);
      EXPECT_NEAR(outputs[0][0], expected, test.Tolerance * expected)
          << "half-space boundary " << x0;
      litLengths.push_back(expected);
      integrals.push_back(outputs[0][0]);
    }
    // Ordered by the lit integral of the ray march, the integrals grow.
    std::vector<std::size_t> order(litLengths.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return litLengths[a] < litLengths[b];
    });
    for (std::size_t i = 1; i < order.size(); ++i)
      EXPECT_LT(integrals[order[i - 1]], integrals[order[i]])
          << "lit integrals " << litLengths[order[i - 1]] << " and "
          << litLengths[order[i]];
  }
}

} // namespace prefilteredmomentstest
