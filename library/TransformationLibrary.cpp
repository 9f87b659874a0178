// TransformationLibrary.cpp: the transformation library's builder, its
// fixed-path instance and the vertex animation rebinding.
#include "library/TransformationLibrary.h"

#include "library/ShaderLibraryBuilding.h"

#include "function/FunctionDefinition.h"

#include "framework/ComponentArchive.h"

// Each AddFunction puts a function instance into the library under a local name, and the reference
// after it publishes one of its outputs library-wide as "instance/output". Later stages refer to
// those published names instead of the instances, so rebinding a single name redirects everything
// downstream of it.
std::unique_ptr<CPlainParentComponent> BuildTransformationLibrary() {
  auto library =
      std::make_unique<CPlainParentComponent>("TransformationLibrary");
  CPlainParentComponent &l = *library;

  AddFunction(l, "ComputeMeshSpacePositionTweened",
              "/Definition/Function/Transformation/ApplyTweening");
  l.AddReferenceString(
      "MeshSpacePositionTweened",
      "ComputeMeshSpacePositionTweened/MeshSpacePositionTweened");
  AddFunction(l, "ComputeWorldSpacePositionDefault",
              "/Definition/Function/Transformation/ApplyMeshToWorldSpace");
  l.AddReferenceString("WorldSpacePositionUnskinned",
                       "ComputeWorldSpacePositionDefault/WorldSpacePosition");
  AddFunction(l, "ComputeWorldSpacePositionSkinned",
              "/Definition/Function/Skinning/ApplyMeshToWorldSpaceSkinning");
  // Replaced below by an alias: skinning works through the blended
  // mesh-to-world matrix instead.
  l.AddReferenceString(
      "WorldSpacePositionSkinned",
      "ComputeWorldSpacePositionSkinned/WorldSpacePositionSkinned");
  AddFunction(l, "ComputeMeshSpaceNormalTweened",
              "/Definition/Function/Transformation/ApplyTweeningNormal");
  l.AddReferenceString("MeshSpaceNormalTweened",
                       "ComputeMeshSpaceNormalTweened/MeshSpaceNormalTweened");
  AddFunction(
      l, "ComputeWorldSpaceNormalUnskinned",
      "/Definition/Function/Transformation/ApplyMeshToWorldSpaceNormal");
  l.AddReferenceString("WorldSpaceNormalUnskinned",
                       "ComputeWorldSpaceNormalUnskinned/WorldSpaceNormal");
  AddFunction(
      l, "ComputeProjectionSpacePositionDefault",
      "/Definition/Function/Transformation/ApplyWorldToProjectionSpace");
  l.AddReferenceString(
      "ProjectionSpacePositionDefault",
      "ComputeProjectionSpacePositionDefault/ProjectionSpacePosition");
  // The input is bound on the function itself to the default projection. "ProjectionSpacePosition"
  // in the library can then be pointed at the background result without this function reading its
  // own output.
  AddFunction(l, "ComputeProjectionSpacePositionBackground",
              "/Definition/Function/Transformation/MaximizeProjectionZ")
      .AddReferenceString("ProjectionSpacePosition",
                          "ProjectionSpacePositionDefault");
  l.AddReferenceString("ProjectionSpacePositionBackground",
                       "ComputeProjectionSpacePositionBackground/"
                       "ProjectionSpacePositionBackground");
  // Adding a name a second time replaces its first binding, so this line must stay after the
  // earlier one. The unskinned function gives the skinned position once "MeshToWorldSpace" is
  // bound to the blended matrix, as mode 2 of SelectVertexAnimation does; the normal below works
  // the same way.
  l.AddReferenceString("WorldSpacePositionSkinned",
                       "WorldSpacePositionUnskinned");
  l.AddReferenceString("WorldSpaceNormalSkinned", "WorldSpaceNormalUnskinned");
  AddFunction(l, "ComputeMeshToWorldSpaceSkinned",
              "/Definition/Function/Skinning/ComputeMeshToWorldSpaceSkinned");
  l.AddReferenceString(
      "MeshToWorldSpaceSkinned",
      "ComputeMeshToWorldSpaceSkinned/MeshToWorldSpaceSkinned");

  AddStageSetting(
      AddFunction(
          l, "PrepareTangentToWorldSpace",
          "/Definition/Function/Transformation/PrepareTangentToWorldSpace"),
      "Fragment");
  // The frame takes its normal from "WorldSpaceNormalDefault", so it follows the normal chosen by
  // the vertex animation mode. Tangent and bitangent factor come from the sibling instance,
  // reached by going up through "Parent" to the library and down again.
  CFunction &tangentFrame = AddFunction(
      l, "ComputeTangentToWorldSpace",
      "/Definition/Function/Transformation/ComputeTangentToWorldSpace");
  tangentFrame.AddReferenceString("WorldSpaceNormal",
                                  "WorldSpaceNormalDefault");
  tangentFrame.AddReferenceString(
      "WorldSpaceTangent",
      "Parent/PrepareTangentToWorldSpace/OutWorldSpaceTangent");
  tangentFrame.AddReferenceString(
      "BitangentFactor",
      "Parent/PrepareTangentToWorldSpace/OutBitangentFactor");
  l.AddReferenceString("TangentToWorldSpace",
                       "ComputeTangentToWorldSpace/OutTangentToWorldSpace");

  // Starts the unanimated chain: "WorldSpacePosition" leads to "WorldSpacePositionNoOffset", then
  // to "WorldSpacePositionUnskinned" and so to the output of "ComputeWorldSpacePositionDefault".
  // Mode 0 of SelectVertexAnimation binds this name to the same target.
  l.AddReferenceString("WorldSpacePositionNoOffset",
                       "WorldSpacePositionUnskinned");
  l.AddReferenceString("BillboardTexCoord", "TexCoord0");
  // The variant is the common suffix of definition, instance and output name, so all three must
  // agree. "ConstantSize" instantiates "BillboardOffsetConstantSize" and publishes
  // "WorldSpacePositionOffsetConstantSize". "WorldSpacePosition" itself stays on the position
  // without offset.
  for (const char *variant :
       {"ConstantSize", "VariableSize", "VariableSizeAndRotation"}) {
    const std::string name = std::string("BillboardOffset") + variant;
    AddFunction(l, name,
                ("/Definition/Function/Transformation/" + name).c_str());
    l.AddReferenceString(std::string("WorldSpacePositionOffset") + variant,
                         name + "/WorldSpacePositionOffset");
  }

  // The defaults pass the mesh-space inputs through untouched, without tweening.
  l.AddReferenceString("MeshSpacePositionCombined", "MeshSpacePosition");
  l.AddReferenceString("MeshSpaceNormalCombined", "MeshSpaceNormal");
  l.AddReferenceString("WorldSpacePosition", "WorldSpacePositionNoOffset");
  l.AddReferenceString("WorldSpaceNormalNoOffset", "WorldSpaceNormalUnskinned");
  l.AddReferenceString("WorldSpaceNormalDefault", "WorldSpaceNormalNoOffset");
  l.AddReferenceString("ProjectionSpacePosition",
                       "ProjectionSpacePositionDefault");
  return library;
}

