// GloamviewDirect3D9Test.cpp: the demonstration's tree on each back end
// (fixture libraries or the program's own, the fixture model as the
// Harbour, recording executor, headless window), stepped frame by frame.
// A shadow technique that the device cannot run gives way to hard shadows,
// so that the frame draws what a hard-shadow frame draws, and the options
// show hard shadows with the hard preset's depth bias; a scattering
// technique Direct3D 9 cannot run gives way to the nearest one it runs,
// leaving the shadow technique as chosen; a failure outside the
// technique's chain, a material whose texture is missing or a medium
// function that does not compile, leaves every technique as selected.
#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/model/LoaderFixtures.h"
#include "tests/support/SourceTree.h"

#include "framework/Constant.h"
#include "framework/ParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace gloamviewdirect3d9test {

namespace fs = std::filesystem;

const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kWarning =
    "The selected shadow technique cannot run on this device";

// What a suite's tree is made of.
struct STreeKind {
  bool Direct3D11;
  // The Harbour's material names a texture the data do not hold.
  bool MissingTexture;
  // That material is a second one, beside a plain one that draws.
  bool BesideAPlainMaterial;
  // The program's own shader libraries and includes instead of the
  // fixture libraries.
  bool ProgramLibraries;
  // The medium function that every material calls does not compile.
  bool BrokenMedium = false;
};

