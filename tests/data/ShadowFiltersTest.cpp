// ShadowFiltersTest.cpp: the shadow library's filters and summed-area
// tables run in the harness on the GL executor: each compiles in its stages
// without a message; a Gaussian of a constant texture gives the constant
// and of an impulse its normalised weights; the prefix sums give the
// cumulative sums computed here (the integer tables in fixed point modulo
// 2^32); the tables the soft techniques' chains build hold their sums at
// every quantization and average small windows of a large map to their
// exact means; the rectangle averages give the mean over their window; and
// a full window of ones in an integer table built by the prefix sums
// averages to 1.
#include "tests/data/support/GlDeviceTest.h"
#include "tests/data/support/LibraryHarness.h"
#include "tests/platform/D3DX9TestSupport.h"

#include "library/DepthMomentVector.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"

#include "d3d11/TexelFormats.h"

#include "image/RenderTarget.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/PathInstantiator.h"

#include "foundation/FunctionParameter.h"

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace shadowfilterstest {

using namespace datatest;
using d3dtest::Ref;
using Row = std::vector<float>;

// The functions of the filter and summed-area-table sections.
bool IsFilterFunction(const std::string &name) {
  for (const char *prefix :
       {"ApplyGaussianFilter", "ApplyPrefixSum", "ComputeRectangleAverage",
        "ComputeIntegerRectangleAverage"})
    if (name.rfind(prefix, 0) == 0)
      return true;
  return false;
}

// The sigma of each kernel size.
double SigmaOf(int taps) {
  switch (taps) {
  case 5:
    return 1.2;
  case 7:
    return 1.8;
  case 9:
    return 2.4;
  }
  return 4.3;
}

// Weight of the tap `offset` texels from the centre of the normalised
// Gaussian of `taps` taps.
double GaussianWeight(int taps, int offset) {
  const double sigma = SigmaOf(taps);
  const int radius = taps / 2;
  if (std::abs(offset) > radius)
    return 0.0;
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i)
    sum += std::exp(-i * i / (2 * sigma * sigma));
  return std::exp(-offset * offset / (2 * sigma * sigma)) / sum;
}

// The float format of a channel count.
DXGI_FORMAT FloatFormat(int channels) {
  return channels == 1   ? DXGI_FORMAT_R32_FLOAT
         : channels == 2 ? DXGI_FORMAT_R32G32_FLOAT
                         : DXGI_FORMAT_R32G32B32A32_FLOAT;
}

// A table's element type ("float", "uint", "half") and channel count from
// a function name's suffix ("_uint2").
struct STableType {
  std::string Scalar;
  int Channels = 4;
};
STableType TableTypeOf(const std::string &name) {
  const std::string suffix = name.substr(name.rfind('_') + 1);
  STableType type;
  type.Scalar = suffix.substr(0, suffix.size() - 1);
  type.Channels = suffix.back() - '0';
  return type;
}

DXGI_FORMAT TableFormat(const STableType &type) {
  if (type.Scalar == "uint")
    return type.Channels == 2 ? DXGI_FORMAT_R32G32_UINT
                              : DXGI_FORMAT_R32G32B32A32_UINT;
  if (type.Scalar == "half")
    return DXGI_FORMAT_R16G16B16A16_FLOAT;
  return FloatFormat(type.Channels);
}

// An image of `channels` values per texel, row by row.
struct SImage {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<double> Values;
  double &At(int x, int y, int c) {
    return Values[(std::size_t(y) * Width + x) * Channels + c];
  }
  double At(int x, int y, int c) const {
    return Values[(std::size_t(y) * Width + x) * Channels + c];
  }
};

SImage RandomImage(int width, int height, int channels, std::mt19937 &random) {
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  SImage image{width, height, channels, {}};
  image.Values.resize(std::size_t(width) * height * channels);
  for (double &v : image.Values)
    v = d(random);
  return image;
}

// The fixed-point value the horizontal prefix sum adds for v: v clamped to
// [0, 1] times F (1 - 2^-20), truncated, all in float as the shader does.
std::uint32_t FixedPoint(double v, float fixedPrecision) {
  const float scale = fixedPrecision * (1.0f - 1.0f / 1048576.0f);
  return static_cast<std::uint32_t>(std::clamp(float(v), 0.0f, 1.0f) * scale);
}

// Inclusive prefix sums of the image: in double, or in fixed point modulo
// 2^32 (held in doubles) when fixedPrecision is not 0.
SImage SummedAreaTable(const SImage &image, float fixedPrecision = 0.0f) {
  SImage table = image;
  for (int c = 0; c < image.Channels; ++c)
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        if (fixedPrecision != 0.0f) {
          std::uint32_t sum = FixedPoint(image.At(x, y, c), fixedPrecision);
          if (x > 0)
            sum += std::uint32_t(table.At(x - 1, y, c));
          if (y > 0)
            sum += std::uint32_t(table.At(x, y - 1, c));
          if (x > 0 && y > 0)
            sum -= std::uint32_t(table.At(x - 1, y - 1, c));
          table.At(x, y, c) = sum;
        } else {
          double sum = image.At(x, y, c);
          if (x > 0)
            sum += table.At(x - 1, y, c);
          if (y > 0)
            sum += table.At(x, y - 1, c);
          if (x > 0 && y > 0)
            sum -= table.At(x - 1, y - 1, c);
          table.At(x, y, c) = sum;
        }
      }
  return table;
}

