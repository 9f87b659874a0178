// FakeDevice.cpp: the fake device, its factories and their archive layouts.
#include "tests/render/fakes/FakeDevice.h"

#include "tests/render/fakes/FakeDeviceContext.h"

#include "render/FactoryTemplateArchive.h"

#include <memory>

// Builds a device whose factory children are fakes and describes how it is archived. The
// constructor taking omitted names adds one factory per entry of this table, pairing name and
// context type by index, so the order here and the order of the AddFactory calls must change
// together. The registrations at the end tie the device and its factory templates to their archive
// names.
const char *const kFakeFactoryNames[8] = {
    "RendererFactory",   "_2DTextureFactory",   "_3DTextureFactory",
    "GeometryFactory",   "VertexFormatFactory", "ShaderFactory",
    "BatchSetupFactory", "ComputeTaskFactory"};

namespace {

// An omitted name adds no child at all, which leaves the name free for a factory of another kind,
// as MakeFakeDevice does with "BatchSetupFactory".
template <class X>
void AddFactory(CFakeDevice &device, const std::set<std::string> &omitted,
                const char *name) {
  if (!omitted.count(name))
    device.AddChild(std::make_unique<CFactoryTemplate<X>>(name));
}

} // namespace

// Adding factories here would double the children that an archive brings.
CFakeDevice::CFakeDevice(const std::string &name) : CDevice(name) {}

CFakeDevice::CFakeDevice(const std::string &name,
                         const std::set<std::string> &omittedFactories,
                         std::uint32_t multiSampleCount)
    : CDevice(name), MultiSampleCount(multiSampleCount) {
  const std::set<std::string> &o = omittedFactories;
  AddFactory<CFakeRendererFactoryContext>(*this, o, kFakeFactoryNames[0]);
  AddFactory<CFake2DTextureFactoryContext>(*this, o, kFakeFactoryNames[1]);
  AddFactory<CFake3DTextureFactoryContext>(*this, o, kFakeFactoryNames[2]);
  AddFactory<CFakeGeometryFactoryContext>(*this, o, kFakeFactoryNames[3]);
  AddFactory<CFakeVertexFormatFactoryContext>(*this, o, kFakeFactoryNames[4]);
  AddFactory<CFakeShaderFactoryContext>(*this, o, kFakeFactoryNames[5]);
  AddFactory<CFakeBatchSetupFactoryContext>(*this, o, kFakeFactoryNames[6]);
  AddFactory<CFakeComputeTaskFactoryContext>(*this, o, kFakeFactoryNames[7]);
}

CFakeDevice::~CFakeDevice() = default;

// Gives a new context on each call and keeps no pointer to it.
CContext *CFakeDevice::CreateContext() { return new CFakeDeviceContext(); }

template <class Archive>
void CFakeDevice::serialize(Archive &archive, const unsigned int /*version*/) {
  // The order and names of these three entries are the archive layout; changing either stops
  // existing archives from loading.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDevice>(*this));
  archive &boost::serialization::make_nvp("MultiSampleCount", MultiSampleCount);
  archive &boost::serialization::make_nvp("BackBufferSize", BackBufferSize);
}

GV_REGISTER_COMPONENT("FakeDevice", CFakeDevice);
// All the factory templates share the name "Factory"; the context type in the template argument
// tells them apart.
GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<CFakeRendererFactoryContext>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CFake2DTextureFactoryContext>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CFake3DTextureFactoryContext>);
GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<CFakeGeometryFactoryContext>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CFakeVertexFormatFactoryContext>);
GV_REGISTER_COMPONENT("Factory", CFactoryTemplate<CFakeShaderFactoryContext>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CFakeBatchSetupFactoryContext>);
GV_REGISTER_COMPONENT("Factory",
                      CFactoryTemplate<CFakeComputeTaskFactoryContext>);
