// GloamviewSettingAppliers.cpp: what a change of each demonstration setting
// does to the component tree.
#include "demo/GloamviewData.h"
#include "demo/GloamviewSettingManager.h"

#include "demo/Gloamview.h"
#include "demo/GloamviewContext.h"

#include "image/SceneImageBudget.h"
#include "library/Model.h"
#include "library/ScatteringIntegrator.h"
#include "library/ShaderLibraryBuilding.h"
#include "library/ShadowMap.h"
#include "library/ShadowMapSetup.h"
#include "library/TechniqueTable.h"

#include "d3d11/DeviceContextD3D11.h"

#include "shader/ShaderOutputCollection.h"

#include "image/Sampler.h"

#include "render/Batch.h"
#include "render/BatchSetting.h"
#include "render/BatchSetup.h"
#include "render/Device.h"

#include "framework/BoundContext.h"
#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/Define.h"
#include "framework/FailureOrigin.h"
#include "framework/NamedBinding.h"
#include "framework/PathInstantiator.h"
#include "framework/UpdateManager.h"

#include "foundation/Logger.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SSceneExtents {
  const char *Model;
  CVectorValue<3, 4> Minimum;
  CVectorValue<3, 4> Size;
};

// The box that holds each scene model, for the directional light's camera.
const SSceneExtents kSceneExtents[] = {
    {"Harbour", {-36.6f, -6.0f, -34.8f}, {68.8f, 34.4f, 68.4f}},
    {"Pipes", {-5.0f, -5.0f, -7.5f}, {10.0f, 7.5f, 15.0f}},
    {"Foliage", {-36.0f, 0.0f, -36.0f}, {58.8f, 30.0f, 65.4f}},
    {"Columns", {-9.0f, 0.0f, -9.0f}, {18.0f, 4.0f, 18.0f}},
    {"Figure", {-3.0f, 0.0f, -3.0f}, {6.0f, 1.8f, 6.0f}},
    {"Walker", {-6.0f, 0.0f, -5.4f}, {12.0f, 3.7f, 12.0f}},
    {"Stairs", {-50.0f, 0.0f, -41.0f}, {82.0f, 37.0f, 82.0f}},
    {"Planes", {-5.0f, 0.0f, -3.0f}, {10.0f, 1.0f, 7.0f}},
};

const CGloamview::CGloamviewTable &Table() {
  return CGloamview::GetStaticBindingTable();
}

// The component bound at the context's binding, as T; null when nothing is
// bound, the bound context has no component yet or it is of another class.
template <class T>
T *BoundComponent(const CGloamviewContext *context,
                  const CContextBinding &binding) {
  return context ? dynamic_cast<T *>(binding.GetBoundComponent(context))
                 : nullptr;
}

// The component at the absolute path of the context's tree, as T.
template <class T>
T *TreeComponent(const CGloamviewContext *context, const char *path) {
  return context ? dynamic_cast<T *>(ResolveComponentPath(
                       context->GetComponent(), CComponentPath(path)))
                 : nullptr;
}

// Builds the technique's render chain and library for the directional and
// the spot light, where the tree has them.
void BuildShadowChains(const CGloamviewContext *context,
                       ORV_SHADOW_MAPPING_TECHNIQUE c, SSize resolution,
                       std::uint32_t kernelSize,
                       ORV_SHADOW_MAP_BIT_DEPTH quantization,
                       std::uint32_t samples, bool singleTarget,
                       bool interpolated) {
  const char *const lights[][2] = {
      {"/World/DefaultRoom/DirectionalLightShadowMap",
       "/World/DefaultRoom/DirectionalLight"},
      {"/World/DefaultRoom/SpotLightShadowMap",
       "/World/DefaultRoom/SpotLight"}};
  for (const auto &[shadowMapPath, lightPath] : lights) {
    auto *shadowMap = TreeComponent<CShadowMap>(context, shadowMapPath);
    auto *light = TreeComponent<CParentComponent>(context, lightPath);
    if (!shadowMap || !light)
      continue;
    SetupShadowMapRenderChain(*shadowMap, c, resolution, kernelSize,
                              quantization, samples, singleTarget);
    SetupShadowMapLibrary(shadowMap, c, quantization, kernelSize, !singleTarget,
                          interpolated, light);
  }
}

