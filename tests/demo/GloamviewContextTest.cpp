// GloamviewContextTest.cpp: the demonstration's application context on its
// own tree (fixture libraries, recording Direct3D 11 device, headless
// window): the compile with its settings, camera and bindings, the camera
// round trip, and what every setting change rebuilds.
#include "demo/GloamviewContext.h"
#include "demo/DirectionFromAngles.h"
#include "demo/Gloamview.h"
#include "demo/GloamviewData.h"
#include "demo/GloamviewSettingManager.h"

#include "tests/demo/support/GloamviewTree.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/support/ComponentArchives.h"
#include "tests/support/ContextTree.h"

#include "library/CameraDefinition.h"
#include "library/Model.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/ShaderOutputCollection.h"

#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/Device.h"
#include "render/Renderer.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/FirstLoggedError.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;
using SChoice = std::pair<const char *, const char *>; // setting, option

const char *const kShadowMap = "/World/DefaultRoom/DirectionalLightShadowMap";
const char *const kLight = "/World/DefaultRoom/DirectionalLight";
const char *const kIntegrator =
    "/World/ParticipatingMedia/DirectionalLightScatteringIntegrator";

// The default option indices of the setting table.
const std::vector<std::int32_t> kDefaults = {
    0, 3, 0, 7, -1, 5, 0, 2, 1, 2, 3, 1, 1, 6, 1, 0, 1, 0, 2, 4, 4, 0, 3, 0};

// A camera whose context compiles whatever its matrices are.
class CLenientCameraContext : public CCameraContext {
public:
  // Succeeds without looking at the bound values, so a camera whose "matrices" are scalars still
  // reaches the compiled state and the failure is left to whoever reads them.
  bool DoCompile() override { return true; }
  void DoDecompile() override {}
  bool DoRegister() override { return true; }
  void DoUnregister() override {}
};

// Shares the binding table of CCameraDefinition, so it takes the same references as a real camera,
// but derives from CParentComponent and supplies the lenient context in place of the definition's
// own.
class CLenientCamera : public CParentComponent {
public:
  explicit CLenientCamera(const std::string &name) : CParentComponent(name) {}
  const CBindingTable &GetBindingTable() const override {
    return CCameraDefinition::GetStaticBindingTable();
  }
  CContext *CreateContext() override { return new CLenientCameraContext(); }
};

// Counts the compiles of its context, which binds "Watched" with changes
// propagated.
class CCompileCounter : public CParentComponent {
public:
  class CCounterTable : public CBindingTable {
  public:
    CCounterTable() : Watched("Watched", false, ORVCS_DEFINED, true) {
      // The table gets the address of its own member, so a CCounterTable must stay where it was
      // built; a copy would still point into the original.
      AddBinding(&Watched);
    }
    CTypedBinding<CContext, CComponent> Watched;
  };
  class CCounterContext : public CContext {
  public:
    bool DoCompile() override {
      ++nCompiles;
      return true;
    }
  };
  explicit CCompileCounter(const std::string &name) : CParentComponent(name) {}
  // A superseded target lowers the context, and the registration raises
  // it again when the outermost scope closes.
  bool RequiresRegistration() const override { return true; }
  const CBindingTable &GetBindingTable() const override {
    // One table serves the counters for the rest of the program; being static, it keeps the
    // returned reference and the binding registered by address valid after the call.
    static CCounterTable table;
    return table;
  }
  CContext *CreateContext() override { return new CCounterContext(); }
  // Shared by the counters and not reset between cases, so a case sets it to 0 just before the
  // part it measures.
  static inline int nCompiles = 0;
};

// The tree is built once for the suite and shared by its cases, so a case that changes the camera,
// a reference or the children has to put them back. SetUp resets the option indices alone: since
// it does not apply them, the components can still hold what an earlier case applied.
class GloamviewApplication : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_pShared = demotest::NewGloamviewTree(); }
  static void TearDownTestSuite() {
    delete s_pShared;
    s_pShared = nullptr;
  }
  void SetUp() override {
    // The raise comes first because Settings() goes through the context's setting manager, which
    // is null while the context is below compiled.
    ASSERT_EQ(Raise(), "");
    // Every case starts from the defaults, selected without applying.
    ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
  }

  static CRoot &Root() { return *s_pShared->Data.pRoot; }
  template <class T> static T *At(const std::string &path) {
    // A component of another class gives null, just like a null result of the path lookup, so
    // tests can also use this to check a type.
    return dynamic_cast<T *>(
        ResolveComponentPath(&Root(), CComponentPath(path)));
  }
  static CGloamview &Application() {
    return *At<CGloamview>("/Engine/Application");
  }
  static CGloamviewContext *Context() {
    return dynamic_cast<CGloamviewContext *>(
        librarytest::ContextAt(s_pShared->Data, "/Engine/Application"));
  }
  // The reference is good until the next recompile, which deletes the manager and makes another.
  // Helpers therefore fetch it anew instead of keeping it.
  static CGloamviewSettingManager &Settings() {
    return *Context()->GetSettingManager();
  }
  static std::string Raise() {
    // Returns the failure as text, "" for success, so that a failed assertion prints the reason.
    return librarytest::RaiseAt(s_pShared->Data, "/Engine/Application",
                                ORVCS_COMPILED);
  }
  // A compile from scratch: the context goes back to resolved, and its
  // registration raises it again when the scope closes.
  static std::string Recompile() {
    {
      CUpdateScope scope;
      Context()->LowerState(ORVCS_RESOLVED);
    }
    // The context was already raised when the scope closed, but that raise hands nothing back;
    // this one returns its failure text to the caller.
    return Raise();
  }
  static const CMatrixValue<4, 4, 4> &CameraValue() {
    return At<CMatrixConstant>("/World/DefaultRoom/Camera/ViewToWorldSpace")
        ->GetCurrentValue();
  }

  static CSetting &Setting(const std::string &name) {
    // Matches the whole name. An unknown name throws, which GoogleTest reports as a failure of the
    // case, so a misspelt setting in a table cannot pass unnoticed.
    for (CSetting *setting : Settings().GetSettings())
      if (setting->GetName() == name)
        return *setting;
    throw std::runtime_error("no setting " + name);
  }
  // The option texts, read from the setting's line with all options.
  static std::vector<std::string> OptionTexts(const CSetting &setting) {
    // The line is split after the first ": " at each ", ", and the first word of an item is
    // dropped: "0 Off, 1 32 bit (uint)" gives "Off" and "32 bit (uint)". An option text may hold
    // spaces but not ", ".
    const std::string line = setting.GetText(true);
    std::vector<std::string> texts;
    std::size_t start = line.find(": ") + 2;
    while (start < line.size()) {
      std::size_t end = line.find(", ", start);
      // The last item has no separator after it; taking the line's end here puts the next start
      // two past the size, which ends the loop.
      if (end == std::string::npos)
        end = line.size();
      const std::string item = line.substr(start, end - start);
      texts.push_back(item.substr(item.find(' ') + 1));
      start = end + 2;
    }
    return texts;
  }
  // The text of the option the HUD line shows. Just the first word after ": " is cut, so a text
  // with spaces such as "15·15 (σ=4.3)" comes back whole. This is what is displayed, which can
  // differ from the option last selected when a combination is not possible.
  static std::string Shown(const std::string &name) {
    const std::string line = Setting(name).GetText(false);
    const std::string item = line.substr(line.find(": ") + 2);
    return item.substr(item.find(' ') + 1);
  }
  // Looks the option up by its text, so the tables of the tests stay readable and do not depend on
  // the order of the options.
  static std::uint32_t Index(const SChoice &choice) {
    const std::vector<std::string> texts = OptionTexts(Setting(choice.first));
    for (std::uint32_t i = 0; i != texts.size(); ++i)
      if (texts[i] == choice.second)
        return i;
    throw std::runtime_error(std::string("no option ") + choice.second);
  }
  // Through the manager, as the hotkeys select, inside the frame's scope.
  static void Select(const SChoice &choice, bool apply) {
    // When the caller already holds a scope, this one is nested and the updates wait for the outer
    // one to close. A failing ASSERT_TRUE leaves this helper but not the test that called it.
    CUpdateScope frame;
    ASSERT_TRUE(
        Settings().SelectOption(Setting(choice.first), Index(choice), apply))
        << choice.first << ": " << choice.second;
  }

  static librarytest::SSharedTree *s_pShared;
};

