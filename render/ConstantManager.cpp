// ConstantManager.cpp: the constant manager's children, binding table and
// archive layout.
#include "render/ConstantManager.h"

#include "function/Function.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"
#include "framework/TypedBinding.h"

#include <memory>

template class CTypedBinding<CDataSourceContext,
                             CConstant<CMatrixValue<4, 4, 4>>>;
template class CTypedBinding<CDataSourceContext, CConstant<CVectorValue<4, 4>>>;
template class CTypedBinding<CDataSourceContext, CConstant<CScalarValue<4>>>;
template class CTypedBinding<CDataSourceContext, CConstant<CVectorValue<2, 4>>>;

namespace {

CVectorValue<2, 4> Float2(float x, float y) {
  CVectorValue<2, 4> value;
  value[0] = x;
  value[1] = y;
  return value;
}

// An input of a function instance: input references are read from the
// instance, so the manager's child is one step up.
struct SInput {
  const char *Name;
  const char *Constant;
};

// A function instance of the definition with its inputs, and the manager's
// reference to one of its outputs.
void AddFunction(CParentComponent &manager, const char *name,
                 const char *definition, std::initializer_list<SInput> inputs,
                 const char *exposed, const char *output) {
  auto function = std::make_unique<CFunction>(CComponentPath(definition), name);
  for (const SInput &input : inputs)
    function->AddReferenceString(input.Name,
                                 std::string("Parent/") + input.Constant);
  manager.AddChild(std::move(function));
  manager.AddReferenceString(exposed, std::string(name) + "/" + output);
}

} // namespace

CConstantManager::CConstantManagerTable::CConstantManagerTable()
    : MeshToWorldSpace("MeshToWorldSpace", false, ORVCS_DEFINED, false),
      ViewToWorldSpace("ViewToWorldSpace", false, ORVCS_DEFINED, false),
      ViewToProjectionSpace("ViewToProjectionSpace", false, ORVCS_DEFINED,
                            false),
      TimeData("TimeData", false, ORVCS_DEFINED, false),
      TweeningFactor("TweeningFactor", false, ORVCS_DEFINED, false),
      ParallaxQuality("ParallaxQuality", false, ORVCS_DEFINED, false),
      ParallaxDecreaseStartDistance("ParallaxDecreaseStartDistance", false,
                                    ORVCS_DEFINED, false),
      ParallaxDecreaseEndDistance("ParallaxDecreaseEndDistance", false,
                                  ORVCS_DEFINED, false),
      ViewportLeftTop("ViewportLeftTop", false, ORVCS_DEFINED, false),
      ViewportSize("ViewportSize", false, ORVCS_DEFINED, false) {
  AddBinding(&MeshToWorldSpace);
  AddBinding(&ViewToWorldSpace);
  AddBinding(&ViewToProjectionSpace);
  AddBinding(&TimeData);
  AddBinding(&TweeningFactor);
  AddBinding(&ParallaxQuality);
  AddBinding(&ParallaxDecreaseStartDistance);
  AddBinding(&ParallaxDecreaseEndDistance);
  AddBinding(&ViewportLeftTop);
  AddBinding(&ViewportSize);
}

CConstantManager::CConstantManager() : CParentComponent("ConstantManager") {}

CConstantManager::CConstantManager(const std::string &name)
    : CParentComponent(name) {
  typedef CConstant<CMatrixValue<4, 4, 4>> CMatrixConstant;
  typedef CConstant<CScalarValue<4>> CFloatConstant;
  typedef CConstant<CVectorValue<2, 4>> CFloat2Constant;
  AddChild(std::make_unique<CMatrixConstant>("MeshToWorldSpace"));
  AddChild(std::make_unique<CMatrixConstant>("ViewToWorldSpace"));
  AddChild(std::make_unique<CMatrixConstant>("ViewToProjectionSpace"));
  AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("TimeData"));
  AddChild(std::make_unique<CFloatConstant>("TweeningFactor"));
  AddChild(std::make_unique<CFloatConstant>("ParallaxQuality",
                                            CScalarValue<4>(1.0f)));
  AddChild(std::make_unique<CFloatConstant>("ParallaxDecreaseStartDistance",
                                            CScalarValue<4>(100.0f)));
  AddChild(std::make_unique<CFloatConstant>("ParallaxDecreaseEndDistance",
                                            CScalarValue<4>(150.0f)));
  AddChild(std::make_unique<CFloat2Constant>("ViewportLeftTop"));
  AddChild(std::make_unique<CFloat2Constant>("ViewportSize",
                                             Float2(800.0f, 600.0f)));

  const char *const invert = "/Definition/Function/Constants/InvertMatrix";
  const char *const transform =
      "/Definition/Function/Constants/TransformMatrix";
  AddFunction(*this, "ComputeWorldToMeshSpace", invert,
              {{"AToB", "MeshToWorldSpace"}}, "WorldToMeshSpace", "OutBToA");
  AddFunction(
      *this, "ComputeMeshToViewSpace", transform,
      {{"AToBSpace", "MeshToWorldSpace"}, {"BToCSpace", "WorldToViewSpace"}},
      "MeshToViewSpace", "OutAToCSpace");
  AddFunction(*this, "ComputeViewToMeshSpace", invert,
              {{"AToB", "MeshToViewSpace"}}, "ViewToMeshSpace", "OutBToA");
  AddFunction(*this, "ComputeMeshToProjectionSpace", transform,
              {{"AToBSpace", "MeshToWorldSpace"},
               {"BToCSpace", "WorldToProjectionSpace"}},
              "MeshToProjectionSpace", "OutAToCSpace");
  AddFunction(*this, "ComputeMeshToWorldSpaceScaling",
              "/Definition/Function/Constants/ComputeAverageScaling",
              {{"Matrix", "MeshToWorldSpace"}}, "MeshToWorldSpaceScaling",
              "OutAverageScaling");

  AddChild(std::make_unique<CPathInstantiator>(
      "CameraLibrary",
      CComponentPath("/Definition/ShaderLibrary/CameraLibrary")));
  AddReferenceCString("WorldToViewSpace", "CameraLibrary/WorldToViewSpace");
  AddReferenceCString("WorldToProjectionSpace",
                      "CameraLibrary/WorldToProjectionSpace");
  for (const char *side : {"Left", "Right", "Bottom", "Top", "Near", "Far"}) {
    const std::string name = std::string(side) + "ClippingPlane";
    AddReferenceString(name, "CameraLibrary/" + name);
  }
  AddReferenceCString("WorldSpaceCameraPosition",
                      "CameraLibrary/WorldSpaceCameraPosition");

  // The camera position in mesh space takes no input references.
  AddFunction(*this, "ComputeMeshSpaceCameraPosition",
              "/Definition/Function/Constants/ComputeMeshSpaceCameraPosition",
              {}, "MeshSpaceCameraPosition", "OutMeshSpaceCameraPosition");
}

CConstantManager::~CConstantManager() = default;

CConstantManager::CConstantManagerTable &
CConstantManager::GetStaticBindingTable() {
  static CConstantManagerTable table;
  return table;
}

const CBindingTable &CConstantManager::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CConstantManager::CreateContext() {
  return new CConstantManagerContext();
}

template <class Archive>
void CConstantManager::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CConstantManager *manager,
                         const unsigned int) {
  ::new (manager) CConstantManager();
  ::NoteLoadConstructed(manager);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CConstantManager);