// The tree on one back end with the fixture model as the Harbour.
template <STreeKind kKind> class GloamviewOnBackEnd : public ::testing::Test {
protected:
  static constexpr bool kDirect3D11 = kKind.Direct3D11;

  static void SetUpTestSuite() {
    s_pShared = demotest::NewGloamviewTree([] {
      std::ofstream("ShadowSettings.cfg")
          << "backend = " << (kDirect3D11 ? 1 : 0) << "\n";
      if (kKind.ProgramLibraries)
        librarytest::PrepareWorkingDirectory(
            fs::current_path(),
            testsupport::SourcePath("data/Shaders").string());
      if (kKind.BrokenMedium) {
        const fs::path file = "Shaders/ParticipatingMedia.fx";
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
        const std::string line = "OutReceivedRadiance = OutgoingRadiance * "
                                 "exp(-ExtinctionCoefficient * ViewRayLength);";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(),
                     "OutReceivedRadiance = OutgoingRadiance * "
                     "UndeclaredAbsorption;");
        std::ofstream(file) << text;
      }
      fs::create_directories("models");
      std::string text = loadertest::kStaticText;
      const std::string power = "power 1\n";
      if (kKind.BesideAPlainMaterial) {
        text.replace(text.find("materials 1"), 11, "materials 2");
        text.insert(text.find(power) + power.size(),
                    "material 1 \"Textured\" diffuse 1 1 1 1 specular 0 0 0 "
                    "1 emitted 0 0 0 1 power 1\n");
        text += "triangle 0 2 1 material 1\n";
      }
      if (kKind.MissingTexture)
        text.insert(text.rfind(power) + power.size(),
                    "texture 0 op 4 set 0 \"Missing.png\"\n");
      std::ofstream("models/Harbour.orv", std::ios::binary)
          << loadertest::WriteModel(text);
    });
  }
  static void TearDownTestSuite() {
    delete s_pShared;
    s_pShared = nullptr;
  }

  static CGloamviewContext *Context() {
    return dynamic_cast<CGloamviewContext *>(
        librarytest::ContextAt(s_pShared->Data, "/Engine/Application"));
  }
  static CGloamviewSettingManager &Settings() {
    return *Context()->GetSettingManager();
  }
  static CParentComponent *At(const char *path) {
    return dynamic_cast<CParentComponent *>(ResolveComponentPath(
        s_pShared->Data.pRoot.get(), CComponentPath(path)));
  }
  // The definition the light's shadow-map library is an instance of.
  static std::string LibraryPath() {
    const auto *library = dynamic_cast<const CPathInstantiator *>(
        FindChild(At(kLight), "ShadowMapLibrary"));
    return library ? library->GetPath().ToString() : "none";
  }
  static bool HasResolve() {
    return FindChild(At(kShadowMap), "ShadowMapResolve") != nullptr;
  }
  // One frame, and the model's draws in it (the indexed ones: into the
  // shadow map and into the scene; the HUD's texts and quads are not
  // indexed), each its call with the counts. A problem of any draw fails
  // the test.
  static std::vector<std::string> Frame() {
    if (kDirect3D11) {
      EXPECT_TRUE(Context()->Step());
      return {};
    }
    IDirect3DDevice9 *device = librarytest::NativeDeviceD3D9Of(s_pShared->Data);
    EXPECT_NE(device, nullptr);
    if (!device)
      return {};
    platform::testing::ClearD3D9Record(device);
    EXPECT_TRUE(Context()->Step());
    std::vector<std::string> calls;
    s_AllDraws.clear();
    for (const platform::testing::SD3D9Draw &draw :
         platform::testing::RecordedD3D9Draws(device)) {
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
      s_AllDraws.push_back(draw.call);
      if (draw.call.rfind("DrawIndexedPrimitive", 0) == 0)
        calls.push_back(draw.call);
    }
    return calls;
  }
  // The fallback's warnings logged since the last call; the last one is
  // kept.
  static std::size_t Warnings() {
    std::size_t count = 0;
    for (const std::string &line : s_pShared->NewReports())
      if (line.find(kWarning) != std::string::npos) {
        ++count;
        s_LastWarning = line;
      }
    return count;
  }
  // True when the last warning names the reason.
  static bool LastWarningNames(const std::string &reason) {
    return s_LastWarning.find(" (" + reason + "): ") != std::string::npos;
  }
  // Deletes the tree as the program does at its exit; the log lines that
  // say that a device was released while objects made from it remained.
  static std::vector<std::string> ReferencesLeftAtTheEnd() {
    librarytest::DeleteTree(s_pShared->Data);
    std::vector<std::string> left;
    for (const std::string &line : s_pShared->Log->Messages())
      if (line.find("references remain") != std::string::npos)
        left.push_back(line);
    return left;
  }
  static void Select(std::uint32_t technique) {
    CUpdateScope frame;
    ASSERT_TRUE(
        Settings().SelectOption(Settings().ShadowTechnique, technique, true));
  }
  static void SelectScattering(std::uint32_t technique) {
    CUpdateScope frame;
    ASSERT_TRUE(Settings().SelectOption(Settings().ScatteringTechnique,
                                        technique, true));
  }
  // The lines that hold the text.
  static std::size_t Count(const std::vector<std::string> &lines,
                           const std::string &text) {
    std::size_t count = 0;
    for (const std::string &line : lines)
      count += line.find(text) != std::string::npos;
    return count;
  }

  // "PCF" selected is built and kept over two frames, without the
  // fallback's warning.
  static void SelectingPCFRunsIt() {
    Select(1);
    Frame();
    Frame();
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_NE(LibraryPath().find("PCFShadowMapLibrary"), std::string::npos)
        << LibraryPath();
    EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(), ORVSMT_PCF);
  }
  // True when the log holds the missing texture's report, whatever its
  // level.
  static bool ReportsTheMissingTexture() {
    for (const std::string &line : s_pShared->Log->Messages())
      if (line.find("Missing.png") != std::string::npos)
        return true;
    return false;
  }

  // Every material's program calls the broken medium function: each logs
  // its compile error, and the shadow technique stays as selected, without
  // the fallback's warning, on both back ends.
  static void ABrokenMediumKeepsPCF() {
    ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                   ORVCS_COMPILED),
              "");
    Select(1);
    Frame();
    Frame();
    const std::vector<std::string> log = s_pShared->Log->Messages();
    std::size_t warnings = 0, errors = 0;
    for (const std::string &line : log) {
      warnings += line.find(kWarning) != std::string::npos;
      errors += line.find("UndeclaredAbsorption") != std::string::npos;
    }
    EXPECT_EQ(warnings, 0u);
    EXPECT_GT(errors, 0u);
    EXPECT_NE(LibraryPath().find("PCFShadowMapLibrary"), std::string::npos)
        << LibraryPath();
    EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(), ORVSMT_PCF);
  }

  // The draws of a frame without the HUD's texts: non-indexed draws of
  // more than one quad. The settings text may first show a frame late and
  // the frame time changes its length once a second.
  static std::vector<std::string> WithoutTexts(std::vector<std::string> draws) {
    std::erase_if(draws, [](const std::string &call) {
      if (call.rfind("DrawPrimitive(", 0) != 0)
        return false;
      const std::size_t last = call.rfind(", ");
      return last != std::string::npos && std::stoul(call.substr(last + 2)) > 2;
    });
    return draws;
  }

  static librarytest::SSharedTree *s_pShared;
  inline static std::string s_LastWarning;
  // Every draw of the last Direct3D 9 frame, the HUD's and the medium's
  // among them.
  inline static std::vector<std::string> s_AllDraws;
};

