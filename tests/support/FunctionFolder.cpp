// FunctionFolder.cpp: builds the function folder's tree.
#include "tests/support/FunctionFolder.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

void AddHlslDefinition(CParentComponent &library, const std::string &name,
                       const std::string &parameters, const std::string &body) {
  // The same name goes to the HLSL code and to the definition around it.
  library.AddChild(std::make_unique<CFunctionDefinition>(
      std::make_unique<CFunctionCodeHLSL>(name, "void", parameters, body,
                                          nullptr),
      name, ""));
}

void FunctionFolderTest::SetUp() {
  LogCaptureTest::SetUp();
  root = std::make_unique<CRoot>("Root");
  // The scope lasts until SetUp returns, so it spans both AddChild calls below.
  CUpdateScope scope;
  auto definitions = std::make_unique<CDefinitionParentComponent>("Definition");
  auto folder = std::make_unique<CPlainParentComponent>("Function");
  // The raw pointer is taken before the move empties the local owner.
  functions = folder.get();
  ASSERT_TRUE(definitions->AddChild(std::move(folder)));
  ASSERT_TRUE(root->AddChild(std::move(definitions)));
}

void FunctionFolderTest::TearDown() {
  // The tree is destroyed while the log is still captured; from here on, functions no longer
  // points to a live folder.
  root.reset();
  LogCaptureTest::TearDown();
}

} // namespace testsupport
