// ShaderCompilerD3D11Test.cpp: shader profiles, the stage lookup, the
// compile of one stage with its macros, includes, warnings and dumps.
#include "d3d11/ShaderCompilerD3D11.h"

#include "d3d11/HLSLIncludeManagerD3D11.h"

#include "render/ComReference.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderStageDescription.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "tests/d3d11/D3D11ShaderFixture.h"
#include "tests/shader/CompileScenarios.h"

#include <d3dcompiler.h>
#include <dxgi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using d3d11test::D3D11ShaderFixture;

// Every stage index from 0 to 6 at every known level and one unknown
// level: the prefix of the stage joined with the suffix of the level.
TEST(ShaderProfileD3D11, OneTableOfStagesAndLevels) {
  const char *const prefixes[7] = {"vs_", nullptr, "gs_",  nullptr,
                                   "ps_", "cs_",   nullptr};
  const std::pair<unsigned, const char *> levels[] = {
      {0x9100, "4_0_level_9_1"}, {0x9200, "4_0_level_9_1"},
      {0x9300, "4_0_level_9_3"}, {0xA000, "4_0"},
      {0xA100, "4_1"},           {0xB000, "5_0"},
      {0xB100, "5_0"},           {0xC000, nullptr}};
  for (std::uint32_t stage = 0; stage < 7; ++stage)
    for (const auto &[level, suffix] : levels) {
      const std::string expected = prefixes[stage] && suffix
                                       ? std::string(prefixes[stage]) + suffix
                                       : std::string();
      EXPECT_EQ(
          GetShaderProfileD3D11(stage, static_cast<D3D_FEATURE_LEVEL>(level)),
          expected)
          << stage << " " << std::hex << level;
    }
  EXPECT_EQ(GetShaderProfileD3D11(100, D3D_FEATURE_LEVEL_11_0), "");
}

TEST(FindShaderStageDescription, FindsTheFirstStageOfTheIndexName) {
  SShaderDescription description;
  for (const char *name : {"Fragment", "Vertex", "Vertex"}) {
    description.vpStage.push_back(std::make_unique<SShaderStageDescription>());
    description.vpStage.back()->Name = name;
  }
  EXPECT_EQ(FindShaderStageDescription(description, 0),
            description.vpStage[1].get());
  EXPECT_EQ(FindShaderStageDescription(description, 4),
            description.vpStage[0].get());
  for (const std::uint32_t absent : {1u, 2u, 3u, 5u, 6u, 7u})
    EXPECT_EQ(FindShaderStageDescription(description, absent), nullptr)
        << absent;
}

constexpr const char *kVertexText =
    "float4 Main(float4 p:POSITION0):SV_POSITION{return p;}\n";
constexpr const char *kPixelText =
    "float4 Main(float4 p:SV_POSITION):SV_TARGET{return p;}\n";
constexpr const char *kBrokenText =
    "float4 Main(float4 p:SV_POSITION):SV_TARGET{return q;}\n";

// What the platform's compiler says about the text, compiled as the back
// end compiles it (no source name, no macros or includes).
std::string CompilerMessages(const std::string &text, const char *profile) {
  CComReference<ID3DBlob> code;
  CComReference<ID3DBlob> messages;
  D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, "Main",
             profile, 0, 0, code.Out(), messages.Out());
  return messages ? std::string(
                        static_cast<const char *>(messages->GetBufferPointer()),
                        messages->GetBufferSize())
                  : std::string();
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Compiles through CompileShaderD3D11 with the fixture's code manager.
class ShaderCompileD3D11Test : public D3D11ShaderFixture {
public:
  // The compiled code's size; throws the compile's exception.
  std::size_t Compile(const std::string &text, const std::string &profile,
                      const std::filesystem::path &directory = {}) {
    ID3DBlob *code = nullptr;
    CompileShaderD3D11(code, text, "Main", profile, *Manager(),
                       boost::filesystem::path(directory.string()));
    EXPECT_NE(code, nullptr);
    const std::size_t size = code ? code->GetBufferSize() : 0;
    if (code)
      code->Release();
    return size;
  }
  // The causes of the failed compile; "" when it compiles. The code
  // reference stays untouched on failure.
  std::string Failure(const std::string &text, const std::string &profile,
                      const std::filesystem::path &directory = {}) {
    ID3DBlob *code = nullptr;
    try {
      CompileShaderD3D11(code, text, "Main", profile, *Manager(),
                         boost::filesystem::path(directory.string()));
    } catch (const CCausalException &exception) {
      EXPECT_EQ(code, nullptr);
      return exception.FormatCauses();
    }
    if (code)
      code->Release();
    return "";
  }
};

