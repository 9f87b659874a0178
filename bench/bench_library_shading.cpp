// bench_library_shading.cpp: the cost of shading with the base function
// libraries on the GL executor at 1024 x 768: a full-screen quad whose pixel
// shader is made of the library functions of data/Shaders (material texture,
// one directional light through the Torrance-Sparrow BRDF, absorption by
// the medium) against the same quad through a shader that only samples the
// material texture: at most 3 times. Each figure is the median of ten
// alternating runs of four frames, each frame read back (one pixel) so that
// its drawing is finished.
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D11Setup.h"

#include "tests/platform/D3D11TestSupport.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Component.h"

#include "platform/testing.h"

#include <d3d11.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr UINT kWidth = 1024;
constexpr UINT kHeight = 768;
constexpr UINT kMaterialSize = 256;
constexpr int kRepeats = 10;
constexpr int kFramesPerRun = 4;

using gvbench::CompileShader;
using gvbench::TRef;

const std::string kSource = GV_SOURCE_DIR;

std::string ReadFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The include file's text and the named functions of one library, without
// the library's include lines (the include text stands in for them).
std::string LibraryText(const std::string &library,
                        const std::vector<std::string> &names) {
  CFXFile file(
      boost::filesystem::path(kSource + "/data/Shaders/" + library + ".fx"));
  std::string text;
  for (const std::string &name : names) {
    const auto *definition =
        dynamic_cast<const CFunctionDefinition *>(FindChild(&file, name));
    if (!definition)
      return std::string();
    const auto entry = definition->GetImplementations().find("HLSL");
    if (entry == definition->GetImplementations().end())
      return std::string();
    text +=
        static_cast<const CFunctionCodeHLSL &>(*entry->second).GetDefinition();
  }
  return text;
}

const char kVertexShader[] =
    "void Main(float2 Position:POSITION,out float4 OutPosition:SV_Position,"
    "out float2 TexCoord:TEXCOORD0){\n"
    "OutPosition=float4(2.0f*Position.x-1.0f,1.0f-2.0f*Position.y,0.0f,1.0f);"
    "\nTexCoord=Position;}\n";

const char kSampleOnly[] =
    "Texture2D<float4> Material:register(t0);SamplerState "
    "MaterialSampler:register(s0);\n"
    "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
    ":SV_Target{return Material.Sample(MaterialSampler,TexCoord);}\n";

std::string LitShader() {
  const std::string lighting = LibraryText(
      "Lighting",
      {"ComputeWorldSpaceViewDirection", "ComputeIrradianceCosineFactor",
       "ApplyShadowIntensity", "ComputeTorranceSparrowBRDF", "IdealIntegrator",
       "ScaleRadiance"});
  const std::string medium =
      LibraryText("ParticipatingMedia", {"ComputeViewRayLengthFromWorldSpace",
                                         "ApplyAbsorptionToOutgoingRadiance"});
  if (lighting.empty() || medium.empty())
    return std::string();
  return ReadFile(kSource + "/data/ShaderIncludes/MathConstants.fxh") +
         lighting + medium +
         "cbuffer ConstantBuffer:register(b0){float4 TorranceSparrow;"
         "float4 LightDirection;float4 Irradiance;float4 CameraPosition;};\n"
         "Texture2D<float4> Material:register(t0);SamplerState "
         "MaterialSampler:register(s0);\n"
         "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
         ":SV_Target{\n"
         "const float3 world=float3(TexCoord.x*20.0f-10.0f,0.0f,"
         "10.0f-TexCoord.y*20.0f);\n"
         "const float3 normal=float3(0.0f,1.0f,0.0f);\n"
         "const float4 albedo=Material.Sample(MaterialSampler,TexCoord);\n"
         "float3 view;ComputeWorldSpaceViewDirection(view,world,"
         "CameraPosition.xyz);\n"
         "float cosine;ComputeIrradianceCosineFactor(cosine,normal,"
         "LightDirection.xyz);\n"
         "float3 irradiance;ApplyShadowIntensity(irradiance,Irradiance.xyz,"
         "0.0f);\n"
         "float brdf;ComputeTorranceSparrowBRDF(brdf,TorranceSparrow.x,"
         "TorranceSparrow.y,TorranceSparrow.z,TorranceSparrow.w,normal,view,"
         "LightDirection.xyz);\n"
         "float3 specular;IdealIntegrator(specular,brdf,cosine,irradiance);\n"
         "float3 diffuse;IdealIntegrator(diffuse,0.318309886f,cosine,"
         "irradiance);\n"
         "float3 shaded;ScaleRadiance(shaded,albedo.rgb,diffuse);\n"
         "float length;ComputeViewRayLengthFromWorldSpace(length,world,"
         "CameraPosition.xyz);\n"
         "float3 received;ApplyAbsorptionToOutgoingRadiance(received,"
         "shaded+specular,length,CameraPosition.w);\n"
         "return float4(received,albedo.a);}\n";
}