librarytest::SSharedTree *GloamviewApplication::s_pShared = nullptr;

// The text a reference added with this path holds.
std::string ReferenceText(const std::string &path) {
  // The path goes through a CReference and back to text, as in ChildReference, so that comparing
  // the two results does not depend on how a path was spelled when it was added.
  CPlainParentComponent scratch("Scratch");
  scratch.AddReferenceString("Reference", path);
  return static_cast<CReference *>(FindChild(&scratch, "Reference"))
      ->GetPath()
      .ToString();
}

std::string ChildReference(const CParentComponent *parent,
                           const std::string &name) {
  // A null parent, a missing child and a child that is no reference all give "none", which lets a
  // test expect "none" for a reference that was taken away.
  const auto *reference = dynamic_cast<const CReference *>(
      parent ? FindChild(parent, name) : nullptr);
  return reference ? reference->GetPath().ToString() : "none";
}

// The chain children of the shadow map and the light's library, as archive
// text.
std::string ChainText(const CParentComponent &shadowMap,
                      const CParentComponent &light) {
  std::string text;
  for (const char *name :
       {"ShadowMapRenderer", "ShadowMapResolve", "WorkloadBeforePostProcess",
        "ShadowMapPostProcessor"}) {
    // A stage that does not exist is written as "none" instead of being left out, so a chain that
    // lacks a stage cannot compare equal to one that has it.
    const CComponent *child = FindChild(&shadowMap, name);
    text += std::string(name) + ": " +
            (child ? testsupport::WriteText(child) : "none") + "\n";
  }
  const CComponent *library = FindChild(&light, "ShadowMapLibrary");
  return text +
         "library: " + (library ? testsupport::WriteText(library) : "none");
}

// What the builders make of the given parameters, on a tree of their own
// with the same paths.
struct SBuilt {
  // Technique and Quantization are cast to the builders' enumerations in ReferenceChain. The value
  // {2, 9, 1, 1, true} reads as technique 2, kernel 9, quantization 1, one sample and a single
  // target.
  std::int32_t Technique;
  // The kernel handed to the builders, which can be smaller than the chosen one: a chosen 65 or 27
  // arrives here as 15.
  std::uint32_t Kernel;
  std::int32_t Quantization;
  std::uint32_t Samples;
  bool SingleTarget;
};

std::string ReferenceChain(const SBuilt &built, SSize resolution,
                           bool interpolated) {
  // The names repeat those of kShadowMap and kLight, because the archive text that is compared can
  // contain paths. The light can be a plain parent, since ChainText reads nothing of it but its
  // ShadowMapLibrary child.
  CRoot root("Root");
  auto *world = testsupport::AddChildTo(
      root, std::make_unique<CPlainParentComponent>("World"));
  auto *room = testsupport::AddChildTo(
      *world, std::make_unique<CPlainParentComponent>("DefaultRoom"));
  auto *shadowMap = testsupport::AddChildTo(
      *room, std::make_unique<CShadowMap>("DirectionalLightShadowMap"));
  auto *light = testsupport::AddChildTo(
      *room, std::make_unique<CPlainParentComponent>("DirectionalLight"));
  SetupShadowMapRenderChain(
      *shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(built.Technique),
      resolution, built.Kernel,
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(built.Quantization), built.Samples,
      built.SingleTarget);
  // The chain takes the single-target flag as it is and the library takes its opposite; passing
  // the same value to both would describe two different layouts of one map.
  SetupShadowMapLibrary(
      shadowMap, static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(built.Technique),
      static_cast<ORV_SHADOW_MAP_BIT_DEPTH>(built.Quantization), built.Kernel,
      !built.SingleTarget, interpolated, light);
  return ChainText(*shadowMap, *light);
}

std::string IntegratorText(const CParentComponent &integrator) {
  // Compares the built child alone and not the integrator around it, so the reference integrator
  // may have another name and need not be in a tree.
  const CComponent *child = FindChild(&integrator, "Integrator");
  return child ? testsupport::WriteText(child) : "none";
}

TEST_F(GloamviewApplication, FirstCompileStoresTheDefaultsAndAppliesNothing) {
  // Applying would rewire the batch (HUD) and add defines (thread groups).
  const std::string sprite = testsupport::WriteText(At<CComponent>("/View"));
  const std::vector<std::string> engine =
      testsupport::ChildNames(*At<CParentComponent>("/Engine"));
  // An empty list is what makes this a first compile: the context then writes the defaults into
  // the application instead of reading choices from it.
  Application().StoredSettings.clear();
  ASSERT_EQ(Recompile(), "");
  EXPECT_EQ(Application().StoredSettings, kDefaults);
  std::vector<std::int32_t> selected = kDefaults;
  // The stored list keeps the table's own entry for this preset, while the selection read back has
  // 0 there, the option shown as "Custom". The expected list is therefore the defaults with this
  // one entry replaced.
  selected[CGloamviewSettingManager::kSoftShadowPresetPosition] = 0;
  EXPECT_EQ(Settings().GetCurrentOptionIndices(), selected);
  EXPECT_EQ(Shown("Soft shadow preset"), "Custom");
  EXPECT_EQ(testsupport::WriteText(At<CComponent>("/View")), sprite);
  EXPECT_EQ(testsupport::ChildNames(*At<CParentComponent>("/Engine")), engine);

  // The camera of the tree.
  EXPECT_NEAR(Context()->GetYaw(), -0.84823006f, 1e-6f);
  EXPECT_NEAR(Context()->GetPitch(), 0.0f, 1e-6f);
  EXPECT_NEAR(Context()->GetRoll(), 0.0f, 1e-6f);
  const std::array<float, 3> position{5.0f, 2.2f, -0.7f};
  for (int i = 0; i != 3; ++i)
    EXPECT_NEAR(Context()->GetPosition()[i], position[i], 1e-6f);

  // One source per binding on the context's input manager: kind, sub-kind,
  // index, direction.
  const std::int32_t kKey = 0, kMouse = 1, kButton = 0, kAxis = 1;
  // Entry i belongs to the input whose enumerator has the value i, so the order here must follow
  // the enumeration. Entries 1 to 4 are two mouse axes with both directions; there the fourth
  // number alone tells the two inputs of an axis apart.
  const std::array<std::int32_t, 4> sources[] = {
      {kKey, kButton, 1, 0},   {kMouse, kAxis, 1, 0},   {kMouse, kAxis, 1, 1},
      {kMouse, kAxis, 0, 0},   {kMouse, kAxis, 0, 1},   {kKey, kButton, 200, 0},
      {kKey, kButton, 208, 0}, {kKey, kButton, 201, 0}, {kKey, kButton, 209, 0},
      {kKey, kButton, 203, 0}, {kKey, kButton, 205, 0}, {kKey, kButton, 54, 0},
      {kKey, kButton, 157, 0}, {kMouse, kButton, 0, 0}, {kMouse, kButton, 2, 0},
      {kMouse, kButton, 1, 0}, {kKey, kButton, 66, 0},  {kKey, kButton, 61, 0},
      {kKey, kButton, 62, 0},  {kKey, kButton, 63, 0},  {kKey, kButton, 68, 0},
      {kKey, kButton, 64, 0},  {kKey, kButton, 65, 0},  {kKey, kButton, 67, 0}};
  // An input added to the enumeration without an entry here stops the build; otherwise the loop
  // below would read past the end of the array.
  static_assert(std::size(sources) == CGloamviewContext::ORVGI_COUNT);
  ASSERT_NE(Context()->GetInputManager(), nullptr);
  for (std::uint32_t i = 0; i != CGloamviewContext::ORVGI_COUNT; ++i) {
    const CInputBinding &binding = Context()->GetInputBinding(
        static_cast<CGloamviewContext::ORV_GLOAMVIEW_INPUT>(i));
    // Looking at the first source is enough, because the source count is expected to be 1.
    const SInputSource &source = binding.aSources[0];
    EXPECT_EQ(binding.pInputManager, Context()->GetInputManager()) << i;
    EXPECT_EQ(binding.nSourceCount, 1u) << i;
    EXPECT_EQ((std::array<std::int32_t, 4>{
                  source.Kind, source.SubKind,
                  static_cast<std::int32_t>(source.Index), source.Direction}),
              sources[i])
        << "binding " << i;
  }
}

