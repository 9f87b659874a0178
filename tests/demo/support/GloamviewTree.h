// GloamviewTree.h: the demonstration's data object built in a shared tree
// of the library tests (fixture libraries, headless windows, the recording
// executor unless a test selects another).
#ifndef GV_TESTS_DEMO_SUPPORT_GLOAMVIEWTREE_H
#define GV_TESTS_DEMO_SUPPORT_GLOAMVIEWTREE_H

#include "tests/library/support/DefaultTree.h"

#include <functional>

namespace demotest {

// A new shared tree of a CGloamviewData: the fixture font stands in for
// "Symbola.ttf", `prepare` runs in the working directory (configuration,
// models, folders), then the tree is built and the CPU functions declared
// in one update scope. Delete it in TearDownTestSuite.
librarytest::SSharedTree *
NewGloamviewTree(const std::function<void()> &prepare = {});

} // namespace demotest

#endif