template <STreeKind kKind>
librarytest::SSharedTree *GloamviewOnBackEnd<kKind>::s_pShared = nullptr;

using GloamviewDirect3D9 =
    GloamviewOnBackEnd<STreeKind{false, false, false, false}>;
using GloamviewDirect3D11 =
    GloamviewOnBackEnd<STreeKind{true, true, false, false}>;
// Direct3D 9 with the program's libraries, whose PCSS materials need a
// comparison sampler that Shader Model 3 lacks; the missing texture is the
// second material's, so that the plain one shows what the technique does.
using GloamviewDirect3D9Program =
    GloamviewOnBackEnd<STreeKind{false, true, true, true}>;
// The program's libraries with a medium function that every material
// calls broken, on each back end.
using GloamviewBrokenMediumD3D11 =
    GloamviewOnBackEnd<STreeKind{true, false, false, true, true}>;
using GloamviewBrokenMediumD3D9 =
    GloamviewOnBackEnd<STreeKind{false, false, false, true, true}>;

// The start state ("Hamburger 4 moments", whose resolve in the fixture
// libraries loads, which shader model 3 cannot), "Variance" (the same) and
// the techniques that filter in compute tasks, which leave the scene's
// batches without their shadow map, are drawn as hard shadows, each with
// one warning; "Hard" and "PCF" are built as selected.
TEST_F(GloamviewDirect3D9, TechniquesTheDeviceCannotRunGiveWayToHardShadows) {
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  const std::string hard = "/Definition/Shadow/HardShadowMapLibrary";
  const std::uint32_t kDefault = 5;
  ASSERT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), kDefault);

  // The tree's own configuration, met by the first frame.
  const std::vector<std::string> start = Frame();
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(LibraryPath(), hard);
  EXPECT_FALSE(HasResolve());
  EXPECT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), 0);

  Select(0);
  const std::vector<std::string> hardFrame = Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_EQ(LibraryPath(), hard);
  EXPECT_EQ(start, hardFrame);
  EXPECT_EQ(hardFrame.size(), 2u);

  // Option index: 2 Variance, 8 Variance soft, 9 4 moment soft.
  for (std::uint32_t technique : {2u, 8u, 9u}) {
    SCOPED_TRACE("technique option " + std::to_string(technique));
    const std::size_t logged = s_pShared->Log->Messages().size();
    Select(technique);
    EXPECT_EQ(Frame(), hardFrame);
    // One refusal writes one block: a technique of a limit is never built,
    // and logs the warning alone; a chain that failed, the failure of its
    // first context down to the compiler's error, and the warning.
    const std::size_t lines = s_pShared->Log->Messages().size() - logged;
    std::printf("refusal of technique option %u: %zu log lines\n", technique,
                lines);
    if (technique == 2)
      EXPECT_LE(lines, 16u);
    else
      EXPECT_EQ(lines, 1u);
    EXPECT_EQ(Warnings(), 1u);
    // The soft techniques' rows name compute; Variance has no limit of
    // Direct3D 9, only the fixture's resolve fails.
    EXPECT_EQ(LastWarningNames("it needs compute passes"), technique != 2)
        << s_LastWarning;
    EXPECT_EQ(LibraryPath(), hard);
    EXPECT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), 0);
    // Later frames stay as they are, without a further warning.
    EXPECT_EQ(Frame(), hardFrame);
    EXPECT_EQ(Warnings(), 0u);
  }

  SelectingPCFRunsIt();
}

// The missing texture fails the Harbour's scene batch and reports itself;
// the shadow chains compile, so "Hamburger 4 moments" stays at the start
// and "PCF" when selected, each without the fallback's warning.
TEST_F(GloamviewDirect3D11, AFailureOutsideTheShadowChainKeepsTheTechnique) {
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  const std::uint32_t kDefault = 5;
  ASSERT_EQ(Settings().ShadowTechnique.GetActiveOptionIndex(), kDefault);
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_TRUE(ReportsTheMissingTexture());
  EXPECT_NE(LibraryPath().find("_4MomentOptimizedUnbounded"), std::string::npos)
      << LibraryPath();
  EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(),
            ORVSMT_HAMBURGER_4_MOMENTS);

  SelectingPCFRunsIt();
}