TEST_F(GloamviewApplication,
       SecondCompileReplacesTheManagerAndRereadsTheCamera) {
  // Stored choices are selected, not applied: the light keeps its angle.
  std::vector<std::int32_t> stored = kDefaults;
  stored[2] = 1;  // Pipes
  stored[22] = 9; // 9°
  Application().StoredSettings = stored;
  // A copy, not a reference: the recompile below could change the constant, and a reference would
  // then compare the new value with itself.
  const CVectorValue<2, 4> angle =
      At<CConstant<CVectorValue<2, 4>>>(std::string(kLight) +
                                        "/LightSourceAngle")
          ->GetCurrentValue();
  Context()->SetCamera(0.3f, -0.2f, 0.1f, {1.0f, 2.0f, 3.0f});
  ASSERT_TRUE(Context()->WriteCamera());
  // This pose is not written to the tree. The recompile has to drop it and return to the pose
  // written just before, which shows that the camera is read from the matrix and not kept in the
  // context.
  Context()->SetCamera(0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f});
  ASSERT_EQ(Recompile(), "");
  std::vector<std::int32_t> selected = stored;
  selected[CGloamviewSettingManager::kSoftShadowPresetPosition] = 0;
  EXPECT_EQ(Settings().GetCurrentOptionIndices(), selected);
  EXPECT_EQ(Shown("Environment"), "Pipes");
  const CVectorValue<2, 4> &now = At<CConstant<CVectorValue<2, 4>>>(
                                      std::string(kLight) + "/LightSourceAngle")
                                      ->GetCurrentValue();
  EXPECT_EQ(now[0], angle[0]);
  EXPECT_NEAR(Context()->GetYaw(), 0.3f, 1e-5f);
  EXPECT_NEAR(Context()->GetPitch(), -0.2f, 1e-5f);
  EXPECT_NEAR(Context()->GetRoll(), 0.1f, 1e-5f);
  EXPECT_EQ(Context()->GetPosition(), (std::array<float, 3>{1, 2, 3}));

  // A list that does not fit is ignored as a whole.
  Application().StoredSettings.pop_back();
  // The list now has 23 entries for 24 settings. None of them is used, not even the 23 that would
  // fit, and the defaults are not selected either: every index is 0.
  ASSERT_EQ(Recompile(), "");
  EXPECT_EQ(Settings().GetCurrentOptionIndices(),
            std::vector<std::int32_t>(24, 0));

  // Releasing deletes both managers.
  {
    // As long as this scope is open the context stays lowered, so the null managers can be seen;
    // closing it raises the context again.
    CUpdateScope scope;
    Context()->LowerState(ORVCS_RESOLVED);
    EXPECT_EQ(Context()->GetSettingManager(), nullptr);
    EXPECT_EQ(Context()->GetInputManager(), nullptr);
    // Has to happen before the scope closes, because the compile that follows reads this list.
    Application().StoredSettings = kDefaults;
  }
  // SetCamera changes the context and WriteCamera carries the pose into the tree's matrix. Both
  // are needed to give later cases the camera the shared tree started with.
  Context()->SetCamera(-0.84823006f, 0.0f, 0.0f, {5.0f, 2.2f, -0.7f});
  ASSERT_EQ(Raise(), "");
  ASSERT_TRUE(Context()->WriteCamera());
}

TEST_F(GloamviewApplication, CameraRoundTrip) {
  // The last two poses pitch to about 0.0032 short of pi / 2, where yaw and roll turn about nearly
  // the same axis and are hardest to tell apart. The others cover no rotation, the tree's own pose
  // and angles of either sign.
  struct Case {
    float yaw, pitch, roll;
    std::array<float, 3> position;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, {0.0f, 2.0f, 0.0f}},
      {-0.84823006f, 0.0f, 0.0f, {5.0f, 2.2f, -0.7f}},
      {1.2f, 0.7f, -0.4f, {-3.0f, 10.0f, 7.5f}},
      {-2.9f, -1.1f, 2.5f, {0.25f, -1.0f, 100.0f}},
      {3.0f, 1.5676f, 0.3f, {1.0f, 1.0f, 1.0f}},
      {0.5f, -1.5676f, -0.3f, {-1.0f, 0.0f, 1.0f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.yaw << " " << c.pitch << " " << c.roll);
    Context()->SetCamera(c.yaw, c.pitch, c.roll, c.position);
    ASSERT_TRUE(Context()->WriteCamera());
    // Row vectors: the view direction is row 2, the position row 3.
    const CMatrixValue<4, 4, 4> &m = CameraValue();
    const std::array<float, 3> forward = DirectionFromAngles(c.pitch, c.yaw);
    for (std::uint32_t i = 0; i != 3; ++i) {
      EXPECT_NEAR(m.At(2, i), forward[i], 1e-6f);
      EXPECT_EQ(m.At(3, i), c.position[i]);
      EXPECT_EQ(m.At(i, 3), 0.0f);
    }
    // With the last column 0, 0, 0, 1 the matrix is affine: a point given as a row vector with w =
    // 1 keeps w = 1.
    EXPECT_EQ(m.At(3, 3), 1.0f);
    // Without a recompile the getters would just return what SetCamera stored; compiling makes the
    // context work the angles out from the matrix again.
    ASSERT_EQ(Recompile(), "");
    // The tolerances allow for the steep poses. There cos(pitch) is about 0.0032, so an error in a
    // matrix element grows by a factor of about 313 on its way into an angle: 6e-8 becomes about
    // 2e-5. The position is not computed from angles and is compared exactly.
    EXPECT_NEAR(Context()->GetYaw(), c.yaw, 2e-4f);
    EXPECT_NEAR(Context()->GetPitch(), c.pitch, 5e-5f);
    EXPECT_NEAR(Context()->GetRoll(), c.roll, 2e-4f);
    EXPECT_EQ(Context()->GetPosition(), c.position);
  }
  Context()->SetCamera(-0.84823006f, 0.0f, 0.0f, {5.0f, 2.2f, -0.7f});
  ASSERT_TRUE(Context()->WriteCamera());
}

