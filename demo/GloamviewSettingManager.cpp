// GloamviewSettingManager.cpp: the setting table, the presets, the defaults
// and the settings text of the demonstration.
#include "demo/GloamviewSettingManager.h"

#include "demo/Gloamview.h"

#include "application/InputBinding.h"
#include "application/InputManager.h"
#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <utility>

namespace {

using M = CGloamviewSettingManager;
using OptionIndices = M::OptionIndices;

// The members in the order of the managed list.
constexpr auto kMembers = std::make_tuple(
    &M::Submenu, &M::Hud, &M::Environment, &M::HardShadowPreset,
    &M::SoftShadowPreset, &M::ShadowTechnique, &M::TranslucentOccluders,
    &M::ShadowMapResolution, &M::ShadowMapQuantization,
    &M::ShadowMapAntialiasing, &M::KernelSize, &M::SoftShadowInterpolation,
    &M::DepthBias, &M::MomentBias, &M::SingleScatteringPreset,
    &M::ScatteringTechnique, &M::ScatteringQuantization, &M::ShadowMapSampling,
    &M::ScatteringMomentBias, &M::ScatteringOverestimationWeight,
    &M::ThreadGroupSize, &M::AnimationMode, &M::LightSize, &M::ShaderOutput);
// A member's place in this tuple is its position in the managed list and in each OptionIndices
// vector, so moving an entry changes what a stored index refers to. The assertion catches a
// missing or surplus entry but not two swapped ones.
static_assert(std::tuple_size_v<decltype(kMembers)> == M::kSettingCount,
              "one member per managed setting");

// Calls f(position, member pointer) for every member in list order.
template <class F> void ForEachMember(F &&f) {
  // The fold over the comma operator runs left to right, so f sees positions 0, 1, 2 and so on in
  // list order. The members have different types, so f must be generic. It gets a member pointer
  // rather than a reference, which lets one walk address the same setting in two managers, as
  // GetPrescribedOptionIndices does.
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (f(K, std::get<K>(kMembers)), ...);
  }
  (std::make_index_sequence<M::kSettingCount>{});
}

// Builds a binding with one keyboard source. InitializeSettings passes a different key code for
// each setting; a new setting needs a key that is still free there.
CInputBinding Hotkey(CInputManager *inputManager, std::uint32_t keyCode) {
  CInputBinding binding;
  binding.SetSingleSource(inputManager, MakeKeyboardSource(keyCode));
  return binding;
}

// The text of a scattering overestimation weight of k thousandths.
std::string OverestimationText(std::uint32_t k) {
  char text[32];
  const float percent = static_cast<float>(k) * 0.1f;
  // A decimal is printed only where k is not a multiple of ten: 125 gives "12.5%", 250 gives
  // "25%". The doubled percent sign prints a single one.
  std::snprintf(text, sizeof(text), k % 10 != 0 ? "%.1f%%" : "%.0f%%",
                static_cast<double>(percent));
  return text;
}

std::string ResolutionText(std::uint32_t size) {
  // The escaped bytes are the UTF-8 encoding of the middle dot, so 1024 gives "1024·1024". The
  // larger kernel sizes use the same form.
  return std::to_string(size) + "\xC2\xB7" + std::to_string(size);
}

} // namespace

// Converts whole degrees to radians, so 3 gives about 0.05236. The light size options and the
// default both come through here, which makes the default value identical to the option it has to
// be found as.
float LightSizeAngle(std::uint32_t degrees) {
  return static_cast<float>(degrees) * 3.1415927f / 180.0f;
}

// The order of the steps matters. Presets are stored as option indices looked up by value in this
// manager's settings, so AddOptions has to run before AddPresetOptions; otherwise the lookups
// would find nothing and the presets would prescribe nothing.
CGloamviewSettingManager::CGloamviewSettingManager(CInputManager *inputManager,
                                                   CGloamviewContext *context)
    : CSettingManager(inputManager), m_pContext(context) {
  InitializeSettings(inputManager);
  AddOptions();
  // The presets take their list positions now; their options follow once
  // every other setting has its own.
  ForEachMember(
      [this](std::size_t, auto member) { AddSetting(&(this->*member)); });
  AddPresetOptions();
}

// Creates a bare manager that gets no options and registers no settings. AddPresetOptions and
// GetDefaultOptionIndices use such objects as short-lived containers for wanted values.
CGloamviewSettingManager::CGloamviewSettingManager() = default;

// The managed list holds pointers to members of this class, and those are destroyed before the
// base class destructor runs. Clearing the list here keeps the base from being left with dangling
// pointers.
CGloamviewSettingManager::~CGloamviewSettingManager() { ClearSettingList(); }