// Collects the contexts at or below this one (its children and the context
// it generates as an instantiator) that need registration and are not
// registered: batches whose shaders, or whose inputs, did not compile.
void CollectFailedBatches(const CContext &context,
                          std::vector<const CContext *> &failed) {
  const CComponent *component = context.GetComponent();
  if (component && component->RequiresRegistration() &&
      context.GetState() != ORVCS_REGISTERED)
    failed.push_back(&context);
  const CContext *generated = context.GetTarget();
  if (generated && generated->IsGenerated() &&
      generated->GetParent() == &context)
    CollectFailedBatches(*generated, failed);
  for (const SContextChildEntry &entry : context.GetChildren())
    if (entry.Child)
      CollectFailedBatches(*entry.Child, failed);
}

// The technique's own chain: each light's shadow map (its renderers,
// resolve and post-processor). The library is left out: every material
// program reads it, so a failing material says nothing about the chain.
std::vector<const CComponent *>
TechniqueComponents(const CGloamviewContext *context) {
  std::vector<const CComponent *> components;
  for (const char *path : {"/World/DefaultRoom/DirectionalLightShadowMap",
                           "/World/DefaultRoom/SpotLightShadowMap"})
    if (const auto *component = TreeComponent<CComponent>(context, path))
      components.push_back(component);
  return components;
}

// True when the context is one of the components' or lies below one of
// theirs, through parents and instantiator contexts.
bool LiesIn(const CContext *context,
            const std::vector<const CComponent *> &components) {
  for (; context; context = context->GetParent())
    if (std::find(components.begin(), components.end(),
                  context->GetComponent()) != components.end())
      return true;
  return false;
}

// True when a batch of the technique's own chain did not reach
// registration, or a batch of the room failed because a context of that
// chain did. A material, medium or HUD shader that cannot compile reports
// itself and says nothing about the technique, nor does a texture whose
// file is missing.
bool HoldsAFailedTechnique(const CGloamviewContext *context) {
  const auto *room = TreeComponent<CComponent>(context, "/World/DefaultRoom");
  if (!room)
    return false;
  std::vector<const CContext *> failed;
  for (const CContext *c : room->GetContexts())
    if (c)
      CollectFailedBatches(*c, failed);
  if (failed.empty())
    return false;
  const std::vector<const CComponent *> chain = TechniqueComponents(context);
  std::set<const CContext *> judged;
  for (const CContext *batch : failed) {
    if (LiesIn(batch, chain))
      return true;
    const CContext *origin = FindFailureOrigin(batch);
    if (origin && judged.insert(origin).second && LiesIn(origin, chain))
      return true;
  }
  return false;
}

// True on a Direct3D 11 device, which runs every technique.
bool RunsEveryTechnique(const CGloamviewContext *context) {
  return GetBoundContextAs<CDeviceContextD3D11>(context, Table().Device) !=
         nullptr;
}

} // namespace

void CGloamviewSettingManager::ApplyHudMode(CGloamviewContext *context,
                                            ORV_HUD_MODE mode) {
  auto *batch = BoundComponent<CBatch>(context, Table().ShadowMapBatch);
  if (!batch)
    return;
  if (mode == ORVHM_ALL_OPTIONS_AND_SHADOW_MAP) {
    batch->AddReferenceString("Superset", "/View/BatchSet/HUD");
    batch->AddReferenceString("Shader", "Parent/Shader");
    if (auto *sampler = dynamic_cast<CSampler *>(ResolveComponentPath(
            batch, CComponentPath("Parent/Shader/TexturePipeline/"
                                  "ShadowMapStageSampler"))))
      sampler->AddReferenceString(
          "Texture", "/World/DefaultRoom/DirectionalLightShadowMap/"
                     "ShadowMapPostProcessor/ProcessedShadowMap0");
  } else {
    RemoveChild(*batch, "Superset");
    batch->AddReferenceString("Shader", "Parent/InvisibleShader");
  }
}

