// GloamviewTree.cpp: the demonstration's data object in a shared tree.
#include "tests/demo/support/GloamviewTree.h"

#include "demo/GloamviewData.h"

#include "framework/UpdateManager.h"

#include <filesystem>
#include <memory>

namespace demotest {

// Creates the shared tree first, then puts the font and the caller's files in place, and only then
// builds the components. The copy throws if "Fonts/Symbola.ttf" already exists. The caller owns
// the result.
librarytest::SSharedTree *
NewGloamviewTree(const std::function<void()> &prepare) {
  auto *shared =
      new librarytest::SSharedTree(std::make_unique<CGloamviewData>());
  std::filesystem::copy_file("Fonts/DejaVuSans.ttf", "Fonts/Symbola.ttf");
  if (prepare)
    prepare();
  CUpdateScope scope;
  shared->Data.BuildComponentTree();
  librarytest::DeclareCPUFunctions(*shared->Data.pRoot);
  return shared;
}

} // namespace demotest