// Gives each setting its name, key, symbol, callback and visibility predicate, but no options. The
// predicates capture the manager and read the current values each time they are called, so a
// change of submenu or technique takes effect without registering anything again.
void CGloamviewSettingManager::InitializeSettings(CInputManager *input) {
  const CGloamviewSettingManager *m = this;
  auto submenu = [m] { return m->Submenu.GetCurrentValue(); };
  // The rows of the selected techniques.
  auto technique = [m]() -> const SShadowTechnique & {
    return GetShadowTechnique(m->ShadowTechnique.GetCurrentValue());
  };
  // The explicit reference return type matters: plain deduction would drop the reference and copy
  // the row on each call.
  auto scattering = [m]() -> const SScatteringTechnique & {
    return GetScatteringTechnique(m->ScatteringTechnique.GetCurrentValue());
  };
  // Shown in the given submenus only.
  auto in = [submenu](std::initializer_list<ORV_HUD_SUBMENU> submenus) {
    // The array behind an initializer_list lives only as long as the call to this lambda. The
    // values are copied into a vector, which the returned predicate then owns through its by-value
    // capture.
    std::vector<ORV_HUD_SUBMENU> set(submenus);
    return [submenu, set] {
      return std::find(set.begin(), set.end(), submenu()) != set.end();
    };
  };
  // ORVHS_ALL has to be part of each set, otherwise choosing "All" would hide the settings that
  // use that predicate.
  const std::function<bool()> sceneMenu = in({ORVHS_HUD_AND_SCENE, ORVHS_ALL});
  const std::function<bool()> shadowMenu =
      in({ORVHS_SURFACE_SHADOWS, ORVHS_ALL});
  const std::function<bool()> scatteringMenu =
      in({ORVHS_SINGLE_SCATTERING, ORVHS_ALL});
  // The submenu sets overlap: this one serves settings that matter to both surface shadows and
  // scattering, so they appear in either submenu.
  const std::function<bool()> anyShadowMenu =
      in({ORVHS_SURFACE_SHADOWS, ORVHS_SINGLE_SCATTERING, ORVHS_ALL});
  const std::function<bool()> lightMenu =
      in({ORVHS_HUD_AND_SCENE, ORVHS_SURFACE_SHADOWS, ORVHS_ALL});

  // The empty predicate means that the submenu choice is shown in every submenu. The callback has
  // nothing to do because the visibility predicates read the new value themselves.
  Submenu.InitializeWithCallback("Submenu", Hotkey(input, DIK_M), "🅼",
                                 [](const ORV_HUD_SUBMENU &) {}, {});
  // The callbacks hold the manager and the context, neither owned.
  CGloamviewContext *const context = m_pContext;
  const CGloamview::CGloamviewTable &table =
      CGloamview::GetStaticBindingTable();
  // The generic parameter lets one callback serve settings of different value types, such as
  // SSize, bool and the bit depth enumerations. The value itself is ignored.
  const auto shadowConfiguration = [this, context](const auto &) {
    ApplyShadowConfiguration(context);
  };
  const auto floatConstant = [context](const CContextBinding &binding) {
    // The binding is captured by reference, so it must outlive the setting that holds this
    // callback. The arguments passed below are members of the static binding table, not
    // temporaries.
    return [context, &binding](const float &value) {
      SetBoundFloatConstant(context, binding, value);
    };
  };

  Hud.InitializeWithCallback(
      "HUD", Hotkey(input, DIK_H), "🅷",
      [context](const ORV_HUD_MODE &mode) { ApplyHudMode(context, mode); },
      sceneMenu);
  Environment.InitializeWithCallback(
      "Environment", Hotkey(input, DIK_E), "🅴",
      [context](const CString &name) { ApplyEnvironment(context, name); },
      sceneMenu);
  // A preset's value is itself a vector of option indices by list position, so the same callback
  // serves the three presets.
  auto applyPreset = [this](const OptionIndices &indices) {
    SetCurrentOptionIndices(indices, true);
  };
  HardShadowPreset.InitializeWithCallback(
      "Hard shadow preset", Hotkey(input, DIK_S), "🆂", applyPreset, shadowMenu);
  SoftShadowPreset.InitializeWithCallback(
      "Soft shadow preset", Hotkey(input, DIK_F), "🅵", applyPreset, shadowMenu);
  ShadowTechnique.InitializeWithCallback(
      "Shadow technique", Hotkey(input, DIK_T), "🆃",
      [this, context](const ORV_SHADOW_MAPPING_TECHNIQUE &) {
        ApplyShadowTechnique(context);
      },
      shadowMenu);
  // Two conditions must hold: a fitting submenu and the flag in the selected technique's row.
  // Changing the shadow technique can therefore show or hide this setting while the submenu stays
  // the same.
  TranslucentOccluders.InitializeWithCallback(
      "Translucent occluders", Hotkey(input, DIK_O), "🅾", shadowConfiguration,
      [shadowMenu, technique] {
        return shadowMenu() && technique().TranslucentOccluders;
      });
  ShadowMapResolution.InitializeWithCallback("Shadow map resolution",
                                             Hotkey(input, DIK_R), "🆁",
                                             shadowConfiguration, shadowMenu);
  ShadowMapQuantization.InitializeWithCallback("Shadow map quantization",
                                               Hotkey(input, DIK_Q), "🆀",
                                               shadowConfiguration, shadowMenu);
  // Uses the wider menu set, so it also appears under single scattering, but the flag is still
  // read from the shadow technique, not from the scattering technique.
  ShadowMapAntialiasing.InitializeWithCallback(
      "Shadow map antialiasing", Hotkey(input, DIK_A), "🅰", shadowConfiguration,
      [anyShadowMenu, technique] {
        return anyShadowMenu() && technique().Antialiasing;
      });
  KernelSize.InitializeWithCallback("Kernel size", Hotkey(input, DIK_K), "🅺",
                                    shadowConfiguration, shadowMenu);
  SoftShadowInterpolation.InitializeWithCallback(
      "Soft shadow interpolation", Hotkey(input, DIK_J), "🅹",
      shadowConfiguration, [shadowMenu, technique] {
        return shadowMenu() && technique().SummedAreaTable;
      });
  DepthBias.InitializeWithCallback("Depth bias", Hotkey(input, DIK_D), "🅳",
                                   floatConstant(table.ShadowDepthBias),
                                   shadowMenu);
  MomentBias.InitializeWithCallback(
      "Moment bias", Hotkey(input, DIK_V), "🆅",
      floatConstant(table.ShadowMomentBias), [shadowMenu, technique] {
        return shadowMenu() && technique().Moments != 0;
      });
  SingleScatteringPreset.InitializeWithCallback("Single scattering preset",
                                                Hotkey(input, DIK_P), "🅿",
                                                applyPreset, scatteringMenu);
  ScatteringTechnique.InitializeWithCallback(
      "Scattering technique", Hotkey(input, DIK_C), "🅲", shadowConfiguration,
      scatteringMenu);
  ScatteringQuantization.InitializeWithCallback(
      "Scattering quantization", Hotkey(input, DIK_B), "🅱", shadowConfiguration,
      [scatteringMenu, scattering] {
        return scatteringMenu() && IsPrefiltered(scattering());
      });
  ShadowMapSampling.InitializeWithCallback("Shadow map sampling",
                                           Hotkey(input, DIK_X), "🆇",
                                           shadowConfiguration, scatteringMenu);
  // Shared by the moment bias and the overestimation weight of scattering, which are both shown
  // only for a scattering technique whose row has a nonzero moment count.
  const std::function<bool()> momentScattering = [scatteringMenu, scattering] {
    return scatteringMenu() && scattering().Moments != 0;
  };
  ScatteringMomentBias.InitializeWithCallback(
      "Scattering moment bias", Hotkey(input, DIK_N), "🅽",
      floatConstant(table.ScatteringMomentBias), momentScattering);
  ScatteringOverestimationWeight.InitializeWithCallback(
      "Scattering overestimation weight", Hotkey(input, DIK_W), "🆆",
      floatConstant(table.ScatteringOverestimationWeight), momentScattering);
  // Either side is enough to show this setting: a shadow technique with a summed area table or a
  // prefiltered scattering technique. It can thus be visible under surface shadows because of the
  // scattering technique alone.
  ThreadGroupSize.InitializeWithCallback(
      "Thread group size", Hotkey(input, DIK_G), "🅶",
      [context](const std::uint32_t &size) {
        ApplyThreadGroupSize(context, size);
      },
      [anyShadowMenu, technique, scattering] {
        return anyShadowMenu() &&
               (technique().SummedAreaTable || IsPrefiltered(scattering()));
      });
  // No callback is given, so a change of this setting applies nothing through this function; the
  // value has to be read from the setting.
  AnimationMode.InitializeWithCallback("Animation mode", Hotkey(input, DIK_I),
                                       "🅸", {}, sceneMenu);
  // The value handed to the callback is an angle in radians, while the option text shows degrees.
  LightSize.InitializeWithCallback(
      "Light size", Hotkey(input, DIK_L), "🅻",
      [context](const float &angle) { ApplyLightSize(context, angle); },
      [lightMenu, technique] { return lightMenu() && technique().Soft; });
  ShaderOutput.InitializeWithCallback(
      "Shader output", Hotkey(input, DIK_U), "🆄",
      [context](const CString &name) { ApplyShaderOutput(context, name); },
      sceneMenu);
}

