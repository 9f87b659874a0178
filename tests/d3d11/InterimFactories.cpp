// InterimFactories.cpp: the stand-in factories of the Direct3D 11 device.
#include "tests/d3d11/InterimFactories.h"

#include <memory>

namespace {

// Wraps TFake in CAnyParentFactoryContext, so that its compiling asks only for a parent device
// context, whatever the back end.
template <class TFake>
void AddStandIn(CDevice &device, const std::set<std::string> &omitted,
                const std::string &name) {
  // A factory the device made itself stays.
  if (omitted.count(name) || FindChild(&device, name))
    return;
  device.AddChild(
      std::make_unique<CFactoryTemplate<CAnyParentFactoryContext<TFake>>>(
          name));
}

} // namespace

// Built on the first call, and the reference stays valid afterwards. AddInterimFactories does not
// read this list, so a name added or dropped here must be changed there as well.
const std::vector<std::string> &InterimFactoryNames() {
  static const std::vector<std::string> names = {
      "RendererFactory", "ComputeTaskFactory", "BatchSetupFactory",
      "ShaderFactory"};
  return names;
}

void AddInterimFactories(CDevice &device,
                         const std::set<std::string> &omitted) {
  // The strings must match those of InterimFactoryNames to the letter.
  AddStandIn<CFakeRendererFactoryContext>(device, omitted, "RendererFactory");
  AddStandIn<CFakeComputeTaskFactoryContext>(device, omitted,
                                             "ComputeTaskFactory");
  AddStandIn<CFakeBatchSetupFactoryContext>(device, omitted,
                                            "BatchSetupFactory");
  AddStandIn<CFakeShaderFactoryContext>(device, omitted, "ShaderFactory");
}