// "D3D_VERSION" is 11 and "SHADER_PROFILE_" names the profile's kind.
TEST_F(ShaderCompileD3D11Test, MacrosNameTheVersionAndTheProfile) {
  const auto checked = [](const char *macro, const char *body) {
    return std::string("#if D3D_VERSION != 11\n#error version\n#endif\n") +
           "#ifndef " + macro + "\n#error profile\n#endif\n" + body;
  };
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_VS", kVertexText), "vs_5_0"), "");
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_VS", kVertexText), "vs_4_0"), "");
  EXPECT_EQ(Failure(checked("SHADER_PROFILE_PS", kPixelText), "ps_5_0"), "");
  EXPECT_EQ(
      Failure(
          checked(
              "SHADER_PROFILE_CS",
              "[numthreads(1,1,1)] void Main(uint3 i:SV_DispatchThreadID){}\n"),
          "cs_5_0"),
      "");
  // The pixel profile does not define the vertex macro.
  EXPECT_NE(Failure(checked("SHADER_PROFILE_VS", kPixelText), "ps_5_0"), "");
}

TEST_F(ShaderCompileD3D11Test, AnErrorWithoutDirectoryNamesNoLocation) {
  const std::uint32_t counter = GetShaderDumpCounterD3D11();
  EXPECT_EQ(Failure(kBrokenText, "ps_5_0"),
            "Failed to compile a shader to shader profile ps_5_0.\nReason: "
            "The error messages are:\n" +
                CompilerMessages(kBrokenText, "ps_5_0") + "\n");
  EXPECT_EQ(GetShaderDumpCounterD3D11(), counter);
  EXPECT_GT(Compile(kVertexText, "vs_5_0"), 0u);
  EXPECT_EQ(GetShaderDumpCounterD3D11(), counter);
  // Only the log file is in the log's folder; nothing was logged.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logFolder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(LogText(), "");
}

// Warnings make one plain message with the warnings and the whole text;
// the shader compiles.
TEST_F(ShaderCompileD3D11Test, WarningsGoToTheLogWithTheText) {
  const std::string text =
      std::string("#pragma pack_matrix(sideways)\n") + kVertexText;
  const std::string warnings = CompilerMessages(text, "vs_5_0");
  ASSERT_NE(warnings, "");
  EXPECT_GT(Compile(text, "vs_5_0"), 0u);
  EXPECT_EQ(LogText(), "There have been warnings while compiling a shader to "
                       "shader profile vs_5_0.They are:\n" +
                           warnings + "\nHere is the shader code:\n" + text +
                           "\n");
}