// The texels of the image in the format.
std::vector<std::uint8_t> Texels(const SImage &image, DXGI_FORMAT format) {
  const std::size_t n = image.Values.size();
  std::vector<std::uint8_t> bytes;
  if (format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
    bytes.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t bits = Imath::half(float(image.Values[i])).bits();
      std::memcpy(&bytes[i * 2], &bits, 2);
    }
    return bytes;
  }
  if (format == DXGI_FORMAT_R16G16_UNORM ||
      format == DXGI_FORMAT_R16G16B16A16_UNORM) {
    bytes.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = std::uint16_t(
          std::lround(std::clamp(image.Values[i], 0.0, 1.0) * 65535.0));
      std::memcpy(&bytes[i * 2], &v, 2);
    }
    return bytes;
  }
  if (format == DXGI_FORMAT_R8G8_UNORM ||
      format == DXGI_FORMAT_R8G8B8A8_UNORM) {
    bytes.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = std::uint8_t(
          std::lround(std::clamp(image.Values[i], 0.0, 1.0) * 255.0));
    return bytes;
  }
  bytes.resize(n * 4);
  const bool integer = format == DXGI_FORMAT_R32G32_UINT ||
                       format == DXGI_FORMAT_R32G32B32A32_UINT;
  for (std::size_t i = 0; i < n; ++i) {
    if (integer) {
      const std::uint32_t v = std::uint32_t(image.Values[i]);
      std::memcpy(&bytes[i * 4], &v, 4);
    } else {
      const float v = float(image.Values[i]);
      std::memcpy(&bytes[i * 4], &v, 4);
    }
  }
  return bytes;
}

// Texels read back in the format, as an image.
SImage FromTexels(const std::vector<BYTE> &bytes, int width, int height,
                  int channels, DXGI_FORMAT format) {
  SImage image{width, height, channels, {}};
  image.Values.resize(std::size_t(width) * height * channels);
  for (std::size_t i = 0; i < image.Values.size(); ++i) {
    if (format == DXGI_FORMAT_R16G16_UNORM ||
        format == DXGI_FORMAT_R16G16B16A16_UNORM) {
      std::uint16_t v = 0;
      std::memcpy(&v, &bytes[i * 2], 2);
      image.Values[i] = v / 65535.0;
    } else if (format == DXGI_FORMAT_R8G8_UNORM ||
               format == DXGI_FORMAT_R8G8B8A8_UNORM) {
      image.Values[i] = bytes[i] / 255.0;
    } else if (format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
      Imath::half h;
      std::uint16_t bits = 0;
      std::memcpy(&bits, &bytes[i * 2], 2);
      h.setBits(bits);
      image.Values[i] = float(h);
    } else if (format == DXGI_FORMAT_R32G32_UINT ||
               format == DXGI_FORMAT_R32G32B32A32_UINT) {
      std::uint32_t v = 0;
      std::memcpy(&v, &bytes[i * 4], 4);
      image.Values[i] = v;
    } else {
      float v = 0;
      std::memcpy(&v, &bytes[i * 4], 4);
      image.Values[i] = v;
    }
  }
  return image;
}

// A rectangle in texels: origin and size.
struct SRectangle {
  double X, Y, Width, Height;
};

// The mean of the image over the rectangle, each texel weighted by the
// area it shares with the rectangle.
double RectangleMean(const SImage &image, const SRectangle &r, int c) {
  double sum = 0.0;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      const double w = std::max(0.0, std::min(r.X + r.Width, x + 1.0) -
                                         std::max(r.X, double(x)));
      const double h = std::max(0.0, std::min(r.Y + r.Height, y + 1.0) -
                                         std::max(r.Y, double(y)));
      sum += w * h * image.At(x, y, c);
    }
  return sum / (r.Width * r.Height);
}

// The rectangle moved to the nearest texel edges.
SRectangle Nearest(const SRectangle &r) {
  return {std::floor(r.X + 0.5), std::floor(r.Y + 0.5), r.Width, r.Height};
}