TEST_F(GloamviewApplication, ACameraValueOfAnotherClassFailsCompileAndWrite) {
  {
    // One scope holds back the updates until the camera, its value and its references are
    // complete, so the application does not compile against a camera that is half built.
    CUpdateScope scope;
    auto *world = At<CParentComponent>("/World");
    auto camera = std::make_unique<CLenientCamera>("LenientCamera");
    // A scalar where the application expects a 4x4 matrix constant. The five references below all
    // lead to it, so they resolve and the class of the value is what is wrong.
    camera->AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
        "Value", CScalarValue<4>(1.0f)));
    for (const char *name :
         {"ViewToWorldSpace", "ViewToProjectionSpace", "WorldToViewSpace",
          "WorldToProjectionSpace", "WorldSpaceCameraPosition"})
      camera->AddReferenceString(name, "Value");
    camera->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
    world->AddChild(std::move(camera));
    // Adding a reference under a name in use supersedes the one before; the same call further down
    // puts the tree's own camera back.
    Application().AddReferenceString("Camera", "/World/LenientCamera");
  }
  EXPECT_NE(Raise(), "");
  // The two bounds place the failure: the context got as far as resolved, so the references were
  // found, and it was the compile that refused the value.
  EXPECT_LT(Context()->GetState(), ORVCS_COMPILED);
  EXPECT_GE(Context()->GetState(), ORVCS_RESOLVED);
  EXPECT_FALSE(Context()->WriteCamera());
  {
    // The application is pointed back at its own camera before the other one is deleted, within
    // one scope, so it is not compiled while its reference leads to a deleted component.
    CUpdateScope scope;
    Application().AddReferenceString("Camera", "/World/DefaultRoom/Camera");
    delete At<CComponent>("/World/LenientCamera");
  }
  ASSERT_EQ(Raise(), "");
  EXPECT_TRUE(Context()->WriteCamera());
}