CTransformationLibrary::CTransformationLibrary(const std::string &name)
    : CPathInstantiatorBase(name) {}

CTransformationLibrary::~CTransformationLibrary() = default;

// The path does not depend on the name given to the constructor, so differently named instances
// share one definition.
CComponentPath CTransformationLibrary::GetPath() const {
  return CComponentPath("/Definition/ShaderLibrary/TransformationLibrary");
}

// The mode is checked first because it indexes the table directly. In mode 2
// "WorldSpacePositionNoOffset" reaches the unskinned function through the alias
// "WorldSpacePositionSkinned", and the last column makes that function use the blended matrix.
void CTransformationLibrary::SelectVertexAnimation(int mode) {
  if (mode < 0 || mode > 2)
    return;
  // One row per mode: the five names in order, null for "remove".
  static const char *const kTable[3][5] = {
      {nullptr, "WorldSpacePositionUnskinned", nullptr,
       "WorldSpaceNormalUnskinned", nullptr},
      {"MeshSpacePositionTweened", "WorldSpacePositionUnskinned",
       "MeshSpaceNormalTweened", "WorldSpaceNormalUnskinned", nullptr},
      {nullptr, "WorldSpacePositionSkinned", nullptr, "WorldSpaceNormalSkinned",
       "MeshToWorldSpaceSkinned"},
  };
  // The order must match the columns of kTable, since one index reads both arrays.
  static const char *const kNames[5] = {
      "MeshSpacePositionCombined", "WorldSpacePositionNoOffset",
      "MeshSpaceNormalCombined", "WorldSpaceNormalNoOffset",
      "MeshToWorldSpace"};
  // All five names are handled on each call, so nothing is left over from the previous mode: going
  // from 2 to 0 removes "MeshToWorldSpace", and going from 1 to 2 removes the tweened position and
  // normal.
  for (int i = 0; i < 5; ++i) {
    if (const char *path = kTable[mode][i])
      AddReferenceString(kNames[i], path);
    else
      RemoveChild(*this, kNames[i]);
  }
}

template <class Archive>
void CTransformationLibrary::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPathInstantiatorBase>(*this));
  // Instantiation has to wait until the base part has been read. The test is made at compile time,
  // so saving archives contain no call.
  if constexpr (Archive::is_loading::value)
    UpdateInstantiatedComponent();
}

GV_REGISTER_COMPONENT("TransformationLibrary", CTransformationLibrary);
