// ShadowTechniquesTest.cpp: the shadow setup on the real default tree
// (Direct3D 11 stand-in, headless): the standard shadow definitions, every
// path the setup composes, every technique resolving, compiling and drawing
// one frame, and switching techniques at run time. The suite shares one
// tree; each case sets the technique it needs.
#include "tests/library/support/Checks.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/ShadowScene.h"
#include "tests/library/support/StandardShaderCheck.h"
#include "tests/library/support/TreeDump.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapEncoding.h"
#include "library/ShadowMapSetup.h"

#include "render/ShaderOutput.h"

#include "image/RenderTarget.h"

#include "framework/Context.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/VectorValue.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using librarytest::CompileCheckAt;
using librarytest::ResolveCheck;
using librarytest::SCompileResult;
using librarytest::SResolveFailure;

namespace {

// Runs the two shadow setup operations against a real component tree and checks what they leave
// behind: instance paths, shader compiles, recorded draws and remaining contexts. The fixture
// builds one tree per suite, and Switch moves it from one setting to the next inside an update
// scope. The frame cases derive expected shader outputs and views from the chain currently on the
// shadow map, then compare them with the draws the device recorded. Log checks rest on NewReports,
// which hands out just what was logged since its last call, so a case drains it before the step it
// wants to judge. Cases in a suite inherit the tree as the previous one left it and therefore
// switch to the technique they need.
const SSize kTechniqueResolution{256, 256};
const char *const kRoom = "/World/DefaultRoom";
const char *const kTechniqueLight = "/World/DefaultRoom/DirectionalLight";
const char *const kTechniqueShadowMap =
    "/World/DefaultRoom/DirectionalLightShadowMap";

// Takes the shadow map's path as a parameter so that the deep-copy case can name the copy's
// workload too. The default gives
// "/World/DefaultRoom/DirectionalLightShadowMap/ShadowMapPostProcessor/Workload", which exists
// just while a chain with a post-processor is set up.
std::string ChainWorkload(const std::string &shadowMap = kTechniqueShadowMap) {
  return shadowMap + "/ShadowMapPostProcessor/Workload";
}

// The shadow settings a program offers.
struct SSetting {
  // Must stay the first field and the one without a default: the cases write SSetting{10} to mean
  // code 10 with the other fields at their defaults.
  std::int32_t Technique;
  std::int32_t Quantization = 1;
  std::uint32_t SampleCount = 4;
  std::uint32_t KernelSize = 9;
  // Feeds both setup calls with opposite sense: the render chain receives it as is, the library
  // receives its negation as the split flag. Keeping one field for both stops a setting from
  // pairing a split chain with a single-target library.
  bool SingleTarget = true;
  bool Interpolated = true;
};

// gtest finds this operator through the argument's namespace and uses it in PrintToString, so a
// failure trace reads, for SSetting{10}, "code 10, quantization 1, 4 samples, kernel 9, single,
// interpolated".
std::ostream &operator<<(std::ostream &stream, const SSetting &s) {
  return stream << "code " << s.Technique << ", quantization " << s.Quantization
                << ", " << s.SampleCount << " samples, kernel " << s.KernelSize
                << (s.SingleTarget ? ", single" : ", split")
                << (s.Interpolated ? ", interpolated" : "");
}

class ShadowTechniques : public ::testing::Test {
protected:
  // What the cases share: the working directory, the log and the tree.
  using SShared = librarytest::SSharedTree;

  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static CRoot &Root() { return *s_pShared->Data.pRoot; }
  // Looks the component up by path on each call instead of keeping a pointer. The result is
  // dereferenced unchecked, so the suite's tree must exist and still hold the shadow map.
  static CParentComponent &ShadowMapComponent() {
    return *static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(kTechniqueShadowMap)));
  }
  static CParentComponent &Light() {
    return *static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(kTechniqueLight)));
  }
  // The warnings and errors logged since the last call.
  static std::vector<std::string> NewReports();
  // The two calls a program makes, in one update scope, with the
  // render-target manager running the chain's workload first (without a
  // chain, nothing of it).
  static void Switch(const SSetting &setting);

  // One pointer serves the plain suite and the parameterized suites derived from it. That works
  // because gtest runs suites one after another and each set-up is paired with a tear-down before
  // the next suite starts.
  static SShared *s_pShared;
};

ShadowTechniques::SShared *ShadowTechniques::s_pShared = nullptr;

