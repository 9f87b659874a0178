// StandardShadersTest.cpp: the standard shaders of the default engine tree
// compile on the Direct3D 11 back end from the fixture function libraries,
// and one frame draws them.
#include "tests/library/support/DefaultTree.h"
#include "tests/library/support/StandardShaderCheck.h"

#include <gtest/gtest.h>

namespace {

class StandardShaders : public librarytest::DefaultTreeTest {};

} // namespace

TEST_F(StandardShaders, CompileAndDrawFromTheFixtureLibraries) {
  CApplicationData data;
  librarytest::CheckStandardShaders(
      data, librarytest::FixtureLibraryDirectory(), Log());
  librarytest::DeleteTree(data);
}