// Fills the 21 settings that are not presets. The order of the calls fixes each option's index.
// Preset rows and defaults name values rather than indices, so options may be inserted here, but
// removing or altering a value that they name makes their lookup fail.
void CGloamviewSettingManager::AddOptions() {
  Submenu.AddOption("HUD and scene", ORVHS_HUD_AND_SCENE);
  Submenu.AddOption("Surface shadows", ORVHS_SURFACE_SHADOWS);
  Submenu.AddOption("Single scattering", ORVHS_SINGLE_SCATTERING);
  Submenu.AddOption("All", ORVHS_ALL);

  Hud.AddOption("None", ORVHM_NONE);
  Hud.AddOption("Frame time", ORVHM_FRAME_TIME);
  Hud.AddOption("Active options", ORVHM_ACTIVE_OPTIONS);
  Hud.AddOption("All options", ORVHM_ALL_OPTIONS);
  Hud.AddOption("All options and shadow map", ORVHM_ALL_OPTIONS_AND_SHADOW_MAP);

  // The model name serves as both the displayed text and the value that ApplyEnvironment receives,
  // so renaming one here changes both. GetDefaultOptionIndices looks up "Harbour" by this value.
  for (const char *model : {"Harbour", "Pipes", "Foliage", "Columns", "Figure",
                            "Walker", "Stairs", "Planes"})
    Environment.AddOption(model, CString(model));

  ShadowTechnique.AddOption("Hard", ORVSMT_HARD);
  ShadowTechnique.AddOption("PCF", ORVSMT_PCF);
  ShadowTechnique.AddOption("Variance", ORVSMT_VARIANCE);
  ShadowTechnique.AddOption("Exponential", ORVSMT_EXPONENTIAL);
  ShadowTechnique.AddOption("Exponential variance",
                            ORVSMT_EXPONENTIAL_VARIANCE);
  ShadowTechnique.AddOption("Hamburger 4 moments", ORVSMT_HAMBURGER_4_MOMENTS);
  ShadowTechnique.AddOption("Hausdorff 4 moments", ORVSMT_HAUSDORFF_4_MOMENTS);
  ShadowTechnique.AddOption("PCSS", ORVSMT_PCSS);
  ShadowTechnique.AddOption("Variance soft", ORVSMT_VARIANCE_SOFT);
  ShadowTechnique.AddOption("4 moment soft", ORVSMT_4_MOMENT_SOFT);

  // The value is true while translucent occluders are off.
  TranslucentOccluders.AddOption("Disabled", true);
  TranslucentOccluders.AddOption("Enabled", false);

  for (std::uint32_t size : {256u, 512u, 1024u, 2048u, 4096u})
    ShadowMapResolution.AddOption(ResolutionText(size), SSize{size, size});

  ShadowMapQuantization.AddOption("8 bit", ORVSMBD_8_BIT);
  ShadowMapQuantization.AddOption("16 bit", ORVSMBD_16_BIT);
  ShadowMapQuantization.AddOption("32 bit (float)", ORVSMBD_32_BIT_FLOAT);
  ShadowMapQuantization.AddOption("32 bit (uint)", ORVSMBD_32_BIT_UINT);

  // "Off" is stored as 1, not 0, and the preset rows without antialiasing use the same 1.
  ShadowMapAntialiasing.AddOption("Off", 1);
  ShadowMapAntialiasing.AddOption("2x", 2);
  ShadowMapAntialiasing.AddOption("4x", 4);
  ShadowMapAntialiasing.AddOption("8x", 8);

  KernelSize.AddOption("1·1 (σ=0.0)", 1);
  KernelSize.AddOption("5·5 (σ=1.2)", 5);
  KernelSize.AddOption("7·7 (σ=1.8)", 7);
  KernelSize.AddOption("9·9 (σ=2.4)", 9);
  KernelSize.AddOption("15·15 (σ=4.3)", 15);
  // These sizes are labelled without σ, for example "27·27". The value is the length of one side,
  // and the soft shadow presets depend on 27 being in this list.
  for (std::uint32_t size : {21u, 27u, 33u, 49u, 65u, 129u})
    KernelSize.AddOption(ResolutionText(size), size);

  SoftShadowInterpolation.AddOption("Nearest neighbor", false);
  SoftShadowInterpolation.AddOption("Bilinear", true);

  // The value is the percentage as a fraction, so "0.05%" is 0.0005. The preset rows and defaults
  // repeat these literals and must keep doing so for their values to be found.
  DepthBias.AddOption("0%", 0.0f);
  DepthBias.AddOption("0.05%", 0.0005f);
  DepthBias.AddOption("0.1%", 0.001f);
  DepthBias.AddOption("0.2%", 0.002f);
  DepthBias.AddOption("0.5%", 0.005f);
  DepthBias.AddOption("0.8%", 0.008f);
  DepthBias.AddOption("1.0%", 0.01f);
  DepthBias.AddOption("2.0%", 0.02f);
  DepthBias.AddOption("5.0%", 0.05f);
  DepthBias.AddOption("10.0%", 0.1f);

  MomentBias.AddOption("0", 0.0f);
  MomentBias.AddOption("1·10⁻⁶", 1e-6f);
  MomentBias.AddOption("2·10⁻⁶", 2e-6f);
  MomentBias.AddOption("5·10⁻⁶", 5e-6f);
  MomentBias.AddOption("1·10⁻⁵", 1e-5f);
  MomentBias.AddOption("2·10⁻⁵", 2e-5f);
  MomentBias.AddOption("3·10⁻⁵", 3e-5f);
  MomentBias.AddOption("4·10⁻⁵", 4e-5f);
  MomentBias.AddOption("5·10⁻⁵", 5e-5f);
  MomentBias.AddOption("1·10⁻⁴", 1e-4f);

  ScatteringTechnique.AddOption("Disabled", ORVSIT_DISABLED);
  ScatteringTechnique.AddOption("No occlusion", ORVSIT_NO_OCCLUSION);
  ScatteringTechnique.AddOption("Ray marching", ORVSIT_RAY_MARCHING);
  ScatteringTechnique.AddOption("Prefiltered convolution 8",
                                ORVSIT_PREFILTERED_CONVOLUTION_8);
  ScatteringTechnique.AddOption("Prefiltered convolution 16",
                                ORVSIT_PREFILTERED_CONVOLUTION_16);
  ScatteringTechnique.AddOption("Prefiltered moments 4",
                                ORVSIT_PREFILTERED_MOMENTS_4);
  ScatteringTechnique.AddOption("Filtered and prefiltered moments 4",
                                ORVSIT_FILTERED_PREFILTERED_MOMENTS_4);
  ScatteringTechnique.AddOption("Prefiltered moments 6",
                                ORVSIT_PREFILTERED_MOMENTS_6);
  ScatteringTechnique.AddOption("Filtered and prefiltered moments 6",
                                ORVSIT_FILTERED_PREFILTERED_MOMENTS_6);

  // This enumeration is separate from the one for shadow maps and has a 10 bit entry that the
  // other list lacks, so values cannot be exchanged between the two settings.
  ScatteringQuantization.AddOption("8 bit", ORVSSMBD_8_BIT);
  ScatteringQuantization.AddOption("10 bit", ORVSSMBD_10_BIT);
  ScatteringQuantization.AddOption("16 bit", ORVSSMBD_16_BIT);
  ScatteringQuantization.AddOption("32 bit", ORVSSMBD_32_BIT);

  ShadowMapSampling.AddOption("Fitting", false);
  ShadowMapSampling.AddOption("Linear rectification", true);

  ScatteringMomentBias.AddOption("5·10⁻⁶", 5e-6f);
  ScatteringMomentBias.AddOption("2·10⁻⁵", 2e-5f);
  ScatteringMomentBias.AddOption("3·10⁻⁵", 3e-5f);
  ScatteringMomentBias.AddOption("4·10⁻⁵", 4e-5f);
  ScatteringMomentBias.AddOption("5·10⁻⁵", 5e-5f);
  ScatteringMomentBias.AddOption("1·10⁻³", 1e-3f);
  ScatteringMomentBias.AddOption("2·10⁻³", 2e-3f);
  ScatteringMomentBias.AddOption("3·10⁻³", 3e-3f);
  ScatteringMomentBias.AddOption("4·10⁻³", 4e-3f);
  ScatteringMomentBias.AddOption("5·10⁻³", 5e-3f);

  ScatteringOverestimationWeight.AddOption("Underestimate", 0.0f);
  // Adds the seven steps from 125 to 875; the ends 0 and 1 have worded labels and are added
  // separately. The loop tests for inequality, so the step must land exactly on 1000. For k = 500
  // the product rounds to 0.5, the weight the defaults ask for.
  for (std::uint32_t k = 125; k != 1000; k += 125)
    ScatteringOverestimationWeight.AddOption(OverestimationText(k),
                                             static_cast<float>(k) * 0.001f);
  ScatteringOverestimationWeight.AddOption("Overestimate", 1.0f);

  // Doubling gives the nine powers of two from 1 to 256; the loop ends when size reaches 512.
  for (std::uint32_t size = 1; size <= 256; size *= 2)
    ThreadGroupSize.AddOption(std::to_string(size), size);

  AnimationMode.AddOption("No animations", ORVAM_NONE);
  AnimationMode.AddOption("Day-night cycle", ORVAM_DAY_NIGHT_CYCLE);
  AnimationMode.AddOption("Animated dragon", ORVAM_ANIMATED_DRAGON);
  AnimationMode.AddOption("All animations", ORVAM_ALL);

  // Adds ten options, 0° to 9°, with the angle in radians as the value.
  for (std::uint32_t degrees = 0; degrees != 10; ++degrees)
    LightSize.AddOption(std::to_string(degrees) + "°", LightSizeAngle(degrees));

  // Text and value differ here: the text is for display, while the value is the name passed to
  // ApplyShaderOutput. The label can be reworded freely, the value cannot.
  ShaderOutput.AddOption("Default", CString("Default"));
  ShaderOutput.AddOption("Directional light shadow intensity",
                         CString("DirectionalLightShadowIntensity"));
  ShaderOutput.AddOption("Black (no shading)", CString("Black"));
}

