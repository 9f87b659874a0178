// bench_library_shading.cpp: the cost of shading with the base function
// libraries on the GL executor at 1024 x 768: a full-screen quad whose pixel
// shader is made of the library functions of data/Shaders (material texture,
// one directional light through the Torrance-Sparrow BRDF, absorption by
// the medium) against the same quad through a shader that only samples the
// material texture: at most 3 times. The same lit quad against a pixel
// shader of the same lighting written by hand, checked to give the same
// pixels first: at most 1.5 times. And the shadow passes of the default
// technique on a 1024 x 1024 shadow map, made of the shadow library's
// functions: the resolve of four depth samples to optimized four moments
// (16-bit targets), then the horizontal and vertical 9 x 9 Gaussian, against
// plain copy passes of the same targets: at most 4 times. And the compute
// pass that writes the prefix sums of the prefiltered four-moment
// scattering integrator over a 1024 x 1024 shadow map against a compute
// pass that copies the same map: at most 3 times. Each figure is the median
// of ten alternating runs of four frames, each frame read back (one pixel)
// so that its drawing is finished.
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D11Setup.h"

#include "tests/platform/D3D11TestSupport.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Component.h"

#include "foundation/FunctionParameter.h"

#include "platform/testing.h"

#include <d3d11.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These set the size of the lit quad's own render target, 1024 * 768 = 786,432 shaded pixels. The
// window made with the device is 64 x 64, since the quad is not drawn to it.
constexpr UINT kWidth = 1024;
constexpr UINT kHeight = 768;
constexpr UINT kMaterialSize = 256;
constexpr int kRepeats = 10;
// The medians cover runs of this length, so a time per frame is a median divided by it. The
// printed lines divide themselves, and TimeFrames hands 1.0 / 4 to FigurePair.
constexpr int kFramesPerRun = 4;

using gvbench::CompileShader;

