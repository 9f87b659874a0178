// ContextDoubles.cpp: the test components and contexts.
#include "tests/framework/ContextDoubles.h"

#include "framework/ComponentArchive.h"

#include <fstream>
#include <sstream>

// Supplies contexts whose behaviour a test can script. A CTestComponent creates CTestContexts,
// whose hooks find the component again through GetTestComponent, raise its counters and then run
// the function the test has set, if there is one. The compile order and the live count are
// function-local statics, so they carry over from one test to the next in the same process.
// RootTest wraps a test in log capture and gives it a fresh root.
CTestComponent::CTestComponent(const std::string &name,
                               bool requiresRegistration)
    : CPlainParentComponent(name), m_bRegistration(requiresRegistration) {}

CTestComponent::~CTestComponent() = default;

CContext *CTestComponent::CreateContext() { return new CTestContext(); }

CTestComponent &CTestComponent::Bind(CContextBinding *binding) {
  m_table.AddBinding(binding);
  return *this;
}

CTestComponent &CTestComponent::Bind(const std::string &name, bool optional,
                                     ORV_CONTEXT_STATE required,
                                     bool propagatesChanges) {
  return Bind(new CContextBinding(name, optional, required, propagatesChanges));
}

std::vector<std::string> &CTestComponent::CompileOrder() {
  static std::vector<std::string> order;
  return order;
}

template <class Archive>
void CTestDevice::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPlainParentComponent>(*this));
}

GV_REGISTER_COMPONENT("TestDevice", CTestDevice);

CTestContext::CTestContext() { ++LiveCount(); }

CTestContext::~CTestContext() { --LiveCount(); }

int &CTestContext::LiveCount() {
  static int count = 0;
  return count;
}

CTestComponent *CTestContext::GetTestComponent() const {
  // Gives null when the component is of another class or absent. Compiling and registering then
  // fail, while the other hooks do nothing.
  return dynamic_cast<CTestComponent *>(GetComponent());
}

bool CTestContext::DoCompile() {
  CTestComponent *component = GetTestComponent();
  if (!component)
    return false;
  ++component->nCompile;
  // Count and name are recorded before the test's function runs, so a compile that fails still
  // appears in both.
  CTestComponent::CompileOrder().push_back(component->GetName());
  return component->OnCompile ? component->OnCompile(*this) : true;
}

bool CTestContext::PreparesCompileAhead() const {
  const CTestComponent *component = GetTestComponent();
  return component && component->bPrepareAhead;
}

void CTestContext::PrepareCompile() {
  // Shares the list with DoCompile, so a test can see whether "prepare A" came before the compile
  // of "A".
  if (const CTestComponent *component = GetTestComponent())
    CTestComponent::CompileOrder().push_back("prepare " + component->GetName());
}

void CTestContext::DoDecompile() {
  CTestComponent *component = GetTestComponent();
  if (!component)
    return;
  ++component->nDecompile;
  if (component->OnDecompile)
    component->OnDecompile(*this);
}

bool CTestContext::DoRegister() {
  CTestComponent *component = GetTestComponent();
  if (!component)
    return false;
  ++component->nRegister;
  return component->OnRegister ? component->OnRegister(*this) : true;
}

void CTestContext::DoUnregister() {
  if (CTestComponent *component = GetTestComponent())
    ++component->nUnregister;
}

void CTestContext::HandleContextEvent(CContext *sender, std::uint16_t mask) {
  Received.emplace_back(sender, mask);
  CContext::HandleContextEvent(sender, mask);
}

CTestInstantiator::~CTestInstantiator() = default;

void CTestInstantiator::UpdateInstantiatedComponent(CComponent *sender,
                                                    std::uint16_t mask) {
  Received.emplace_back(sender, mask);
}

void CTestInstantiator::Instantiate(CComponent *target) {
  // The old links go first, also when the target is null, so Instantiate(nullptr) simply detaches.
  DisconnectComponentFromAll(GetListenerRegistrations(), this, ORVCME_ALL);
  // Set before SetInstantiatedComponent, so that FindInstantiatedComponent already answers with
  // the new target during that call.
  m_pTarget = target;
  SetInstantiatedComponent(target);
  if (target)
    ConnectComponentListener(GetComponentListenerList(target), this,
                             ORVCME_INSTANTIATES);
}

namespace testdoubles {

std::string Listing(const CComponent &component) {
  std::string tree;
  component.ListTree(tree, nullptr, "", "");
  return tree;
}

std::string LoggedText(const testsupport::LogCapture &capture) {
  std::ifstream file(capture.FilePath());
  std::stringstream text;
  text << file.rdbuf();
  std::string all = text.str();
  const std::size_t header = all.find('\n');
  // From "head", "a" and "b" on three lines the last two remain; text without a line break gives
  // an empty string.
  return header == std::string::npos ? std::string() : all.substr(header + 1);
}

void RootTest::SetUp() {
  // Capture starts first, so that messages from building the root are caught.
  LogCaptureTest::SetUp();
  root = std::make_unique<CRoot>("R");
}

void RootTest::TearDown() {
  // The fixture member would otherwise live on past TearDown, and its destruction would go
  // unlogged.
  root.reset();
  LogCaptureTest::TearDown();
}

CTestComponent *RootTest::AddTest(CParentComponent &parent,
                                  const std::string &name, bool registration) {
  return Add(parent, std::make_unique<CTestComponent>(name, registration));
}

} // namespace testdoubles
