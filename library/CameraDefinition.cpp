// CameraDefinition.cpp: the camera definition's children, binding table and
// archive layout.
#include "library/CameraDefinition.h"

#include "framework/ComponentArchive.h"
#include "framework/PathInstantiator.h"

#include <memory>

// Describes what a camera must be bound to and builds the children that publish its derived
// values. The named constructor creates the library instance and then one reference per output, so
// users find each output directly on the definition. The binding table is a single object shared
// by all definitions, while every CreateContext call yields a separate context. Archive loading
// goes through load_construct_data and the default constructor, then serialize.
CCameraDefinition::CCameraTable::CCameraTable()
    : CBindingTable(nullptr),
      ConstantManager("ConstantManager", false, ORVCS_RESOLVED, false),
      ViewToWorldSpace("ViewToWorldSpace", false, ORVCS_COMPILED, false),
      ViewToProjectionSpace("ViewToProjectionSpace", false, ORVCS_COMPILED,
                            false),
      WorldToViewSpace("WorldToViewSpace", false, ORVCS_DEFINED, false),
      WorldToProjectionSpace("WorldToProjectionSpace", false, ORVCS_DEFINED,
                             false),
      WorldSpaceCameraPosition("WorldSpaceCameraPosition", false, ORVCS_DEFINED,
                               false) {
  // The members are already constructed when the body runs, so their addresses can be registered
  // here. A binding added to the class needs its own call as well.
  AddBinding(&ConstantManager);
  AddBinding(&ViewToWorldSpace);
  AddBinding(&ViewToProjectionSpace);
  AddBinding(&WorldToViewSpace);
  AddBinding(&WorldToProjectionSpace);
  AddBinding(&WorldSpaceCameraPosition);
}

CCameraDefinition::CCameraDefinition() : CParentComponent("CameraDefinition") {}

CCameraDefinition::CCameraDefinition(const std::string &name)
    : CParentComponent(name) {
  AddChild(std::make_unique<CPathInstantiator>(
      "CameraLibrary",
      CComponentPath("/Definition/ShaderLibrary/CameraLibrary")));
  // Each output keeps its name: "WorldToViewSpace" refers to "CameraLibrary/WorldToViewSpace".
  for (const char *output : {"WorldToViewSpace", "WorldToProjectionSpace",
                             "ProjectionToViewSpace", "ProjectionToWorldSpace"})
    AddReferenceString(output, std::string("CameraLibrary/") + output);
  for (const char *side : {"Left", "Right", "Bottom", "Top", "Near", "Far"}) {
    // "Left" gives "LeftClippingPlane", which refers to "CameraLibrary/LeftClippingPlane".
    // BuildCameraLibrary forms its plane names the same way, so a change to the suffix or the side
    // list has to be made in both.
    const std::string plane = std::string(side) + "ClippingPlane";
    AddReferenceString(plane, "CameraLibrary/" + plane);
  }
  AddReferenceString("WorldSpaceCameraPosition",
                     "CameraLibrary/WorldSpaceCameraPosition");
}

CCameraDefinition::~CCameraDefinition() = default;

CCameraDefinition::CCameraTable &CCameraDefinition::GetStaticBindingTable() {
  // Built on the first call and kept until the program ends. Callers get a reference to this one
  // table, so a change made through it is seen by every definition.
  static CCameraTable table;
  return table;
}

const CBindingTable &CCameraDefinition::GetBindingTable() const {
  return GetStaticBindingTable();
}

// No pointer to the context is kept here, so the definition does not delete it.
CContext *CCameraDefinition::CreateContext() { return new CCameraContext(); }

template <class Archive>
void CCameraDefinition::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// Loading starts from the childless definition; the archive supplies the
// children.
namespace boost {
namespace serialization {
// Boost passes storage that holds no object yet, so placement new has to run before anything else
// uses the pointer.
template <class Archive>
void load_construct_data(Archive &, CCameraDefinition *definition,
                         const unsigned int) {
  ::new (definition) CCameraDefinition();
  ::NoteLoadConstructed(definition);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CCameraDefinition);