struct SQuadFrame {
  gvbench::SWindowedDevice d3d;
  TRef<ID3D11VertexShader> vs;
  TRef<ID3D11PixelShader> lit, sampleOnly;
  TRef<ID3D11InputLayout> layout;
  TRef<ID3D11Buffer> vertices, constants;
  TRef<ID3D11Texture2D> material, target, staging;
  TRef<ID3D11ShaderResourceView> materialView;
  TRef<ID3D11SamplerState> sampler;
  TRef<ID3D11RenderTargetView> rtv;

  bool Create() {
    if (FAILED(d3d.Create("BenchLibraryShading", 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.p;
    const std::string litText = LitShader();
    if (litText.empty())
      return false;
    const auto vsCode = CompileShader(kVertexShader, "vs_5_0");
    const auto litCode = CompileShader(litText.c_str(), "ps_5_0");
    const auto sampleCode = CompileShader(kSampleOnly, "ps_5_0");
    if (vsCode.empty() || litCode.empty() || sampleCode.empty())
      return false;
    const D3D11_INPUT_ELEMENT_DESC element = {
        "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT,
        0,          0, D3D11_INPUT_PER_VERTEX_DATA,
        0};
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float n = 20.0f;
    const float constantValues[16] = {
        (n + 2.0f) / 25.132742f,
        0.5f,
        n,
        1.0f / std::sqrt(n * 0.7853982f + 1.5707964f),
        0.27f,
        -0.9f,
        0.34f,
        0.0f,
        0.9f,
        0.8f,
        0.7f,
        1.0f,
        0.0f,
        3.0f,
        -6.0f,
        0.6931472f / 70.0f};
    std::vector<std::uint8_t> texels(kMaterialSize * kMaterialSize * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
      texels[i] = std::uint8_t((i * 2654435761u) >> 24);
    const D3D11_TEXTURE2D_DESC desc = d3dtest::TextureDesc(
        kMaterialSize, kMaterialSize, DXGI_FORMAT_R8G8B8A8_UNORM,
        D3D11_BIND_SHADER_RESOURCE);
    const D3D11_SUBRESOURCE_DATA materialData{texels.data(), kMaterialSize * 4,
                                              0};
    D3D11_TEXTURE2D_DESC targetDesc = desc;
    targetDesc.Width = kWidth;
    targetDesc.Height = kHeight;
    targetDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.Width = 1;
    stagingDesc.Height = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const D3D11_BUFFER_DESC vertexDesc{
        sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA vertexData{quad, 0, 0};
    const D3D11_BUFFER_DESC constantDesc{sizeof constantValues,
                                         D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_CONSTANT_BUFFER,
                                         0,
                                         0,
                                         0};
    const D3D11_SUBRESOURCE_DATA constantData{constantValues, 0, 0};
    D3D11_SAMPLER_DESC samplerDesc{};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
        D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
    samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    return SUCCEEDED(device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                                nullptr, &vs.p)) &&
           SUCCEEDED(device->CreatePixelShader(litCode.data(), litCode.size(),
                                               nullptr, &lit.p)) &&
           SUCCEEDED(device->CreatePixelShader(
               sampleCode.data(), sampleCode.size(), nullptr, &sampleOnly.p)) &&
           SUCCEEDED(device->CreateInputLayout(&element, 1, vsCode.data(),
                                               vsCode.size(), &layout.p)) &&
           SUCCEEDED(
               device->CreateBuffer(&vertexDesc, &vertexData, &vertices.p)) &&
           SUCCEEDED(device->CreateBuffer(&constantDesc, &constantData,
                                          &constants.p)) &&
           SUCCEEDED(
               device->CreateTexture2D(&desc, &materialData, &material.p)) &&
           SUCCEEDED(
               device->CreateTexture2D(&targetDesc, nullptr, &target.p)) &&
           SUCCEEDED(
               device->CreateTexture2D(&stagingDesc, nullptr, &staging.p)) &&
           SUCCEEDED(device->CreateShaderResourceView(material.p, nullptr,
                                                      &materialView.p)) &&
           SUCCEEDED(device->CreateSamplerState(&samplerDesc, &sampler.p)) &&
           SUCCEEDED(device->CreateRenderTargetView(target.p, nullptr, &rtv.p));
  }

  // Draws the quad with the pixel shader and waits for it.
  void Frame(ID3D11PixelShader *ps) {
    ID3D11DeviceContext *c = d3d.context.p;
    c->OMSetRenderTargets(1, &rtv.p, nullptr);
    const D3D11_VIEWPORT viewport = {0, 0, float(kWidth), float(kHeight), 0, 1};
    c->RSSetViewports(1, &viewport);
    c->IASetInputLayout(layout.p);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    const UINT stride = 8, offset = 0;
    c->IASetVertexBuffers(0, 1, &vertices.p, &stride, &offset);
    c->VSSetShader(vs.p, nullptr, 0);
    c->PSSetShader(ps, nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &constants.p);
    c->PSSetShaderResources(0, 1, &materialView.p);
    c->PSSetSamplers(0, 1, &sampler.p);
    c->Draw(4, 0);
    const D3D11_BOX box = {kWidth / 2,     kHeight / 2,     0,
                           kWidth / 2 + 1, kHeight / 2 + 1, 1};
    c->CopySubresourceRegion(staging.p, 0, 0, 0, 0, target.p, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (SUCCEEDED(c->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped)))
      c->Unmap(staging.p, 0);
  }
};

gvbench::SFigurePair ShadingFigures() {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  auto frame = std::make_unique<SQuadFrame>();
  if (!frame->Create())
    return {{}, {}, "the quad frames could not be set up"};
  frame->Frame(frame->lit.p);
  frame->Frame(frame->sampleOnly.p);
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] {
        for (int i = 0; i < kFramesPerRun; ++i)
          frame->Frame(frame->lit.p);
      },
      [&] {
        for (int i = 0; i < kFramesPerRun; ++i)
          frame->Frame(frame->sampleOnly.p);
      },
      kRepeats);
  frame->d3d.context->ClearState();
  frame.reset();
  platform::testing::ResetWindowSystem();
  std::printf("full-screen quad at 1024 x 768: %.2f ms lit (Torrance-Sparrow, "
              "absorption), %.2f ms sampling only\n",
              m.a * 1e3 / kFramesPerRun, m.b * 1e3 / kFramesPerRun);
  return gvbench::FigurePair(m, 1.0 / kFramesPerRun);
}

const bool g_shadingTarget =
    gvbench::DeclareFigures("BM_QuadLitByTheLibraries", "BM_QuadSamplingOnly",
                            ShadingFigures, 3.0, benchmark::kMillisecond);

} // namespace
