// GlComputeTest.cpp: compute shaders writing unordered-access views on the
// OpenGL executor: prefix sums along rows, column sums through groupshared
// memory and a barrier, and typed views whose format differs from the
// template type's.
#include "tests/platform/GlTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace gltest;
using d3dtest::TextureDesc;

namespace {

constexpr UINT kSize = 32;

class GlCompute : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(16, 16);
  }

  Ref<ID3D11UnorderedAccessView> Uav(ID3D11Resource *texture,
                                     DXGI_FORMAT format) {
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.Format = format;
    desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    Ref<ID3D11UnorderedAccessView> view;
    EXPECT_EQ(m_device->CreateUnorderedAccessView(texture, &desc, view.Out()),
              S_OK);
    return view;
  }

  void Run(ID3D11ComputeShader *shader, ID3D11ShaderResourceView *input,
           ID3D11UnorderedAccessView *output, UINT groupsX, UINT groupsY) {
    m_context->CSSetShader(shader, nullptr, 0);
    m_context->CSSetShaderResources(0, 1, &input);
    m_context->CSSetUnorderedAccessViews(0, 1, &output, nullptr);
    m_context->Dispatch(groupsX, groupsY, 1);
    ID3D11UnorderedAccessView *none = nullptr;
    m_context->CSSetUnorderedAccessViews(0, 1, &none, nullptr);
  }

  // Runs a shader that writes a kSize x kSize R32_FLOAT output of its own
  // and reads that output back.
  std::vector<float> RunIntoFloats(ID3D11ComputeShader *shader, UINT groupsX,
                                   UINT groupsY) {
    Ref<ID3D11Texture2D> output = Texture2D(TextureDesc(
        kSize, kSize, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
    Ref<ID3D11UnorderedAccessView> uav =
        Uav(output.Get(), DXGI_FORMAT_R32_FLOAT);
    Run(shader, nullptr, uav.Get(), groupsX, groupsY);
    return ReadFloats(output.Get());
  }

  // A 32 x 32 R32_FLOAT input of small integers, and an output for it.
  void MakeInput(std::vector<float> *values,
                 Ref<ID3D11ShaderResourceView> *view,
                 Ref<ID3D11Texture2D> *output,
                 Ref<ID3D11UnorderedAccessView> *uav) {
    values->resize(kSize * kSize);
    for (UINT i = 0; i < values->size(); ++i)
      (*values)[i] = float((i * 7 + 3) % 23);
    D3D11_SUBRESOURCE_DATA data{values->data(), kSize * 4, 0};
    Ref<ID3D11Texture2D> input =
        Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32_FLOAT,
                              D3D11_BIND_SHADER_RESOURCE),
                  &data);
    *view = ResourceView(input.Get());
    *output = Texture2D(TextureDesc(kSize, kSize, DXGI_FORMAT_R32_FLOAT,
                                    D3D11_BIND_UNORDERED_ACCESS));
    *uav = Uav(output->Get(), DXGI_FORMAT_R32_FLOAT);
  }
};

TEST_F(GlCompute, RowPrefixSumsAreExact) {
  std::vector<float> values;
  Ref<ID3D11ShaderResourceView> input;
  Ref<ID3D11Texture2D> output;
  Ref<ID3D11UnorderedAccessView> uav;
  MakeInput(&values, &input, &output, &uav);
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "Texture2D<float> Input:register(t0);RWTexture2D<float> "
      "Output:register(u0);\n"
      "[numthreads(1,32,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
      "  float sum=0;for(uint x=0;x<32;++x){sum+=Input.Load(int3(x,id.y,0));"
      "Output[uint2(x,id.y)]=sum;}}\n");
  Run(cs.Get(), input.Get(), uav.Get(), 1, 1);
  const std::vector<float> out = ReadFloats(output.Get());
  for (UINT y = 0; y < kSize; ++y) {
    float sum = 0;
    for (UINT x = 0; x < kSize; ++x) {
      sum += values[y * kSize + x];
      ASSERT_EQ(out[(y * kSize + x) * 4], sum) << x << ", " << y;
    }
  }
}

TEST_F(GlCompute, ColumnSumsThroughGroupSharedMemoryAreExact) {
  std::vector<float> values;
  Ref<ID3D11ShaderResourceView> input;
  Ref<ID3D11Texture2D> output;
  Ref<ID3D11UnorderedAccessView> uav;
  MakeInput(&values, &input, &output, &uav);
  // One group per column: each thread loads one value, then each sums the
  // ones above it, after the barrier.
  Ref<ID3D11ComputeShader> cs =
      ComputeShader("Texture2D<float> Input:register(t0);RWTexture2D<float> "
                    "Output:register(u0);\n"
                    "groupshared float Column[32];\n"
                    "[numthreads(1,32,1)]void Main(uint3 "
                    "group:SV_GroupID,uint3 id:SV_GroupThreadID){\n"
                    "  Column[id.y]=Input.Load(int3(group.x,id.y,0));\n"
                    "  GroupMemoryBarrierWithGroupSync();\n"
                    "  float sum=0;for(uint y=0;y<=id.y;++y)sum+=Column[y];\n"
                    "  Output[uint2(group.x,id.y)]=sum;}\n");
  Run(cs.Get(), input.Get(), uav.Get(), kSize, 1);
  const std::vector<float> out = ReadFloats(output.Get());
  for (UINT x = 0; x < kSize; ++x) {
    float sum = 0;
    for (UINT y = 0; y < kSize; ++y) {
      sum += values[y * kSize + x];
      ASSERT_EQ(out[(y * kSize + x) * 4], sum) << x << ", " << y;
    }
  }
}

