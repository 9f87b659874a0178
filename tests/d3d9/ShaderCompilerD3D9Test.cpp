// ShaderCompilerD3D9Test.cpp: profiles and flags, the compile of one stage
// with its macros, includes, warnings and dumps, and the include handler.
#include "d3d9/ShaderCompilerD3D9.h"

#include "d3d9/HLSLIncludeManagerD3D9.h"

#include "render/ComReference.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "tests/d3d9/D3D9ShaderFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using d3d9test::D3D9ShaderFixture;

// Version tokens of the device's caps give the profiles; the 1_x profiles
// compile with the older compiler.
TEST(ShaderProfileD3D9, VersionsGiveProfilesAndFlags) {
  const struct {
    const char *prefix;
    DWORD version;
    const char *profile;
    DWORD flags;
  } cases[] = {
      {"vs_", 0xFFFE0300u, "vs_3_0", 0},
      {"ps_", 0xFFFF0300u, "ps_3_0", 0},
      {"vs_", 0xFFFE0200u, "vs_2_0", 0},
      {"ps_", 0xFFFF0104u, "ps_1_4", D3DXSHADER_USE_LEGACY_D3DX9_31_DLL},
      {"vs_", 0xFFFE0101u, "vs_1_1", D3DXSHADER_USE_LEGACY_D3DX9_31_DLL},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GetShaderProfileD3D9(c.prefix, c.version), c.profile);
    EXPECT_EQ(GetShaderFlagsD3D9(c.profile), c.flags) << c.profile;
  }
  EXPECT_EQ(GetShaderFlagsD3D9(""), 0u);
}

constexpr const char *kVertexText =
    "float4 Main(float4 p:POSITION0):POSITION0{return p;}\n";
constexpr const char *kPixelText = "float4 Main():COLOR0{return 0.5;}\n";
constexpr const char *kBrokenText = "float4 Main():COLOR0{return q;}\n";

// What the platform's compiler says about the text compiled from memory
// without macros or includes, up to the NUL that ends it.
std::string CompilerMessages(const std::string &text, const char *profile) {
  CComReference<ID3DXBuffer> code;
  CComReference<ID3DXBuffer> messages;
  CComReference<ID3DXConstantTable> constants;
  D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                    nullptr, "Main", profile, 0, code.Out(), messages.Out(),
                    constants.Out());
  return messages ? std::string(
                        static_cast<const char *>(messages->GetBufferPointer()))
                  : std::string();
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class ShaderCompileD3D9Test : public D3D9ShaderFixture {
public:
  // Compiles through CompileShaderD3D9 with the fixture's code manager:
  // "" when it compiles (with a program and a constant table), else the
  // causes, with both outputs left null.
  std::string Failure(const std::string &text, const std::string &profile,
                      const std::filesystem::path &directory = {}) {
    ID3DXBuffer *shader = nullptr;
    ID3DXConstantTable *constants = nullptr;
    try {
      CompileShaderD3D9(shader, constants, text, "Main", profile, *Manager(),
                        boost::filesystem::path(directory.string()));
    } catch (const CCausalException &exception) {
      EXPECT_EQ(shader, nullptr);
      EXPECT_EQ(constants, nullptr);
      return exception.FormatCauses();
    }
    EXPECT_NE(shader, nullptr);
    EXPECT_NE(constants, nullptr);
    CComReference<ID3DXBuffer> heldShader(shader);
    CComReference<ID3DXConstantTable> heldConstants(constants);
    return "";
  }
  // The file of the profile numbered `number` in the directory.
  std::filesystem::path Dump(const std::string &profile,
                             std::uint32_t number) const {
    return directory /
           FormatString(true, "%s_%04d.fx", profile.c_str(), int(number));
  }

  std::filesystem::path directory = logFolder.Path() / "Created" / "Shaders";
};

