// D3D9TestSupport.cpp: the Direct3D 9 fixture.
#include "tests/platform/D3D9TestSupport.h"

#include <cstring>

namespace d3d9test {

// Fixture that gives each test a window, a Direct3D 9 device and helpers that turn shader text,
// vertex data and texels into device objects. SetUp registers a window class and makes the window;
// a test then calls CreateDevice before using a helper that reaches m_device. BindTexturedQuad
// joins the helpers into a complete textured pipeline whose objects stay in members. ReleaseDevice
// lets go of those members before the device, and TearDown relies on that to check that no
// Direct3D objects outlive the test.
const char kTexturedVertexShader[] =
    "float4x4 World;\n"
    "struct SOut { float4 Position : POSITION0; float2 TexCoord : TEXCOORD0; "
    "};\n"
    "SOut Main(float3 p : POSITION0, float2 t : TEXCOORD0) {\n"
    "  SOut o; o.Position = mul(float4(p, 1), World); o.TexCoord = t;\n"
    "  return o;\n"
    "}\n";

// World and Tint are each the only float constant in their shader, so both start at register c0,
// where BindTexturedQuad writes them.
const char kTexturedPixelShader[] =
    "float4 Tint;\n"
    "SamplerState DiffuseSampler;\n"
    "Texture2D<float4> DiffuseTexture;\n"
    "float4 Main(float2 t : TEXCOORD0) : COLOR0 {\n"
    "  return DiffuseTexture.Sample(DiffuseSampler, t) * Tint;\n"
    "}\n";

// Returns the bytecode as whole DWORDs, the unit the device's shader creation calls take. A
// compile error is recorded as a non-fatal test failure and an empty vector comes back, which
// callers test with empty().
std::vector<DWORD> CompileShader9(const std::string &text,
                                  const char *profile) {
  ID3DXBuffer *shader = nullptr;
  ID3DXBuffer *errors = nullptr;
  ID3DXConstantTable *table = nullptr;
  const HRESULT hr =
      D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                        nullptr, "Main", profile, 0, &shader, &errors, &table);
  std::vector<DWORD> words;
  if (shader) {
    // Rounds up so a trailing partial word still fits: 10 bytes would give (10 + 3) / 4 = 3 words,
    // with the spare bytes left zero by resize.
    words.resize((shader->GetBufferSize() + 3) / 4);
    std::memcpy(words.data(), shader->GetBufferPointer(),
                shader->GetBufferSize());
    shader->Release();
  }
  if (FAILED(hr))
    ADD_FAILURE() << "compiling for " << profile << " failed: "
                  << (errors ? static_cast<const char *>(
                                   errors->GetBufferPointer())
                             : "");
  // The compiler can hand back messages for a successful compile too, so this release does not
  // depend on hr.
  if (errors)
    errors->Release();
  if (table)
    table->Release();
  return words;
}

void D3D9Test::SetUp() {
  platform::testing::ResetD3D9Testing();
  platform::testing::ResetD3D11Testing();
  platform::testing::SetPresentPacing(false);
  platform::testing::ClearInjectedFailures();
  // Selected before the class is registered and the window made, so both calls run under the
  // headless window system.
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "D3D9Test";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  m_window = MakeWindow();
  ASSERT_NE(m_window, nullptr);
}

void D3D9Test::TearDown() {
  // Must come before the live-object checks, since objects still held by the fixture's members
  // would be counted as leaks.
  ReleaseDevice();
  EXPECT_EQ(platform::testing::LiveD3D9Objects(), 0u)
      << "Direct3D 9 objects leaked";
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetWindowSystem();
  platform::testing::ResetD3D9Testing();
  platform::testing::ResetD3D11Testing();
}