void ShadowTechniques::SetUpTestSuite() {
  s_pShared = new SShared;
  CApplicationData &data = s_pShared->Data;
  // Opened before the first change and closed on return, so building the tree, listing the
  // workload and both setup calls fall into a single update. The workload can therefore be listed
  // before the chain that holds it is set up.
  CUpdateScope scope;
  librarytest::BuildShadowedTree(data, kTechniqueResolution);
  librarytest::ListWorkloadsBeforeTheScene(*data.pRoot, {ChainWorkload()});
  // The program's start: four unbounded moments.
  auto *shadowMap = static_cast<CParentComponent *>(ResolveComponentPath(
      data.pRoot.get(), CComponentPath(kTechniqueShadowMap)));
  // Uses the same values as the SSetting defaults: kernel 9, 16 bit, 4 samples, single target,
  // interpolated. Switching later to the start's technique with default fields thus brings back
  // this state.
  SetupShadowMapRenderChain(*shadowMap, ORVSMT_HAMBURGER_4_MOMENTS,
                            kTechniqueResolution, 9, ORVSMBD_16_BIT, 4, true);
  SetupShadowMapLibrary(
      shadowMap, ORVSMT_HAMBURGER_4_MOMENTS, ORVSMBD_16_BIT, 9, false, true,
      static_cast<CParentComponent *>(ResolveComponentPath(
          data.pRoot.get(), CComponentPath(kTechniqueLight))));
}

void ShadowTechniques::TearDownTestSuite() {
  delete s_pShared;
  // Resetting the pointer makes a use between suites fail on null rather than reach a deleted
  // tree; the next suite's set-up assigns a new one.
  s_pShared = nullptr;
}

std::vector<std::string> ShadowTechniques::NewReports() {
  return s_pShared->NewReports();
}

void ShadowTechniques::Switch(const SSetting &s) {
  // The scope lasts until the function returns, so the chain, the library and the workload list
  // change together. Callers can read reports and resolve components straight after Switch because
  // the update has closed by then.
  CUpdateScope scope;
  SetupShadowMapRenderChain(
      ShadowMapComponent(),
      static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(s.Technique),
      kTechniqueResolution, s.KernelSize,
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(s.Quantization), s.SampleCount,
      s.SingleTarget);
  SetupShadowMapLibrary(&ShadowMapComponent(),
                        static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(s.Technique),
                        static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(s.Quantization),
                        s.KernelSize, !s.SingleTarget, s.Interpolated,
                        &Light());
  // The list has to follow the technique: with ORVSMT_NONE there is no post-processor, and the
  // chain's workload path would name nothing. The helper is given an empty list in that case.
  librarytest::ListWorkloadsBeforeTheScene(
      Root(), s.Technique == ORVSMT_NONE
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{ChainWorkload()});
}

// ---------------------------------------------------------------------------
// The standard shadow definitions

std::size_t CountIf(const CParentComponent &parent,
                    const std::function<bool(const std::string &)> &test) {
  std::size_t count = 0;
  for (const SChildEntry &entry : parent.GetChildren())
    count += test(entry.Name) ? 1 : 0;
  return count;
}