// The shadow settings: what the builders get, the kernel parameter, the
// scattering integrator and camera, and what the HUD shows afterwards.
TEST_F(GloamviewApplication, ShadowConfigurationScenarios) {
  struct Row {
    const char *what;
    std::vector<SChoice> choices;   // selected without applying
    std::vector<SChoice> selection; // then selected, each applied
    // What the settings must hand to the builders once impossible combinations are replaced. In
    // these rows the kernel is at most 15, and the sample count is 1 for hard shadows, PCF and
    // PCSS and 4 for the other techniques.
    SBuilt built;
    // Cast to the scattering bit depth for the reference integrator. The rows that also check the
    // HUD show how it reads there: 0 is "8 bit", 1 "10 bit", 2 "16 bit" and 3 "32 bit".
    std::int32_t precision;
    std::uint32_t kernel; // the full kernel of the parameter
    std::vector<SChoice> shown;
  };
  // The kernel 65 rows show why one choice needs three expectations. With PCF the builders get 15,
  // the kernel parameter still carries 65 and the HUD shows "15·15"; with PCSS the builders get 15
  // as well but the HUD keeps "65·65"; with hard shadows it shows "1·1".
  const Row rows[] = {
      {"ray marching with variance builds PCF",
       {{"Shadow technique", "Variance"}},
       {{"Scattering technique", "Ray marching"}},
       {2, 9, 1, 1, true},
       2,
       9,
       {{"Shadow technique", "PCF"},
        {"Shadow map antialiasing", "Off"},
        {"Scattering quantization", "16 bit"}}},
      {"variance selected again falls back to PCF again",
       {{"Shadow technique", "Variance"}},
       {{"Scattering technique", "Ray marching"},
        {"Shadow technique", "Variance"}},
       {2, 9, 1, 1, true},
       2,
       9,
       {{"Shadow technique", "PCF"}}},
      {"prefiltered convolution on a fitted map builds PCF",
       {{"Shadow technique", "Variance"}},
       {{"Scattering technique", "Prefiltered convolution 8"}},
       {2, 9, 1, 1, true},
       0,
       9,
       {{"Shadow technique", "PCF"}, {"Scattering quantization", "8 bit"}}},
      {"prefiltered convolution on a rectified map builds technique 6",
       {{"Shadow technique", "Variance"},
        {"Shadow map sampling", "Linear rectification"}},
       {{"Scattering technique", "Prefiltered convolution 8"}},
       {6, 9, 1, 4, true},
       0,
       9,
       {{"Shadow technique", "Variance"}, {"Shadow map antialiasing", "4x"}}},
      {"filtered moments with hard shadows build Hamburger",
       {{"Shadow technique", "Hard"}},
       {{"Scattering technique", "Filtered and prefiltered moments 4"}},
       {10, 9, 1, 4, true},
       2,
       9,
       {{"Shadow technique", "Hamburger 4 moments"},
        {"Scattering quantization", "16 bit"}}},
      {"filtered moments keep Hausdorff",
       {{"Shadow technique", "Hausdorff 4 moments"}},
       {{"Scattering technique", "Filtered and prefiltered moments 4"}},
       {9, 9, 1, 4, true},
       2,
       9,
       {{"Shadow technique", "Hausdorff 4 moments"}}},
      {"kernel 65 with PCF",
       {{"Shadow technique", "PCF"}},
       {{"Kernel size", "65·65"}},
       {2, 15, 1, 1, true},
       1,
       65,
       {{"Kernel size", "15·15 (σ=4.3)"}}},
      {"kernel 65 with PCSS",
       {{"Shadow technique", "PCSS"}},
       {{"Kernel size", "65·65"}},
       {13, 15, 1, 1, true},
       1,
       65,
       {{"Kernel size", "65·65"}}},
      {"kernel 65 with hard shadows",
       {{"Shadow technique", "Hard"}},
       {{"Kernel size", "65·65"}},
       {1, 15, 1, 1, true},
       1,
       65,
       {{"Kernel size", "1·1 (σ=0.0)"}}},
      {"8x with hard shadows",
       {{"Shadow technique", "Hard"}},
       {{"Shadow map antialiasing", "8x"}},
       {1, 9, 1, 1, true},
       1,
       9,
       {{"Shadow map antialiasing", "Off"}}},
      {"32 bit (uint) with exponential shadows",
       {{"Shadow technique", "Exponential"}},
       {{"Shadow map quantization", "32 bit (uint)"}},
       {5, 9, 2, 4, true},
       1,
       9,
       {{"Shadow map quantization", "32 bit (float)"}}},
      {"exponential shadows from the defaults keep 32-bit floats",
       {},
       {{"Shadow technique", "Exponential"}},
       {5, 9, 2, 4, true},
       1,
       9,
       {{"Shadow map quantization", "32 bit (float)"}}},
      {"8 bit with exponential shadows stays 8 bit",
       {{"Shadow technique", "Exponential"}},
       {{"Shadow map quantization", "8 bit"}},
       {5, 9, 0, 4, true},
       1,
       9,
       {{"Shadow map quantization", "8 bit"}}},
      {"8 bit with variance soft shadows stays 8 bit",
       {{"Shadow technique", "Variance soft"}, {"Kernel size", "27·27"}},
       {{"Shadow map quantization", "8 bit"}},
       {14, 15, 0, 4, true},
       1,
       27,
       {{"Shadow map quantization", "8 bit"}, {"Kernel size", "27·27"}}},
      {"translucent occluders with PCF",
       {{"Shadow technique", "PCF"}},
       {{"Translucent occluders", "Enabled"}},
       {2, 9, 1, 1, true},
       1,
       9,
       {{"Translucent occluders", "Disabled"}}},
      {"translucent occluders with Hamburger split the map",
       {{"Soft shadow interpolation", "Nearest neighbor"},
        {"Shadow map resolution", "512·512"}},
       {{"Translucent occluders", "Enabled"}},
       {10, 9, 1, 4, false},
       1,
       9,
       {{"Translucent occluders", "Enabled"}}},
      {"ray marching on an 8-bit map",
       {{"Shadow technique", "PCF"}, {"Shadow map quantization", "8 bit"}},
       {{"Scattering technique", "Ray marching"}},
       {2, 9, 0, 1, true},
       0,
       9,
       {{"Scattering quantization", "8 bit"}}},
      {"ray marching on a 32-bit map",
       {{"Shadow technique", "PCF"},
        {"Shadow map quantization", "32 bit (uint)"}},
       {{"Scattering technique", "Ray marching"}},
       {2, 9, 3, 1, true},
       3,
       9,
       {{"Scattering quantization", "32 bit"}}},
      {"prefiltered convolution 16 keeps 32 bit",
       {{"Shadow technique", "PCF"}, {"Scattering quantization", "32 bit"}},
       {{"Scattering technique", "Prefiltered convolution 16"}},
       {2, 9, 1, 1, true},
       3,
       9,
       {{"Scattering quantization", "32 bit"}}},
      {"prefiltered moments 4 on a rectified map",
       {{"Shadow map sampling", "Linear rectification"}},
       {{"Scattering technique", "Prefiltered moments 4"}},
       {10, 9, 1, 4, true},
       2,
       9,
       {{"Scattering quantization", "16 bit"}}},
      {"rectified sampling without scattering renders a rectified map",
       {},
       {{"Shadow map sampling", "Linear rectification"}},
       {10, 9, 1, 4, true},
       1,
       9,
       {{"Shadow map sampling", "Linear rectification"}}},
      {"rectified sampling with ray marching renders a rectified map",
       {{"Shadow map sampling", "Linear rectification"}},
       {{"Scattering technique", "Ray marching"}},
       {2, 9, 1, 1, true},
       2,
       9,
       {{"Shadow technique", "PCF"}}},
      {"prefiltered moments 6 keeps 10 bit",
       {{"Shadow technique", "Hard"}},
       {{"Scattering technique", "Prefiltered moments 6"}},
       {1, 9, 1, 1, true},
       1,
       9,
       {{"Scattering quantization", "10 bit"}}},
      {"filtered moments 6 on 8 bit",
       {{"Scattering quantization", "8 bit"}},
       {{"Scattering technique", "Filtered and prefiltered moments 6"}},
       {10, 9, 1, 4, true},
       0,
       9,
       {{"Scattering quantization", "8 bit"}}},
      {"a preset applied during ray marching stays selected",
       {{"Scattering technique", "Ray marching"}},
       {{"Hard shadow preset", "Variance (16 bit)"}},
       {2, 9, 1, 1, true},
       2,
       9,
       {{"Shadow technique", "PCF"},
        {"Hard shadow preset", "Variance (16 bit)"}}},
  };
  // Taken from the device of the shared tree, because the reference integrator has to be built for
  // the same sample count as the one it is compared with.
  const std::uint32_t sceneSamples =
      At<CDevice>("/Engine/Device")->GetMultiSampleCount();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Nothing is applied here or by the choices, so the tree still holds what the previous row
    // built. The applied selection has to replace all of it that the comparisons below look at.
    ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
    for (const SChoice &choice : row.choices)
      Select(choice, false);
    {
      // The frame's scope.
      CUpdateScope frame;
      for (const SChoice &choice : row.selection)
        Select(choice, true);
    }
    // A scope left open by an applier would hold back the updates of everything that follows.
    EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
    for (const auto &[setting, text] : row.shown)
      EXPECT_EQ(Shown(setting), text) << setting;

    // Read from the settings and not from the row, because a row may choose them itself: one
    // selects a 512·512 map with nearest neighbor interpolation.
    const SSize size = Settings().ShadowMapResolution.GetCurrentValue();
    const bool interpolated =
        Settings().SoftShadowInterpolation.GetCurrentValue();
    EXPECT_EQ(ChainText(*At<CParentComponent>(kShadowMap),
                        *At<CParentComponent>(kLight)),
              ReferenceChain(row.built, size, interpolated));

    const CMatrixValue<2, 2, 4> &kernel =
        At<CConstant<CMatrixValue<2, 2, 4>>>(std::string(kShadowMap) +
                                             "/KernelSizeParameter")
            ->GetCurrentValue();
    const float w = static_cast<float>(size.Width);
    const float h = static_cast<float>(size.Height);
    const float k = static_cast<float>(row.kernel);
    // Column 0 belongs to the width and column 1 to the height; row 0 is half a texel and row 1
    // half the full kernel. A width of 1024 and a kernel of 9 give about 0.00049 and 0.0044. The
    // parameter uses the full kernel even where the builders got 15.
    EXPECT_EQ(kernel.At(0, 0), 0.5f / w);
    EXPECT_EQ(kernel.At(1, 0), k * 0.5f / w);
    EXPECT_EQ(kernel.At(0, 1), 0.5f / h);
    EXPECT_EQ(kernel.At(1, 1), k * 0.5f / h);

    const bool rectified = Settings().ShadowMapSampling.GetCurrentValue();
    // Stands outside the tree and gets the light by its path; building it with the expected
    // precision and layout gives the text the tree's integrator must match.
    CScatteringIntegrator reference("Reference");
    SetupScatteringIntegrator(
        reference, CComponentPath(kLight),
        Settings().ScatteringTechnique.GetCurrentValue(),
        static_cast<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH>(row.precision), size,
        rectified, !row.built.SingleTarget, sceneSamples);
    EXPECT_EQ(IntegratorText(*At<CParentComponent>(kIntegrator)),
              IntegratorText(reference));
    // The map is rendered as "Shadow map sampling" says, whatever reads it.
    EXPECT_EQ(
        At<CPathInstantiator>(std::string(kShadowMap) + "/ShadowMapCamera")
            ->GetPath()
            .ToString(),
        rectified ? "/Definition/Camera/DirectionalLightRectifiedCamera"
                  : "/Definition/Camera/DirectionalLightCamera");
  }
}