// "D3D_VERSION" is 9 and "SHADER_PROFILE_" names the profile's kind.
TEST_F(ShaderCompileD3D9Test, MacrosNameTheVersionAndTheProfile) {
  const auto checked = [](const char *macro, const char *body) {
    return std::string("#if D3D_VERSION != 9\n#error version\n#endif\n") +
           "#ifndef " + macro + "\n#error profile\n#endif\n" + body;
  };
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_VS", kVertexText), "vs_3_0"), "");
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_VS", kVertexText), "vs_2_0"), "");
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_PS", kPixelText), "ps_3_0"), "");
  // The pixel profile does not define the vertex macro.
  EXPECT_NE(Failure(checked("SHADER_PROFILE_VS", kPixelText), "ps_3_0"), "");
  // ps_1_4 compiles only with the older compiler's flag, which it gets.
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_PS", kPixelText), "ps_1_4"), "");
}

// Without a directory nothing is written or counted and the failure names
// no location; the reason carries the compiler's text.
TEST_F(ShaderCompileD3D9Test, AnErrorWithoutDirectoryNamesNoLocation) {
  const std::uint32_t counter = GetShaderDumpCounterD3D9();
  EXPECT_EQ(Failure(kBrokenText, "ps_3_0"),
            "Failed to compile a shader to shader profile ps_3_0.\nReason: "
            "The error messages are:\n" +
                CompilerMessages(kBrokenText, "ps_3_0") + "\n");
  EXPECT_EQ(Failure(kVertexText, "vs_3_0"), "");
  EXPECT_EQ(GetShaderDumpCounterD3D9(), counter);
  // Only the log file is in the log's folder; nothing was logged.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logFolder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(LogText(), "");
}

// Warnings make one plain message, with nothing between "." and "They",
// followed by the whole text; they reach the log file, not a message box.
TEST_F(ShaderCompileD3D9Test, WarningsGoToTheLogWithTheText) {
  const std::string text =
      std::string("#pragma pack_matrix(sideways)\n") + kVertexText;
  const std::string warnings = CompilerMessages(text, "vs_3_0");
  ASSERT_NE(warnings, "");
  EXPECT_EQ(Failure(text, "vs_3_0"), "");
  EXPECT_EQ(LogText(), "There have been warnings while compiling a shader to "
                       "shader profile vs_3_0.They are:\n" +
                           warnings + "\nHere is the shader code:\n" + text +
                           "\n");
  EXPECT_TRUE(log->Boxes().empty());
}

// With a directory every compile is dumped under the next number and
// compiled from its file, whose name its errors carry; a dump that cannot
// be written still counts, compiles from memory and is named.
TEST_F(ShaderCompileD3D9Test, DumpsTakeConsecutiveNumbers) {
  const std::uint32_t start = GetShaderDumpCounterD3D9();
  EXPECT_EQ(Failure(kVertexText, "vs_3_0", directory), "");
  EXPECT_EQ(ReadFile(Dump("vs_3_0", start)), kVertexText);
  // Errors of a file compile name the file.
  const std::string failure = Failure(kBrokenText, "ps_3_0", directory);
  const std::string path = Dump("ps_3_0", start + 1).string();
  EXPECT_EQ(failure.rfind("Failed to compile a shader at " + path +
                              " to shader profile ps_3_0.\nReason: The error "
                              "messages are:\n" +
                              path + "(1,",
                          0),
            0u)
      << failure;
  EXPECT_EQ(ReadFile(path), kBrokenText);

  std::filesystem::create_directories(Dump("ps_3_0", start + 2));
  EXPECT_EQ(Failure(kPixelText, "ps_3_0", directory), "");
  std::filesystem::create_directories(Dump("ps_3_0", start + 3));
  EXPECT_EQ(Failure(kBrokenText, "ps_3_0", directory),
            "Failed to compile a shader at " +
                Dump("ps_3_0", start + 3).string() +
                " to shader profile ps_3_0.\nReason: The error messages "
                "are:\n" +
                CompilerMessages(kBrokenText, "ps_3_0") + "\n");
  EXPECT_EQ(GetShaderDumpCounterD3D9(), start + 4);
  EXPECT_EQ(LogText(), "");
}