class ShadowFilters : public GlDeviceTest {
protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    m_library = LoadLibraryFile(DataShaderDirectory() / "Shadow.fx");
  }

  // The compute program of the function, compiled.
  std::vector<std::uint8_t> Program(const std::string &name) {
    const SCompiled compiled =
        CompileProgram(WrapFunction(*m_library, name, EStage::Compute),
                       EStage::Compute, DataIncludeDirectory());
    EXPECT_TRUE(compiled.bCompiled) << name << "\n" << compiled.Messages;
    return compiled.Code;
  }

  // Runs the function on the input rows; the output rows.
  std::vector<Row>
  Run(const std::string &name, const std::vector<Row> &inputs,
      const std::vector<ID3D11ShaderResourceView *> &textures,
      const std::vector<ID3D11SamplerState *> &samplers = {},
      const std::vector<ID3D11UnorderedAccessView *> &uavs = {}) {
    const CFunctionDefinition *definition = FunctionOf(*m_library, name);
    EXPECT_NE(definition, nullptr) << name;
    if (!definition)
      return {};
    EXPECT_EQ(inputs[0].size(), InputElementCount(*definition)) << name;
    std::string failure;
    auto outputs = RunCompute(m_device.Get(), m_context.Get(), Program(name),
                              inputs, OutputElementCount(*definition), &failure,
                              textures, samplers, uavs);
    EXPECT_EQ(outputs.size(), inputs.size()) << name << ": " << failure;
    return outputs;
  }

  using STexture = SDeviceTexture;

  // A texture of the image (or an empty one) readable by shaders and, with
  // `readWrite`, writable by compute programs.
  STexture Texture(int width, int height, DXGI_FORMAT format,
                   const SImage *image, bool readWrite = false) {
    const std::vector<std::uint8_t> bytes =
        image ? Texels(*image, format) : std::vector<std::uint8_t>();
    return MakeTexture(width, height, format, image ? bytes.data() : nullptr,
                       image ? UINT(bytes.size() / height) : 0, readWrite);
  }

  Ref<ID3D11SamplerState> Sampler(D3D11_FILTER filter) {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = filter;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxAnisotropy = 1;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = D3D11_FLOAT32_MAX;
    Ref<ID3D11SamplerState> sampler;
    EXPECT_EQ(m_device->CreateSamplerState(&desc, sampler.Out()), S_OK);
    return sampler;
  }

  // Both prefix-sum passes of the type over the source image, with the
  // fixed precision F, into targets of the format (the type's own when
  // unknown); the table read back.
  SImage PrefixSums(const STableType &type, const SImage &source, float f,
                    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN) {
    const std::string suffix = type.Scalar + std::to_string(type.Channels);
    if (format == DXGI_FORMAT_UNKNOWN)
      format = TableFormat(type);
    const int w = source.Width, h = source.Height;
    const STexture input =
        Texture(w, h, FloatFormat(type.Channels == 2 ? 2 : 4), &source);
    const STexture horizontal = Texture(w, h, format, nullptr, true);
    const STexture vertical = Texture(w, h, format, nullptr, true);
    // One row of inputs per thread: the horizontal pass reads F, 1 / F and
    // the thread id (0, row, 0), the vertical one the id (column, 0, 0).
    std::vector<Row> rows, columns;
    for (int y = 0; y < h; ++y)
      rows.push_back({f, 1.0f / f, 0.0f, float(y), 0.0f});
    for (int x = 0; x < w; ++x)
      columns.push_back({float(x), 0.0f, 0.0f});
    Run("ApplyPrefixSumHorizontal_" + suffix, rows, {input.View.Get()}, {},
        {horizontal.ReadWrite.Get()});
    Run("ApplyPrefixSumVertical_" + suffix, columns, {horizontal.View.Get()},
        {}, {vertical.ReadWrite.Get()});
    return FromTexels(ReadBack(vertical.Texture.Get()), w, h, type.Channels,
                      format);
  }

  std::unique_ptr<CFXFile> m_library;
};

TEST_F(ShadowFilters, EachFunctionCompilesInItsStages) {
  std::size_t functions = 0;
  for (const std::string &name : FunctionNames(*m_library)) {
    if (!IsFilterFunction(name))
      continue;
    ++functions;
    for (EStage stage : StagesOf(*m_library, name))
      EXPECT_EQ(CheckFunctionProgram(m_device.Get(), *m_library, name, stage,
                                     DataIncludeDirectory()),
                "")
          << name << " " << ProfileOf(stage);
  }
  EXPECT_EQ(functions, 40u);
}

// Direct3D 9 programs of the library include the filters' include file too:
// it compiles there, and so do the Gaussians, which sample texel centres.
TEST_F(ShadowFilters, GaussiansCompileForDirect3D9) {
  std::ifstream stream(DataIncludeDirectory() / "ShadowFilters.fxh",
                       std::ios::binary);
  d3dx9test::RecordingInclude include;
  include.files = {{"ShadowFilters.fxh",
                    std::string(std::istreambuf_iterator<char>(stream), {})}};
  const D3DXMACRO macros[] = {
      {"D3D_VERSION", "9"}, {"SHADER_PROFILE_PS", ""}, {nullptr, nullptr}};
  for (int taps : {5, 7, 9, 15}) {
    const std::string name =
        "ApplyGaussianFilterVertical" + std::to_string(taps) + "_float4";
    SCOPED_TRACE(name);
    const CFunctionCodeHLSL *code = CodeOf(*m_library, name);
    ASSERT_NE(code, nullptr);
    // The sampler pair's structure, as the generator declares it.
    std::string declarations;
    for (const SFunctionParameter &parameter :
         FunctionOf(*m_library, name)->GetParameters())
      declarations += parameter.pType->GetDeclaration() + "\n";
    const std::string text =
        declarations + "#include \"ShadowFilters.fxh\"\n" +
        code->GetDefinition() +
        "SamplerState SourceSampler;\nSamplerComparisonState "
        "SourceComparison;\nTexture2D<float4> SourceTexture;\n"
        "float4 Main(float2 TexCoord:TEXCOORD0):COLOR0{\n"
        "SSamplerTexturePair2D pair={SourceSampler,SourceComparison,"
        "SourceTexture};\nfloat4 filtered;\n" +
        name +
        "(pair,TexCoord,float4(64.0f,32.0f,1.0f/64.0f,1.0f/32.0f),filtered);"
        "\nreturn filtered;}\n";
    const d3dx9test::Compiled compiled =
        d3dx9test::Compile(text, "ps_3_0", 0, macros, &include);
    EXPECT_EQ(compiled.hr, S_OK) << compiled.messages << "\n" << text;
  }
}