// Includes nested in includes compile; the texts are handed out and taken
// back by address.
TEST_F(ShaderCompileD3D11Test, NestedIncludesOpenAndCloseByAddress) {
  const std::string outerText = "#include \"Inner.hlsl\"\n"
                                "float4 Outer(float4 p){return Inner(p)*2;}\n";
  WriteInclude(true, "Outer.hlsl", outerText);
  WriteInclude(false, "Inner.hlsl", "float4 Inner(float4 p){return p;}\n");
  EXPECT_GT(Compile("#include <Outer.hlsl>\n"
                    "float4 Main(float4 p:POSITION0):SV_POSITION"
                    "{return Outer(p);}\n",
                    "vs_5_0"),
            0u);

  CHLSLIncludeManagerD3D11 includes(*Manager());
  LPCVOID outer = nullptr;
  LPCVOID inner = nullptr;
  UINT outerSize = 0;
  UINT innerSize = 0;
  ASSERT_EQ(includes.Open(D3D_INCLUDE_SYSTEM, "Outer.hlsl", nullptr, &outer,
                          &outerSize),
            S_OK);
  ASSERT_EQ(
      includes.Open(D3D_INCLUDE_LOCAL, "Inner.hlsl", outer, &inner, &innerSize),
      S_OK);
  EXPECT_EQ(std::string(static_cast<const char *>(inner), innerSize),
            "float4 Inner(float4 p){return p;}\n");
  EXPECT_EQ(outerSize, outerText.size());
  EXPECT_EQ(includes.GetOpenCount(), 2u);
  // The outer text stays where it was while the inner one is open.
  EXPECT_EQ(std::string(static_cast<const char *>(outer), outerSize),
            outerText);
  EXPECT_EQ(includes.Close(outer), S_OK);
  EXPECT_EQ(std::string(static_cast<const char *>(inner), innerSize),
            "float4 Inner(float4 p){return p;}\n");
  EXPECT_EQ(includes.Close(outer), DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(includes.Close(inner), S_OK);
  EXPECT_EQ(includes.GetOpenCount(), 0u);
  // An address no open text has.
  const char elsewhere = 0;
  EXPECT_EQ(includes.Close(&elsewhere), DXGI_ERROR_INVALID_CALL);
  // A text left open is freed with the handler.
  ASSERT_EQ(includes.Open(D3D_INCLUDE_LOCAL, "Inner.hlsl", nullptr, &inner,
                          &innerSize),
            S_OK);
}

// A file that is not there answers DXGI_ERROR_INVALID_CALL (a local file
// is not looked for among the system includes either), and the compile
// fails naming it.
TEST_F(ShaderCompileD3D11Test, AMissingIncludeFailsTheCompile) {
  WriteInclude(false, "Local.hlsl", "float4 Local(){return 1;}\n");
  CHLSLIncludeManagerD3D11 includes(*Manager());
  LPCVOID data = nullptr;
  UINT size = 7;
  EXPECT_EQ(
      includes.Open(D3D_INCLUDE_LOCAL, "Missing.hlsl", nullptr, &data, &size),
      DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(
      includes.Open(D3D_INCLUDE_SYSTEM, "Local.hlsl", nullptr, &data, &size),
      DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(includes.Open(D3D_INCLUDE_LOCAL, nullptr, nullptr, &data, &size),
            DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(includes.GetOpenCount(), 0u);

  const std::string failure = Failure(
      std::string("#include \"Missing.hlsl\"\n") + kVertexText, "vs_5_0");
  EXPECT_EQ(failure.rfind("Failed to compile a shader to shader profile "
                          "vs_5_0.\nReason: The error messages are:\n",
                          0),
            0u)
      << failure;
  EXPECT_NE(failure.find("Missing.hlsl"), std::string::npos) << failure;
}

// An include that exists but is empty is an empty text, not a failure.
TEST_F(ShaderCompileD3D11Test, AnEmptyIncludeCompiles) {
  WriteInclude(false, "Empty.hlsl", "");
  CHLSLIncludeManagerD3D11 includes(*Manager());
  LPCVOID data = nullptr;
  UINT size = 7;
  ASSERT_EQ(
      includes.Open(D3D_INCLUDE_LOCAL, "Empty.hlsl", nullptr, &data, &size),
      S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(includes.Close(data), S_OK);
  EXPECT_GT(
      Compile(std::string("#include \"Empty.hlsl\"\n") + kVertexText, "vs_5_0"),
      0u);
}

// The dump counter belongs to the process: each case of this suite runs in
// a process of its own, where the first dump is numbered 0. (Run together
// with other cases the numbers go on from where they are.)
class ShaderDumpD3D11Test : public ShaderCompileD3D11Test {
public:
  void SetUp() override {
    ShaderCompileD3D11Test::SetUp();
    start = GetShaderDumpCounterD3D11();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
      EXPECT_EQ(start, 0u);
    }
  }
  // The file of the profile numbered `start` + offset in the directory.
  std::filesystem::path Dump(const std::string &profile,
                             std::uint32_t offset) const {
    return directory /
           FormatString(true, "%s_%04u.fx", profile.c_str(), start + offset);
  }

  std::uint32_t start = 0;
  std::filesystem::path directory = logFolder.Path() / "Created" / "Shaders";
};

TEST_F(ShaderDumpD3D11Test, EveryCompileIsDumpedUnderTheNextNumber) {
  EXPECT_GT(Compile(kVertexText, "vs_5_0", directory), 0u);
  EXPECT_GT(Compile(kPixelText, "ps_5_0", directory), 0u);
  EXPECT_EQ(GetShaderDumpCounterD3D11(), start + 2);
  EXPECT_EQ(ReadFile(Dump("vs_5_0", 0)), kVertexText);
  EXPECT_EQ(ReadFile(Dump("ps_5_0", 1)), kPixelText);
  EXPECT_EQ(LogText(), "");
}

// A failing stage names its dump, which holds the text that failed.
TEST_F(ShaderDumpD3D11Test, AFailingStageNamesItsDump) {
  EXPECT_EQ(Failure(kBrokenText, "ps_5_0", directory),
            "Failed to compile a shader at " + Dump("ps_5_0", 0).string() +
                " to shader profile ps_5_0.\nReason: The error messages "
                "are:\n" +
                CompilerMessages(kBrokenText, "ps_5_0") + "\n");
  EXPECT_EQ(ReadFile(Dump("ps_5_0", 0)), kBrokenText);
  EXPECT_EQ(GetShaderDumpCounterD3D11(), start + 1);
}

// A dump that cannot be written is skipped silently; the failure still
// names where it would have been.
TEST_F(ShaderDumpD3D11Test, AnUnwritableDumpIsStillNamed) {
  std::filesystem::create_directories(Dump("ps_5_0", 0));
  const std::string failure = Failure(kBrokenText, "ps_5_0", directory);
  EXPECT_EQ(failure.rfind("Failed to compile a shader at " +
                              Dump("ps_5_0", 0).string() +
                              " to shader profile ps_5_0.\n",
                          0),
            0u)
      << failure;
  EXPECT_EQ(GetShaderDumpCounterD3D11(), start + 1);
  EXPECT_EQ(LogText(), "");
}

// The factory reads its component's directory for every stage it
// compiles: a shader of two stages is dumped as the vertex stage, then the
// pixel stage.
TEST_F(ShaderDumpD3D11Test, TheFactoryDumpsEachStageInOrder) {
  FactoryComponent()->ShaderDirectory = directory.string();
  CShaderOutput *output = shaderfixture::AddSimpleScenario(*this);
  ASSERT_EQ(CreationFailure(output), "");
  EXPECT_EQ(GetShaderDumpCounterD3D11(), start + 2);
  EXPECT_TRUE(std::filesystem::is_regular_file(Dump("vs_5_0", 0)));
  EXPECT_TRUE(std::filesystem::is_regular_file(Dump("ps_5_0", 1)));
  EXPECT_NE(ReadFile(Dump("vs_5_0", 0)).find("Main"), std::string::npos);
}

} // namespace