TEST_F(GlCompute, TypedViewsStoreInTheirOwnFormat) {
  // float4 into R16G16B16A16_UNORM.
  Ref<ID3D11Texture2D> unorm = Texture2D(TextureDesc(
      8, 8, DXGI_FORMAT_R16G16B16A16_UNORM, D3D11_BIND_UNORDERED_ACCESS));
  Ref<ID3D11UnorderedAccessView> unormView =
      Uav(unorm.Get(), DXGI_FORMAT_R16G16B16A16_UNORM);
  Ref<ID3D11ComputeShader> writeFloat4 = ComputeShader(
      "RWTexture2D<float4> Output:register(u0);\n"
      "[numthreads(8,8,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
      "  Output[id.xy]=float4(id.x/7.0,id.y/7.0,0.5,1);}\n");
  Run(writeFloat4.Get(), nullptr, unormView.Get(), 1, 1);
  const std::vector<BYTE> bytes = ReadBack(unorm.Get());
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) {
      std::uint16_t texel[4];
      std::memcpy(texel, &bytes[(y * 8 + x) * 8], 8);
      EXPECT_EQ(texel[0], std::lround(x / 7.0 * 65535)) << x << ", " << y;
      EXPECT_EQ(texel[1], std::lround(y / 7.0 * 65535)) << x << ", " << y;
      EXPECT_EQ(texel[2], 32768u);
      EXPECT_EQ(texel[3], 65535u);
    }

  // uint2 into R32G32_UINT.
  Ref<ID3D11Texture2D> pairs = Texture2D(
      TextureDesc(8, 8, DXGI_FORMAT_R32G32_UINT, D3D11_BIND_UNORDERED_ACCESS));
  Ref<ID3D11UnorderedAccessView> pairView =
      Uav(pairs.Get(), DXGI_FORMAT_R32G32_UINT);
  Ref<ID3D11ComputeShader> writeUint2 = ComputeShader(
      "RWTexture2D<uint2> Output:register(u0);\n"
      "[numthreads(8,8,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
      "  Output[id.xy]=uint2(id.x*id.y+100000,id.x+id.y*8);}\n");
  Run(writeUint2.Get(), nullptr, pairView.Get(), 1, 1);
  const std::vector<BYTE> words = ReadBack(pairs.Get());
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) {
      std::uint32_t texel[2];
      std::memcpy(texel, &words[(y * 8 + x) * 8], 8);
      EXPECT_EQ(texel[0], x * y + 100000) << x << ", " << y;
      EXPECT_EQ(texel[1], x + y * 8) << x << ", " << y;
    }
}

} // namespace

