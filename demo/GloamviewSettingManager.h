// GloamviewSettingManager.h: the demonstration's 24 HUD settings with their
// options, hotkeys and visibility, the three presets and the settings text.
#ifndef GV_DEMO_GLOAMVIEWSETTINGMANAGER_H
#define GV_DEMO_GLOAMVIEWSETTINGMANAGER_H

#include "application/Setting.h"
#include "demo/DemoEnumerations.h"
#include "demo/TypedSetting.h"
#include "foundation/Size.h"
#include "library/TechniqueTable.h"
#include "persistence/String.h"

#include <cstdint>
#include <string>
#include <vector>

class CContextBinding;
class CGloamviewContext;
class CInputManager;

// The settings are members, declared in the order of the managed list
// (which is the order of the HUD lines and of the stored indices). The
// predicates and the preset callbacks refer to the manager by pointer, so it
// is neither copied nor moved.
class CGloamviewSettingManager : public CSettingManager {
public:
  // A preset's value: one option index per managed setting, in list order,
  // or -1 where the preset prescribes nothing.
  using OptionIndices = std::vector<std::int32_t>;

  // Number of managed settings.
  static constexpr std::size_t kSettingCount = 24;
  // List positions of the presets.
  static constexpr std::size_t kHardShadowPresetPosition = 3;
  static constexpr std::size_t kSoftShadowPresetPosition = 4;
  static constexpr std::size_t kSingleScatteringPresetPosition = 14;

  // The full table: every setting named, with its hotkey on the input
  // manager, label, options and predicate, at option 0; nothing applied.
  // The context is kept for the callbacks and may be null.
  CGloamviewSettingManager(CInputManager *inputManager,
                           CGloamviewContext *context);
  // A prescription manager: the 24 members without names, hotkeys, options,
  // predicates or callbacks, no digit bindings and an empty list.
  CGloamviewSettingManager();
  // Empties the list before the members go.
  ~CGloamviewSettingManager() override;
  CGloamviewSettingManager(const CGloamviewSettingManager &) = delete;
  CGloamviewSettingManager &
  operator=(const CGloamviewSettingManager &) = delete;

  // When applying, first lets every preset that prescribes another index
  // for the setting fall back to "Custom" (even when the index is out of
  // range); then selects as the base does.
  bool SelectOption(CSetting &setting, std::uint32_t index,
                    bool apply) override;
  // Sets the preset to "Custom" without applying anything when its current
  // option prescribes an index for the setting other than the given one.
  void ReleaseContradictedPreset(CTypedSetting<OptionIndices> &preset,
                                 const CSetting &setting, std::uint32_t index);
  // For every setting of the prescription manager that holds an option, the
  // index of the first option of the same setting here with that value; -1
  // elsewhere. A value no option holds is logged as a warning, and that
  // setting and all later ones keep -1.
  OptionIndices GetPrescribedOptionIndices(
      const CGloamviewSettingManager &prescription) const;
  // The default option of every setting in list order; a preset's is its
  // first option that agrees with the other defaults, or -1.
  OptionIndices GetDefaultOptionIndices() const;
  // The HUD settings text for the current HUD mode: empty for "None" and
  // "Frame time", the current options for "Active options", all options
  // otherwise. Lines of hidden settings are left out. When a technique was
  // forced in place of the selected one (by the scattering technique, or
  // by the limits of Direct3D 9), its line says by what, and the line of a
  // current preset that prescribes another shadow technique names the one
  // drawn.
  std::string BuildSettingsText() const;

  // The change callbacks. Each edits the tree of the context's component;
  // a null context, or a component or bound constant that is missing or of
  // another class, skips what needs it, silently.