TEST_F(ShadowTechniques, StandardDefinitions) {
  const auto *shadow = dynamic_cast<const CParentComponent *>(
      ResolveComponentPath(&Root(), CComponentPath("/Definition/Shadow")));
  ASSERT_NE(shadow, nullptr);
  const std::vector<SShadowMapEncoding> encodings =
      BuildStandardShadowMapEncodings();
  // Builds the exact names expected from the encodings, so the count further down matches whole
  // names and not a shared prefix.
  std::set<std::string> encodingRenderers;
  for (const SShadowMapEncoding &encoding : encodings)
    encodingRenderers.insert("ShadowMapRenderer" + encoding.Name);
  // The returned lambda keeps the bare character pointer, which is fine for the string literals
  // passed here but would dangle for a temporary string.
  const auto has = [](const char *part) {
    return [part](const std::string &name) {
      return name.find(part) != std::string::npos;
    };
  };
  const std::size_t processors = CountIf(*shadow, has("PostProcessor"));
  const std::size_t libraries = CountIf(*shadow, has("Library"));
  // Compares whole names because the encoding renderers begin with "ShadowMapRenderer" as well; a
  // substring test would count them among the plain ones.
  const std::size_t plain = CountIf(*shadow, [](const std::string &name) {
    return name == "ShadowMapRenderer" ||
           name == "DepthStencilShadowMapRenderer";
  });
  const std::size_t encoded = CountIf(*shadow, [&](const std::string &name) {
    return encodingRenderers.count(name) != 0;
  });
  const std::size_t resolves = CountIf(*shadow, has("ShadowMapResolve"));
  EXPECT_EQ(processors, 120u);
  EXPECT_EQ(libraries, 59u);
  EXPECT_EQ(plain, 2u);
  EXPECT_EQ(encoded, 13u);
  EXPECT_EQ(resolves, 52u);
  // Nothing else.
  EXPECT_EQ(shadow->GetChildren().size(), 120u + 59u + 2u + 13u + 52u);

  // The prefix-sum thread groups.
  const auto define = [&](const char *path) {
    const auto *found = dynamic_cast<const CDefine<CVectorValue<3, 2>> *>(
        ResolveComponentPath(&Root(), CComponentPath(path)));
    return found ? found->GetValue()->ToString() : std::string("<none>");
  };
  EXPECT_EQ(define("/Engine/PrefixSumThreadGroupSizeHorizontal"),
            (CVectorValue<3, 2>{1u, 32u, 1u}).ToString());
  EXPECT_EQ(define("/Engine/PrefixSumThreadGroupSizeVertical"),
            (CVectorValue<3, 2>{32u, 1u, 1u}).ToString());

  // "TNLOutput" ends with "Default", the encodings' elements and "Position";
  // the material shader has the encodings' outputs and no "Position".
  ASSERT_NO_FATAL_FAILURE(librarytest::ExpectTNLOutputTail(Root(), encodings));
  const auto *material =
      dynamic_cast<const CParentComponent *>(ResolveComponentPath(
          &Root(),
          CComponentPath(
              "/Definition/Model/MaterialShader/ShaderOutputCollection")));
  ASSERT_NE(material, nullptr);
  for (const SShadowMapEncoding &encoding : encodings)
    EXPECT_NE(dynamic_cast<const CShaderOutput *>(
                  FindChild(material, "ShadowMap" + encoding.Name)),
              nullptr)
        << encoding.Name;
  // The cast in the loop above turns both a missing child and a child of another type into null,
  // whereas this check wants no child of that name, whatever its type.
  EXPECT_EQ(FindChild(material, "Position"), nullptr);
}

// ---------------------------------------------------------------------------
// Every composed path