HWND D3D9Test::MakeWindow(int width, int height) {
  return CreateWindowExA(0, "D3D9Test", "", WS_POPUP | WS_VISIBLE, 0, 0, width,
                         height, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

D3DPRESENT_PARAMETERS D3D9Test::EngineParameters(HWND window) const {
  // Zeroed fields carry meaning: a back buffer width and height of 0 take the window's client
  // size, and a zero MultiSampleType means no multisampling until CreateDevice overrides it.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  // Direct3D 9 permits multisampled back buffers only with the discard swap effect, so
  // CreateDevice depends on this for its samples argument.
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return p;
}

// Reuses m_d3d when it already exists. The parameters are kept in a member that the runtime may
// update, for example with the back buffer size it chose. Returns false, without recording a test
// failure, when either object can't be created.
bool D3D9Test::CreateDevice(D3DMULTISAMPLE_TYPE samples) {
  if (!m_d3d)
    m_d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
  if (!m_d3d)
    return false;
  m_parameters = EngineParameters(m_window);
  m_parameters.MultiSampleType = samples;
  return SUCCEEDED(m_d3d->CreateDevice(
      D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &m_parameters,
      m_device.Out()));
}

// Resources hold references to their device, so they go first; otherwise the count below could not
// reach zero. With no device the check is skipped, so this also works after an early failure.
void D3D9Test::ReleaseDevice() {
  m_vs.Reset();
  m_ps.Reset();
  m_declaration.Reset();
  m_quad.Reset();
  m_indices.Reset();
  m_texture.Reset();
  if (m_device) {
    // Detach gives up the smart pointer's ownership, so this explicit Release is the last one and
    // its return value is the number of references remaining.
    EXPECT_EQ(m_device.Detach()->Release(), 0u) << "device references left";
  }
  m_d3d.Reset();
}

Ref<IDirect3DVertexShader9> D3D9Test::VertexShader(const std::string &text) {
  const std::vector<DWORD> code = CompileShader9(text, "vs_3_0");
  Ref<IDirect3DVertexShader9> shader;
  // Empty code means CompileShader9 has already recorded the failure, so the caller just gets an
  // empty reference.
  if (!code.empty()) {
    EXPECT_EQ(m_device->CreateVertexShader(code.data(), shader.Out()), D3D_OK);
  }
  return shader;
}

Ref<IDirect3DPixelShader9> D3D9Test::PixelShader(const std::string &text) {
  const std::vector<DWORD> code = CompileShader9(text, "ps_3_0");
  Ref<IDirect3DPixelShader9> shader;
  if (!code.empty()) {
    EXPECT_EQ(m_device->CreatePixelShader(code.data(), shader.Out()), D3D_OK);
  }
  return shader;
}

// Must agree with SQuadVertex: the position's three floats fill bytes 0 to 11, so the texture
// coordinate starts at byte 12.
Ref<IDirect3DVertexDeclaration9> D3D9Test::QuadDeclaration() {
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION,
       0},
      {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD,
       0},
      D3DDECL_END()};
  Ref<IDirect3DVertexDeclaration9> declaration;
  EXPECT_EQ(m_device->CreateVertexDeclaration(elements, declaration.Out()),
            D3D_OK);
  return declaration;
}

Ref<IDirect3DVertexBuffer9> D3D9Test::VertexBuffer(const void *data,
                                                   UINT bytes) {
  Ref<IDirect3DVertexBuffer9> buffer;
  EXPECT_EQ(m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, buffer.Out(),
                                         nullptr),
            D3D_OK);
  void *p = nullptr;
  if (buffer && SUCCEEDED(buffer->Lock(0, bytes, &p, 0))) {
    std::memcpy(p, data, bytes);
    buffer->Unlock();
  }
  return buffer;
}

Ref<IDirect3DIndexBuffer9>
D3D9Test::IndexBuffer(const std::vector<WORD> &indices) {
  const UINT bytes = static_cast<UINT>(indices.size() * sizeof(WORD));
  Ref<IDirect3DIndexBuffer9> buffer;
  EXPECT_EQ(m_device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY,
                                        D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        buffer.Out(), nullptr),
            D3D_OK);
  void *p = nullptr;
  // Offset 0 with size 0 locks the whole buffer.
  if (buffer && SUCCEEDED(buffer->Lock(0, 0, &p, 0))) {
    std::memcpy(p, indices.data(), bytes);
    buffer->Unlock();
  }
  return buffer;
}

// Corners run top left, top right, bottom left, bottom right when y1 is above y0. Texture v is 0
// at y1 because v grows downwards while clip-space y grows upwards.
Ref<IDirect3DVertexBuffer9> D3D9Test::Quad(float x0, float y0, float x1,
                                           float y1) {
  const SQuadVertex vertices[4] = {{x0, y1, 0.5f, 0, 0},
                                   {x1, y1, 0.5f, 1, 0},
                                   {x0, y0, 0.5f, 0, 1},
                                   {x1, y0, 0.5f, 1, 1}};
  return VertexBuffer(vertices, sizeof vertices);
}

