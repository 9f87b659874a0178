// LaterClassDoubles.h: test doubles of classes that the device, workload
// and renderer bindings name but that are built elsewhere, with their typed
// bindings instantiated. Each goes when its real class arrives.
#ifndef GV_TESTS_RENDER_FAKES_LATERCLASSDOUBLES_H
#define GV_TESTS_RENDER_FAKES_LATERCLASSDOUBLES_H

#include "render/ForwardTypedBindings.h"

#include "shader/Pipeline.h"
#include "shader/ShaderOutputCollection.h"

#include "application/Window.h"

#include "framework/Collection.h"
#include "framework/NamedBinding.h"
#include "framework/NamedCollection.h"
#include "framework/PlainParentComponent.h"

#include <cstdint>
#include <string>

// A window context without a native window: it has no messages and no
// dots per inch.
class CTestWindowContext : public CWindowBaseContext {
public:
  int PumpMessage() override { return 0; }
  bool GetDotsPerInch(float &, float &) override { return false; }
};

// A window component whose context is a CWindowBaseContext.
class CTestWindow : public CPlainParentComponent {
public:
  explicit CTestWindow(const std::string &name) : CPlainParentComponent(name) {}
  CContext *CreateContext() override { return new CTestWindowContext(); }
};

#endif