// Every instance the two operations place, over the whole setting space,
// instantiates a component of the real tree: renderers, resolves and
// post-processors below "/Definition/Shadow", libraries among its
// libraries. The operations run on a tree of their own, without contexts.
TEST_F(ShadowTechniques, EveryComposedPathResolves) {
  // The scratch tree receives the setup calls so that the shared tree keeps its technique; the
  // shared tree serves solely to look the collected paths up.
  CRoot scratch("Root");
  auto room = std::make_unique<CPlainParentComponent>("DefaultRoom");
  auto *light = static_cast<CParentComponent *>(
      room->AddChild(
          std::make_unique<CPlainParentComponent>("DirectionalLight"))
          ? FindChild(room.get(), "DirectionalLight")
          : nullptr);
  auto *shadowMap = static_cast<CParentComponent *>(
      room->AddChild(std::make_unique<CShadowMap>("DirectionalLightShadowMap"))
          ? FindChild(room.get(), "DirectionalLightShadowMap")
          : nullptr);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(shadowMap, nullptr);
  // Moving the room hands over ownership but does not relocate the components, so the light and
  // shadowMap pointers taken earlier stay valid as long as scratch lives.
  ASSERT_TRUE(scratch.AddChild(std::move(room)));

  // A set, because many settings compose the same path: sample count or kernel often changes just
  // one of the instances. The later library count depends on this, as it counts distinct
  // definitions.
  std::set<std::string> composed;
  std::size_t settings = 0;
  // Looks at direct children only and skips those that are not path instantiators, such as
  // parameters or cameras. It records the definition path an instance points to, not the place
  // where the instance sits.
  const auto collect = [&](const CParentComponent &parent) {
    for (const SChildEntry &entry : parent.GetChildren())
      if (const auto *instance =
              dynamic_cast<const CPathInstantiator *>(entry.Child))
        composed.insert(instance->GetPath().ToString());
  };
  // Every row of the table and one code without a row on each side: a new
  // row's library must name a definition.
  for (std::int32_t technique = ORVSMT_NONE - 1; technique <= ORVSMT_COUNT;
       ++technique)
    for (std::int32_t quantization = ORVSMBD_8_BIT;
         quantization <= ORVSMBD_COUNT; ++quantization)
      for (std::uint32_t samples : {1u, 2u, 4u, 8u})
        for (std::uint32_t kernel : {1u, 5u, 7u, 9u, 15u})
          for (bool single : {true, false})
            for (bool split : {true, false})
              for (bool interpolated : {true, false}) {
                // The calls run again and again on the same two components, so each setting
                // replaces the one before. Single and split vary independently here, which also
                // covers pairs that Switch never produces.
                SetupShadowMapRenderChain(
                    *shadowMap,
                    static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(technique),
                    kTechniqueResolution, kernel,
                    static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(quantization),
                    samples, single);
                // Success is required for codes without a row too, ORVSMT_NONE - 1 and
                // ORVSMT_COUNT included. An assertion rather than an expectation keeps one broken
                // code from repeating its failure across thousands of settings.
                ASSERT_TRUE(SetupShadowMapLibrary(
                    shadowMap,
                    static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(technique),
                    static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(quantization), kernel,
                    split, interpolated, light));
                collect(*shadowMap);
                collect(*light);
                ++settings;
              }
  // Guards against loop bounds that silently skip settings. Both outer loops include their upper
  // bound: techniques run from -1 to ORVSMT_COUNT, which is ORVSMT_COUNT + 2 values, and
  // quantizations from 0 to ORVSMBD_COUNT, which is one more than the count. Samples, kernels and
  // the three flags add 4 * 5 * 2 * 2 * 2 = 160 settings per pair.
  EXPECT_EQ(settings, (ORVSMT_COUNT + 2u) * (ORVSMBD_COUNT + 1u) * 4u * 5u *
                          2u * 2u * 2u);

  std::vector<std::string> missing;
  std::size_t libraries = 0;
  for (const std::string &path : composed) {
    const CComponent *component =
        ResolveComponentPath(&Root(), CComponentPath(path));
    // A path must pass both tests: one that resolves somewhere else in the tree is reported as
    // missing as well.
    if (!component || !path.starts_with("/Definition/Shadow/"))
      missing.push_back(path);
    libraries += path.find("Library") != std::string::npos ? 1 : 0;
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  // Every library but the base libraries, the non-optimized moment ones and
  // the optimized soft moment ones over float tables (no quantization
  // builds float tables) is selected: 59 - 2 - 19 - 6.
  EXPECT_EQ(libraries, 32u);
  // Two plain and every encoding renderer but the plain moment ones.
  EXPECT_GT(composed.size(), libraries);
}

// ---------------------------------------------------------------------------
// Techniques rendering one frame

// The shader outputs that the chain's passes compile.
std::vector<std::string> PassOutputs(const CParentComponent &shadowMap) {
  const std::string root = std::string(kTechniqueShadowMap) + "/";
  std::vector<std::string> outputs;
  if (FindChild(&shadowMap, "ShadowMapResolve"))
    outputs.push_back(root + "ShadowMapResolve/ShaderOutput");
  const std::string processor =
      static_cast<const CPathInstantiator *>(
          FindChild(&shadowMap, "ShadowMapPostProcessor"))
          ->GetPath()
          .ToString();
  for (const char *pass : {"HorizontalFilter", "VerticalFilter"}) {
    // Gaussian filters draw through a pixel-side "Shader", summed-area tables through a
    // "ComputeShader". A post-processor whose path has neither word adds no output, so just the
    // resolve, if present, is compiled.
    if (processor.find("Gaussian") != std::string::npos)
      outputs.push_back(root + "ShadowMapPostProcessor/" + pass +
                        "/Shader/ShaderOutputCollection/Default");
    if (processor.find("SummedAreaTable") != std::string::npos)
      outputs.push_back(root + "ShadowMapPostProcessor/" + pass +
                        "/ComputeShader/ShaderOutputCollection/Default");
  }
  return outputs;
}

// The views that the chain's colour and compute passes write, in
// dependency order; " Dispatch" marks compute passes.
std::vector<std::string> ChainViews(CApplicationData &data,
                                    const CParentComponent &shadowMap) {
  const std::string root = std::string(kTechniqueShadowMap) + "/";
  std::vector<std::string> views;
  // The renderer contributes a view only if its "ShadowMap0" is a CSmart2DRenderTarget. For a
  // renderer without such a target, the first expected view comes from the resolve or the filter.
  if (const auto *renderer = static_cast<const CParentComponent *>(
          FindChild(&shadowMap, "ShadowMapRenderer")))
    if (dynamic_cast<const CSmart2DRenderTarget *>(
            FindChild(renderer, "ShadowMap0")))
      views.push_back(librarytest::TargetView(
          data, root + "ShadowMapRenderer/ShadowMap0", false));
  if (FindChild(&shadowMap, "ShadowMapResolve"))
    views.push_back(librarytest::TargetView(
        data, root + "ShadowMapResolve/ShadowMap0", false));
  const auto *processor = static_cast<const CParentComponent *>(
      FindChild(&shadowMap, "ShadowMapPostProcessor"));
  // Decides both the kind of view to ask for and the suffix: table passes are dispatches writing
  // unordered access views, the other filters are draws into render targets.
  const bool table = static_cast<const CPathInstantiator *>(processor)
                         ->GetPath()
                         .ToString()
                         .find("SummedAreaTable") != std::string::npos;
  // Horizontal comes before vertical because the second pass reads the first one's result. The
  // order of this vector is what the frame is compared with, so new passes must be added in the
  // order they run.
  if (FindChild(processor, "RenderTargetHorizontal0"))
    for (const char *direction : {"Horizontal", "Vertical"})
      views.push_back(
          librarytest::TargetView(data,
                                  root + "ShadowMapPostProcessor/RenderTarget" +
                                      direction + "0",
                                  table) +
          (table ? " Dispatch" : ""));
  return views;
}

// Every code at single target, 4 samples, kernel 9, 16 bit, interpolated;
// the codes with split libraries also split, the soft-shadow codes also
// with integer tables, and a few at one sample; in three groups, each on a
// tree of its own.
struct SSettingGroup {
  const char *Name;
  std::vector<SSetting> Settings;
};

std::ostream &operator<<(std::ostream &stream, const SSettingGroup &group) {
  return stream << group.Name;
}

// gtest evaluates this while registering the parameterized tests, before a suite has built its
// tree, so it may use the technique table but not s_pShared.
std::vector<SSettingGroup> RenderedSettings() {
  std::vector<SSettingGroup> groups = {
      {"DepthAndFiltering", {}}, {"Moments", {}}, {"Soft", {}}};
  for (std::int32_t code = ORVSMT_HARD; code < ORVSMT_COUNT; ++code) {
    // The grouping relies on the order of the enumerators: codes up to ORVSMT_EXPONENTIAL_VARIANCE
    // go to group 0, further ones up to ORVSMT_PCSS to group 1, the rest to group 2. Inserting a
    // code in the middle moves it into whichever range encloses it.
    std::vector<SSetting> &settings =
        groups[code <= ORVSMT_EXPONENTIAL_VARIANCE ? 0
               : code <= ORVSMT_PCSS               ? 1
                                                   : 2]
            .Settings;
    settings.push_back({code});
    const SShadowTechnique &row =
        GetShadowTechnique(static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(code));
    // The variants add to the default setting. A row with both Split and SummedAreaTable is
    // rendered three times: default, split, and with quantization 3; the two variants are not
    // combined.
    if (row.Split) {
      SSetting split{code};
      split.SingleTarget = false;
      settings.push_back(split);
    }
    if (row.SummedAreaTable) {
      SSetting integer{code};
      integer.Quantization = 3;
      settings.push_back(integer);
    }
  }
  // One sample: the resolve reads a plain depth texture.
  for (std::int32_t code : {5, 10, 15}) {
    SSetting single{code};
    single.SampleCount = 1;
    // These go to the last group whatever range their code belongs to, so code 5 at one sample
    // runs on the "Soft" tree.
    groups[2].Settings.push_back(single);
  }
  return groups;
}

class ShadowTechniqueFrames
    : public ShadowTechniques,
      public ::testing::WithParamInterface<SSettingGroup> {};

TEST_P(ShadowTechniqueFrames, Render) {
  CApplicationData &data = s_pShared->Data;
  ID3D11Device *device = librarytest::NativeDeviceOf(data);
  apptest::CTestWindowApplicationContext *application =
      librarytest::ApplicationContextOf(data);
  ASSERT_NE(device, nullptr);
  ASSERT_NE(application, nullptr);
  // Drops what building the tree logged, so the first setting is judged by its own reports.
  NewReports();
  for (const SSetting &setting : GetParam().Settings) {
    SCOPED_TRACE(::testing::PrintToString(setting));
    // The settings of a group run in sequence on one tree, so each step also tests the change from
    // the setting before it, and reordering the list changes which transitions are covered.
    Switch(setting);
    EXPECT_EQ(NewReports(), std::vector<std::string>{});

    // Everything the chain and the lit shader hold resolves.
    const std::vector<SResolveFailure> chain =
        ResolveCheck(ShadowMapComponent());
    // The helper filters out failures that are accepted here, but the message prints the
    // unfiltered list to show the whole picture.
    EXPECT_TRUE(librarytest::WithoutUnreadSourceHelpers(chain).empty())
        << ::testing::PrintToString(chain);
    const std::vector<SResolveFailure> lit =
        librarytest::LitShaderResolveFailures(Root());
    EXPECT_TRUE(lit.empty()) << ::testing::PrintToString(lit);

    // The passes and the model shaders compile with nothing logged.
    std::vector<std::string> outputs = PassOutputs(ShadowMapComponent());
    outputs.push_back(std::string(librarytest::kLitShader) +
                      "/ShaderOutputCollection/Default");
    outputs.push_back(
        "/World/Model/BaseShader/ShaderOutputCollection/Position");
    // Split rendering has the models write the encoding through their own shaders, so the base
    // shader and the material shader each need one more output compiled.
    if (!setting.SingleTarget) {
      const std::string renderer =
          static_cast<const CPathInstantiator *>(
              FindChild(&ShadowMapComponent(), "ShadowMapRenderer"))
              ->GetPath()
              .ToString();
      // 17 is the length of "ShadowMapRenderer"; what follows it in the definition path is the
      // encoding's name, which is also the ending of the matching shader output.
      const std::string encoding =
          renderer.substr(renderer.find("ShadowMapRenderer") + 17);
      for (const char *shader : {"/World/Model/BaseShader",
                                 "/World/Model/Material/Material0/Shader"})
        outputs.push_back(std::string(shader) +
                          "/ShaderOutputCollection/ShadowMap" + encoding);
    }
    for (const std::string &path : outputs) {
      const SCompileResult result =
          CompileCheckAt(Root(), path, *s_pShared->Log);
      EXPECT_EQ(result.Causes, "") << path << ": " << result;
      EXPECT_TRUE(result.Logged.empty()) << path << ": " << result;
    }

    // One frame runs the chain's passes first, in dependency order.
    const std::vector<std::string> expected =
        ChainViews(data, ShadowMapComponent());
    // A target that could not be looked up shows as an empty string, or as " Dispatch" when the
    // table suffix was appended to nothing; hence the test for a leading blank. Without it, a
    // wrong path would surface as a confusing order mismatch.
    for (const std::string &view : expected)
      ASSERT_FALSE(view.empty() || view[0] == ' ')
          << ::testing::PrintToString(expected);
    // Discards calls recorded by earlier settings and checks, leaving only this frame's draws to
    // compare.
    platform::testing::ClearD3D11Record(device);
    EXPECT_TRUE(application->RenderFrame());
    std::vector<std::string> written;
    for (const platform::testing::SD3D11Draw &draw :
         platform::testing::RecordedD3D11Draws(device)) {
      for (const std::string &problem : draw.problems)
        ADD_FAILURE() << draw.call << ": " << problem;
      // Render targets take precedence; unordered access views are consulted when none is bound,
      // which is how compute passes are identified.
      std::string view = librarytest::FirstView(draw.renderTargets);
      if (view.empty())
        view = librarytest::FirstView(draw.unorderedAccessViews);
      // Depth-only draws (the depth renderer) write no colour view.
      if (view.empty())
        continue;
      const std::string entry =
          view + (draw.call.rfind("Dispatch", 0) == 0 ? " Dispatch" : "");
      // Collapses consecutive writes to the same view, since one pass may take several draws: A,
      // A, B becomes A, B. A return to an earlier view is kept, so A, B, A stays three entries and
      // a wrong order still shows.
      if (written.empty() || written.back() != entry)
        written.push_back(entry);
    }
    // Strictly greater, because the scene must write something after the chain. It also has to be
    // fatal: the range built next would run past the end of a shorter vector.
    ASSERT_GT(written.size(), expected.size())
        << ::testing::PrintToString(written);
    EXPECT_EQ(std::vector<std::string>(written.begin(),
                                       written.begin() + expected.size()),
              expected)
        << ::testing::PrintToString(written);
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
  }
}

// gtest builds test names from this, so group names must be unique and limited to letters and
// digits, without blanks.
std::string GroupName(const ::testing::TestParamInfo<SSettingGroup> &info) {
  return info.param.Name;
}

// One suite, and so one tree, per group.
INSTANTIATE_TEST_SUITE_P(DepthAndFiltering, ShadowTechniqueFrames,
                         ::testing::Values(RenderedSettings()[0]), GroupName);
INSTANTIATE_TEST_SUITE_P(Moments, ShadowTechniqueFrames,
                         ::testing::Values(RenderedSettings()[1]), GroupName);
INSTANTIATE_TEST_SUITE_P(Soft, ShadowTechniqueFrames,
                         ::testing::Values(RenderedSettings()[2]), GroupName);

// ---------------------------------------------------------------------------
// Switching

// Every context of the tree below the component, by path.
void CollectContexts(const CComponent &component,
                     std::set<std::string> &paths) {
  if (!component.GetContexts().empty())
    paths.insert(component.GetPathString());
  if (const auto *parent = dynamic_cast<const CParentComponent *>(&component))
    for (const SChildEntry &entry : parent->GetChildren())
      CollectContexts(*entry.Child, paths);
}

TEST_F(ShadowTechniques, SwitchingLeavesNoContextBehind) {
  CApplicationData &data = s_pShared->Data;
  NewReports();
  std::set<std::string> before;
  CollectContexts(Root(), before);
  // Zero, the code for no technique, has to come last: the checks after the loop expect a tree
  // from which the chain and library have been removed. The two before it leave different chains
  // to clean up.
  for (const std::int32_t code : {10, 15, 0}) {
    SCOPED_TRACE(code);
    SSetting setting{code};
    Switch(setting);
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
    EXPECT_TRUE(librarytest::ApplicationContextOf(data)->RenderFrame());
    EXPECT_EQ(NewReports(), std::vector<std::string>{});
  }
  // Nothing of the chains is left, on the shadow map or in the shaders.
  std::vector<std::string> names;
  for (const SChildEntry &entry : ShadowMapComponent().GetChildren())
    names.push_back(entry.Name);
  // Vector equality also fixes the order of the children, so adding a permanent child to the
  // shadow map means updating this list.
  EXPECT_EQ(names, (std::vector<std::string>{"KernelSizeParameter",
                                             "ShadowMapCamera"}));
  std::set<std::string> after;
  CollectContexts(Root(), after);
  // Searches for the names anywhere in the path, which also catches contexts left inside shaders
  // and not just those below the shadow map.
  for (const std::string &path : after) {
    EXPECT_EQ(path.find("ShadowMapRenderer"), std::string::npos) << path;
    EXPECT_EQ(path.find("ShadowMapPostProcessor"), std::string::npos) << path;
    EXPECT_EQ(path.find("ShadowMapLibrary"), std::string::npos) << path;
  }
  EXPECT_EQ(librarytest::ContextAt(data, std::string(kTechniqueLight) +
                                             "/ShadowMapLibrary"),
            nullptr);
  // And back: the start's technique resolves again.
  Switch(SSetting{10});
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
  const std::vector<SResolveFailure> lit =
      librarytest::LitShaderResolveFailures(Root());
  EXPECT_TRUE(lit.empty()) << ::testing::PrintToString(lit);
}

// A kernel size without a standard Gaussian composes a path that names no
// definition: the post-processor's instance fails with the framework's
// instantiator error, the frame's dependencies with it, and nothing
// crashes; the next setting recovers.
TEST_F(ShadowTechniques, KernelOutsideTheStandardListsFailsInTheInstantiator) {
  NewReports();
  SSetting outside{10};
  // 3 is outside the kernel sizes the path test covers (1, 5, 7, 9 and 15), and everything else
  // stays at the defaults, so the post-processor's path is the one thing that cannot resolve.
  outside.KernelSize = 3;
  Switch(outside);
  // Besides requiring a report, this call empties the log, so the expected errors do not count
  // against the recovery below.
  EXPECT_FALSE(NewReports().empty());
  const std::string processor =
      std::string(kTechniqueShadowMap) + "/ShadowMapPostProcessor";
  bool unknown = false;
  // Other components fail along with the post-processor, so the loop looks for one failure that
  // has both the processor's own path and the message naming it. A dependent that merely quotes
  // the message does not satisfy the test.
  for (const SResolveFailure &failure : ResolveCheck(ShadowMapComponent()))
    unknown =
        unknown || (failure.Path == processor &&
                    failure.Causes.find("The instantiated component for "
                                        "the instantiator context at " +
                                        processor + " is currently unknown.") !=
                        std::string::npos);
  EXPECT_TRUE(unknown);

  Switch(SSetting{10});
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
  const std::vector<SResolveFailure> chain = ResolveCheck(ShadowMapComponent());
  EXPECT_TRUE(librarytest::WithoutUnreadSourceHelpers(chain).empty())
      << ::testing::PrintToString(chain);
  EXPECT_TRUE(
      librarytest::ApplicationContextOf(s_pShared->Data)->RenderFrame());
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
}

// A deep copy of the shadow map keeps its chain and resolves as the
// original does.
TEST_F(ShadowTechniques, DeepCopyResolvesLikeTheOriginal) {
  Switch(SSetting{15});
  NewReports();
  {
    CUpdateScope scope;
    std::unique_ptr<CComponent> copy(CloneComponent(&ShadowMapComponent()));
    ASSERT_NE(copy, nullptr);
    // Renamed while still detached, so that it enters the room under a path of its own instead of
    // sharing the original's.
    copy->SetName("DirectionalLightShadowMapCopy");
    static_cast<CParentComponent *>(
        ResolveComponentPath(&Root(), CComponentPath(kRoom)))
        ->AddChild(std::move(copy));
    // The copy renders too.
    librarytest::ListWorkloadsBeforeTheScene(
        Root(), {ChainWorkload(),
                 ChainWorkload(std::string(kTechniqueShadowMap) + "Copy")});
  }
  // Ownership passed to the room with AddChild and the unique_ptr is now empty, so the copy is
  // looked up again by path. This happens after the scope has closed, when the copy is part of the
  // updated tree.
  auto *copy = static_cast<CParentComponent *>(ResolveComponentPath(
      &Root(), CComponentPath(std::string(kTechniqueShadowMap) + "Copy")));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(dynamic_cast<CShadowMap *>(copy), nullptr);
  std::vector<std::string> original =
      librarytest::DumpTree(ShadowMapComponent());
  std::vector<std::string> copied = librarytest::DumpTree(*copy);
  // The first entry of each dump is left out, as it stands for the shadow map itself, whose name
  // differs by design; the entries below must match in content and order.
  original.erase(original.begin());
  copied.erase(copied.begin());
  EXPECT_EQ(copied, original);
  std::vector<SResolveFailure> originalFailures =
      ResolveCheck(ShadowMapComponent());
  std::vector<SResolveFailure> copyFailures = ResolveCheck(*copy);
  for (SResolveFailure &failure : copyFailures) {
    // The 4 covers "Copy": the prefix ".../DirectionalLightShadowMapCopy" is replaced by
    // ".../DirectionalLightShadowMap", after which a failure inside the copy has the same path as
    // its counterpart in the original.
    failure.Path.replace(0, std::string(kTechniqueShadowMap).size() + 4,
                         kTechniqueShadowMap);
    // Causes may quote full paths, as the instantiator's message does, and would differ for that
    // reason alone. Clearing them on both sides leaves the failing paths as the thing compared.
    failure.Causes.clear();
  }
  for (SResolveFailure &failure : originalFailures)
    failure.Causes.clear();
  EXPECT_EQ(::testing::PrintToString(copyFailures),
            ::testing::PrintToString(originalFailures));
  EXPECT_TRUE(librarytest::WithoutUnreadSourceHelpers(copyFailures).empty())
      << ::testing::PrintToString(copyFailures);
  {
    CUpdateScope scope;
    // Takes the copy's workload off the list before the copy is deleted, in the same scope, so the
    // update does not meet a listed path whose component is gone. It also returns the shared tree
    // to one shadow map for later cases.
    librarytest::ListWorkloadsBeforeTheScene(Root(), {ChainWorkload()});
    delete copy;
  }
  EXPECT_EQ(NewReports(), std::vector<std::string>{});
}

} // namespace