void CGloamviewSettingManager::ApplyEnvironment(CGloamviewContext *context,
                                                std::string name) {
  auto *model =
      TreeComponent<CModel>(context, "/World/DefaultRoom/ActiveModel");
  if (model && !ResolveComponentPath(context->GetComponent(),
                                     CComponentPath("/Definition/" + name))) {
    // A scene whose model was not loaded at the start: said once for this
    // selection, in the log and on standard error, and the scene shown
    // stays, with its name on the HUD.
    const CComponentPath shownPath = model->GetPath();
    const std::vector<std::string> &shown = shownPath.GetElements();
    const std::string staying = shown.size() == 3 ? shown[1] : std::string();
    const std::string text =
        "The scene " + name + " cannot be shown: its model could not be " +
        "loaded from models/" + name + ".orv at the start (the log tells " +
        "why). " +
        (staying.empty() ? std::string("No scene is shown.")
                         : "The scene " + staying + " stays.");
    GetLogger().LogWarning(text);
    std::cerr << "Gloamview: " << text << std::endl;
    if (CGloamviewSettingManager *settings = context->GetSettingManager()) {
      const std::int32_t option =
          settings->Environment.FindOption(CString(staying));
      if (option >= 0) {
        settings->Environment.SetSelectedOptionIndex(option);
        settings->Environment.SetActiveOptionIndex(option);
      }
    }
    return;
  }
  // The scene's textures start a total of their own; the refusals of the
  // scene before are told in one line.
  if (model) {
    if (const std::string refused = BeginSceneImageBudget(); !refused.empty())
      GetLogger().LogWarning(refused);
  }
  if (model)
    model->SetDefinition(CComponentPath("/Definition/" + name), CMatrix4x4());
  // The scene's sky, where it was loaded; the next frame places it at the
  // camera before it draws. A sky the scene shares with the one shown
  // stays as it is, with its instance.
  const std::string skyPath =
      context ? SkyDefinitionPath(context->GetComponent(), name) : "";
  if (auto *sky = TreeComponent<CModel>(context, kSkyModelPath);
      sky && !skyPath.empty() &&
      sky->GetPath().GetElements() !=
          CComponentPath::Append(CComponentPath(skyPath),
                                 CComponentPath("Model"))
              .GetElements())
    sky->SetDefinition(CComponentPath(skyPath), CMatrix4x4());
  if (auto *room =
          TreeComponent<CParentComponent>(context, "/World/DefaultRoom")) {
    if (name == "Harbour")
      room->AddChild(std::make_unique<CPathInstantiator>(
          "AnimatedModel", CComponentPath("/Definition/AnimatedModel")));
    else
      RemoveChild(*room, "AnimatedModel");
  }
  const auto row =
      std::find_if(std::begin(kSceneExtents), std::end(kSceneExtents),
                   [&](const SSceneExtents &e) { return name == e.Model; });
  if (row == std::end(kSceneExtents))
    return;
  CVectorValue<3, 4> maximum;
  for (std::uint32_t i = 0; i != 3; ++i)
    maximum[i] = row->Minimum[i] + row->Size[i];
  using CVector3 = CConstant<CVectorValue<3, 4>>;
  if (auto *constant =
          BoundComponent<CVector3>(context, Table().WorldSpaceBoundingBoxMin))
    constant->SetValue(row->Minimum);
  if (auto *constant =
          BoundComponent<CVector3>(context, Table().WorldSpaceBoundingBoxMax))
    constant->SetValue(maximum);
}

void CGloamviewSettingManager::ApplyShadowTechnique(
    CGloamviewContext *context) {
  if (!context)
    return;
  if (Hud.GetCurrentValue() == ORVHM_ALL_OPTIONS_AND_SHADOW_MAP)
    if (auto *batch = BoundComponent<CBatch>(context, Table().ShadowMapBatch)) {
      batch->AddReferenceString("Superset", "/View/BatchSet/HUD");
      batch->AddReferenceString("Shader", "Parent/Shader");
    }
  ApplyShadowConfiguration(context);
}