// Turns the three tables below into preset options. Each row fills a bare manager with the wanted
// values, and GetPrescribedOptionIndices translates these into indices of this manager. The
// results are stored as indices, so options inserted into another setting after this call would
// shift what the presets mean.
void CGloamviewSettingManager::AddPresetOptions() {
  // Each option's complete prescription goes on a fresh prescription
  // manager, whose settings without an option prescribe nothing.
  const auto addOption = [this](CTypedSetting<OptionIndices> &preset,
                                const char *text,
                                const CGloamviewSettingManager &prescription) {
    preset.AddOption(text, GetPrescribedOptionIndices(prescription));
  };
  // "Custom" must be the first option of each preset. Its source manager has no options, so its
  // vector is -1 throughout and prescribes nothing. ReleaseContradictedPreset selects it as index
  // 0, and the searches through presets start at 1 to skip it.
  for (CTypedSetting<OptionIndices> *preset :
       {&HardShadowPreset, &SoftShadowPreset, &SingleScatteringPreset})
    addOption(*preset, "Custom", CGloamviewSettingManager());

  struct SHardRow {
    const char *Text;
    ORV_SHADOW_MAPPING_TECHNIQUE Technique;
    ORV_SHADOW_MAP_BIT_DEPTH Quantization;
    std::uint32_t Antialiasing;
    float DepthBias;
    // An empty optional leaves the setting out of the prescription, which differs from prescribing
    // 0.0: the variance rows demand a moment bias of zero, while the PCF row accepts any.
    std::optional<float> MomentBias;
  };
  // The order sets the order in the menu, and HardPresetDepthBias takes the first row that uses
  // ORVSMT_HARD.
  const SHardRow hardRows[] = {
      {"Shadow mapping", ORVSMT_HARD, ORVSMBD_16_BIT, 1, 0.005f, {}},
      {"PCF", ORVSMT_PCF, ORVSMBD_16_BIT, 1, 0.005f, {}},
      {"Variance (16 bit)", ORVSMT_VARIANCE, ORVSMBD_16_BIT, 4, 0.0005f, 0.0f},
      {"Variance (32 bit)", ORVSMT_VARIANCE, ORVSMBD_32_BIT_FLOAT, 4, 0.0005f,
       0.0f},
      {"Exponential", ORVSMT_EXPONENTIAL, ORVSMBD_32_BIT_FLOAT, 4, 0.0f, {}},
      {"Exponential variance (16-bit)",
       ORVSMT_EXPONENTIAL_VARIANCE,
       ORVSMBD_16_BIT,
       4,
       0.002f,
       {}},
      {"Hamburger 4 moments (16 bit)", ORVSMT_HAMBURGER_4_MOMENTS,
       ORVSMBD_16_BIT, 4, 0.0005f, 3e-5f},
      {"Hamburger 4 moments (32 bit)", ORVSMT_HAMBURGER_4_MOMENTS,
       ORVSMBD_32_BIT_FLOAT, 4, 0.0005f, 5e-6f},
      {"Hausdorff 4 moments (16 bit)", ORVSMT_HAUSDORFF_4_MOMENTS,
       ORVSMBD_16_BIT, 4, 0.0005f, 3e-5f},
  };
  // The "PCF" row, for example, becomes 1 at position 5 (technique), 1 at 8 (16 bit), 0 at 9
  // (antialiasing off) and 4 at 12 (depth bias 0.5%), with -1 everywhere else.
  for (const SHardRow &row : hardRows) {
    // A new manager for each row keeps an optional value of the previous row from leaking into one
    // that leaves it empty.
    CGloamviewSettingManager p;
    p.ShadowTechnique.SetSingleValue(row.Technique);
    p.ShadowMapQuantization.SetSingleValue(row.Quantization);
    p.ShadowMapAntialiasing.SetSingleValue(row.Antialiasing);
    p.DepthBias.SetSingleValue(row.DepthBias);
    if (row.MomentBias)
      p.MomentBias.SetSingleValue(*row.MomentBias);
    addOption(HardShadowPreset, row.Text, p);
  }

  struct SSoftRow {
    const char *Text;
    ORV_SHADOW_MAPPING_TECHNIQUE Technique;
    ORV_SHADOW_MAP_BIT_DEPTH Quantization;
    std::uint32_t Antialiasing;
    std::uint32_t KernelSize;
    bool Interpolation;
    float DepthBias;
    std::optional<float> MomentBias;
    // The PCSS rows leave this empty, so they do not contradict any thread group size; the other
    // rows ask for 16.
    std::optional<std::uint32_t> ThreadGroupSize;
  };
  const SSoftRow softRows[] = {
      {"PCSS 9", ORVSMT_PCSS, ORVSMBD_16_BIT, 1, 9, true, 0.008f, {}, {}},
      {"PCSS 15", ORVSMT_PCSS, ORVSMBD_16_BIT, 1, 15, true, 0.01f, {}, {}},
      {"Variance soft", ORVSMT_VARIANCE_SOFT, ORVSMBD_32_BIT_UINT, 4, 27, true,
       0.0005f, 1e-6f, 16u},
      {"Moment soft (not interpolated)", ORVSMT_4_MOMENT_SOFT,
       ORVSMBD_32_BIT_UINT, 4, 27, false, 0.001f, 5e-6f, 16u},
      {"Moment soft (interpolated)", ORVSMT_4_MOMENT_SOFT, ORVSMBD_32_BIT_UINT,
       4, 27, true, 0.0005f, 5e-6f, 16u},
  };
  for (const SSoftRow &row : softRows) {
    CGloamviewSettingManager p;
    p.ShadowTechnique.SetSingleValue(row.Technique);
    p.ShadowMapQuantization.SetSingleValue(row.Quantization);
    p.ShadowMapAntialiasing.SetSingleValue(row.Antialiasing);
    p.KernelSize.SetSingleValue(row.KernelSize);
    p.SoftShadowInterpolation.SetSingleValue(row.Interpolation);
    p.DepthBias.SetSingleValue(row.DepthBias);
    if (row.MomentBias)
      p.MomentBias.SetSingleValue(*row.MomentBias);
    if (row.ThreadGroupSize)
      p.ThreadGroupSize.SetSingleValue(*row.ThreadGroupSize);
    addOption(SoftShadowPreset, row.Text, p);
  }

  // These rows prescribe the surface shadow settings as well as the scattering ones. A scattering
  // preset can therefore disagree with a hard or soft shadow preset about the same setting, such
  // as the shadow technique.
  struct SScatteringRow {
    const char *Text;
    ORV_SHADOW_MAPPING_TECHNIQUE Technique;
    ORV_SHADOW_MAP_BIT_DEPTH Quantization;
    std::uint32_t Antialiasing;
    float DepthBias;
    std::optional<float> MomentBias;
    ORV_SCATTERING_INTEGRATION_TECHNIQUE Scattering;
    std::optional<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH> ScatteringQuantization;
    std::optional<float> ScatteringMomentBias;
    std::optional<std::uint32_t> ThreadGroupSize;
  };
  const SScatteringRow scatteringRows[] = {
      {"No scattering",
       ORVSMT_HAMBURGER_4_MOMENTS,
       ORVSMBD_16_BIT,
       4,
       0.0005f,
       3e-5f,
       ORVSIT_DISABLED,
       {},
       {},
       {}},
      {"Prefiltered convolution 16",
       ORVSMT_PCF,
       ORVSMBD_16_BIT,
       1,
       0.005f,
       {},
       ORVSIT_PREFILTERED_CONVOLUTION_16,
       ORVSSMBD_8_BIT,
       {},
       16u},
      {"Prefiltered 4 moments",
       ORVSMT_PCF,
       ORVSMBD_16_BIT,
       1,
       0.005f,
       {},
       ORVSIT_PREFILTERED_MOMENTS_4,
       ORVSSMBD_16_BIT,
       3e-5f,
       16u},
      {"Prefiltered 6 moments",
       ORVSMT_PCF,
       ORVSMBD_16_BIT,
       1,
       0.005f,
       {},
       ORVSIT_PREFILTERED_MOMENTS_6,
       ORVSSMBD_10_BIT,
       4e-3f,
       16u},
      {"Filtered and prefiltered 6 moments", ORVSMT_HAMBURGER_4_MOMENTS,
       ORVSMBD_16_BIT, 4, 0.0005f, 3e-5f, ORVSIT_FILTERED_PREFILTERED_MOMENTS_6,
       ORVSSMBD_10_BIT, 4e-3f, 16u},
      {"Ray marching (128 samples)",
       ORVSMT_PCF,
       ORVSMBD_16_BIT,
       1,
       0.005f,
       {},
       ORVSIT_RAY_MARCHING,
       ORVSSMBD_16_BIT,
       {},
       {}},
  };
  for (const SScatteringRow &row : scatteringRows) {
    CGloamviewSettingManager p;
    p.ShadowTechnique.SetSingleValue(row.Technique);
    p.ShadowMapQuantization.SetSingleValue(row.Quantization);
    p.ShadowMapAntialiasing.SetSingleValue(row.Antialiasing);
    p.DepthBias.SetSingleValue(row.DepthBias);
    if (row.MomentBias)
      p.MomentBias.SetSingleValue(*row.MomentBias);
    p.ScatteringTechnique.SetSingleValue(row.Scattering);
    if (row.ScatteringQuantization)
      p.ScatteringQuantization.SetSingleValue(*row.ScatteringQuantization);
    // The scattering bias is a setting of its own, independent of MomentBias above; the last
    // "Filtered and prefiltered" row prescribes both, with 4e-3 here and 3e-5 there.
    if (row.ScatteringMomentBias)
      p.ScatteringMomentBias.SetSingleValue(*row.ScatteringMomentBias);
    if (row.ThreadGroupSize)
      p.ThreadGroupSize.SetSingleValue(*row.ThreadGroupSize);
    addOption(SingleScatteringPreset, row.Text, p);
  }
}