// The include handler: the manager's directories first; the working
// directory only for a quoted include of the top-level text; an empty file
// is not found; texts are taken back by address.
TEST_F(ShaderCompileD3D9Test, IncludesOpenThroughTheManager) {
  WriteInclude(true, "System.hlsl", "float4 System(){return 1;}\n");
  WriteInclude(false, "Local.hlsl", "float4 Local(){return 2;}\n");
  WriteInclude(false, "Empty.hlsl", "");
  // Only in the working directory.
  const std::string here = "WorkingFolderInclude.hlsl";
  { std::ofstream(here) << "float4 Here(){return 3;}\n"; }
  struct SRemove {
    std::string name;
    ~SRemove() { std::filesystem::remove(name); }
  } remove{here};

  CHLSLIncludeManagerD3D9 includes(*Manager());
  const char parent = 0;
  const struct {
    D3DXINCLUDE_TYPE type;
    const char *name;
    const void *parent;
    HRESULT result;
  } cases[] = {
      {D3DXINC_SYSTEM, "System.hlsl", nullptr, S_OK},
      {D3DXINC_LOCAL, "Local.hlsl", &parent, S_OK},
      {D3DXINC_LOCAL, here.c_str(), nullptr, S_OK},
      {D3DXINC_LOCAL, here.c_str(), &parent, D3DXERR_INVALIDDATA},
      {D3DXINC_SYSTEM, here.c_str(), nullptr, D3DXERR_INVALIDDATA},
      {D3DXINC_LOCAL, "Empty.hlsl", nullptr, D3DXERR_INVALIDDATA},
      {D3DXINC_LOCAL, "Missing.hlsl", nullptr, D3DXERR_INVALIDDATA},
      {D3DXINC_LOCAL, nullptr, nullptr, D3DXERR_INVALIDDATA},
  };
  std::vector<LPCVOID> opened;
  for (const auto &c : cases) {
    LPCVOID data = nullptr;
    UINT bytes = 0;
    EXPECT_EQ(includes.Open(c.type, c.name, c.parent, &data, &bytes), c.result)
        << (c.name ? c.name : "null") << " " << c.type;
    if (c.result == S_OK) {
      EXPECT_GT(bytes, 0u);
      opened.push_back(data);
    }
  }
  ASSERT_EQ(includes.GetOpenCount(), 3u);
  // Closing one leaves the others where they were.
  EXPECT_EQ(includes.Close(opened[1]), S_OK);
  EXPECT_EQ(std::string(static_cast<const char *>(opened[0]), 10),
            "float4 Sys");
  EXPECT_EQ(includes.Close(opened[1]), D3DERR_INVALIDCALL);
  const char elsewhere = 0;
  EXPECT_EQ(includes.Close(&elsewhere), D3DERR_INVALIDCALL);
  EXPECT_EQ(includes.Close(opened[0]), S_OK);
  EXPECT_EQ(includes.Close(opened[2]), S_OK);
  EXPECT_EQ(includes.Close(opened[2]), D3DERR_INVALIDCALL);

  // In a compile: the working-directory file is found from the top-level
  // text, not from inside another include.
  EXPECT_EQ(Failure("#include <System.hlsl>\n#include \"" + here +
                        "\"\nfloat4 Main():COLOR0{return System()+Here();}\n",
                    "ps_3_0"),
            "");
  WriteInclude(false, "Nested.hlsl", "#include \"" + here + "\"\n");
  const std::string nested =
      Failure("#include \"Nested.hlsl\"\nfloat4 Main():COLOR0{return "
              "Here();}\n",
              "ps_3_0");
  EXPECT_EQ(nested.rfind("Failed to compile a shader to shader profile "
                         "ps_3_0.\nReason: The error messages are:\n",
                         0),
            0u)
      << nested;
  EXPECT_NE(nested.find(here), std::string::npos) << nested;
}

} // namespace