// The HUD says what is drawn: when ray marching forces PCF in place of the
// preset's technique, the technique's line says so, and so does the line
// of the preset, which stays selected; once nothing is forced, the lines
// are the settings' own again.
TEST_F(GloamviewApplication, TheHudSaysWhatIsDrawnAndThatItWasForced) {
  ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
  Select({"HUD", "Active options"}, true);
  Select({"Submenu", "All"}, true);
  Select({"Hard shadow preset", "Hamburger 4 moments (16 bit)"}, true);
  // The newline before the name and the space after it keep a name from matching in the middle of
  // a line or as the start of a longer word. The name is searched for after a newline, so the
  // first line of the text is not found. On the last line the search for the next newline gives
  // npos, and substr then takes the rest.
  const auto line = [](const std::string &name) {
    const std::string text = Settings().BuildSettingsText();
    const std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos
               ? std::string()
               : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  const std::string technique = line("Shadow technique");
  // Kept from before anything is forced, because the forced line is expected to be this same text
  // with a note added.
  const std::string preset = line("Hard shadow preset");
  // Without these checks a setting that is absent from the HUD would give "", and the searches for
  // "forced" would succeed on nothing.
  ASSERT_NE(technique, "");
  ASSERT_NE(preset, "");
  EXPECT_EQ(technique.find("forced"), std::string::npos) << technique;

  Select({"Scattering technique", "Ray marching"}, true);
  // The two settings react differently: the technique shows what is drawn, while the preset keeps
  // its own name and gets its explanation in the note.
  EXPECT_EQ(Shown("Shadow technique"), "PCF");
  EXPECT_EQ(Shown("Hard shadow preset"), "Hamburger 4 moments (16 bit)");
  const std::string forced = " (forced by the scattering technique Ray "
                             "marching)";
  // The technique's line has changed to PCF, so the expected text starts from the setting's
  // present line and not from the one saved above.
  EXPECT_EQ(line("Shadow technique"),
            Setting("Shadow technique").GetText(false) + forced);
  EXPECT_EQ(line("Hard shadow preset"),
            preset + " (drawn with PCF, forced by the scattering technique "
                     "Ray marching)");
  // The setting that causes the replacement is not itself forced and carries no note.
  EXPECT_EQ(line("Scattering technique").find("forced"), std::string::npos);

  // Turning scattering off lifts the restriction, and both notes have to go without the preset or
  // the technique being selected again.
  Select({"Scattering technique", "Disabled"}, true);
  EXPECT_EQ(line("Shadow technique").find("forced"), std::string::npos);
  EXPECT_EQ(line("Hard shadow preset").find("forced"), std::string::npos);
  ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
}

// The sky follows the scene through the scenes its definition lists; a
// switch between two scenes of one sky keeps the sky's model as it is,
// placement included (building its instance again is half a switch).
TEST_F(GloamviewApplication, SceneSwitchKeepsASharedSky) {
  CParentComponent &room = *At<CParentComponent>("/World/DefaultRoom");
  CParentComponent &definitions = *At<CParentComponent>("/Definition");
  // Stand-ins for the loaded scenes and skies: the Pipes and the Columns
  // share the sky loaded as "PipesSky".
  const std::vector<std::pair<const char *, std::vector<const char *>>> skies =
      {{"HarbourSky", {"Harbour"}}, {"PipesSky", {"Pipes", "Columns"}}};
  {
    CUpdateScope scope;
    for (const char *scene : {"Harbour", "Pipes", "Columns"})
      definitions.AddChild(std::make_unique<CPlainParentComponent>(scene));
    for (const auto &[name, scenes] : skies) {
      auto sky = std::make_unique<CPlainParentComponent>(name);
      // A sky names its scenes by the names of the children in this list. That is how "Columns"
      // finds PipesSky although no sky is called after it.
      auto list = std::make_unique<CPlainParentComponent>(kSkyScenes);
      for (const char *scene : scenes)
        list->AddChild(std::make_unique<CPlainParentComponent>(scene));
      sky->AddChild(std::move(list));
      definitions.AddChild(std::move(sky));
    }
    // The room starts with a sky, so the first switch below has one to replace.
    room.AddChild(std::make_unique<CModel>(
        CComponentPath("/Definition/HarbourSky"), CMatrix4x4(), "Sky"));
  }
  auto skyPath = [&] {
    return At<CModel>(kSkyModelPath)->GetPath().ToString();
  };
  using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;
  // Row 3 holds the translation of a row-vector matrix, so element (3, 1) is the height at which
  // the sky stands.
  auto placed = [&] {
    return At<CMatrixConstant>(std::string(kSkyModelPath) +
                               "/ModelToWorldSpace")
        ->GetCurrentValue()
        .At(3, 1);
  };
  // Gives the placement a height that serves as a mark: if it is still there after a switch the
  // model was kept, and if it is gone the model was placed again.
  auto place = [&](float y) {
    auto *placement =
        At<CMatrixConstant>(std::string(kSkyModelPath) + "/ModelToWorldSpace");
    CMatrixValue<4, 4, 4> value = placement->GetCurrentValue();
    value.At(3, 1) = y;
    placement->SetValue(value);
  };

  EXPECT_EQ(SkyDefinitionPath(&room, "Columns"), "/Definition/PipesSky");
  EXPECT_EQ(SkyDefinitionPath(&room, "Harbour"), "/Definition/HarbourSky");
  // A scene that no sky lists gives an empty path, not the path of some other sky.
  EXPECT_EQ(SkyDefinitionPath(&room, "Foliage"), "");
  // To a scene whose sky is listed under another scene's name.
  Select({"Environment", "Columns"}, true);
  EXPECT_EQ(skyPath(), "/Definition/PipesSky/Model");
  // Between the scenes of one sky: its model and placement stay.
  place(7.0f);
  // Pipes and Columns share one sky, so the path alone cannot show whether the model was rebuilt;
  // the height of 7 checked below can.
  Select({"Environment", "Pipes"}, true);
  EXPECT_EQ(skyPath(), "/Definition/PipesSky/Model");
  EXPECT_EQ(placed(), 7.0f);
  // To another sky: a model placed afresh.
  Select({"Environment", "Harbour"}, true);
  EXPECT_EQ(skyPath(), "/Definition/HarbourSky/Model");
  EXPECT_NE(placed(), 7.0f);

  // The tree is shared, so the additions are removed. The sky goes before the definitions it was
  // made from, and the scope holds the updates until all of them are gone.
  CUpdateScope scope;
  RemoveChild(room, "Sky");
  for (const char *name :
       {"Harbour", "Pipes", "Columns", "HarbourSky", "PipesSky"})
    RemoveChild(definitions, name);
}

TEST_F(GloamviewApplication, EnvironmentHudAndConstants) {
  CParentComponent &room = *At<CParentComponent>("/World/DefaultRoom");
  using CVector3 = CConstant<CVectorValue<3, 4>>;
  // The common start of two paths; corner() adds "Min" or "Max" to it.
  const std::string box =
      std::string(kShadowMap) + "/ShadowMapCamera/WorldSpaceBoundingBox";
  auto corner = [&](const char *which) {
    const CVectorValue<3, 4> &v = At<CVector3>(box + which)->GetCurrentValue();
    return std::array<float, 3>{v[0], v[1], v[2]};
  };

  // The test tree loads no models: these stand in for loaded ones.
  CParentComponent &definitions = *At<CParentComponent>("/Definition");
  for (const char *scene : {"Harbour", "Pipes", "Columns"}) {
    CUpdateScope scope;
    definitions.AddChild(std::make_unique<CPlainParentComponent>(scene));
  }
  Select({"Environment", "Pipes"}, true);
  // The animated model belongs to Harbour alone among the scenes tried here: it is absent for
  // Pipes and present again once Harbour is selected.
  EXPECT_EQ(FindChild(&room, "AnimatedModel"), nullptr);
  EXPECT_EQ(corner("Min"), (std::array<float, 3>{-5.0f, -5.0f, -7.5f}));
  EXPECT_EQ(corner("Max"), (std::array<float, 3>{5.0f, 2.5f, 7.5f}));
  // Compared after the next switch, where the same names in the same order show that the scene's
  // model was replaced and not added beside the old one.
  const std::vector<std::string> children = testsupport::ChildNames(room);
  Select({"Environment", "Columns"}, true);
  EXPECT_EQ(testsupport::ChildNames(room), children);
  // A model outside the tree, given the same definition, supplies the expected path in the form
  // SetDefinition makes of it.
  CModel columns("Columns");
  columns.SetDefinition(CComponentPath("/Definition/Columns"), CMatrix4x4());
  EXPECT_EQ(At<CModel>("/World/DefaultRoom/ActiveModel")->GetPath().ToString(),
            columns.GetPath().ToString());
  EXPECT_EQ(corner("Max"), (std::array<float, 3>{9.0f, 4.0f, 9.0f}));
  Select({"Environment", "Harbour"}, true);
  auto *animated =
      dynamic_cast<CPathInstantiator *>(FindChild(&room, "AnimatedModel"));
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->GetPath().ToString(), "/Definition/AnimatedModel");
  EXPECT_EQ(corner("Min"), (std::array<float, 3>{-36.6f, -6.0f, -34.8f}));
  // Written as the lower corner plus the extent, about (32.2, 28.4, 33.6), because the comparison
  // is exact: the rounded float sum need not be the float nearest to 32.2.
  EXPECT_EQ(corner("Max"), (std::array<float, 3>{-36.6f + 68.8f, -6.0f + 34.4f,
                                                 -34.8f + 68.4f}));

  // A scene whose model was not loaded is never shown under its name: the
  // scene shown stays, on the HUD too, with one warning in the log and on
  // standard error.
  const std::size_t warnings = CountLoggedWarnings();
  // The capture covers the selection and nothing else; fetching the captured text right after it
  // ends the capture, so later messages reach standard error again.
  testing::internal::CaptureStderr();
  Select({"Environment", "Foliage"}, true);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string text =
      "The scene Foliage cannot be shown: its model could not be loaded "
      "from models/Foliage.orv at the start (the log tells why). The scene "
      "Harbour stays.";
  // (The platform's message box of the warning writes to standard error
  // too; the program opens none for warnings while it runs.)
  EXPECT_EQ(testsupport::CountOccurrences(said, "Gloamview: " + text + "\n"),
            1u)
      << said;
  EXPECT_EQ(CountLoggedWarnings(), warnings + 1);
  EXPECT_EQ(GetLastLoggedWarning(), text);
  EXPECT_EQ(At<CModel>("/World/DefaultRoom/ActiveModel")->GetPath().ToString(),
            "/Definition/Harbour/Model");
  // The refusal has to reach the setting too. If Foliage stayed selected while Harbour is drawn,
  // the HUD and the selected index would disagree with the scene.
  EXPECT_EQ(Settings().Environment.GetCurrentValue(), CString("Harbour"));
  EXPECT_EQ(Settings().Environment.GetSelectedOptionIndex(),
            Settings().Environment.GetActiveOptionIndex());
  EXPECT_NE(FindChild(&room, "AnimatedModel"), nullptr);
  EXPECT_EQ(corner("Min"), (std::array<float, 3>{-36.6f, -6.0f, -34.8f}));
  for (const char *scene : {"Harbour", "Pipes", "Columns"}) {
    CUpdateScope scope;
    RemoveChild(definitions, scene);
  }

  // The shadow map in the HUD.
  auto *batch = At<CParentComponent>("/View/Sprite/ShadowMapBatch");
  auto *sampler = At<CParentComponent>(
      "/View/Sprite/Shader/TexturePipeline/ShadowMapStageSampler");
  ASSERT_NE(sampler, nullptr);
  Select({"HUD", "All options and shadow map"}, true);
  EXPECT_EQ(ChildReference(batch, "Superset"),
            ReferenceText("/View/BatchSet/HUD"));
  EXPECT_EQ(ChildReference(batch, "Shader"), ReferenceText("Parent/Shader"));
  EXPECT_EQ(ChildReference(sampler, "Texture"),
            ReferenceText(std::string(kShadowMap) +
                          "/ShadowMapPostProcessor/ProcessedShadowMap0"));
  // A new technique keeps it attached.
  Select({"Shadow technique", "PCF"}, true);
  // The new technique rebuilds the shadow map's chain, including the post processor whose output
  // the HUD samples, yet the batch has to remain in the HUD's batch set.
  EXPECT_EQ(ChildReference(batch, "Superset"),
            ReferenceText("/View/BatchSet/HUD"));
  for (const char *mode : {"Active options", "None"}) {
    Select({"HUD", mode}, true);
    // In the modes without the map the batch loses its superset reference and its shader is
    // exchanged for the invisible one; both have to change back when the map is shown again.
    EXPECT_EQ(ChildReference(batch, "Superset"), "none") << mode;
    EXPECT_EQ(ChildReference(batch, "Shader"),
              ReferenceText("Parent/InvisibleShader"))
        << mode;
  }

  Select({"Thread group size", "256"}, true);
  using CSizeDefine = CDefine<CVectorValue<3, 2>>;
  // One option sets two defines: the 256 goes into the second component for the horizontal one and
  // into the first for the vertical one, with 1 in the other places.
  const auto &horizontal =
      At<CSizeDefine>("/Engine/PrefixSumThreadGroupSizeHorizontal")
          ->GetCurrentValue();
  const auto &vertical =
      At<CSizeDefine>("/Engine/PrefixSumThreadGroupSizeVertical")
          ->GetCurrentValue();
  EXPECT_EQ((std::array<std::uint32_t, 3>{horizontal[0], horizontal[1],
                                          horizontal[2]}),
            (std::array<std::uint32_t, 3>{1, 256, 1}));
  EXPECT_EQ(
      (std::array<std::uint32_t, 3>{vertical[0], vertical[1], vertical[2]}),
      (std::array<std::uint32_t, 3>{256, 1, 1}));

  Select({"Light size", "9°"}, true);
  const CVectorValue<2, 4> &angle =
      At<CConstant<CVectorValue<2, 4>>>(std::string(kLight) +
                                        "/LightSourceAngle")
          ->GetCurrentValue();
  // The expected value comes from LightSizeAngle as well, so this checks that the option reaches
  // both components of the constant, not the conversion itself.
  EXPECT_EQ(angle[0], LightSizeAngle(9));
  EXPECT_EQ(angle[1], LightSizeAngle(9));

  const std::pair<SChoice, const char *> biases[] = {
      {{"Depth bias", "2.0%"}, "/Engine/ShadowDepthBias"},
      {{"Moment bias", "1·10⁻⁴"}, "/Engine/ShadowMomentBias"},
      {{"Scattering moment bias", "5·10⁻³"}, "/Engine/ScatteringMomentBias"},
      {{"Scattering overestimation weight", "Overestimate"},
       "/Engine/ScatteringOverestimationWeight"}};
  // Entry i is the value for entry i of the table above: "2.0%" becomes 0.02, "1·10⁻⁴" becomes
  // 1e-4, "5·10⁻³" becomes 5e-3 and "Overestimate" a weight of 1.
  const float values[] = {0.02f, 1e-4f, 5e-3f, 1.0f};
  for (std::size_t i = 0; i != std::size(biases); ++i) {
    Select(biases[i].first, true);
    EXPECT_EQ(At<CConstant<CScalarValue<4>>>(biases[i].second)
                  ->GetCurrentValue()
                  .Get(),
              values[i])
        << biases[i].second;
  }

  // The shader output: the binding is marked changed only for a new name.
  auto *output = At<CNamedBinding<CShaderOutputCollection>>(
      "/View/Renderer/Scene/ShaderOutputBinding");
  auto *setup = At<CBatchSetup>("/View/BatchSet/Scene/BatchSetup");
  ASSERT_EQ(testsupport::CompileFailure(testsupport::FindContextAt(
                Root(), "/View/Renderer/Scene/ShaderOutputBinding")),
            "");
  std::size_t same = 0;
  std::size_t changed = 0;
  {
    // While a scope is open its tasks are held and can be counted. The count after the first call
    // is the baseline, so tasks already waiting do not matter; the new name "Black" must add
    // exactly one.
    CUpdateScope frame;
    CGloamviewSettingManager::ApplyShaderOutput(Context(), "Default");
    same = GetUpdateManager().GetHeldTaskCount();
    CGloamviewSettingManager::ApplyShaderOutput(Context(), "Black");
    changed = GetUpdateManager().GetHeldTaskCount();
  }
  EXPECT_EQ(changed, same + 1);
  Select({"Shader output", "Directional light shadow intensity"}, true);
  EXPECT_EQ(output->GetBindingName(), "DirectionalLightShadowIntensity");
  // This output also switches the scene batch to blend mode 3. Selecting "Default" has to bring
  // back mode 0 together with the name, as the last two checks show.
  EXPECT_EQ(setup->GetSetting<CAlphaBlendingSetting>()->BlendMode, 3);
  Select({"Shader output", "Default"}, true);
  EXPECT_EQ(output->GetBindingName(), "Default");
  EXPECT_EQ(setup->GetSetting<CAlphaBlendingSetting>()->BlendMode, 0);
}