void CGloamviewSettingManager::ApplyShadowConfiguration(
    CGloamviewContext *context) {
  if (!context)
    return;
  ApplyPendingOptions(false);
  m_bShadowCheckPending = true;
  // One scope for every edit below, closed also when a builder throws.
  CUpdateScope scope;

  const ORV_SHADOW_MAPPING_TECHNIQUE t = ShadowTechnique.GetCurrentValue();
  const bool o = TranslucentOccluders.GetCurrentValue();
  const SSize resolution = ShadowMapResolution.GetCurrentValue();
  const ORV_SHADOW_MAP_BIT_DEPTH q = ShadowMapQuantization.GetCurrentValue();
  const std::uint32_t a = ShadowMapAntialiasing.GetCurrentValue();
  const std::uint32_t k = KernelSize.GetCurrentValue();
  const bool interpolated = SoftShadowInterpolation.GetCurrentValue();
  ORV_SCATTERING_INTEGRATION_TECHNIQUE s =
      ScatteringTechnique.GetCurrentValue();
  const ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH sq =
      ScatteringQuantization.GetCurrentValue();
  const bool rectified = ShadowMapSampling.GetCurrentValue();

  // The full kernel: the soft techniques read their width from here.
  using CKernel = CConstant<CMatrixValue<2, 2, 4>>;
  if (auto *kernel = BoundComponent<CKernel>(
          context, Table().DirectionalLightKernelSizeParameter)) {
    const float w = static_cast<float>(resolution.Width);
    const float h = static_cast<float>(resolution.Height);
    const float size = static_cast<float>(k);
    CMatrixValue<2, 2, 4> value;
    value.At(0, 0) = 0.5f / w;
    value.At(1, 0) = size * 0.5f / w;
    value.At(0, 1) = 0.5f / h;
    value.At(1, 1) = size * 0.5f / h;
    kernel->SetValue(value);
  }

  // Only Direct3D 11 renders colour targets with several samples, and
  // only it runs every technique. Direct3D 9 never builds a technique of
  // its limits: the nearest one it runs is built in its place, and the
  // check after this scope (FallBackToHardShadows) says so.
  const bool multisampled = RunsEveryTechnique(context);
  const auto byThisDevice = [](EDirect3D9Limit limit) {
    return "this device (" + std::string(Direct3D9LimitReason(limit)) + ")";
  };
  m_scatteringForcedBy.clear();
  m_shadowForcedBy.clear();
  if (!multisampled && !GetScatteringTechnique(s).Direct3D9) {
    m_eRefusedScattering = GetScatteringTechnique(s).Direct3D9Limit;
    m_scatteringForcedBy = byThisDevice(m_eRefusedScattering);
    s = Direct3D9ScatteringReplacement(t, rectified);
  }
  ORV_SHADOW_MAPPING_TECHNIQUE c = EffectiveTechnique(t, s, rectified);
  if (c != t)
    m_shadowForcedBy = "the scattering technique " +
                       OptionText(ScatteringTechnique, s);
  if (!multisampled && !GetShadowTechnique(c).Direct3D9) {
    m_eRefusedShadow = GetShadowTechnique(c).Direct3D9Limit;
    m_shadowForcedBy = byThisDevice(m_eRefusedShadow);
    c = ORVSMT_HARD;
  }
  m_eForcedShadow = c;
  m_eForcedScattering = s;
  const SShadowTechnique &row = GetShadowTechnique(c);
  const std::uint32_t samples = row.Antialiasing && multisampled ? a : 1;
  const std::uint32_t kernelSize = std::min<std::uint32_t>(k, 15);
  const bool singleTarget = row.TranslucentOccluders ? o : true;
  const ORV_SHADOW_MAP_BIT_DEPTH quantization = EffectiveQuantization(c, q);

  BuildShadowChains(context, c, resolution, kernelSize, quantization, samples,
                    singleTarget, interpolated);

  const ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH precision =
      EffectivePrecision(s, sq, quantization);
  auto *device = TreeComponent<CDevice>(context, "/Engine/Device");
  auto *integrator = TreeComponent<CScatteringIntegrator>(
      context,
      "/World/ParticipatingMedia/DirectionalLightScatteringIntegrator");
  if (device && integrator)
    SetupScatteringIntegrator(
        *integrator, CComponentPath("/World/DefaultRoom/DirectionalLight"), s,
        precision, resolution, rectified, !singleTarget,
        device->GetMultiSampleCount());

  // The map is rendered as the option says, whatever reads it: the
  // rectified camera sits at the scene camera and spends its columns
  // hyperbolically from the near plane on, so the scene's shadows coarsen
  // a few metres away, and the HUD shows the sampling that is built.
  if (auto *camera = TreeComponent<CPathInstantiator>(
          context, "/World/DefaultRoom/DirectionalLightShadowMap/"
                   "ShadowMapCamera"))
    camera->SetPath(CComponentPath(
        rectified ? "/Definition/Camera/DirectionalLightRectifiedCamera"
                  : "/Definition/Camera/DirectionalLightCamera"));

  // What was built, shown without applying anything and without releasing
  // a preset.
  ScatteringTechnique.SelectByValue(s);
  ShadowTechnique.SelectByValue(c);
  ShadowMapAntialiasing.SelectByValue(samples);
  TranslucentOccluders.SelectByValue(singleTarget);
  ShadowMapQuantization.SelectByValue(quantization);
  if (!row.Soft)
    KernelSize.SelectByValue(kernelSize);
  if (c == ORVSMT_HARD)
    KernelSize.SelectByValue(1);
  ScatteringQuantization.SelectByValue(precision);
}