// Every Gaussian keeps a constant texture constant, up to the edges, and
// turns an impulse into its weights along its own axis only.
TEST_F(ShadowFilters, GaussiansKeepConstantsAndSpreadImpulsesByTheirWeights) {
  constexpr int kWidth = 19, kHeight = 11, kImpulseX = 9, kImpulseY = 5;
  const double constant[4] = {0.3, 0.55, 0.8, 0.95};
  for (int channels : {1, 2, 4}) {
    SImage flat{kWidth, kHeight, channels, {}}, impulse = flat;
    flat.Values.resize(std::size_t(kWidth) * kHeight * channels);
    impulse.Values.assign(flat.Values.size(), 0.0);
    for (std::size_t i = 0; i < flat.Values.size(); ++i)
      flat.Values[i] = constant[i % channels];
    for (int c = 0; c < channels; ++c)
      impulse.At(kImpulseX, kImpulseY, c) = 1.0;
    const STexture flatTexture =
        Texture(kWidth, kHeight, FloatFormat(channels), &flat);
    const STexture impulseTexture =
        Texture(kWidth, kHeight, FloatFormat(channels), &impulse);
    const std::string type =
        channels == 1 ? "float" : "float" + std::to_string(channels);
    for (const char *direction : {"Horizontal", "Vertical"})
      for (int taps : {5, 7, 9, 15}) {
        const std::string name = std::string("ApplyGaussianFilter") +
                                 direction + std::to_string(taps) + "_" + type;
        SCOPED_TRACE(name);
        const bool horizontal = direction[0] == 'H';
        // Texel centres: every texel of the flat texture, and the line
        // through the impulse along the axis and its neighbour across it.
        auto at = [&](int x, int y) {
          return Row{(x + 0.5f) / kWidth,  (y + 0.5f) / kHeight,
                     float(kWidth),        float(kHeight),
                     1.0f / float(kWidth), 1.0f / float(kHeight)};
        };
        std::vector<Row> everywhere;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            everywhere.push_back(at(x, y));
        const auto flatOut = Run(name, everywhere, {flatTexture.View.Get()});
        for (std::size_t r = 0; r < flatOut.size(); ++r)
          for (int c = 0; c < channels; ++c)
            ASSERT_NEAR(flatOut[r][c], constant[c], 1e-6)
                << "texel " << r % kWidth << ", " << r / kWidth;
        std::vector<Row> line;
        std::vector<double> expected;
        for (int across : {0, 1})
          for (int d = -kImpulseY; d <= kImpulseY; ++d) {
            line.push_back(horizontal ? at(kImpulseX + d, kImpulseY + across)
                                      : at(kImpulseX + across, kImpulseY + d));
            expected.push_back(across ? 0.0 : GaussianWeight(taps, d));
          }
        const auto impulseOut = Run(name, line, {impulseTexture.View.Get()});
        for (std::size_t r = 0; r < impulseOut.size(); ++r)
          for (int c = 0; c < channels; ++c)
            EXPECT_NEAR(impulseOut[r][c], expected[r], 1e-6) << "tap " << r;
      }
  }
}