// Keeps the presets honest: before an applied selection, each preset that prescribes a different
// index for this setting falls back to "Custom". Selecting a preset releases none by itself at
// this point, because the preset options hold -1 at the positions of the presets.
bool CGloamviewSettingManager::SelectOption(CSetting &setting,
                                            std::uint32_t index, bool apply) {
  // Before the range check: an index the setting lacks still contradicts a
  // preset that prescribes another one.
  if (apply) {
    ReleaseContradictedPreset(HardShadowPreset, setting, index);
    ReleaseContradictedPreset(SoftShadowPreset, setting, index);
    ReleaseContradictedPreset(SingleScatteringPreset, setting, index);
  }
  // The base class does the selection itself, including the range check on the index.
  return CSettingManager::SelectOption(setting, index, apply);
}

std::size_t
CGloamviewSettingManager::ListPosition(const CSetting &setting) const {
  const std::vector<CSetting *> &settings = GetSettings();
  // Settings are matched by address, not by name. A setting that is not in the list yields the
  // list's size, which callers must test for or compare with a vector's size before indexing.
  return static_cast<std::size_t>(
      std::find(settings.begin(), settings.end(), &setting) - settings.begin());
}

// Searches the hard shadow presets for the first one that uses ORVSMT_HARD and prescribes a depth
// bias. With the table above that is "Shadow mapping", whose index 4 leads to 0.005. The current
// technique and the selected preset play no part.
float CGloamviewSettingManager::HardPresetDepthBias() const {
  const std::int32_t hard = ShadowTechnique.FindOption(ORVSMT_HARD);
  const std::size_t technique = ListPosition(ShadowTechnique);
  const std::size_t bias = ListPosition(DepthBias);
  for (std::uint32_t i = 1; i < HardShadowPreset.GetOptionCount(); ++i) {
    const OptionIndices &option = HardShadowPreset.GetOptionValue(i);
    // The size tests come first because both positions index the vector, and the sign test must
    // pass before the index is cast to unsigned.
    if (technique < option.size() && bias < option.size() &&
        option[technique] == hard && option[bias] >= 0)
      return DepthBias.GetOptionValue(static_cast<std::uint32_t>(option[bias]));
  }
  // Without a matching preset, the bias currently selected is used.
  return DepthBias.GetCurrentValue();
}