ORV_SCATTERING_INTEGRATION_TECHNIQUE
CGloamviewSettingManager::Direct3D9ScatteringReplacement(
    ORV_SHADOW_MAPPING_TECHNIQUE t, bool rectified) {
  return EffectiveTechnique(t, ORVSIT_RAY_MARCHING, rectified) == t
             ? ORVSIT_RAY_MARCHING
             : ORVSIT_NO_OCCLUSION;
}

void CGloamviewSettingManager::FallBackToHardShadows(
    CGloamviewContext *context) {
  if (!m_bShadowCheckPending || !context)
    return;
  m_bShadowCheckPending = false;
  const bool direct3D11 = RunsEveryTechnique(context);
  // The start's chains are built with one sample on Direct3D 9, which
  // reads no multisampled depth: the option shows it before the first
  // frame.
  if (!direct3D11)
    ShadowMapAntialiasing.SelectByValue(1u);
  // Selects the option as the user would, without applying it: presets
  // that prescribe another one go to "Custom".
  const auto select = [this](auto &setting, const auto &value) {
    const std::int32_t index = setting.FindOption(value);
    if (index < 0)
      return;
    for (CTypedSetting<OptionIndices> *preset :
         {&HardShadowPreset, &SoftShadowPreset, &SingleScatteringPreset})
      ReleaseContradictedPreset(*preset, setting,
                                static_cast<std::uint32_t>(index));
    SelectOption(setting, static_cast<std::uint32_t>(index), false);
  };
  const EDirect3D9Limit scatteringLimit =
      std::exchange(m_eRefusedScattering, EDirect3D9Limit::None);
  if (scatteringLimit != EDirect3D9Limit::None) {
    // The replacement was built in its place and is already shown.
    const ORV_SCATTERING_INTEGRATION_TECHNIQUE built =
        ScatteringTechnique.GetCurrentValue();
    GetLogger().LogWarning(
        "The selected scattering technique cannot run on this device (" +
        std::string(Direct3D9LimitReason(scatteringLimit)) + "): " +
        (built == ORVSIT_RAY_MARCHING
             ? std::string("ray marching")
             : std::string("\"No occlusion\" (ray marching would replace "
                           "the shadow technique)")) +
        " is shown until another one is selected.");
    select(ScatteringTechnique, built);
  }
  const EDirect3D9Limit shadowLimit =
      std::exchange(m_eRefusedShadow, EDirect3D9Limit::None);
  // On Direct3D 9 a technique of its limits was never built; any other
  // technique gives way only when its own chain failed.
  if (shadowLimit == EDirect3D9Limit::None &&
      (ShadowTechnique.GetCurrentValue() == ORVSMT_HARD ||
       !HoldsAFailedTechnique(context)))
    return;
  const std::string reason = Direct3D9LimitReason(shadowLimit);
  GetLogger().LogWarning(
      "The selected shadow technique cannot run on this device" +
      (reason.empty() ? std::string() : " (" + reason + ")") +
      ": hard shadows are shown until another one is selected.");
  // Hard shadows become the selection, with the depth bias that the hard
  // preset gives them (the refused technique's may be far too small for
  // them): the HUD shows what is drawn, and a later change of another
  // option does not try the refused technique again. The chains are built
  // below, so nothing is applied; a preset that prescribes something else
  // no longer describes the frame.
  const float bias = HardPresetDepthBias();
  select(ShadowTechnique, ORVSMT_HARD);
  select(DepthBias, bias);
  m_eForcedShadow = ORVSMT_HARD;
  m_shadowForcedBy =
      "this device (" +
      (reason.empty() ? std::string("its shadow maps could not be set up")
                      : reason) +
      ")";
  SetBoundFloatConstant(context, Table().ShadowDepthBias, bias);
  // What the hard chains are built with, shown as a configuration shows
  // its adjusted values.
  ShadowMapAntialiasing.SelectByValue(1u);
  KernelSize.SelectByValue(1u);
  TranslucentOccluders.SelectByValue(true);
  const SSize resolution = ShadowMapResolution.GetCurrentValue();
  const ORV_SHADOW_MAP_BIT_DEPTH quantization =
      ShadowMapQuantization.GetCurrentValue();
  const bool interpolated = SoftShadowInterpolation.GetCurrentValue();
  // The close may compile the application context again, which replaces
  // this manager: nothing follows it.
  CUpdateScope scope;
  BuildShadowChains(context, ORVSMT_HARD, resolution, 1, quantization, 1, true,
                    interpolated);
}

