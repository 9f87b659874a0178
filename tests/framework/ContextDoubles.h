// ContextDoubles.h: component and context classes for the tests of contexts,
// update tasks, events, context paths and lookups. The context classes live
// in the global namespace, so that messages name them as "CTestContext".
#ifndef GV_TESTS_FRAMEWORK_CONTEXTDOUBLES_H
#define GV_TESTS_FRAMEWORK_CONTEXTDOUBLES_H

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"
#include "framework/Instantiator.h"
#include "framework/PlainParentComponent.h"

#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTestContext;

// A folder whose contexts are CTestContexts. Its bindings live in a table of
// its own, so that each test declares the bindings it needs; the hooks of
// its contexts count their calls here and run the behaviours set here.
class CTestComponent : public CPlainParentComponent {
public:
  explicit CTestComponent(const std::string &name,
                          bool requiresRegistration = false);
  ~CTestComponent() override;

  const CBindingTable &GetBindingTable() const override { return m_table; }
  bool RequiresRegistration() const override { return m_bRegistration; }
  CContext *CreateContext() override;

  // Appends a binding to the component's own table, which owns it.
  CTestComponent &Bind(CContextBinding *binding);
  // A plain binding of that name.
  CTestComponent &Bind(const std::string &name, bool optional = false,
                       ORV_CONTEXT_STATE required = ORVCS_COMPILED,
                       bool propagatesChanges = false);

  int nCompile = 0;
  int nDecompile = 0;
  int nRegister = 0;
  int nUnregister = 0;
  // Run by the hooks of the contexts after counting; DoCompile and
  // DoRegister return what these return (true when unset).
  std::function<bool(CTestContext &)> OnCompile;
  std::function<void(CTestContext &)> OnDecompile;
  std::function<bool(CTestContext &)> OnRegister;
  // Its contexts prepare their compile ahead ("prepare " + the name joins
  // the compile order).
  bool bPrepareAhead = false;
  // The order in which contexts of all test components compiled.
  static std::vector<std::string> &CompileOrder();

private:
  CBindingTable m_table;
  bool m_bRegistration;
};

// Registered for archives; requires registration.
class CTestDevice : public CTestComponent {
public:
  explicit CTestDevice(const std::string &name) : CTestComponent(name, true) {}

private:
  GV_DECLARE_SERIALIZE();
};

// Counts its hooks on its CTestComponent and records the events it receives
// before reacting as every context does.
class CTestContext : public CContext {
public:
  CTestContext();
  ~CTestContext() override;

  bool DoCompile() override;
  void DoDecompile() override;
  bool DoRegister() override;
  void DoUnregister() override;
  void HandleContextEvent(CContext *sender, std::uint16_t mask) override;
  bool PreparesCompileAhead() const override;
  void PrepareCompile() override;

  CTestComponent *GetTestComponent() const;

  std::vector<std::pair<CContext *, std::uint16_t>> Received;
  // Test contexts alive now.
  static int &LiveCount();
};

// Another context class, for type checks of bindings.
class COtherContext : public CContext {};

// A component whose contexts are COtherContexts.
class COtherComponent : public CPlainParentComponent {
public:
  explicit COtherComponent(const std::string &name)
      : CPlainParentComponent(name) {}
  CContext *CreateContext() override { return new COtherContext(); }
};

// An instantiator whose instantiated component the test sets; records the
// component events it receives.
class CTestInstantiator : public CInstantiator {
public:
  explicit CTestInstantiator(const std::string &name) : CInstantiator(name) {}
  ~CTestInstantiator() override;

  CComponent *FindInstantiatedComponent() override { return m_pTarget; }
  void UpdateInstantiatedComponent(CComponent *sender,
                                   std::uint16_t mask) override;
  // Instantiates the component and enters itself as its instantiator.
  void Instantiate(CComponent *target);

  std::vector<std::pair<CComponent *, std::uint16_t>> Received;

private:
  CComponent *m_pTarget = nullptr;
};

namespace testdoubles {

// The shared helper, under the name the framework tests use.
using testsupport::ContextOf;
// Adds the child and returns it.
template <class T> T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}
// The component's tree as ListTree writes it.
std::string Listing(const CComponent &component);
// What the log file holds after its header line.
std::string LoggedText(const testsupport::LogCapture &capture);

// Fixture of the context tests: the log captured and a fresh root "R" for
// each test, deleted before the capture ends; AddTest adds a test
// component.
class RootTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override;
  void TearDown() override;
  CTestComponent *AddTest(CParentComponent &parent, const std::string &name,
                          bool registration = false);

  std::unique_ptr<CRoot> root;
};

} // namespace testdoubles

GV_EXPORT_KEY(CTestDevice)

#endif
