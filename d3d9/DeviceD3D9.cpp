// DeviceD3D9.cpp: the Direct3D 9 device component, its binding table and its
// archive layout.
#include "d3d9/DeviceD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/DefaultShaderPipelineD3D9.h"
#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/GeometryFactoryContextD3D9.h"
#include "d3d9/RendererContextDataD3D9.h"
#include "d3d9/ShaderFactoryD3D9.h"
#include "d3d9/TextureFactoryContextD3D9.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include <boost/serialization/nvp.hpp>

#include <memory>

// The one definition behind the extern template declaration in the header: units that include it
// emit no code for this binding class, so linking fails without this line.
template class CTypedBinding<CCallbackContext<DeviceResetFunction>, CComponent>;

// Chained to the CDevice table, so the inherited bindings come first and the callback is added
// after them.
CDeviceD3D9::CDeviceTableD3D9::CDeviceTableD3D9()
    : CBindingTable(&CDevice::GetStaticBindingTable()),
      OnDeviceReset("OnDeviceReset", true, ORVCS_RESOLVED, false) {
  AddBinding(&OnDeviceReset);
}

// The named constructor fills the tree; the default shader pipeline is built last, when every
// factory child is already attached to the device it receives.
CDeviceD3D9::CDeviceD3D9(const std::string &name) : CDevice(name) {
  AddChild(std::make_unique<CFactoryTemplate<CRendererFactoryContextD3D9>>(
      "RendererFactory"));
  AddChild(std::make_unique<CFactoryTemplate<C2DTextureFactoryContextD3D9>>(
      "_2DTextureFactory"));
  AddChild(std::make_unique<CFactoryTemplate<C3DTextureFactoryContextD3D9>>(
      "_3DTextureFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CGeometryFactoryContextD3D9>>(
      "GeometryFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CVertexFormatFactoryContextD3D9>>(
      "VertexFormatFactory"));
  AddChild(std::make_unique<CFactoryTemplate<CBatchSetupFactoryContextD3D9>>(
      "BatchSetupFactory"));
  AddChild(std::make_unique<CShaderFactoryD3D9>("ShaderFactory"));
  BuildDefaultShaderPipelineD3D9(*this);
}

CDeviceD3D9::CDeviceD3D9() : CDevice("DeviceD3D9") {}

CDeviceD3D9::~CDeviceD3D9() = default;

// The table is built on the first call and shared by all devices. Being local, it needs no
// start-up order between source files: its constructor fetches the CDevice table itself.
CDeviceD3D9::CDeviceTableD3D9 &CDeviceD3D9::GetStaticBindingTable() {
  static CDeviceTableD3D9 table;
  return table;
}

const CBindingTable &CDeviceD3D9::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CDeviceD3D9::CreateContext() { return new CDeviceContextD3D9(); }

std::uint32_t CDeviceD3D9::GetMultiSampleCount() const {
  // D3DMULTISAMPLE_NONE (0) and D3DMULTISAMPLE_NONMASKABLE (1) both give 1, while
  // D3DMULTISAMPLE_4_SAMPLES gives 4.
  const auto count = static_cast<std::uint32_t>(MultiSampleType);
  return count > 1 ? count : 1;
}

// One body both saves and loads, so the order and names of these entries are the stored layout;
// changing either breaks existing archives.
template <class Archive>
void CDeviceD3D9::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDevice>(*this));
  archive &boost::serialization::make_nvp("ReferenceDevice", ReferenceDevice);
  archive &boost::serialization::make_nvp("DoublePrecisionAllowed",
                                          DoublePrecisionAllowed);
  // Stored as the 32-bit value of the enumeration.
  auto multiSampleType = static_cast<std::uint32_t>(MultiSampleType);
  archive &boost::serialization::make_nvp("MultiSampleType", multiSampleType);
  // When loading, the local now holds the stored number and must be copied back to the member;
  // when saving, this step is compiled out.
  if constexpr (Archive::is_loading::value)
    MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType);
}

// Loading starts from the device without children; the archive supplies
// them.
namespace boost {
namespace serialization {
// Boost passes raw storage, so the object is constructed in place. The named constructor would add
// its own children before the archive's.
template <class Archive>
void load_construct_data(Archive &, CDeviceD3D9 *device, const unsigned int) {
  ::new (device) CDeviceD3D9();
  ::NoteLoadConstructed(device);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CDeviceD3D9);
