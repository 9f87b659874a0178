// FunctionFolder.h: a fixture with a root whose "/Definition/Function"
// folder takes the function libraries a test loads or declares.
#ifndef GV_TESTS_SUPPORT_FUNCTIONFOLDER_H
#define GV_TESTS_SUPPORT_FUNCTIONFOLDER_H

#include "tests/support/LogCapture.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include <memory>
#include <string>

namespace testsupport {

// Adds to `library` the definition `name` of a void HLSL function with the
// given parameter list and body.
void AddHlslDefinition(CParentComponent &library, const std::string &name,
                       const std::string &parameters, const std::string &body);

// Fixture: the root "Root" with the definition folder "Definition" holding
// the plain folder "Function", built in an update scope, with the log
// captured; the root goes before the capture ends.
class FunctionFolderTest : public LogCaptureTest {
protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<CRoot> root;
  // "/Definition/Function", owned by the tree.
  CPlainParentComponent *functions = nullptr;
};

} // namespace testsupport

#endif