// The same on Direct3D 9, with the program's libraries: "Hamburger 4
// moments" (a single-sample resolve) stays at the start and "PCF" runs as
// selected, beside the missing texture, each without the fallback's
// warning.
TEST_F(GloamviewDirect3D9Program, AFailureOutsideTheTechniqueKeepsIt) {
  ASSERT_EQ(librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                 ORVCS_COMPILED),
            "");
  Frame();
  EXPECT_EQ(Warnings(), 0u) << s_LastWarning;
  EXPECT_NE(LibraryPath().find("_4MomentOptimizedUnbounded"), std::string::npos)
      << LibraryPath();
  EXPECT_TRUE(HasResolve());
  EXPECT_TRUE(ReportsTheMissingTexture());
  // The start's map has one sample, and the option says so before the
  // first frame is drawn.
  EXPECT_EQ(Settings().ShadowMapAntialiasing.GetCurrentValue(), 1u);

  SelectingPCFRunsIt();
}

// PCSS compares point samples in the shader on Direct3D 9: it is built
// and kept as selected, without the fallback's warning, and draws the
// model into the shadow map and the scene.
TEST_F(GloamviewDirect3D9Program, PCSSRunsThroughPointSamples) {
  const std::uint32_t kPCSS = 7;
  s_pShared->NewReports();
  Select(kPCSS);
  const std::vector<std::string> frame = Frame();
  Frame();
  // The plain material's program, which reads the library, compiles.
  const std::vector<std::string> reports = s_pShared->NewReports();
  EXPECT_EQ(Count(reports, "Material/Plain"), 0u)
      << ::testing::PrintToString(reports);
  EXPECT_EQ(Count(reports, kWarning), 0u);
  EXPECT_NE(LibraryPath().find("PCSSShadowMapLibrary"), std::string::npos)
      << LibraryPath();
  EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(), ORVSMT_PCSS);
  EXPECT_FALSE(frame.empty());

  SelectingPCFRunsIt();
}

// Every prefiltered scattering technique needs compute passes: on
// Direct3D 9 the configuration builds ray marching in its place before a
// frame is drawn, the next frame draws it (not the frame before the
// selection) with one warning that names the reason, the option shows ray
// marching and the shadow technique stays "PCF". With a filtered shadow
// technique, which ray marching would replace by PCF, "No occlusion" is
// built instead and the shadow technique stays too.
TEST_F(GloamviewDirect3D9Program, ScatteringTechniquesItCannotRunGiveWay) {
  const std::string scattering =
      "The selected scattering technique cannot run on this device (it "
      "needs compute passes): ";
  for (const std::uint32_t shadow : {1u, 5u}) {
    SelectScattering(0);
    Select(shadow);
    const ORV_SHADOW_MAPPING_TECHNIQUE chosen =
        Settings().ShadowTechnique.GetCurrentValue();
    const std::uint32_t replacement = shadow == 1u ? 2u : 1u;
    for (std::uint32_t option = 3; option <= 8; ++option) {
      SCOPED_TRACE("shadow option " + std::to_string(shadow) +
                   ", scattering option " + std::to_string(option));
      SelectScattering(0);
      Frame();
      const std::vector<std::string> before = s_AllDraws;
      s_pShared->NewReports();
      SelectScattering(option);
      Frame();
      const std::vector<std::string> after = s_AllDraws;
      const std::vector<std::string> reports = s_pShared->NewReports();
      EXPECT_EQ(Count(reports, scattering), 1u)
          << (reports.empty() ? std::string() : reports.front());
      EXPECT_EQ(Count(reports, replacement == 2u ? scattering + "ray marching"
                                                 : scattering + "\"No "
                                                                "occlusion\""),
                1u);
      EXPECT_EQ(Count(reports, kWarning), 0u);
      EXPECT_EQ(Count(reports, "The frames draw nothing"), 0u);
      EXPECT_EQ(Count(reports, "** Error"), 0u)
          << (reports.empty() ? std::string() : reports.front());
      EXPECT_EQ(Settings().ScatteringTechnique.GetActiveOptionIndex(),
                static_cast<std::int32_t>(replacement));
      EXPECT_EQ(Settings().ShadowTechnique.GetCurrentValue(), chosen);
      EXPECT_FALSE(after.empty());
      EXPECT_NE(after, before);
      // The next frame draws the same without a further warning.
      Frame();
      EXPECT_EQ(WithoutTexts(s_AllDraws), WithoutTexts(after));
      EXPECT_EQ(Count(s_pShared->NewReports(), scattering), 0u);
    }
  }
  SelectScattering(0);
  Frame();
  SelectingPCFRunsIt();
}