TEST_F(GloamviewApplication, AContextWithoutTreeOrBindingsChangesNothing) {
  testsupport::ReleasedContext<CGloamviewContext> loose(
      new CGloamviewContext());
  // The manager is the real one, but its methods are handed the loose context. One that used the
  // manager's own context instead of its argument would alter the tree and show up in the
  // comparison of the texts.
  CGloamviewSettingManager &settings = Settings();
  // The whole tree is compared as text, so a change in any component that is written to an archive
  // counts, wherever it happens.
  const std::string before = testsupport::WriteText(&Root());
  CGloamviewSettingManager::ApplyHudMode(loose.get(),
                                         ORVHM_ALL_OPTIONS_AND_SHADOW_MAP);
  CGloamviewSettingManager::ApplyEnvironment(loose.get(), "Pipes");
  settings.ApplyShadowTechnique(loose.get());
  settings.ApplyShadowConfiguration(loose.get());
  CGloamviewSettingManager::SetBoundFloatConstant(
      loose.get(), CGloamview::GetStaticBindingTable().ShadowDepthBias, 1.0f);
  CGloamviewSettingManager::ApplyThreadGroupSize(loose.get(), 2);
  CGloamviewSettingManager::ApplyLightSize(loose.get(), 1.0f);
  CGloamviewSettingManager::ApplyShaderOutput(loose.get(), "Black");
  CGloamviewSettingManager::ApplyEnvironment(nullptr, "Pipes");
  EXPECT_EQ(testsupport::WriteText(&Root()), before);
  // The methods that give up early must also have closed any scope they opened.
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST_F(GloamviewApplication, APresetRecompilesOnceWhenTheFrameScopeCloses) {
  {
    CUpdateScope scope;
    auto counter = std::make_unique<CCompileCounter>("Counter");
    // The counter watches the light's shadow map library, which is built anew with the shadows, so
    // its compiles tell how often that reached a component depending on it.
    counter->AddReferenceString("Watched",
                                std::string(kLight) + "/ShadowMapLibrary");
    At<CParentComponent>("/World")->AddChild(std::move(counter));
  }
  // The counter has to be registered before the measurement: a registered context is raised again
  // by itself after its target is replaced, and that raise is what gets counted.
  ASSERT_EQ(testsupport::FindContextAt(Root(), "/World/Counter")
                ->RaiseState(ORVCS_REGISTERED),
            ORVCS_REGISTERED);
  // Its technique and its scattering technique each rebuild the shadows.
  const SChoice preset{"Single scattering preset", "Prefiltered 4 moments"};
  // Clears the compile that raising the counter has just caused.
  CCompileCounter::nCompiles = 0;
  {
    CUpdateScope frame;
    Settings().SelectOption(Setting(preset.first), Index(preset), true);
    // Both rebuilds have been asked for by now, but the open scope holds their effect back.
    EXPECT_EQ(CCompileCounter::nCompiles, 0);
  }
  // The two replacements of the library inside one frame cost a dependent component one compile.
  EXPECT_EQ(CCompileCounter::nCompiles, 1);
  // Without the frame's scope every applier closes its own.
  ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
  CCompileCounter::nCompiles = 0;
  // Calls the manager directly, because Select would open a scope of its own and merge the two
  // rebuilds into one. Here the technique and the scattering technique each close their scope and
  // the counter compiles twice.
  Settings().SelectOption(Setting(preset.first), Index(preset), true);
  EXPECT_EQ(CCompileCounter::nCompiles, 2);
  CUpdateScope scope;
  delete At<CComponent>("/World/Counter");
}

TEST_F(GloamviewApplication, WithoutDirect3D11TheShadowMapHasOneSample) {
  {
    CUpdateScope scope;
    // The lambda finishes the device, with its window reference and its shader pipelines, before
    // the device joins the tree.
    At<CParentComponent>("/Engine")->AddChild([] {
      auto device = std::make_unique<CFakeDevice>("FakeDevice",
                                                  std::set<std::string>{}, 4);
      device->AddReferenceString("Window", "/Engine/Window");
      BuildDefaultShaderPipelines(*device);
      return device;
    }());
    Application().AddReferenceString("Device", "/Engine/FakeDevice");
  }
  // The changed reference makes the application compile with the other device; the settings are
  // touched after that, since the compile brings a new setting manager.
  ASSERT_EQ(Raise(), "");
  ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
  Select({"Shadow map antialiasing", "8x"}, true);
  EXPECT_EQ(Shown("Shadow map antialiasing"), "Off");
  // The expected chain has technique 10 and the kernel of 9 from the defaults with one sample
  // instead of the eight selected, in agreement with the "Off" on the HUD.
  EXPECT_EQ(ChainText(*At<CParentComponent>(kShadowMap),
                      *At<CParentComponent>(kLight)),
            ReferenceChain({10, 9, 1, 1, true}, SSize{1024, 1024}, true));
  {
    CUpdateScope scope;
    // The reference goes back to the first device before the other is deleted, so the application
    // does not compile against a deleted device.
    Application().AddReferenceString("Device", "/Engine/Device");
    delete At<CComponent>("/Engine/FakeDevice");
  }
  ASSERT_EQ(Raise(), "");
  ASSERT_TRUE(Settings().SetCurrentOptionIndices(kDefaults, false));
  Select({"Shadow map antialiasing", "8x"}, true);
  EXPECT_EQ(Shown("Shadow map antialiasing"), "8x");
  // The same selection on the tree's own device gives eight samples. Nothing but the device
  // differs from the first half, so the limit follows the device in use and is not remembered.
  EXPECT_EQ(ChainText(*At<CParentComponent>(kShadowMap),
                      *At<CParentComponent>(kLight)),
            ReferenceChain({10, 9, 1, 8, true}, SSize{1024, 1024}, true));
}

} // namespace
