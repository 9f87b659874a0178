// Gloamview.cpp: the demonstration's application component and its table.
#include "demo/Gloamview.h"

#include "demo/GloamviewContext.h"
#include "demo/ShadowIntensityPlot.h"

#include "image/ImageFileOutput.h"

#include "shader/ShaderOutputCollection.h"

#include "render/Batch.h"
#include "render/BatchSetup.h"
#include "render/BatchSetupContext.h"
#include "render/DeviceContext.h"
#include "render/Renderer.h"

#include "application/Stream.h"

#include "framework/ComponentArchive.h"
#include "framework/DataSourceContext.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

// Continues the table of CWindowApplication, whose static table is fetched first and therefore
// exists before this one is built. The 26 bindings here and the three inherited ones make up the
// 29 entries of a context's array. Each string equals its member's name and is what the tree's
// child references are matched by, so renaming one means changing the tree too. Device asks for
// ORVCS_RESOLVED and Camera for ORVCS_COMPILED; the others ask for ORVCS_DEFINED.
CGloamview::CGloamviewTable::CGloamviewTable()
    : CBindingTable(&CWindowApplication::GetStaticBindingTable()),
      Device("Device", false, ORVCS_RESOLVED, false),
      Camera("Camera", false, ORVCS_COMPILED, false),
      DirectionalLightDirection("DirectionalLightDirection", true,
                                ORVCS_DEFINED, false),
      DirectionalLightAngle("DirectionalLightAngle", true, ORVCS_DEFINED,
                            false),
      DirectionalLightKernelSizeParameter("DirectionalLightKernelSizeParameter",
                                          true, ORVCS_DEFINED, false),
      PointLightPosition("PointLightPosition", true, ORVCS_DEFINED, false),
      SpotLightDirection("SpotLightDirection", true, ORVCS_DEFINED, false),
      SpotLightPosition("SpotLightPosition", true, ORVCS_DEFINED, false),
      WorldSpaceBoundingBoxMin("WorldSpaceBoundingBoxMin", false, ORVCS_DEFINED,
                               false),
      WorldSpaceBoundingBoxMax("WorldSpaceBoundingBoxMax", false, ORVCS_DEFINED,
                               false),
      FrameRateText("FrameRateText", false, ORVCS_DEFINED, false),
      SettingsText("SettingsText", false, ORVCS_DEFINED, false),
      MainShaderOutput("MainShaderOutput", false, ORVCS_DEFINED, false),
      MainBatchSetup("MainBatchSetup", false, ORVCS_DEFINED, false),
      ShadowMapBatchSetup("ShadowMapBatchSetup", false, ORVCS_DEFINED, false),
      ShadowMapBatch("ShadowMapBatch", false, ORVCS_DEFINED, false),
      ShadowDepthBias("ShadowDepthBias", false, ORVCS_DEFINED, false),
      ShadowMomentBias("ShadowMomentBias", false, ORVCS_DEFINED, false),
      ScatteringMomentBias("ScatteringMomentBias", false, ORVCS_DEFINED, false),
      ScatteringOverestimationWeight("ScatteringOverestimationWeight", false,
                                     ORVCS_DEFINED, false),
      ShadowIntensityFactor("ShadowIntensityFactor", false, ORVCS_DEFINED,
                            false),
      ShadowIntensityPlot("ShadowIntensityPlot", true, ORVCS_DEFINED, false),
      ScreenshotFile("ScreenshotFile", false, ORVCS_DEFINED, false),
      DirectionalLightShadowMapFile("DirectionalLightShadowMapFile", true,
                                    ORVCS_DEFINED, false),
      SpotLightShadowMapFile("SpotLightShadowMapFile", true, ORVCS_DEFINED,
                             false),
      Time("Time", false, ORVCS_DEFINED, false) {
  // Constructing a member does not enter it in the table; only AddBinding does, so a new binding
  // needs a member, an initialiser and a line in this list. The list type is spelled out because
  // the elements are pointers to different binding types, from which no common type could be
  // deduced. The addresses are those of members, so the table has to stay where it was built.
  for (CContextBinding *binding : std::initializer_list<CContextBinding *>{
           &Device,
           &Camera,
           &DirectionalLightDirection,
           &DirectionalLightAngle,
           &DirectionalLightKernelSizeParameter,
           &PointLightPosition,
           &SpotLightDirection,
           &SpotLightPosition,
           &WorldSpaceBoundingBoxMin,
           &WorldSpaceBoundingBoxMax,
           &FrameRateText,
           &SettingsText,
           &MainShaderOutput,
           &MainBatchSetup,
           &ShadowMapBatchSetup,
           &ShadowMapBatch,
           &ShadowDepthBias,
           &ShadowMomentBias,
           &ScatteringMomentBias,
           &ScatteringOverestimationWeight,
           &ShadowIntensityFactor,
           &ShadowIntensityPlot,
           &ScreenshotFile,
           &DirectionalLightShadowMapFile,
           &SpotLightShadowMapFile,
           &Time})
    AddBinding(binding);
}

CGloamview::CGloamview(const std::string &name) : CWindowApplication(name) {}

CGloamview::~CGloamview() = default;

CGloamview::CGloamviewTable &CGloamview::GetStaticBindingTable() {
  // Built on the first call and shared by all CGloamview objects, which makes it usable during the
  // initialisation of other static objects, whatever their order.
  static CGloamviewTable table;
  return table;
}

// Lets code that holds only a base reference reach the full table, including the bindings added by
// this class.
const CBindingTable &CGloamview::GetBindingTable() const {
  return GetStaticBindingTable();
}

// Each call allocates a separate context; the component keeps no pointer to it.
CContext *CGloamview::CreateContext() { return new CGloamviewContext(); }

// Only the base part is written, since this class adds no data members of its own and its table is
// static. The template is defined in this source file, so it has to be instantiated from here.
template <class Archive>
void CGloamview::serialize(Archive &archive, const unsigned int /*version*/) {
  // The name "BaseType" is part of the format of archives that store names, so changing it would
  // make existing ones unreadable. base_object also tells the serialization library how the two
  // classes are related, which it needs to load through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CWindowApplication>(*this));
}

GV_REGISTER_COMPONENT("Gloamview", CGloamview);