// Fills a system-memory texture and copies it over with UpdateTexture, as ordinary default-pool
// textures can't be locked. texels must hold width * height * texelBytes bytes, tightly packed.
Ref<IDirect3DTexture9> D3D9Test::Texture(UINT width, UINT height,
                                         D3DFORMAT format,
                                         const std::vector<BYTE> &texels,
                                         UINT texelBytes, DWORD usage) {
  Ref<IDirect3DTexture9> staging;
  Ref<IDirect3DTexture9> texture;
  EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format,
                                    D3DPOOL_SYSTEMMEM, staging.Out(), nullptr),
            D3D_OK);
  EXPECT_EQ(m_device->CreateTexture(
                width, height, (usage & D3DUSAGE_AUTOGENMIPMAP) ? 0 : 1, usage,
                format, D3DPOOL_DEFAULT, texture.Out(), nullptr),
            D3D_OK);
  if (!staging || !texture)
    return {};
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Copies row by row because Pitch may exceed the packed row size.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<BYTE *>(locked.pBits) +
                    std::size_t(y) * locked.Pitch,
                texels.data() + std::size_t(y) * width * texelBytes,
                std::size_t(width) * texelBytes);
  staging->UnlockRect(0);
  EXPECT_EQ(m_device->UpdateTexture(staging.Get(), texture.Get()), D3D_OK);
  return texture;
}

// Returns tightly packed rows, top first, with the pitch padding dropped. The surface must be a
// render target without multisampling, as GetRenderTargetData requires, and texelBytes must match
// its format.
std::vector<BYTE> D3D9Test::ReadBack(IDirect3DSurface9 *surface,
                                     UINT texelBytes) {
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  Ref<IDirect3DSurface9> copy;
  EXPECT_EQ(m_device->CreateOffscreenPlainSurface(
                desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                copy.Out(), nullptr),
            D3D_OK);
  if (!copy)
    return {};
  EXPECT_EQ(m_device->GetRenderTargetData(surface, copy.Get()), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::vector<BYTE> rows(std::size_t(desc.Width) * desc.Height * texelBytes);
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(rows.data() + std::size_t(y) * desc.Width * texelBytes,
                static_cast<const BYTE *>(locked.pBits) +
                    std::size_t(y) * locked.Pitch,
                std::size_t(desc.Width) * texelBytes);
  copy->UnlockRect();
  return rows;
}

// Needs a device. It only sets state and leaves drawing to the caller. The assertion returns from
// this function alone, so a caller carries on unless it checks for the failure.
void D3D9Test::BindTexturedQuad() {
  m_vs = VertexShader(kTexturedVertexShader);
  m_ps = PixelShader(kTexturedPixelShader);
  m_declaration = QuadDeclaration();
  m_quad = Quad();
  // Two triangles sharing the edge 1-2, both clockwise for an upright quad, so default culling
  // keeps them.
  m_indices = IndexBuffer({0, 1, 2, 2, 1, 3});
  // 2 x 2 texels of 4 bytes make the 16 bytes of opaque white.
  m_texture = Texture(2, 2, D3DFMT_A8R8G8B8, std::vector<BYTE>(16, 0xFF), 4);
  ASSERT_TRUE(m_vs && m_ps && m_declaration && m_quad && m_indices &&
              m_texture);
  m_device->SetVertexShader(m_vs.Get());
  m_device->SetPixelShader(m_ps.Get());
  m_device->SetVertexDeclaration(m_declaration.Get());
  m_device->SetStreamSource(0, m_quad.Get(), 0, sizeof(SQuadVertex));
  m_device->SetIndices(m_indices.Get());
  m_device->SetTexture(0, m_texture.Get());
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Four registers hold the matrix. Identity passes quad positions through as clip space and reads
  // the same by rows or columns, so packing order has no effect.
  m_device->SetVertexShaderConstantF(0, identity, 4);
  const float white[4] = {1, 1, 1, 1};
  m_device->SetPixelShaderConstantF(0, white, 1);
}

} // namespace d3d9test