// Compares the index about to be selected with the one the preset's current option holds for that
// setting. If "PCF" is active and depth bias index 5 is chosen, the stored 4 differs and the
// preset goes to "Custom"; choosing index 4 leaves it alone.
void CGloamviewSettingManager::ReleaseContradictedPreset(
    CTypedSetting<OptionIndices> &preset, const CSetting &setting,
    std::uint32_t index) {
  const std::size_t position = ListPosition(setting);
  // A setting outside the managed list has no position in a prescription, so it cannot contradict
  // one.
  if (position == GetSettings().size())
    return;
  const OptionIndices &prescribed = preset.GetCurrentValue();
  if (position >= prescribed.size())
    return;
  const std::int32_t expected = prescribed[position];
  // A negative entry means no prescription and has to be ruled out before the cast, which would
  // turn -1 into a huge index. Passing false makes the nested SelectOption skip its release
  // checks, so the call does not recurse further.
  if (expected >= 0 && static_cast<std::uint32_t>(expected) != index)
    SelectOption(preset, 0, false);
}

// Translates the values held by another manager into option indices of this one, by position. The
// result has kSettingCount entries, with -1 for settings that the other manager leaves without a
// current option.
CGloamviewSettingManager::OptionIndices
CGloamviewSettingManager::GetPrescribedOptionIndices(
    const CGloamviewSettingManager &prescription) const {
  OptionIndices indices(kSettingCount, -1);
  try {
    ForEachMember([&](std::size_t position, auto member) {
      const auto &prescribed = prescription.*member;
      // Leaves only the lambda for this member; the walk goes on with the next one and the entry
      // stays -1.
      if (prescribed.GetOptionCount() == 0 || !prescribed.HasCurrentOption())
        return;
      const auto &live = this->*member;
      // The search is by value among this manager's own options. The index within the prescribing
      // manager would be useless, since its settings hold a single option.
      const std::int32_t index = live.FindOption(prescribed.GetCurrentValue());
      if (index < 0)
        throw CCausalException("Failed to apply a preset for the setting " +
                                   live.GetName() + ".",
                               "The prescribed value is not available as an "
                               "option.");
      indices[position] = index;
    });
  } catch (const CCausalException &exception) {
    // A missing value ends the walk at that setting and is logged instead of reaching the caller.
    // Entries found before it are kept, and those after it stay -1.
    GetLogger().LogWarning(exception.FormatCauses());
  }
  return indices;
}