// Both passes of every table type give the cumulative sums: in float, in
// half after each pass, and in fixed point with a precision whose sums
// wrap around 2^32.
TEST_F(ShadowFilters, PrefixSumsGiveCumulativeSums) {
  constexpr int kWidth = 13, kHeight = 7;
  std::mt19937 random(86);
  const float f = float(4294967296.0 / 15.0);
  for (const char *suffix : {"float2", "float4", "uint2", "uint4", "half4"}) {
    SCOPED_TRACE(suffix);
    const STableType type = TableTypeOf(std::string("_") + suffix);
    const SImage source = RandomImage(kWidth, kHeight, type.Channels, random);
    const SImage table = PrefixSums(type, source, f);
    ASSERT_EQ(table.Values.size(), source.Values.size());
    SImage expected;
    if (type.Scalar == "uint") {
      expected = SummedAreaTable(source, f);
    } else if (type.Scalar == "half") {
      // Each pass sums in float and stores halves.
      expected = source;
      for (int pass = 0; pass < 2; ++pass) {
        const SImage in = expected;
        for (int c = 0; c < type.Channels; ++c)
          for (int a = 0; a < (pass ? kWidth : kHeight); ++a) {
            float sum = 0.0f;
            for (int b = 0; b < (pass ? kHeight : kWidth); ++b) {
              const int x = pass ? a : b, y = pass ? b : a;
              sum += float(in.At(x, y, c));
              expected.At(x, y, c) = float(Imath::half(sum));
            }
          }
      }
    } else {
      expected = SummedAreaTable(source);
    }
    int wrong = 0;
    for (std::size_t i = 0; i < table.Values.size(); ++i) {
      const double e = expected.Values[i], a = table.Values[i];
      // Stores to half may round toward zero: up to a unit in the last
      // place per store, in each pass.
      const double tolerance = type.Scalar == "uint"   ? 0.0
                               : type.Scalar == "half" ? 4e-3 * std::fabs(e)
                                                       : 1e-5 * std::fabs(e);
      if (std::fabs(a - e) > tolerance && ++wrong <= 5)
        ADD_FAILURE() << "texel " << i / type.Channels % kWidth << ", "
                      << i / type.Channels / kWidth << " channel "
                      << i % type.Channels << ": " << a << " instead of " << e;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// What a soft technique's chain stores: the table type its post-processor
// path names, the format of its tables and the element type of the shadow
// map the tables sum.
struct SChainTable {
  STableType Type;
  DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
  std::uint32_t MapElement = 0;
};

SChainTable ChainTableOf(ORV_SHADOW_MAPPING_TECHNIQUE technique,
                         ORV_SHADOW_MAP_BIT_DEPTH quantization,
                         SSize resolution) {
  CShadowMap shadowMap("ShadowMap");
  SetupShadowMapRenderChain(shadowMap, technique, resolution, 9, quantization,
                            1, true);
  SChainTable chain;
  const auto *processor = dynamic_cast<const CPathInstantiator *>(
      FindChild(&shadowMap, "ShadowMapPostProcessor"));
  const auto *resolve = dynamic_cast<const CPathInstantiator *>(
      FindChild(&shadowMap, "ShadowMapResolve"));
  if (!processor || !resolve)
    return chain;
  const auto *table = dynamic_cast<const C2DRenderTargetBase *>(
      FindChild(processor, "RenderTargetHorizontal0"));
  const auto *map = dynamic_cast<const C2DRenderTargetBase *>(
      FindChild(resolve, "ShadowMap0"));
  if (!table || !map)
    return chain;
  chain.Type = TableTypeOf(processor->GetPath().ToString());
  SVectorType storage = table->TexelType.VectorType;
  chain.Format = GetDXGIFormat(storage);
  chain.MapElement = map->TexelType.VectorType.ScalarType;
  return chain;
}

// The tables that the shadow-map chain of the soft techniques builds hold
// their running sums at every quantization: half a unit in every texel sums
// to 0.5, 1.0, 1.5, ... along a row, not to the largest value of an 8- or
// 16-bit normalized channel.
TEST_F(ShadowFilters, ChainTablesHoldTheirSumsAtEveryQuantization) {
  constexpr int kWidth = 8, kHeight = 3;
  const float f = float(4294967296.0 / 64.0);
  for (ORV_SHADOW_MAPPING_TECHNIQUE technique :
       {ORVSMT_VARIANCE_SOFT, ORVSMT_4_MOMENT_SOFT})
    for (auto quantization : {ORVSMBD_8_BIT, ORVSMBD_16_BIT,
                              ORVSMBD_32_BIT_FLOAT, ORVSMBD_32_BIT_UINT}) {
      SCOPED_TRACE("code " + std::to_string(technique) + ", quantization " +
                   std::to_string(quantization));
      const SChainTable chain =
          ChainTableOf(technique, quantization, SSize{kWidth, kHeight});
      ASSERT_NE(chain.Format, DXGI_FORMAT_UNKNOWN);
      SImage halves{kWidth, kHeight, chain.Type.Channels, {}};
      halves.Values.assign(std::size_t(kWidth) * kHeight * chain.Type.Channels,
                           0.5);
      const SImage table = PrefixSums(chain.Type, halves, f, chain.Format);
      const SImage expected =
          SummedAreaTable(halves, chain.Type.Scalar == "uint" ? f : 0.0f);
      ASSERT_EQ(table.Values.size(), expected.Values.size());
      int wrong = 0;
      for (std::size_t i = 0; i < table.Values.size(); ++i)
        if (table.Values[i] != expected.Values[i] && ++wrong <= 4)
          ADD_FAILURE() << "format " << chain.Format << ", texel "
                        << i / chain.Type.Channels % kWidth << ", "
                        << i / chain.Type.Channels / kWidth << ": "
                        << table.Values[i] << " instead of "
                        << expected.Values[i];
      EXPECT_EQ(wrong, 0);
    }
}

// The depths of a 1024 x 1024 shadow map of a scene: the background at
// depth 1, a ground plane from 0.3 to 0.9 over the lower two thirds, boxes
// at random depths in front of it, and a little noise everywhere.
std::vector<double> SceneDepths(int width, int height, std::mt19937 &random) {
  std::vector<double> depths(std::size_t(width) * height, 1.0);
  for (int y = height / 3; y < height; ++y)
    for (int x = 0; x < width; ++x)
      depths[std::size_t(y) * width + x] =
          0.3 + 0.6 * (y - height / 3) / double(height - height / 3);
  std::uniform_int_distribution<int> size(8, 160);
  std::uniform_real_distribution<double> depth(0.05, 0.8), noise(-2e-3, 2e-3);
  for (int box = 0; box < 60; ++box) {
    const int w = size(random), h = size(random);
    std::uniform_int_distribution<int> left(0, width - w), top(0, height - h);
    const int x0 = left(random), y0 = top(random);
    const double d = depth(random);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        depths[std::size_t(y) * width + x] = d;
  }
  for (double &d : depths)
    d = std::clamp(d + noise(random), 0.0, 1.0);
  return depths;
}

// A moment as a shadow map of the element type stores it.
double Stored(float moment, std::uint32_t elementType) {
  switch (elementType) {
  case ORVST_UNSIGNED_CHAR_NORMALIZED:
    return std::round(std::clamp(moment, 0.0f, 1.0f) * 255.0) / 255.0;
  case ORVST_UNSIGNED_SHORT_NORMALIZED:
    return std::round(std::clamp(moment, 0.0f, 1.0f) * 65535.0) / 65535.0;
  }
  return moment;
}

// The chains of the soft techniques average small windows of a 1024 x 1024
// map of a scene's optimized moments, stored at the quantization, to the
// mean of what the map stores, read as the technique's libraries read them
// (the interpolated and the nearest average of the table's type): the
// corner sums are exact enough that the difference of four of them over a
// 9 x 9 window is within a few float steps of the mean, and the shadow
// intensities those averages give move no more than the float rounding of
// the exact means moves them, plus 4/255 (four moments are sensitive:
// one float step of a 16-bit map's means moves some intensities by 3/255).
// Eight-bit four moments are left out of the intensities: their
// reconstruction is ill-conditioned at the demonstration's moment bias
// (averages within one float step of the means move intensities by 0.6),
// whatever the table. 32-bit float tables lose about 2e-3 of such a mean (the
// sums reach 1e6) and move intensities by up to 1; normalized tables
// saturate.
TEST_F(ShadowFilters, ChainTablesAverageSmallWindowsOfLargeMaps) {
  constexpr int kSize = 1024, kWindow = 9, kWindows = 1000;
  // The fixed precision of a 9 x 9 kernel: windows of 10 x 10 texels.
  const float f = float(4294967296.0 / 100.0);
  const float bias = 3e-5f;
  std::mt19937 random(1024);
  const std::vector<double> depths = SceneDepths(kSize, kSize, random);
  std::uniform_int_distribution<int> origin(0, kSize - kWindow);
  std::vector<std::pair<int, int>> windows;
  for (int i = 0; i < kWindows; ++i)
    windows.emplace_back(origin(random), origin(random));
  // The last windows, where the sums are largest.
  windows.emplace_back(kSize - kWindow, kSize - kWindow);
  windows.emplace_back(kSize - kWindow - 1, kSize - 2 * kWindow);
  const auto linear = Sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  const auto point = Sampler(D3D11_FILTER_MIN_MAG_MIP_POINT);
  std::set<std::tuple<std::int32_t, DXGI_FORMAT, std::uint32_t>> seen;
  for (ORV_SHADOW_MAPPING_TECHNIQUE technique :
       {ORVSMT_VARIANCE_SOFT, ORVSMT_4_MOMENT_SOFT})
    for (auto quantization : {ORVSMBD_8_BIT, ORVSMBD_16_BIT,
                              ORVSMBD_32_BIT_FLOAT, ORVSMBD_32_BIT_UINT}) {
      SCOPED_TRACE("code " + std::to_string(technique) + ", quantization " +
                   std::to_string(quantization));
      const SChainTable chain =
          ChainTableOf(technique, quantization, SSize{kSize, kSize});
      ASSERT_NE(chain.Format, DXGI_FORMAT_UNKNOWN);
      if (!seen.insert({technique, chain.Format, chain.MapElement}).second)
        continue;
      const int channels = chain.Type.Channels;
      const std::uint32_t moments = technique == ORVSMT_VARIANCE_SOFT ? 2 : 4;
      SImage map{kSize, kSize, channels, {}};
      for (double d : depths)
        for (float m : ComputeDepthMomentVector(float(d), moments, true))
          map.Values.push_back(Stored(m, chain.MapElement));
      const SImage table = PrefixSums(chain.Type, map, f, chain.Format);
      const STexture texture = Texture(kSize, kSize, chain.Format, &table);

      // The exact means, the same one float step up and down, and the
      // inputs of the averages.
      std::vector<Row> means, above, below, inputs;
      for (const auto &[x, y] : windows) {
        Row mean(channels, 0.0f);
        for (int c = 0; c < channels; ++c) {
          double sum = 0.0;
          for (int v = y; v < y + kWindow; ++v)
            for (int u = x; u < x + kWindow; ++u)
              sum += map.At(u, v, c);
          mean[c] = float(sum / (kWindow * kWindow));
        }
        means.push_back(mean);
        above.push_back(mean);
        below.push_back(mean);
        for (int c = 0; c < channels; ++c) {
          above.back()[c] = std::nextafter(mean[c], 2.0f);
          below.back()[c] = std::nextafter(mean[c], -2.0f);
        }
        Row row = {float(x) / kSize,
                   float(y) / kSize,
                   float(x + kWindow) / kSize,
                   float(y + kWindow) / kSize,
                   float(kSize),
                   float(kSize),
                   1.0f / kSize,
                   1.0f / kSize};
        if (chain.Type.Scalar == "uint")
          row.insert(row.end(), {f, 1.0f / f});
        inputs.push_back(row);
      }
      // The shadow intensities of moment averages at a few depths.
      const std::string m = std::to_string(moments);
      auto intensities = [&](const std::vector<Row> &averages) {
        const auto canonical =
            Run("Convert" + m + "MomentOptimizedToCanonical", averages, {});
        std::vector<Row> rows;
        for (const Row &b : canonical)
          for (float depth : {0.2f, 0.45f, 0.7f, 0.95f}) {
            Row row = b;
            row.insert(row.end(), {depth, bias});
            rows.push_back(row);
          }
        const auto out = Run(technique == ORVSMT_VARIANCE_SOFT
                                 ? "Compute2MomentShadowIntensity"
                                 : "Compute4MomentUnboundedShadowIntensity",
                             rows, {});
        std::vector<double> values;
        for (const Row &o : out)
          values.push_back(o.empty() ? -1.0 : o[0]);
        return values;
      };
      const bool conditioned =
          technique != ORVSMT_4_MOMENT_SOFT ||
          chain.MapElement != ORVST_UNSIGNED_CHAR_NORMALIZED;
      std::vector<double> exact, up, down;
      if (conditioned) {
        exact = intensities(means);
        up = intensities(above);
        down = intensities(below);
        ASSERT_EQ(exact.size(), means.size() * 4);
        ASSERT_EQ(up.size(), exact.size());
        ASSERT_EQ(down.size(), exact.size());
      }

      const std::string n = std::to_string(channels);
      struct SReading {
        std::string Function;
        ID3D11SamplerState *Sampler;
      };
      std::vector<SReading> readings = {
          {"ComputeRectangleAverage_" + chain.Type.Scalar + n, linear.Get()},
          {"ComputeRectangleAverage_" + chain.Type.Scalar + n, point.Get()}};
      if (chain.Type.Scalar == "uint")
        readings = {{"ComputeRectangleAverage_uint" + n, nullptr},
                    {"ComputeIntegerRectangleAverage_uint" + n, nullptr}};
      for (const SReading &reading : readings) {
        SCOPED_TRACE(reading.Function +
                     (reading.Sampler == point.Get() ? " point" : ""));
        std::vector<ID3D11SamplerState *> samplers;
        if (reading.Sampler)
          samplers.push_back(reading.Sampler);
        const auto averages =
            Run(reading.Function, inputs, {texture.View.Get()}, samplers);
        ASSERT_EQ(averages.size(), means.size());
        double worstMean = 0.0;
        for (std::size_t i = 0; i < averages.size(); ++i)
          for (int c = 0; c < channels; ++c)
            worstMean = std::max(
                worstMean, std::fabs(double(averages[i][c]) - means[i][c]));
        // About four float steps below 1, a sixtieth of the moment bias.
        EXPECT_LT(worstMean, 5e-7);
        if (!conditioned)
          continue;
        const std::vector<double> read = intensities(averages);
        ASSERT_EQ(read.size(), exact.size());
        double worst = 0.0;
        int speckles = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
          const double rounding = std::max(std::fabs(up[i] - exact[i]),
                                           std::fabs(down[i] - exact[i]));
          const double d = std::fabs(read[i] - exact[i]);
          worst = std::max(worst, d);
          if (d > rounding + 4.0 / 255.0 && ++speckles <= 3)
            ADD_FAILURE() << "window " << i / 4 << " at depth index " << i % 4
                          << ": intensity " << read[i] << " instead of "
                          << exact[i] << " (float rounding moves it by "
                          << rounding << ")";
        }
        EXPECT_EQ(speckles, 0)
            << "of " << read.size() << " intensities; worst difference "
            << worst << ", worst mean error " << worstMean;
      }
    }
}

// Every rectangle average equals the mean over its window, computed here
// from the image: fractional windows for the linear filter and the
// interpolated integer average, the nearest whole-texel window for the
// point filter and the integer average.
TEST_F(ShadowFilters, RectangleAveragesEqualTheMeanOverTheWindow) {
  constexpr int kWidth = 24, kHeight = 16;
  std::mt19937 random(133);
  const SImage image = RandomImage(kWidth, kHeight, 4, random);
  // Windows of at most 64 texels for the fixed precision.
  const float f = float(4294967296.0 / 64.0);
  const std::vector<SRectangle> rectangles = {
      {3.3, 2.6, 5, 4}, {10.75, 7.1, 8, 8}, {1.6, 1.3, 3, 6}, {4, 3, 6, 5},
      {0, 0, 7, 3},     {16, 8, 8, 8},      {20.2, 1.4, 3, 2}};
  const auto linear = Sampler(D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  const auto point = Sampler(D3D11_FILTER_MIN_MAG_MIP_POINT);
  for (int channels : {2, 4}) {
    SImage part{kWidth, kHeight, channels, {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < channels; ++c)
          part.Values.push_back(image.At(x, y, c));
    const SImage floatTable = SummedAreaTable(part);
    const SImage uintTable = SummedAreaTable(part, f);
    const STexture floatTexture =
        Texture(kWidth, kHeight, FloatFormat(channels), &floatTable);
    const STexture uintTexture =
        Texture(kWidth, kHeight, TableFormat({"uint", channels}), &uintTable);
    const std::string n = std::to_string(channels);
    struct SVariant {
      std::string Function;
      ID3D11ShaderResourceView *Table;
      ID3D11SamplerState *Sampler;
      bool Nearest; // the window moves to the nearest texel edges
      double Tolerance;
    };
    const std::vector<SVariant> variants = {
        {"ComputeRectangleAverage_float" + n, floatTexture.View.Get(),
         linear.Get(), false, 1e-4},
        {"ComputeRectangleAverage_float" + n, floatTexture.View.Get(),
         point.Get(), true, 1e-4},
        {"ComputeRectangleAverage_uint" + n, uintTexture.View.Get(), nullptr,
         false, 1e-5},
        {"ComputeIntegerRectangleAverage_uint" + n, uintTexture.View.Get(),
         nullptr, true, 1e-5}};
    for (const SVariant &v : variants) {
      SCOPED_TRACE(v.Function + (v.Sampler == point.Get() ? " point" : ""));
      std::vector<Row> inputs;
      for (const SRectangle &r : rectangles) {
        Row row = {float(r.X / kWidth),
                   float(r.Y / kHeight),
                   float((r.X + r.Width) / kWidth),
                   float((r.Y + r.Height) / kHeight),
                   float(kWidth),
                   float(kHeight),
                   1.0f / kWidth,
                   1.0f / kHeight};
        if (v.Function.find("uint") != std::string::npos)
          row.insert(row.end(), {f, 1.0f / f});
        inputs.push_back(row);
      }
      std::vector<ID3D11SamplerState *> samplers;
      if (v.Sampler)
        samplers.push_back(v.Sampler);
      const auto out = Run(v.Function, inputs, {v.Table}, samplers);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const SRectangle r = v.Nearest ? Nearest(rectangles[i]) : rectangles[i];
        for (int c = 0; c < channels; ++c)
          EXPECT_NEAR(out[i][c], RectangleMean(part, r, c), v.Tolerance)
              << "rectangle " << i << " channel " << c;
      }
    }
  }
}

// A point-filtered average counts the texels it sums also where the
// window's origin lies within float rounding of a texel centre, so that its
// two corners could round to different texel edges: the result is the mean
// of the whole-texel window of the rectangle's size on one side or the
// other, never a sum of one texel more or less divided by the size.
TEST_F(ShadowFilters, PointSampledAveragesCountTheTexelsTheySum) {
  constexpr int kWidth = 61, kHeight = 5;
  std::mt19937 random(1601);
  const SImage image = RandomImage(kWidth, kHeight, 4, random);
  const SImage table = SummedAreaTable(image);
  const STexture texture = Texture(kWidth, kHeight, FloatFormat(4), &table);
  const auto point = Sampler(D3D11_FILTER_MIN_MAG_MIP_POINT);
  std::uniform_int_distribution<int> size(1, 40), step(-6, 6);
  std::vector<Row> inputs;
  std::vector<SRectangle> rectangles;
  for (int i = 0; i < 3000; ++i) {
    const int width = size(random);
    std::uniform_int_distribution<int> first(1, kWidth - width - 1);
    // Half a texel past a texel edge, moved by a few float steps.
    const float half = float(first(random)) + 0.5f;
    const float x =
        half + float(step(random)) * (std::nextafter(half, 2.0f * half) - half);
    const SRectangle r{x, 1.0, double(width), 3.0};
    rectangles.push_back(r);
    inputs.push_back({x / float(kWidth), 1.0f / kHeight,
                      (x + float(width)) / float(kWidth), 4.0f / kHeight,
                      float(kWidth), float(kHeight), 1.0f / kWidth,
                      1.0f / kHeight});
  }
  const auto out = Run("ComputeRectangleAverage_float4", inputs,
                       {texture.View.Get()}, {point.Get()});
  ASSERT_EQ(out.size(), inputs.size());
  int wrong = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const SRectangle &r = rectangles[i];
    const SRectangle below{std::floor(r.X), r.Y, r.Width, r.Height};
    const SRectangle above{std::ceil(r.X), r.Y, r.Width, r.Height};
    bool either = true;
    for (int c = 0; c < 4; ++c)
      either = either &&
               (std::fabs(out[i][c] - RectangleMean(image, below, c)) < 1e-4 ||
                std::fabs(out[i][c] - RectangleMean(image, above, c)) < 1e-4);
    if (!either && ++wrong <= 5)
      ADD_FAILURE() << "origin " << r.X << ", width " << r.Width << ": "
                    << out[i][0] << " instead of "
                    << RectangleMean(image, below, 0) << " or "
                    << RectangleMean(image, above, 0);
  }
  EXPECT_EQ(wrong, 0);
}

// A window of ones as large as the fixed precision allows sums to less than
// 2^32 in an integer table made by the prefix sums, so that both integer
// averages give 1, wherever the window lies. F n is exactly 2^32 here: the
// plain fixed-point values would sum to 0.
TEST_F(ShadowFilters, AFullWindowOfOnesAveragesToOne) {
  constexpr int kWidth = 12, kHeight = 10;
  // The largest window: 8 x 8 texels, as the fixed precision's kernel
  // parameter (3.5 / width, 3.5 / height) gives it.
  const float f = float(4294967296.0 / (8 * 8));
  for (const char *suffix : {"uint2", "uint4"}) {
    const STableType type = TableTypeOf(std::string("_") + suffix);
    SCOPED_TRACE(suffix);
    SImage ones{kWidth, kHeight, type.Channels, {}};
    ones.Values.assign(std::size_t(kWidth) * kHeight * type.Channels, 1.0);
    const SImage table = PrefixSums(type, ones, f);
    const STexture texture =
        Texture(kWidth, kHeight, TableFormat(type), &table);
    std::vector<Row> inputs;
    for (const SRectangle &r : std::vector<SRectangle>{
             {0, 0, 8, 8}, {4, 2, 8, 8}, {1.4, 1.7, 8, 8}, {3.6, 0.3, 8, 8}})
      inputs.push_back({float(r.X / kWidth), float(r.Y / kHeight),
                        float((r.X + r.Width) / kWidth),
                        float((r.Y + r.Height) / kHeight), float(kWidth),
                        float(kHeight), 1.0f / kWidth, 1.0f / kHeight, f,
                        1.0f / f});
    for (const std::string prefix :
         {"ComputeRectangleAverage_", "ComputeIntegerRectangleAverage_"}) {
      const auto out = Run(prefix + suffix, inputs, {texture.View.Get()});
      for (std::size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < type.Channels; ++c)
          EXPECT_NEAR(out[i][c], 1.0, 1e-5)
              << prefix << " window " << i << " channel " << c;
    }
  }
}

} // namespace shadowfilterstest