// A preset of a technique that stays refused ("Variance soft", whose
// summed-area table is made by compute tasks) brings its own depth bias,
// 0.05 %, far too small for hard shadows. The fallback draws hard shadows
// with the hard preset's bias, written to the constant the shadows read,
// and shows what it draws: "Hard", that bias, the preset released. A
// change of another option keeps hard shadows, without a further warning.
TEST_F(GloamviewDirect3D9, TheFallbackTakesTheHardPresetsBiasAndShowsHard) {
  CGloamviewSettingManager &settings = Settings();
  const std::uint32_t kVarianceSoft = 3;
  {
    CUpdateScope frame;
    ASSERT_TRUE(
        settings.SelectOption(settings.SoftShadowPreset, kVarianceSoft, true));
  }
  // Its chain is never built: the option shows the hard shadows built in
  // its place, and the preset's bias holds until the frame's check.
  ASSERT_EQ(settings.ShadowTechnique.GetCurrentValue(), ORVSMT_HARD);
  ASSERT_EQ(settings.DepthBias.GetCurrentValue(), 0.0005f);
  const auto *bias = dynamic_cast<const CConstant<CScalarValue<4>> *>(
      ResolveComponentPath(s_pShared->Data.pRoot.get(),
                           CComponentPath("/Engine/ShadowDepthBias")));
  ASSERT_NE(bias, nullptr);
  ASSERT_EQ(bias->GetCurrentValue().Get(), 0.0005f);

  Frame();
  EXPECT_EQ(Warnings(), 1u);
  EXPECT_EQ(LibraryPath(), "/Definition/Shadow/HardShadowMapLibrary");
  EXPECT_EQ(settings.HardPresetDepthBias(), 0.005f);
  EXPECT_EQ(bias->GetCurrentValue().Get(), 0.005f);
  for (const CSetting *setting :
       {static_cast<const CSetting *>(&settings.ShadowTechnique),
        static_cast<const CSetting *>(&settings.DepthBias)})
    EXPECT_EQ(setting->GetSelectedOptionIndex(),
              setting->GetActiveOptionIndex())
        << setting->GetName();
  EXPECT_EQ(settings.ShadowTechnique.GetCurrentValue(), ORVSMT_HARD);
  EXPECT_EQ(settings.DepthBias.GetCurrentValue(), 0.005f);
  EXPECT_EQ(settings.SoftShadowPreset.GetActiveOptionIndex(), 0);

  {
    CUpdateScope frame;
    ASSERT_TRUE(settings.SelectOption(settings.ShadowMapResolution, 1, true));
  }
  Frame();
  EXPECT_EQ(Warnings(), 0u);
  EXPECT_EQ(settings.ShadowTechnique.GetCurrentValue(), ORVSMT_HARD);
  EXPECT_EQ(bias->GetCurrentValue().Get(), 0.005f);
}

TEST_F(GloamviewBrokenMediumD3D11, KeepsPCF) { ABrokenMediumKeepsPCF(); }
TEST_F(GloamviewBrokenMediumD3D9, KeepsPCF) { ABrokenMediumKeepsPCF(); }

// Last in each suite: the device goes after every object made from it.
TEST_F(GloamviewDirect3D9, TheDeviceIsReleasedLast) {
  EXPECT_EQ(ReferencesLeftAtTheEnd(), std::vector<std::string>{});
}
TEST_F(GloamviewDirect3D11, TheDeviceIsReleasedLast) {
  EXPECT_EQ(ReferencesLeftAtTheEnd(), std::vector<std::string>{});
}
TEST_F(GloamviewDirect3D9Program, TheDeviceIsReleasedLast) {
  EXPECT_EQ(ReferencesLeftAtTheEnd(), std::vector<std::string>{});
}

} // namespace gloamviewdirect3d9test