// Works in two passes. The first translates the plain defaults into indices; these are then used
// to find the presets that describe the same state, and the second pass includes those presets in
// the result.
CGloamviewSettingManager::OptionIndices
CGloamviewSettingManager::GetDefaultOptionIndices() const {
  CGloamviewSettingManager p;
  p.Submenu.SetSingleValue(ORVHS_HUD_AND_SCENE);
  p.Hud.SetSingleValue(ORVHM_ALL_OPTIONS);
  p.Environment.SetSingleValue(CString("Harbour"));
  p.ShadowTechnique.SetSingleValue(ORVSMT_HAMBURGER_4_MOMENTS);
  // True selects "Disabled", since this setting's value is inverted.
  p.TranslucentOccluders.SetSingleValue(true);
  p.ShadowMapResolution.SetSingleValue(SSize{1024, 1024});
  p.ShadowMapQuantization.SetSingleValue(ORVSMBD_16_BIT);
  p.ShadowMapAntialiasing.SetSingleValue(4);
  p.KernelSize.SetSingleValue(9);
  p.SoftShadowInterpolation.SetSingleValue(true);
  p.DepthBias.SetSingleValue(0.0005f);
  p.MomentBias.SetSingleValue(3e-5f);
  p.ScatteringTechnique.SetSingleValue(ORVSIT_DISABLED);
  p.ScatteringQuantization.SetSingleValue(ORVSSMBD_10_BIT);
  p.ShadowMapSampling.SetSingleValue(false);
  p.ScatteringMomentBias.SetSingleValue(3e-5f);
  p.ScatteringOverestimationWeight.SetSingleValue(0.5f);
  p.ThreadGroupSize.SetSingleValue(16);
  p.AnimationMode.SetSingleValue(ORVAM_NONE);
  p.LightSize.SetSingleValue(LightSizeAngle(3));
  p.ShaderOutput.SetSingleValue(CString("Default"));

  // The presets have no value in p yet, so their three entries are -1 here. That is harmless to
  // the comparison below because the preset options are -1 there too.
  const OptionIndices defaults = GetPrescribedOptionIndices(p);
  const std::pair<const CTypedSetting<OptionIndices> *,
                  CTypedSetting<OptionIndices> *>
      presets[] = {{&HardShadowPreset, &p.HardShadowPreset},
                   {&SoftShadowPreset, &p.SoftShadowPreset},
                   {&SingleScatteringPreset, &p.SingleScatteringPreset}};
  for (const auto &[live, prescribed] : presets) {
    // Starts after "Custom", which prescribes nothing and would agree with any defaults.
    for (std::uint32_t i = 1; i < live->GetOptionCount(); ++i) {
      const OptionIndices &option = live->GetOptionValue(i);
      bool agrees = option.size() == defaults.size();
      // An option agrees if each index it prescribes equals the default; -1 is ignored. With the
      // values above, "Hamburger 4 moments (16 bit)" and "No scattering" agree. No soft row does,
      // since their techniques differ, so that preset keeps -1.
      for (std::size_t k = 0; agrees && k != option.size(); ++k)
        agrees = option[k] < 0 || option[k] == defaults[k];
      if (agrees) {
        prescribed->SetSingleValue(option);
        break;
      }
    }
  }
  // Translates p again because its presets may now hold a value, which is looked up among the live
  // preset options like any other.
  return GetPrescribedOptionIndices(p);
}