// A long else-if dispatch is made flat before glslang parses it: it must
// evaluate the same conditions in the same order and run the same rung as a
// short one. Each condition counts itself; the rungs are blocks, simple
// statements and a final else.
TEST_F(GlCompute, ElseIfLaddersRunTheRungTheirConditionsChoose) {
  for (const int rungs : {24, 100}) {
    SCOPED_TRACE(rungs);
    std::string ladder;
    for (int k = 0; k < rungs; ++k) {
      ladder += k == 0 ? "  if" : "  else if";
      ladder += "((++n)>0 && v==" + std::to_string(k) + ")";
      ladder += k % 3 == 0   ? "{r=" + std::to_string(2 * k) + ";r+=1;}\n"
                : k % 3 == 1 ? "r=" + std::to_string(3 * k) + ";\n"
                             : "{r=" + std::to_string(k) + ";}\n";
    }
    Ref<ID3D11ComputeShader> cs = ComputeShader(
        "RWTexture2D<float> Output:register(u0);\n"
        "[numthreads(32,1,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
        "  int v=int(id.x*7+id.y*3)%150;int n=0;int r=0;\n" +
        ladder +
        "  else r=-1;\n"
        "  Output[id.xy]=r*1000+n;}\n");
    ASSERT_TRUE(cs);
    Ref<ID3D11Texture2D> output = Texture2D(TextureDesc(
        kSize, kSize, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
    Ref<ID3D11UnorderedAccessView> uav =
        Uav(output.Get(), DXGI_FORMAT_R32_FLOAT);
    Run(cs.Get(), nullptr, uav.Get(), 1, kSize);
    const std::vector<float> out = ReadFloats(output.Get());
    for (UINT y = 0; y < kSize; ++y)
      for (UINT x = 0; x < kSize; ++x) {
        const int v = int(x * 7 + y * 3) % 150;
        const int r = v >= rungs   ? -1
                      : v % 3 == 0 ? 2 * v + 1
                      : v % 3 == 1 ? 3 * v
                                   : v;
        const int n = v >= rungs ? rungs : v + 1;
        ASSERT_EQ(out[(y * kSize + x) * 4], float(r * 1000 + n))
            << x << ", " << y;
      }
  }
}

// A dispatch as long as a ladder made flat may be: conditions that hold
// from their rung on, so that only the first rung that holds gives the
// pixel its value.
TEST_F(GlCompute, ElseIfLaddersOfThousandsOfRungsRunTheFirstThatHolds) {
  const int rungs = 4096;
  std::string ladder;
  for (int k = 0; k < rungs; ++k)
    ladder += std::string(k == 0 ? "  if" : "  else if") +
              "(v<=" + std::to_string(k) + ")" +
              (k % 2 == 0 ? "{r=" + std::to_string(2 * k + 1) + ";}\n"
                          : "r=" + std::to_string(3 * k) + ";\n");
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "RWTexture2D<float> Output:register(u0);\n"
      "[numthreads(32,1,1)]void Main(uint3 id:SV_DispatchThreadID){\n"
      "  int v=int(id.y*32+id.x)*4+int(id.x%4)*2-2;int r=0;\n" +
      ladder + "  else r=-1;\n  Output[id.xy]=r;}\n");
  ASSERT_TRUE(cs);
  const std::vector<float> out = RunIntoFloats(cs.Get(), 1, kSize);
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      // From -2 to 4096: the first rung that holds is the value's own, the
      // first rung for a negative value and none (the else) for 4096.
      const int v = int(y * 32 + x) * 4 + int(x % 4) * 2 - 2;
      const int k = std::max(v, 0);
      const float expected = k >= rungs   ? -1.0f
                             : k % 2 == 0 ? float(2 * k + 1)
                                          : float(3 * k);
      ASSERT_EQ(out[(y * kSize + x) * 4], expected) << x << ", " << y;
    }
}

// Static constants of a structure size a parameter array by their
// qualified name and stand in expressions, outside the structure and in its
// methods (where a local of the same name hides one).
TEST_F(GlCompute, StructureConstantsSizeParametersAndStandInMethods) {
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "RWTexture2D<float> Output:register(u0);\n"
      "struct Kernel{\n"
      "  static const int Taps=5;\n"
      "  static const float Weights[3]={0.25,0.5,\n"
      "                                 0.25};\n"
      "  float bias;\n"
      "  float Last(float w[Taps]){return w[Taps-1]*Weights[1]+bias;}\n"
      "  float Hidden(){int Taps=2;return Taps;}\n"
      "};\n"
      "float Sum(float w[Kernel::Taps]){float s=0;\n"
      "  for(int i=0;i<Kernel::Taps;++i)s+=w[i];return s;}\n"
      "[numthreads(1,1,1)]void Main(){\n"
      "  Kernel k;k.bias=1;float w[Kernel::Taps]={1,2,3,4,5};\n"
      "  Output[uint2(0,0)]=Sum(w);Output[uint2(1,0)]=k.Last(w);\n"
      "  Output[uint2(2,0)]=k.Hidden()+Kernel::Weights[2];\n"
      "  Output[uint2(3,0)]=Kernel::Taps;}\n");
  ASSERT_TRUE(cs);
  const std::vector<float> out = RunIntoFloats(cs.Get(), 1, 1);
  EXPECT_EQ(out[0], 1.0f + 2 + 3 + 4 + 5);
  EXPECT_EQ(out[4], 5 * 0.5f + 1);
  EXPECT_EQ(out[8], 2 + 0.25f);
  EXPECT_EQ(out[12], 5.0f);
}

// A method changes its own member where a global constant has the member's
// name, and a parameter array sized by a namespace's constant is read where
// its elements are.
TEST_F(GlCompute, MembersShadowGlobalsAndQualifiedSizesHold) {
  Ref<ID3D11ComputeShader> cs = ComputeShader(
      "RWTexture2D<float> Output:register(u0);\n"
      "static const int count=100;\n"
      "struct Counter{int count;void Add(){count++;++count;count+=3;}};\n"
      "namespace Kernel{static const int Taps=3;}\n"
      "float Last(float w[Kernel::Taps]){return w[Kernel::Taps-1];}\n"
      "[numthreads(1,1,1)]void Main(){\n"
      "  Counter c;c.count=1;c.Add();\n"
      "  float w[Kernel::Taps]={2,4,8};\n"
      "  Output[uint2(0,0)]=c.count;Output[uint2(1,0)]=count+Last(w);}\n");
  ASSERT_TRUE(cs);
  const std::vector<float> out = RunIntoFloats(cs.Get(), 1, 1);
  EXPECT_EQ(out[0], 6.0f);
  EXPECT_EQ(out[4], 108.0f);
}