void CGloamviewSettingManager::SetBoundFloatConstant(
    CGloamviewContext *context, const CContextBinding &binding, float value) {
  if (auto *constant =
          BoundComponent<CConstant<CScalarValue<4>>>(context, binding))
    constant->SetValue(CScalarValue<4>(value));
}

void CGloamviewSettingManager::ApplyThreadGroupSize(CGloamviewContext *context,
                                                    std::uint32_t size) {
  auto *engine = TreeComponent<CParentComponent>(context, "/Engine");
  if (!engine)
    return;
  CUpdateScope scope;
  using CSize3 = CDefine<CVectorValue<3, 2>>;
  engine->AddChild(std::make_unique<CSize3>(
      "PrefixSumThreadGroupSizeHorizontal", CVectorValue<3, 2>{1, size, 1}));
  engine->AddChild(std::make_unique<CSize3>("PrefixSumThreadGroupSizeVertical",
                                            CVectorValue<3, 2>{size, 1, 1}));
}

void CGloamviewSettingManager::ApplyLightSize(CGloamviewContext *context,
                                              float angle) {
  if (auto *constant = BoundComponent<CConstant<CVectorValue<2, 4>>>(
          context, Table().DirectionalLightAngle))
    constant->SetValue(CVectorValue<2, 4>{angle, angle});
}

void CGloamviewSettingManager::ApplyShaderOutput(CGloamviewContext *context,
                                                 const std::string &name) {
  if (auto *output = BoundComponent<CNamedBinding<CShaderOutputCollection>>(
          context, Table().MainShaderOutput);
      output && output->GetBindingName() != name) {
    output->SetBindingName(name);
    output->MarkChanged();
  }
  if (auto *setup =
          BoundComponent<CBatchSetup>(context, Table().MainBatchSetup))
    setup->SetSetting(new CAlphaBlendingSetting(
        name == "Default" ? ORVBLM_SOURCE_ALPHA : ORVBLM_NONE));
}