// Returns the settings text for the HUD, empty when the HUD mode shows no options. If a technique
// was forced, it builds the lines itself to say so; otherwise the base class text is enough.
std::string CGloamviewSettingManager::BuildSettingsText() const {
  if (!Hud.HasCurrentOption())
    return {};
  bool all = false;
  switch (Hud.GetCurrentValue()) {
  case ORVHM_ACTIVE_OPTIONS:
    break;
  case ORVHM_ALL_OPTIONS:
  case ORVHM_ALL_OPTIONS_AND_SHADOW_MAP:
    all = true;
    break;
  // Covers the modes without a settings list, here "None" and "Frame time".
  default:
    return {};
  }
  const ORV_SHADOW_MAPPING_TECHNIQUE drawn = ShadowTechnique.GetCurrentValue();
  // The remembered reason counts only while the forced technique is still the selected one. After
  // another technique is chosen, the reason is treated as empty and no note appears.
  const std::string shadowForcedBy =
      drawn == m_eForcedShadow ? m_shadowForcedBy : std::string();
  const std::string scatteringForcedBy =
      ScatteringTechnique.GetCurrentValue() == m_eForcedScattering
          ? m_scatteringForcedBy
          : std::string();
  if (shadowForcedBy.empty() && scatteringForcedBy.empty())
    return GetSettingsText(all);
  // The lines of GetSettingsText, those of a forced technique and of the
  // presets that no longer describe the frame with what is drawn.
  const auto prescribesAnother =
      [&](const CTypedSetting<OptionIndices> &preset) {
        // True if the preset prescribes a shadow technique other than the one drawn. "Custom" has
        // -1 there and never counts. For example, "Shadow mapping" prescribes Hard, so it is
        // reported when PCF is drawn.
        if (!preset.HasCurrentOption())
          return false;
        const OptionIndices &indices = preset.GetCurrentValue();
        const std::size_t position = ListPosition(ShadowTechnique);
        return position < indices.size() && indices[position] >= 0 &&
               ShadowTechnique.GetOptionValue(static_cast<std::uint32_t>(
                   indices[position])) != drawn;
      };
  std::string text;
  for (const CSetting *setting : GetSettings()) {
    // An empty predicate means always visible. It must be tested before the call, because calling
    // an empty std::function throws.
    const std::function<bool()> &visible = setting->GetVisibilityPredicate();
    if (visible && !visible())
      continue;
    text += setting->GetText(all);
    // Settings are recognised by address. In the last branch this also justifies the downcast,
    // because only the three presets reach it. The note on a preset names the technique drawn and
    // the reason it was forced.
    if (setting == &ShadowTechnique && !shadowForcedBy.empty())
      text += " (forced by " + shadowForcedBy + ")";
    else if (setting == &ScatteringTechnique && !scatteringForcedBy.empty())
      text += " (forced by " + scatteringForcedBy + ")";
    else if (!shadowForcedBy.empty() &&
             (setting == &HardShadowPreset || setting == &SoftShadowPreset ||
              setting == &SingleScatteringPreset) &&
             prescribesAnother(
                 *static_cast<const CTypedSetting<OptionIndices> *>(setting)))
      text += " (drawn with " + OptionText(ShadowTechnique, drawn) +
              ", forced by " + shadowForcedBy + ")";
    text += "\n";
  }
  return text;
}

// Finds a setting by its position in kMembers rather than in the managed list, so it also works on
// a bare manager that has registered nothing. The pointer refers to a member and is valid as long
// as this manager.
const CSetting *
CGloamviewSettingManager::GetMember(std::size_t position) const {
  const CSetting *found = nullptr;
  // The member pointers differ in type, so a run-time position cannot index the tuple directly;
  // the walk compares each position instead. A position of kSettingCount or more matches none and
  // gives null.
  ForEachMember([&](std::size_t k, auto member) {
    if (k == position)
      found = &(this->*member);
  });
  return found;
}
