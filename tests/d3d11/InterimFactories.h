// InterimFactories.h: stand-ins for the Direct3D 11 factory contexts that
// are not built yet: the fake back end's factory contexts, compiling under
// any device context, added to a device under the names no real factory
// fills. Each name goes from the list when its real factory arrives.
#ifndef GV_TESTS_D3D11_INTERIMFACTORIES_H
#define GV_TESTS_D3D11_INTERIMFACTORIES_H

#include "d3d11/FactoryTemplate.h"
#include "render/Device.h"

#include "tests/render/fakes/FakeFactoryContexts.h"

#include <set>
#include <string>
#include <vector>

// The fake factory context TFake, compiling whenever its "Parent" is a
// device context of any back end.
template <class TFake> class CAnyParentFactoryContext : public TFake {
public:
  bool DoCompile() override {
    return this->GetParentDeviceContext() != nullptr;
  }
};

// The names under which AddInterimFactories adds stand-ins.
const std::vector<std::string> &InterimFactoryNames();

// Adds a CFactoryTemplate of a stand-in under each interim name that is not
// omitted and that no child of the device has yet.
void AddInterimFactories(CDevice &device,
                         const std::set<std::string> &omitted = {});

#endif