  // Mode 4 draws the directional light's shadow map into the HUD through
  // the shadow-map batch; any other mode hides it.
  static void ApplyHudMode(CGloamviewContext *context, ORV_HUD_MODE mode);
  // Shows the model definition of that name, keeps the animated model only
  // for "Harbour" and writes the model's scene extents into the bounding
  // box of the directional light's shadow-map camera.
  // The name is taken by value: the edits may recompile the application
  // context, which replaces the manager that holds the option.
  static void ApplyEnvironment(CGloamviewContext *context, std::string name);
  // Attaches the shadow-map batch again in HUD mode 4, then
  // ApplyShadowConfiguration.
  void ApplyShadowTechnique(CGloamviewContext *context);
  // Makes pending options current, then rebuilds the shadow-map chains and
  // libraries and the scattering integrator from the current options in
  // one update scope, adjusted to what the techniques support, and shows
  // the adjusted values as the current options without applying them.
  void ApplyShadowConfiguration(CGloamviewContext *context);
  // The scattering technique that Direct3D 9 builds in place of one of its
  // limits: ray marching where it keeps the shadow technique t, "No
  // occlusion" where ray marching would replace t (a filtered map).
  static ORV_SCATTERING_INTEGRATION_TECHNIQUE
  Direct3D9ScatteringReplacement(ORV_SHADOW_MAPPING_TECHNIQUE t,
                                 bool rectified);
  // Once the scope that built a shadow configuration has closed (and once
  // after the manager is made). On Direct3D 9 shows "Off" for shadow-map
  // antialiasing, and when the configuration replaced a scattering
  // technique of its limits, logs one warning with the reason and selects
  // the replacement (presets that prescribe otherwise go to "Custom"); the
  // shadow technique stays. The shadow technique gives way to hard shadows
  // when it is one of Direct3D 9's limits (hard shadows were built in its
  // place, the warning names the reason) or when a batch of a light's
  // shadow chain (its shadow map's passes) did not reach registration; a
  // failure elsewhere, in a material, medium or HUD shader, does not count.
  // Then, unless it is hard shadows already,
  // logs a warning, selects "Hard" and the depth bias of the hard preset
  // (HardPresetDepthBias) without applying them (presets that prescribe
  // otherwise go to "Custom"), writes that bias to the bound depth-bias
  // constant, shows the antialiasing, kernel and occluder options that
  // hard shadows are built with, and rebuilds the chains with hard shadows
  // in an update scope of its own. The close of that scope may replace this
  // manager.
  void FallBackToHardShadows(CGloamviewContext *context);
  // The depth bias of the first hard shadow preset that prescribes "Hard";
  // the current depth bias when there is none.
  float HardPresetDepthBias() const;
  // Writes the float constant bound at the binding of CGloamview's table.
  static void SetBoundFloatConstant(CGloamviewContext *context,
                                    const CContextBinding &binding,
                                    float value);
  // Replaces the prefix-sum thread-group defines of "/Engine" in one update
  // scope.
  static void ApplyThreadGroupSize(CGloamviewContext *context,
                                   std::uint32_t size);
  // Writes both components of the bound light-source angle.
  static void ApplyLightSize(CGloamviewContext *context, float angle);
  // Points the main shader output at the named output; the scene blends by
  // source alpha for "Default" and not at all for the others.
  static void ApplyShaderOutput(CGloamviewContext *context,
                                const std::string &name);

  CGloamviewContext *GetContext() const { return m_pContext; }
  // The settings in list order, also on a prescription manager.
  const CSetting *GetMember(std::size_t position) const;

  CTypedSetting<ORV_HUD_SUBMENU> Submenu;
  CTypedSetting<ORV_HUD_MODE> Hud;
  CTypedSetting<CString> Environment;
  CTypedSetting<OptionIndices> HardShadowPreset;
  CTypedSetting<OptionIndices> SoftShadowPreset;
  CTypedSetting<ORV_SHADOW_MAPPING_TECHNIQUE> ShadowTechnique;
  CTypedSetting<bool> TranslucentOccluders;
  CTypedSetting<SSize> ShadowMapResolution;
  CTypedSetting<ORV_SHADOW_MAP_BIT_DEPTH> ShadowMapQuantization;
  CTypedSetting<std::uint32_t> ShadowMapAntialiasing;
  CTypedSetting<std::uint32_t> KernelSize;
  CTypedSetting<bool> SoftShadowInterpolation;
  CTypedSetting<float> DepthBias;
  CTypedSetting<float> MomentBias;
  CTypedSetting<OptionIndices> SingleScatteringPreset;
  CTypedSetting<ORV_SCATTERING_INTEGRATION_TECHNIQUE> ScatteringTechnique;
  CTypedSetting<ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH> ScatteringQuantization;
  CTypedSetting<bool> ShadowMapSampling;
  CTypedSetting<float> ScatteringMomentBias;
  CTypedSetting<float> ScatteringOverestimationWeight;
  CTypedSetting<std::uint32_t> ThreadGroupSize;
  CTypedSetting<ORV_ANIMATION_MODE> AnimationMode;
  CTypedSetting<float> LightSize;
  CTypedSetting<CString> ShaderOutput;

private:
  // The setting's position in the managed list; the list's length when it
  // is not in the list.
  std::size_t ListPosition(const CSetting &setting) const;
  void InitializeSettings(CInputManager *inputManager);
  void AddOptions();
  void AddPresetOptions();

  CGloamviewContext *m_pContext = nullptr;
  // A shadow configuration was built and not yet checked.
  bool m_bShadowCheckPending = true;
  // The Direct3D 9 limits of the techniques the last configurations built
  // replacements for, until the check reports them.
  EDirect3D9Limit m_eRefusedShadow = EDirect3D9Limit::None;
  EDirect3D9Limit m_eRefusedScattering = EDirect3D9Limit::None;
  // What forced the shadow and the scattering technique that the last
  // configuration built in place of the selected ones ("the scattering
  // technique Ray marching", "this device (it needs compute passes)");
  // empty when it built the selected one.
  // The notes hold while the techniques shown are those built with them
  // (options selected without applying may show others meanwhile).
  std::string m_shadowForcedBy;
  std::string m_scatteringForcedBy;
  ORV_SHADOW_MAPPING_TECHNIQUE m_eForcedShadow = ORVSMT_HARD;
  ORV_SCATTERING_INTEGRATION_TECHNIQUE m_eForcedScattering = ORVSIT_DISABLED;
};

// The value of the Light size option for a whole number of degrees, in the
// single-precision arithmetic that the options use.
float LightSizeAngle(std::uint32_t degrees);

#endif
