// DemoApplicationTree.h: the demonstration's application component on the
// application tests' render tree, with stand-ins for what it binds.
#ifndef GV_TESTS_DEMO_SUPPORT_DEMOAPPLICATIONTREE_H
#define GV_TESTS_DEMO_SUPPORT_DEMOAPPLICATIONTREE_H

#include "demo/Gloamview.h"

#include "tests/application/RenderTreeSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace demotest {

using SReference = std::pair<std::string, std::string>; // binding, target

// "/Stand" holds one component of each kind the non-optional bindings of
// the application component accept; "/Engine/Demo" refers to them, to
// "/View/ShadowIntensityPlot" and to the extra references, and holds its
// "Time" constant. With a plot, a bare CShadowIntensityPlot sits at that
// path.
CGloamview *AddDemoApplication(apptest::SRenderTree &tree, bool withPlot,
                               const std::vector<SReference> &extra = {});

} // namespace demotest

#endif