// The shader files are read from the source tree at run time. Objects at namespace scope are
// initialized in the order they are defined in a file, so this string is ready before the target
// declarations further down run.
const std::string kSource = GV_SOURCE_DIR;

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string and no error.
std::string ReadFile(const std::string &path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The include file's text and the named functions of one library, without
// the library's include lines (the include text stands in for them).
std::string LibraryText(const std::string &library,
                        const std::vector<std::string> &names) {
  // The library is parsed anew on each call. The result holds only the definitions of the named
  // functions, in the order of names, so callers put the include text in front themselves. HLSL
  // wants a function declared before its use: a helper has to be named before its caller.
  CFXFile file(
      boost::filesystem::path(kSource + "/data/Shaders/" + library + ".fx"));
  std::string text;
  for (const std::string &name : names) {
    const auto *definition =
        dynamic_cast<const CFunctionDefinition *>(FindChild(&file, name));
    // One missing function empties the whole result, so callers need a single test for emptiness
    // instead of finding out from a compiler error about an undeclared name.
    if (!definition)
      return std::string();
    const auto entry = definition->GetImplementations().find("HLSL");
    if (entry == definition->GetImplementations().end())
      return std::string();
    // The cast is unchecked. It relies on the implementation stored under "HLSL" being a
    // CFunctionCodeHLSL.
    text +=
        static_cast<const CFunctionCodeHLSL &>(*entry->second).GetDefinition();
  }
  return text;
}

// Copies the pixel (x, y) of the target into the one-pixel staging texture
// and maps it, so that the drawing before has finished.
void WaitForPixel(ID3D11DeviceContext *c, ID3D11Texture2D *staging,
                  ID3D11Texture2D *target, UINT x, UINT y) {
  // The right, bottom and back edges of a box are exclusive: for the pixel (512, 384) it spans 512
  // to 513 and 384 to 385. The copy needs matching formats, which is why each staging description
  // here is derived from the format of its target.
  const D3D11_BOX box = {x, y, 0, x + 1, y + 1, 1};
  c->CopySubresourceRegion(staging, 0, 0, 0, 0, target, 0, &box);
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Without the flag D3D11_MAP_FLAG_DO_NOT_WAIT, Map returns once the copy is done, and the copy
  // comes after the drawing queued before it. The pixel's value is not looked at.
  if (SUCCEEDED(c->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    c->Unmap(staging, 0);
}

// Makes the frames on the GL executor of a headless window and times runs
// of four frames of each side in turn; prints the medians with `print`.
template <class TFrames>
gvbench::SFigurePair
TimeFrames(const char *failure, const std::function<void(TFrames &)> &a,
           const std::function<void(TFrames &)> &b,
           const std::function<void(const gvbench::SPairedMedians &)> &print) {
  // Window system and executor are chosen before the device exists, as the frames create their
  // window and device in Create.
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
  // TFrames needs a default constructor, a Create that returns false on failure, and a public
  // member d3d with the context. The call to Create goes by the static type, so a derived struct
  // can put its own in place of the inherited one.
  auto frames = std::make_unique<TFrames>();
  // On failure neither side is timed, and the pair carries only the message.
  if (!frames->Create())
    return {{}, {}, failure};
  // Each side is drawn once before the timing, so work done on the first use of a shader or target
  // does not fall into a timed run.
  a(*frames);
  b(*frames);
  const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
      [&] {
        for (int i = 0; i < kFramesPerRun; ++i)
          a(*frames);
      },
      [&] {
        for (int i = 0; i < kFramesPerRun; ++i)
          b(*frames);
      },
      kRepeats);
  // The context holds references to what is bound. Clearing its state lets the frames release
  // their resources, and they are destroyed before the window system is reset beneath them.
  frames->d3d.context->ClearState();
  frames.reset();
  platform::testing::ResetWindowSystem();
  print(m);
  return gvbench::FigurePair(m, 1.0 / kFramesPerRun);
}

// The unit square becomes the whole clip space with y turned over: (0, 0) goes to (-1, 1), the top
// left corner, and (1, 1) to (1, -1). The position also serves as texture coordinate, so v grows
// downwards.
const char kVertexShader[] =
    "void Main(float2 Position:POSITION,out float4 OutPosition:SV_Position,"
    "out float2 TexCoord:TEXCOORD0){\n"
    "OutPosition=float4(2.0f*Position.x-1.0f,1.0f-2.0f*Position.y,0.0f,1.0f);"
    "\nTexCoord=Position;}\n";

// The input layout of kVertexShader and the vertex buffer of its quad, a
// strip over the unit square.
HRESULT CreateQuad(ID3D11Device *device,
                   const std::vector<std::uint8_t> &vsCode,
                   CComReference<ID3D11InputLayout> &layout,
                   CComReference<ID3D11Buffer> &vertices) {
  // One element of two floats at offset 0, eight bytes a vertex, which is the stride that SetQuad
  // passes. The semantic name has to match the input of kVertexShader.
  const D3D11_INPUT_ELEMENT_DESC element = {
      "POSITION", 0, DXGI_FORMAT_R32G32_FLOAT,
      0,          0, D3D11_INPUT_PER_VERTEX_DATA,
      0};
  // The corners run top left, top right, bottom left, bottom right. The first triangle of the
  // strip is then clockwise on the screen, the front face under the default rasterizer state,
  // which culls back faces.
  const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
  const D3D11_BUFFER_DESC vertexDesc{
      sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA vertexData{quad, 0, 0};
  // The layout is checked against the signature in the compiled vertex shader, so the byte code is
  // needed here as well. The buffer is created only when the layout succeeded, and the first
  // failure is returned.
  const HRESULT result = device->CreateInputLayout(&element, 1, vsCode.data(),
                                                   vsCode.size(), layout.Out());
  return FAILED(result)
             ? result
             : device->CreateBuffer(&vertexDesc, &vertexData, vertices.Out());
}

// Sets the quad of CreateQuad, its vertex shader and a viewport of
// width x height.
void SetQuad(ID3D11DeviceContext *c, UINT width, UINT height,
             ID3D11InputLayout *layout, ID3D11Buffer *vertices,
             ID3D11VertexShader *vs) {
  // The viewport has to cover the whole target, whose size the caller knows. Depth 0 to 1 is the
  // full range, and the quad lies at depth 0.
  const D3D11_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
  c->RSSetViewports(1, &viewport);
  c->IASetInputLayout(layout);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  const UINT stride = 8, offset = 0;
  c->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  c->VSSetShader(vs, nullptr, 0);
}

// The baseline shares the vertex shader, registers and sampler with the lit shader, so that the
// difference in time comes from the lighting alone.
const char kSampleOnly[] =
    "Texture2D<float4> Material:register(t0);SamplerState "
    "MaterialSampler:register(s0);\n"
    "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
    ":SV_Target{return Material.Sample(MaterialSampler,TexCoord);}\n";

// Builds the pixel shader from library functions and a Main that passes each result on to the next
// call. The quad stands for a horizontal plane of 20 x 20 units: the texture coordinate (0.5, 0.5)
// is the world position (0, 0, 0), and (0, 0) is (-10, 0, 10).
std::string LitShader() {
  const std::string lighting = LibraryText(
      "Lighting",
      {"ComputeWorldSpaceViewDirection", "ComputeIrradianceCosineFactor",
       "ApplyShadowIntensity", "ComputeTorranceSparrowBRDF", "IdealIntegrator",
       "ScaleRadiance"});
  const std::string medium =
      LibraryText("ParticipatingMedia", {"ComputeViewRayLengthFromWorldSpace",
                                         "ApplyAbsorptionToOutgoingRadiance"});
  // An empty string tells Create that a function was not found, before anything is compiled.
  if (lighting.empty() || medium.empty())
    return std::string();
  // The constants file comes first because the preprocessor and compiler read from top to bottom.
  // The constant buffer declared after the functions has the layout of constantValues in
  // SQuadFrame::Create, and kHandWrittenLit has to declare the same one.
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

// The lighting of LitShader as one would write it by hand: the same
// material sample, light, Torrance-Sparrow terms and absorption, in plain
// expressions.
const char kHandWrittenLit[] =
    "cbuffer ConstantBuffer:register(b0){float4 TorranceSparrow;"
    "float4 LightDirection;float4 Irradiance;float4 CameraPosition;};\n"
    "Texture2D<float4> Material:register(t0);SamplerState "
    "MaterialSampler:register(s0);\n"
    "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
    ":SV_Target{\n"
    "const float3 world=float3(TexCoord.x*20.0f-10.0f,0.0f,"
    "10.0f-TexCoord.y*20.0f);\n"
    "const float3 n=float3(0.0f,1.0f,0.0f);\n"
    "const float4 albedo=Material.Sample(MaterialSampler,TexCoord);\n"
    "const float3 toCamera=CameraPosition.xyz-world;\n"
    "const float distance=length(toCamera);\n"
    "const float3 v=toCamera/distance;\n"
    "const float3 l=-LightDirection.xyz;\n"
    "const float3 h=normalize(l+v);\n"
    "const float nl=saturate(dot(n,l));\n"
    "const float nv=saturate(dot(n,v));\n"
    "const float nh=saturate(dot(n,h));\n"
    "const float c=1.0f-saturate(dot(l,h));\n"
    "const float c2=c*c;\n"
    "const float fresnel=lerp(TorranceSparrow.y,1.0f,c2*c2*c);\n"
    "const float k=TorranceSparrow.w;\n"
    "const float specular=TorranceSparrow.x*pow(nh,TorranceSparrow.z)*"
    "fresnel/(lerp(k,1.0f,nl)*lerp(k,1.0f,nv));\n"
    "const float3 radiance=(nl*Irradiance.rgb)*(albedo.rgb*0.318309886f+"
    "specular);\n"
    "return float4(radiance*exp(-CameraPosition.w*distance),albedo.a);}\n";

// Holds all resources of the quad benchmarks. The three pixel shaders share every binding, so a
// caller chooses what is measured by the shader it passes to Frame.
struct SQuadFrame {
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  CComReference<ID3D11PixelShader> lit, sampleOnly, handWrittenLit;
  CComReference<ID3D11InputLayout> layout;
  CComReference<ID3D11Buffer> vertices, constants;
  CComReference<ID3D11Texture2D> material, target, staging;
  CComReference<ID3D11ShaderResourceView> materialView;
  CComReference<ID3D11SamplerState> sampler;
  CComReference<ID3D11RenderTargetView> rtv;

  // Stops at the first failure and returns false. What was created by then is released when the
  // object is destroyed.
  bool Create() {
    if (FAILED(d3d.Create("BenchLibraryShading", 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    const std::string litText = LitShader();
    if (litText.empty())
      return false;
    const auto vsCode = CompileShader(kVertexShader, "vs_5_0");
    const auto litCode = CompileShader(litText.c_str(), "ps_5_0");
    const auto sampleCode = CompileShader(kSampleOnly, "ps_5_0");
    const auto handCode = CompileShader(kHandWrittenLit, "ps_5_0");
    // An empty result means that the compilation failed. All four are tested together, ahead of
    // the calls that take their byte code.
    if (vsCode.empty() || litCode.empty() || sampleCode.empty() ||
        handCode.empty())
      return false;
    // The exponent of the highlight. It enters three of the constants, so changing it here keeps
    // the scale, the exponent and the last parameter consistent.
    const float n = 20.0f;
    // Sixteen floats fill the four float4 of the constant buffer in order, 64 bytes, and D3D11
    // wants a multiple of 16. With n = 20 the first four are about 0.875, 0.5, 20 and 0.241. The
    // last float is the absorption in CameraPosition.w: over a distance of 70 the light falls to
    // exp(-0.6931472), one half.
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
    // A multiplicative hash gives varied texels that are the same in every run. The cast keeps
    // bits 24 to 31 of the product: i = 0 gives 0, i = 1 gives 158 and i = 2 gives 60. Alpha gets
    // such values too.
    for (std::size_t i = 0; i < texels.size(); ++i)
      texels[i] = std::uint8_t((i * 2654435761u) >> 24);
    const D3D11_TEXTURE2D_DESC desc = d3dtest::TextureDesc(
        kMaterialSize, kMaterialSize, DXGI_FORMAT_R8G8B8A8_UNORM,
        D3D11_BIND_SHADER_RESOURCE);
    // The second member is the distance between rows in bytes, 256 * 4 = 1024. The data is copied
    // when the texture is created, so the vector may go afterwards.
    const D3D11_SUBRESOURCE_DATA materialData{texels.data(), kMaterialSize * 4,
                                              0};
    // Target and staging texture start from the material's description and so keep its format,
    // which both the one-pixel copy and the full copy in Pixels depend on.
    D3D11_TEXTURE2D_DESC targetDesc = desc;
    targetDesc.Width = kWidth;
    targetDesc.Height = kHeight;
    targetDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.Width = 1;
    stagingDesc.Height = 1;
    // A staging texture must have no bind flags, and the CPU can map it for reading only with the
    // read access flag.
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const D3D11_BUFFER_DESC constantDesc{sizeof constantValues,
                                         D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_CONSTANT_BUFFER,
                                         0,
                                         0,
                                         0};
    const D3D11_SUBRESOURCE_DATA constantData{constantValues, 0, 0};
    // Fields left at zero would be wrong for some members: the address modes and the comparison
    // function have no value zero, and a MaxLOD of zero would confine sampling to the first mip
    // level.
    D3D11_SAMPLER_DESC samplerDesc{};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
        D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
    samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    // The chain stops at the first failure, and its order matters: the views come after the
    // textures they refer to.
    return SUCCEEDED(device->CreateVertexShader(vsCode.data(), vsCode.size(),
                                                nullptr, vs.Out())) &&
           SUCCEEDED(device->CreatePixelShader(litCode.data(), litCode.size(),
                                               nullptr, lit.Out())) &&
           SUCCEEDED(device->CreatePixelShader(sampleCode.data(),
                                               sampleCode.size(), nullptr,
                                               sampleOnly.Out())) &&
           SUCCEEDED(device->CreatePixelShader(handCode.data(), handCode.size(),
                                               nullptr,
                                               handWrittenLit.Out())) &&
           SUCCEEDED(CreateQuad(device, vsCode, layout, vertices)) &&
           SUCCEEDED(device->CreateBuffer(&constantDesc, &constantData,
                                          constants.Out())) &&
           SUCCEEDED(
               device->CreateTexture2D(&desc, &materialData, material.Out())) &&
           SUCCEEDED(
               device->CreateTexture2D(&targetDesc, nullptr, target.Out())) &&
           SUCCEEDED(
               device->CreateTexture2D(&stagingDesc, nullptr, staging.Out())) &&
           SUCCEEDED(device->CreateShaderResourceView(material.Get(), nullptr,
                                                      materialView.Out())) &&
           SUCCEEDED(device->CreateSamplerState(&samplerDesc, sampler.Out())) &&
           SUCCEEDED(device->CreateRenderTargetView(target.Get(), nullptr,
                                                    rtv.Out()));
  }

  // Draws the quad with the pixel shader and waits for it.
  void Frame(ID3D11PixelShader *ps) {
    ID3D11DeviceContext *c = d3d.context.Get();
    ID3D11RenderTargetView *const targets[] = {rtv.Get()};
    ID3D11Buffer *const buffers[] = {constants.Get()};
    ID3D11ShaderResourceView *const views[] = {materialView.Get()};
    ID3D11SamplerState *const samplers[] = {sampler.Get()};
    // No depth buffer is bound and the target is not cleared, since the quad overwrites every
    // pixel.
    c->OMSetRenderTargets(1, targets, nullptr);
    SetQuad(c, kWidth, kHeight, layout.Get(), vertices.Get(), vs.Get());
    c->PSSetShader(ps, nullptr, 0);
    // The constants are bound for the sampling-only shader as well, which does not read them. Both
    // sides thus make the same calls for each frame.
    c->PSSetConstantBuffers(0, 1, buffers);
    c->PSSetShaderResources(0, 1, views);
    c->PSSetSamplers(0, 1, samplers);
    c->Draw(4, 0);
    // Any pixel of the target would do, because the wait covers the whole draw.
    WaitForPixel(c, staging.Get(), target.Get(), kWidth / 2, kHeight / 2);
  }

  // The target's texels after a frame with the pixel shader, four bytes
  // each, row by row; empty when they cannot be read.
  std::vector<std::uint8_t> Pixels(ID3D11PixelShader *ps) {
    Frame(ps);
    D3D11_TEXTURE2D_DESC desc;
    // The description is taken from the target itself, so size, format and sample count agree, as
    // CopyResource demands. Only usage and access are changed.
    target.Get()->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    CComReference<ID3D11Texture2D> readBack;
    ID3D11DeviceContext *c = d3d.context.Get();
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(d3d.device->CreateTexture2D(&desc, nullptr, readBack.Out())))
      return {};
    c->CopyResource(readBack.Get(), target.Get());
    if (FAILED(c->Map(readBack.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
      return {};
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    // The mapped rows may be padded: RowPitch can exceed the 1024 * 4 = 4096 bytes of texels in a
    // row. Copying row by row drops the padding, so two results can be compared byte by byte.
    for (UINT y = 0; y < kHeight; ++y)
      std::memcpy(&pixels[std::size_t(y) * kWidth * 4],
                  static_cast<const std::uint8_t *>(mapped.pData) +
                      std::size_t(y) * mapped.RowPitch,
                  std::size_t(kWidth) * 4);
    c->Unmap(readBack.Get(), 0);
    return pixels;
  }
};

// The quad frames, made only when the library-made and the hand-written
// lighting give the same pixels: at most one step of 8-bit rounding apart
// in every channel.
struct SCheckedQuadFrame : SQuadFrame {
  // Hides the inherited Create, which is not virtual. TimeFrames<SCheckedQuadFrame> finds this one
  // through its template parameter.
  bool Create() {
    if (!SQuadFrame::Create())
      return false;
    // Both images come from the same target, one after the other. Pixels returns a copy, so the
    // second frame does not disturb the first result.
    const std::vector<std::uint8_t> library = Pixels(lit.Get());
    const std::vector<std::uint8_t> handWritten = Pixels(handWrittenLit.Get());
    if (library.empty() || library.size() != handWritten.size()) {
      std::printf("the lit quads could not be read back\n");
      return false;
    }
    // Both count channels, not pixels: differing is the number of bytes more than one step apart,
    // and worst is the index of the byte with the greatest difference.
    std::size_t differing = 0, worst = 0;
    for (std::size_t i = 0; i < library.size(); ++i) {
      const int difference = std::abs(int(library[i]) - int(handWritten[i]));
      differing += difference > 1;
      // The comparison is strict, so among equal differences the first is kept. When all bytes
      // agree, worst stays 0 and is not used.
      if (difference > std::abs(int(library[worst]) - int(handWritten[worst])))
        worst = i;
    }
    // An index turns into a pixel by dropping the channel: 8213 / 4 = 2053, which is column 2053 %
    // 1024 = 5 of row 2053 / 1024 = 2.
    if (differing != 0)
      std::printf("the hand-written lighting differs from the library's in "
                  "%zu channels, at most at pixel (%zu, %zu): %d against %d\n",
                  differing, worst / 4 % kWidth, worst / 4 / kWidth,
                  int(handWritten[worst]), int(library[worst]));
    // False makes TimeFrames return its failure message, so no ratio is reported for two shaders
    // that draw different pictures.
    return differing == 0;
  }
};

gvbench::SFigurePair ShadingFigures() {
  // The template argument has to be written out, as it cannot be deduced from lambdas that are
  // converted to std::function.
  return TimeFrames<SQuadFrame>(
      "the quad frames could not be set up",
      [](SQuadFrame &f) { f.Frame(f.lit.Get()); },
      [](SQuadFrame &f) { f.Frame(f.sampleOnly.Get()); },
      [](const gvbench::SPairedMedians &m) {
        std::printf(
            "full-screen quad at 1024 x 768: %.2f ms lit (Torrance-Sparrow, "
            "absorption), %.2f ms sampling only\n",
            m.a * 1e3 / kFramesPerRun, m.b * 1e3 / kFramesPerRun);
      });
}

// The constant exists so that its initializer runs at program start and registers the pair. The
// names follow the order of the two drawing lambdas in ShadingFigures; both have to be exchanged
// together.
const bool g_shadingTarget =
    gvbench::DeclareFigures("BM_QuadLitByTheLibraries", "BM_QuadSamplingOnly",
                            ShadingFigures, 3.0, benchmark::kMillisecond);

gvbench::SFigurePair HandWrittenFigures() {
  // The struct draws the same frames as SQuadFrame. Its check runs within Create and therefore
  // outside the timed runs.
  return TimeFrames<SCheckedQuadFrame>(
      "the lit quads could not be set up or their pixels differ",
      [](SCheckedQuadFrame &f) { f.Frame(f.lit.Get()); },
      [](SCheckedQuadFrame &f) { f.Frame(f.handWrittenLit.Get()); },
      [](const gvbench::SPairedMedians &m) {
        std::printf("full-screen quad at 1024 x 768: %.2f ms lit by the "
                    "libraries, %.2f ms the same lighting hand-written\n",
                    m.a * 1e3 / kFramesPerRun, m.b * 1e3 / kFramesPerRun);
      });
}

const bool g_handWrittenTarget = gvbench::DeclareFigures(
    "BM_ScenePixelByTheLibraries", "BM_ScenePixelHandWritten",
    HandWrittenFigures, 1.5, benchmark::kMillisecond);

// Side of the shadow map in texels. The text of kShadowMapSizeConstant repeats the number and has
// to be changed along with it.
constexpr UINT kShadowMapSize = 1024;

// The text of an include file with its own includes written out in place
// (their guards keep repeated ones out).
std::string IncludeText(const std::string &name) {
  // Names are looked up in the ShaderIncludes directory alone. The recursion does not evaluate the
  // guards, which work only later in the compiler, so the files must not include one another in a
  // circle.
  std::istringstream lines(ReadFile(kSource + "/data/ShaderIncludes/" + name));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    // For #include "MathConstants.fxh" the quotes are at 9 and 27, and the 17 characters between
    // them are the name. With one quote or none the positions are equal, close > open fails, and
    // the line is kept as it is.
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    text += line.rfind("#include", 0) == 0 && close > open
                ? IncludeText(line.substr(open + 1, close - open - 1))
                : line + "\n";
  }
  return text;
}

// A library's include files and the named functions, and the calls of a
// function with its arguments given by parameter name, as a generated
// program binds them.
struct SLibrary {
  // Both members are initialized from the parameter, not from each other. The parsed file is kept
  // for the life of the object because Text reads its include list and Call looks up its
  // definitions.
  explicit SLibrary(const std::string &library)
      : name(library), file(boost::filesystem::path(kSource + "/data/Shaders/" +
                                                    library + ".fx")) {}
  std::string name;
  CFXFile file;

  std::string Text(const std::vector<std::string> &names) {
    // The version macro stands before the include files, so that they and the functions after them
    // can test it.
    std::string text = "#define D3D_VERSION 11\n";
    for (const auto &[path, system] : file.GetIncludeList())
      text += IncludeText(path.string());
    // The result is empty when one function is missing, although the include text is there.
    // Callers can therefore test this string just as they test that of LibraryText.
    const std::string functions = LibraryText(name, names);
    return functions.empty() ? std::string() : text + functions;
  }

  // "Name(a,b,...);" or "" when a parameter has no argument.
  std::string Call(const std::string &name,
                   const std::map<std::string, std::string> &arguments) {
    const auto *definition =
        dynamic_cast<const CFunctionDefinition *>(FindChild(&file, name));
    if (!definition)
      return std::string();
    std::string call = name + "(";
    const char *separator = "";
    // The parameters are walked in the order of the definition, while the map is searched by name.
    // A library function may reorder its parameters without a change here. An argument whose name
    // the function does not have is ignored.
    for (const SFunctionParameter &parameter : definition->GetParameters()) {
      const auto argument = arguments.find(parameter.Name);
      if (argument == arguments.end())
        return std::string();
      call += separator + argument->second;
      separator = ",";
    }
    // Call ends the statement and the line, so the results can be strung together to form the body
    // of a shader.
    return call + ");\n";
  }
};

// The parameter type of the library's filter functions. GaussianShader puts it before their text,
// since HLSL needs the type declared first.
const char kSamplerPair[] =
    "struct SSamplerTexturePair2D{SamplerState Sampler;SamplerComparisonState "
    "SamplerComparison;Texture2D<float4> Texture;};\n";

// The size in texels is in x and y, its reciprocal in z and w.
const char kShadowMapSizeConstant[] =
    "static const float4 ShadowMapSize=float4(1024.0f,1024.0f,1.0f/1024.0f,"
    "1.0f/1024.0f);\n";

// The resolve: each of the four depth samples encoded, the encodings summed
// and averaged.
std::string ResolveShader(SLibrary &library) {
  const std::string text = library.Text(
      {"LoadDepthSample4", "ComputeMomentVector4MomentsOptimized_float4",
       "AddShadowMapData_float4", "ComputeSampleAverage_float4"});
  std::string body;
  // Each sample gets variables of its own: for i = 2 the text declares depth2 and moments2, loads
  // sample 2 into the first and encodes it into the second. The loop is unrolled in the text of
  // the shader.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    body +=
        "float depth" + n + ";\nfloat4 moments" + n + ";\n" +
        library.Call("LoadDepthSample4", {{"ShadowMap", "ShadowMap"},
                                          {"TexCoord", "TexCoord"},
                                          {"ShadowMapSize", "ShadowMapSize"},
                                          {"SampleIndex", n},
                                          {"OutDepthSample", "depth" + n}}) +
        library.Call("ComputeMomentVector4MomentsOptimized_float4",
                     {{"FragmentDepth", "depth" + n},
                      {"Out4MomentsOptimized_float4", "moments" + n}});
  }
  body += "float4 sum01,sum012,sum;\n";
  // Each row is left operand, right operand and result. The rows have to stay in this order
  // because each sum is an input of the next: sum01, then sum012, then sum over all four samples.
  const char *const sums[3][3] = {{"moments0", "moments1", "sum01"},
                                  {"sum01", "moments2", "sum012"},
                                  {"sum012", "moments3", "sum"}};
  for (const auto &sum : sums)
    body +=
        library.Call("AddShadowMapData_float4",
                     {{"LHS", sum[0]}, {"RHS", sum[1]}, {"OutSum", sum[2]}});
  body += "float4 average;\n" +
          library.Call("ComputeSampleAverage_float4",
                       {{"SampleSum", "sum"},
                        {"nSample", "4"},
                        {"OutSampleAverage", "average"}}) +
          "return average;\n";
  if (text.empty() || body.find(");\n") == std::string::npos)
    return std::string();
  // The map is declared at t0, the slot where SShadowPasses::Frame binds the source of each pass.
  // The library functions receive it as an argument, so it may be declared after them.
  return text + kShadowMapSizeConstant +
         "Texture2DMS<float,4> ShadowMap:register(t0);\n"
         "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
         ":SV_Target{\n" +
         body + "}\n";
}

// One pass of the 9 x 9 Gaussian over four channels.
std::string GaussianShader(SLibrary &library, const std::string &direction) {
  // The direction becomes part of the name: "Horizontal" gives
  // ApplyGaussianFilterHorizontal9_float4.
  const std::string name = "ApplyGaussianFilter" + direction + "9_float4";
  const std::string text = library.Text({name});
  const std::string call =
      library.Call(name, {{"SourceSampler", "pair"},
                          {"TexCoord", "TexCoord"},
                          {"TextureSize", "ShadowMapSize"},
                          {"OutFilteredValue", "filtered"}});
  if (text.empty() || call.empty())
    return std::string();
  // The pair gathers the global sampler, comparison sampler and texture into the one argument the
  // filter takes, in the member order of kSamplerPair.
  return kSamplerPair + text + kShadowMapSizeConstant +
         "SamplerState SourceSampler:register(s0);\n"
         "SamplerComparisonState SourceComparison:register(s1);\n"
         "Texture2D<float4> Source:register(t0);\n"
         "float4 Main(float4 Position:SV_Position,float2 TexCoord:TEXCOORD0)"
         ":SV_Target{\nconst SSamplerTexturePair2D pair={SourceSampler,"
         "SourceComparison,Source};\nfloat4 filtered;\n" +
         call + "return filtered;}\n";
}

// The baseline passes: each reads its source once, at the pixel.
const char kCopyDepth[] =
    "Texture2DMS<float,4> ShadowMap:register(t0);\n"
    "float4 Main(float4 Position:SV_Position):SV_Target{\n"
    "return ShadowMap.Load(int2(Position.xy),0).xxxx;}\n";
// SV_Position lies at pixel centers, so the conversion to int gives the texel: 0.5 becomes 0 and
// 1023.5 becomes 1023. The last coordinate of Load is the mip level.
const char kCopyTexture[] =
    "Texture2D<float4> Source:register(t0);\n"
    "float4 Main(float4 Position:SV_Position):SV_Target{\n"
    "return Source.Load(int3(int2(Position.xy),0));}\n";

// Three passes in a chain: sources[0] is the depth map, and sources[i] for i above 0 is a view of
// targets[i - 1]. The library passes and the copies run over the same chain and differ only in
// their pixel shaders.
struct SShadowPasses {
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11VertexShader> vs;
  // Resolve, horizontal and vertical passes, and their copies.
  CComReference<ID3D11PixelShader> passes[3], copies[3];
  CComReference<ID3D11InputLayout> layout;
  CComReference<ID3D11Buffer> vertices;
  // The multisampled depth and the moment, horizontal and vertical targets.
  CComReference<ID3D11Texture2D> depth, targets[3], staging;
  CComReference<ID3D11DepthStencilView> depthView;
  CComReference<ID3D11ShaderResourceView> sources[3];
  CComReference<ID3D11RenderTargetView> rtvs[3];

  bool Create() {
    if (FAILED(d3d.Create("BenchShadowPasses", 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    SLibrary library("Shadow");
    // The index is the place in the chain, for texts, copy texts, passes, copies, sources and
    // targets alike.
    const std::string texts[3] = {ResolveShader(library),
                                  GaussianShader(library, "Horizontal"),
                                  GaussianShader(library, "Vertical")};
    const char *const copyTexts[3] = {kCopyDepth, kCopyTexture, kCopyTexture};
    const auto vsCode = CompileShader(kVertexShader, "vs_5_0");
    if (vsCode.empty() || FAILED(device->CreateVertexShader(
                              vsCode.data(), vsCode.size(), nullptr, vs.Out())))
      return false;
    for (int i = 0; i < 3; ++i) {
      const auto pass = CompileShader(texts[i].c_str(), "ps_5_0");
      const auto copy = CompileShader(copyTexts[i], "ps_5_0");
      if (texts[i].empty() || pass.empty() || copy.empty() ||
          FAILED(device->CreatePixelShader(pass.data(), pass.size(), nullptr,
                                           passes[i].Out())) ||
          FAILED(device->CreatePixelShader(copy.data(), copy.size(), nullptr,
                                           copies[i].Out())))
        return false;
    }
    if (FAILED(CreateQuad(device, vsCode, layout, vertices)))
      return false;
    // 16-bit depth with four samples, read as Texture2DMS<float,4>.
    const D3D11_TEXTURE2D_DESC depthDesc = d3dtest::TextureDesc(
        kShadowMapSize, kShadowMapSize, DXGI_FORMAT_R16_TYPELESS,
        D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 1, 4);
    // The texture is typeless because it is seen in two ways: the depth view takes it as D16_UNORM
    // and the shader view as R16_UNORM. Both views must name the multisampled dimension.
    D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
    dsvDesc.Format = DXGI_FORMAT_D16_UNORM;
    dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.Format = DXGI_FORMAT_R16_UNORM;
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    if (FAILED(device->CreateTexture2D(&depthDesc, nullptr, depth.Out())) ||
        FAILED(device->CreateDepthStencilView(depth.Get(), &dsvDesc,
                                              depthView.Out())) ||
        FAILED(device->CreateShaderResourceView(depth.Get(), &srvDesc,
                                                sources[0].Out())))
      return false;
    // The moments in 16-bit UNORM, the quantization of the default
    // technique.
    const D3D11_TEXTURE2D_DESC targetDesc = d3dtest::TextureDesc(
        kShadowMapSize, kShadowMapSize, DXGI_FORMAT_R16G16B16A16_UNORM,
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    // Each round can look back at the target of the round before. There is none for i = 0, whose
    // source, the depth view, was made above.
    for (int i = 0; i < 3; ++i)
      if (FAILED(device->CreateTexture2D(&targetDesc, nullptr,
                                         targets[i].Out())) ||
          FAILED(device->CreateRenderTargetView(targets[i].Get(), nullptr,
                                                rtvs[i].Out())) ||
          (i > 0 && FAILED(device->CreateShaderResourceView(
                        targets[i - 1].Get(), nullptr, sources[i].Out()))))
        return false;
    D3D11_TEXTURE2D_DESC stagingDesc = targetDesc;
    stagingDesc.Width = stagingDesc.Height = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    if (FAILED(device->CreateTexture2D(&stagingDesc, nullptr, staging.Out())))
      return false;
    // The map is filled once, here: Frame does not bind the depth view, so every frame reads the
    // same depth in all four samples. The stencil argument has no effect without its clear flag.
    d3d.context->ClearDepthStencilView(depthView.Get(), D3D11_CLEAR_DEPTH,
                                       0.375f, 0);
    return true;
  }

  // The three passes with the shaders, each reading the previous target,
  // then waits for them. Every read is a load: no sampler is bound.
  void Frame(CComReference<ID3D11PixelShader> (&shaders)[3]) {
    ID3D11DeviceContext *c = d3d.context.Get();
    // Once is enough for all passes, since the targets have the same size and changing the target
    // leaves the viewport as it is.
    SetQuad(c, kShadowMapSize, kShadowMapSize, layout.Get(), vertices.Get(),
            vs.Get());
    for (int i = 0; i < 3; ++i) {
      ID3D11ShaderResourceView *none = nullptr;
      c->PSSetShaderResources(0, 1, &none);
      ID3D11RenderTargetView *const target[] = {rtvs[i].Get()};
      ID3D11ShaderResourceView *const source[] = {sources[i].Get()};
      // The new target is bound before the new source. The source is the target of the pass
      // before, and D3D11 does not let a texture be read while it is still bound for output; it
      // would put a null view in the slot.
      c->OMSetRenderTargets(1, target, nullptr);
      c->PSSetShaderResources(0, 1, source);
      c->PSSetShader(shaders[i].Get(), nullptr, 0);
      c->Draw(4, 0);
    }
    // Without this, targets[1] would stay bound as a source into the next frame, where the second
    // pass has to write to it.
    ID3D11ShaderResourceView *none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    c->OMSetRenderTargets(0, nullptr, nullptr);
    WaitForPixel(c, staging.Get(), targets[2].Get(), kShadowMapSize / 2,
                 kShadowMapSize / 2);
  }
};

gvbench::SFigurePair ShadowPassFigures() {
  return TimeFrames<SShadowPasses>(
      "the shadow passes could not be set up",
      [](SShadowPasses &f) { f.Frame(f.passes); },
      [](SShadowPasses &f) { f.Frame(f.copies); },
      [](const gvbench::SPairedMedians &m) {
        std::printf("shadow passes on a 1024 x 1024 map: %.2f ms resolve to "
                    "four moments and 9 x 9 Gaussian, %.2f ms three copies\n",
                    m.a * 1e3 / kFramesPerRun, m.b * 1e3 / kFramesPerRun);
      });
}

const bool g_shadowPassTarget = gvbench::DeclareFigures(
    "BM_ShadowResolveAndGaussian9", "BM_ShadowCopyPasses", ShadowPassFigures,
    4.0, benchmark::kMillisecond);

// The prefix-sum pass of the prefiltered four-moment scattering integrator
// with non-linear rectification over a 1024 x 1024 depth map (one thread a
// row, 16 rows a group, the medium of the demonstration), into a 16-bit
// map, against a pass of the same threads that copies the map row by row.
constexpr UINT kPrefixSumGroupRows = 16;

// The shader has one thread for each row, and the library function does the row's work, given only
// the thread's ID. The extinction coefficient equals the absorption of the lit quad, 0.6931472 /
// 70 = 0.0099021.
std::string MomentPrefixSumShader(SLibrary &library) {
  const std::string name =
      "ApplyTransmittanceWeightedPrefixSumNonLinearRectificationMSM4";
  const std::string text = library.Text({name});
  const std::string call = library.Call(
      name,
      {{"OutFilteredShadowMap0", "Output"},
       {"ShadowMapSampler0", "pair"},
       {"ThreadID", "ThreadID"},
       {"ExtinctionCoefficient", "0.0099021f"},
       {"RectificationToShadowMapProjectionSpace", "RectificationToShadowMap"},
       {"DistanceMinMax", "float2(0.0f,100.0f)"},
       {"InclinationMinMax", "float2(0.2f,2.9f)"},
       {"AzimuthMinMax", "float2(0.0f,6.2831853f)"}});
  if (text.empty() || call.empty())
    return std::string();
  // This pair has a single-channel texture, unlike kSamplerPair, and its declaration must stand
  // before the library's text. The matrix comes after that text because it is used only in the
  // call within Main.
  return "struct SSamplerTexturePair2D_float{SamplerState Sampler;"
         "SamplerComparisonState SamplerComparison;Texture2D<float> "
         "Texture;};\n" +
         text +
         "static const float4x4 RectificationToShadowMap=float4x4(0.01f,0,0,"
         "0,0,0.01f,0,0,0,0,-0.0005f,0,0,0,0.5f,1);\n"
         "SamplerState SourceSampler:register(s0);\n"
         "SamplerComparisonState SourceComparison:register(s1);\n"
         "Texture2D<float> Source:register(t0);\n"
         "RWTexture2D<float4> Output:register(u0);\n"
         "[numthreads(1," +
         std::to_string(kPrefixSumGroupRows) +
         ",1)]void Main(uint3 ThreadID:SV_DispatchThreadID){\n"
         "const SSamplerTexturePair2D_float pair={SourceSampler,"
         "SourceComparison,Source};\n" +
         call + "}\n";
}

// The loop over x sits inside the thread, as one thread has to handle its whole row. Source and
// target have the same size, so the width of the output serves for both.
std::string CopyRowsShader() {
  return "Texture2D<float> Source:register(t0);\n"
         "RWTexture2D<float4> Output:register(u0);\n"
         "[numthreads(1," +
         std::to_string(kPrefixSumGroupRows) +
         ",1)]void Main(uint3 ThreadID:SV_DispatchThreadID){\n"
         "uint width,height;Output.GetDimensions(width,height);\n"
         "for(uint x=0;x<width;++x)Output[uint2(x,ThreadID.y)]=Source.Load("
         "int3(x,ThreadID.y,0)).xxxx;}\n";
}

// Holds one input map, one output map and the two compute shaders that run between them. No
// geometry is needed, so there is no quad here.
struct SPrefixSumPasses {
  gvbench::SWindowedDevice d3d;
  CComReference<ID3D11ComputeShader> prefixSums, copy;
  CComReference<ID3D11Texture2D> depth, target, staging;
  CComReference<ID3D11ShaderResourceView> source;
  CComReference<ID3D11UnorderedAccessView> output;
  CComReference<ID3D11SamplerState> sampler;

  bool Create() {
    if (FAILED(d3d.Create("BenchPrefixSums", 64, 64, 0)))
      return false;
    ID3D11Device *device = d3d.device.Get();
    SLibrary library("ParticipatingMedia");
    const std::string text = MomentPrefixSumShader(library);
    const auto prefixCode = CompileShader(text.c_str(), "cs_5_0");
    const auto copyCode = CompileShader(CopyRowsShader().c_str(), "cs_5_0");
    // An empty text also comes here after a compilation whose result is then discarded. The test
    // stops Create before any shader object is made.
    if (text.empty() || prefixCode.empty() || copyCode.empty() ||
        FAILED(device->CreateComputeShader(prefixCode.data(), prefixCode.size(),
                                           nullptr, prefixSums.Out())) ||
        FAILED(device->CreateComputeShader(copyCode.data(), copyCode.size(),
                                           nullptr, copy.Out())))
      return false;
    // Depths of a terrain of gentle waves.
    std::vector<float> depths(kShadowMapSize * kShadowMapSize);
    // The depths lie between 0.25 and 0.75. The first column is 0.5 throughout, as sin(0) = 0, and
    // near x = 79 in row 0 the value reaches 0.75.
    for (UINT y = 0; y < kShadowMapSize; ++y)
      for (UINT x = 0; x < kShadowMapSize; ++x)
        depths[y * kShadowMapSize + x] = 0.5f + 0.25f *
                                                    std::sin(0.02f * float(x)) *
                                                    std::cos(0.03f * float(y));
    const D3D11_TEXTURE2D_DESC depthDesc =
        d3dtest::TextureDesc(kShadowMapSize, kShadowMapSize,
                             DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_SUBRESOURCE_DATA depthData{depths.data(), kShadowMapSize * 4,
                                           0};
    // The same 16-bit format as the moment targets of the shadow passes, bound for unordered
    // access because compute shaders write it.
    const D3D11_TEXTURE2D_DESC targetDesc = d3dtest::TextureDesc(
        kShadowMapSize, kShadowMapSize, DXGI_FORMAT_R16G16B16A16_UNORM,
        D3D11_BIND_UNORDERED_ACCESS);
    D3D11_TEXTURE2D_DESC stagingDesc = targetDesc;
    stagingDesc.Width = stagingDesc.Height = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    D3D11_SAMPLER_DESC samplerDesc{};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
        D3D11_TEXTURE_ADDRESS_BORDER;
    // A sample outside the map gives 1.0, more than the greatest depth in it, instead of repeating
    // an edge texel.
    samplerDesc.BorderColor[0] = samplerDesc.BorderColor[1] =
        samplerDesc.BorderColor[2] = samplerDesc.BorderColor[3] = 1.0f;
    samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    return SUCCEEDED(
               device->CreateTexture2D(&depthDesc, &depthData, depth.Out())) &&
           SUCCEEDED(device->CreateShaderResourceView(depth.Get(), nullptr,
                                                      source.Out())) &&
           SUCCEEDED(
               device->CreateTexture2D(&targetDesc, nullptr, target.Out())) &&
           SUCCEEDED(device->CreateUnorderedAccessView(target.Get(), nullptr,
                                                       output.Out())) &&
           SUCCEEDED(
               device->CreateTexture2D(&stagingDesc, nullptr, staging.Out())) &&
           SUCCEEDED(device->CreateSamplerState(&samplerDesc, sampler.Out()));
  }

  // One dispatch of the shader over the rows, then waits for it.
  void Frame(ID3D11ComputeShader *shader) {
    ID3D11DeviceContext *c = d3d.context.Get();
    // The prefix-sum shader declares the registers s0 and s1, so two slots are filled. The copy
    // uses neither but is run with the same bindings.
    ID3D11SamplerState *samplers[] = {sampler.Get(), sampler.Get()};
    ID3D11ShaderResourceView *const sources[] = {source.Get()};
    ID3D11UnorderedAccessView *const outputs[] = {output.Get()};
    c->CSSetShader(shader, nullptr, 0);
    c->CSSetShaderResources(0, 1, sources);
    c->CSSetSamplers(0, 2, samplers);
    c->CSSetUnorderedAccessViews(0, 1, outputs, nullptr);
    // 1024 / 16 = 64 groups of 16 rows make 1024 threads, whose IDs have y from 0 to 1023 and x =
    // 0. The size of the map has to be a multiple of the rows in a group, since the division would
    // drop the rest.
    c->Dispatch(1, kShadowMapSize / kPrefixSumGroupRows, 1);
    // The output view is taken off before the target becomes the source of the copy in
    // WaitForPixel. The next frame binds it again.
    ID3D11UnorderedAccessView *none = nullptr;
    c->CSSetUnorderedAccessViews(0, 1, &none, nullptr);
    // The pixel is the last one of row 512. The wait still covers the whole dispatch, not just
    // this row.
    WaitForPixel(c, staging.Get(), target.Get(), kShadowMapSize - 1,
                 kShadowMapSize / 2);
  }
};

// The prefix sums are side a and the row copy is side b, the order in which the two names are
// declared below.
gvbench::SFigurePair PrefixSumFigures() {
  return TimeFrames<SPrefixSumPasses>(
      "the prefix-sum passes could not be set up",
      [](SPrefixSumPasses &f) { f.Frame(f.prefixSums.Get()); },
      [](SPrefixSumPasses &f) { f.Frame(f.copy.Get()); },
      [](const gvbench::SPairedMedians &m) {
        std::printf("scattering prefix sums of a 1024 x 1024 map: %.2f ms "
                    "four-moment pass, %.2f ms row copy\n",
                    m.a * 1e3 / kFramesPerRun, m.b * 1e3 / kFramesPerRun);
      });
}

const bool g_prefixSumTarget = gvbench::DeclareFigures(
    "BM_ScatteringMomentPrefixSums", "BM_ScatteringRowCopy", PrefixSumFigures,
    3.0, benchmark::kMillisecond);

} // namespace
