// Application.cpp: the application component and context, the run loop's
// base step, the application look-up and the end-application callback.
#include "application/Application.h"

#include "application/Window.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/FrameTimer.h"

#include "platform/waithook.h"

// ---- CApplication ----

CApplication::CApplicationTable::CApplicationTable()
    : WindowManager("WindowManager", false, ORVCS_DEFINED, false) {
  // The binding is a member handed over by address, so the table has to stay where it was built.
  // GetStaticBindingTable sees to that by keeping the single instance in a static.
  AddBinding(&WindowManager);
}

CApplication::CApplication(const std::string &name) : CParentComponent(name) {}

CApplication::~CApplication() = default;

CApplication::CApplicationTable &CApplication::GetStaticBindingTable() {
  // Built on the first call and shared by all CApplication objects. Step and
  // IsEndRequestedWhileWaiting look up their window manager through the binding in this same
  // instance.
  static CApplicationTable table;
  return table;
}

const CBindingTable &CApplication::GetBindingTable() const {
  return GetStaticBindingTable();
}

bool CApplication::RequiresRegistration() const { return true; }

CContext *CApplication::CreateContext() { return new CApplicationContext(); }

template <class Archive>
void CApplication::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_REGISTER_COMPONENT("Application", CApplication);

// ---- CApplicationContext ----

CApplicationContext::CApplicationContext() { RegisterWaitHook(); }

// The hook's lambda captures this, so it has to be gone before the object is. The key is the same
// pointer that RegisterWaitHook passed to SetWaitHook.
CApplicationContext::~CApplicationContext() { platform::RemoveWaitHook(this); }

void CApplicationContext::Run() {
  while (Step()) {
  }
}

// Only records the ending. The loop goes on until Step returns false, so a caller that wants to
// stop it also needs RequestQuit, as EndApplication does.
void CApplicationContext::EndRun(int exitStatus, const std::string &reason) {
  m_nExitStatus = exitStatus;
  m_endReason = reason;
}

// The quit flag is read last, so a quit requested while the messages are handled ends the run in
// this same step. With no window manager bound, the pump is skipped and the frame still counts.
bool CApplicationContext::Step() {
  GetFrameTimer().RecordFrame();
  if (auto *manager = GetBoundContextAs<CWindowManagerContext>(
          this, CApplication::GetStaticBindingTable().WindowManager))
    PumpWindowMessages(*manager);
  return !m_bQuit;
}

void CApplicationContext::RegisterWaitHook() {
  platform::SetWaitHook(this, [this] {
    if (!IsEndRequestedWhileWaiting())
      return false;
    // Set only when the hook itself answers true. A direct call of IsEndRequestedWhileWaiting
    // leaves it alone.
    m_bEndedWhileWaiting = true;
    return true;
  });
}

bool CApplicationContext::IsEndRequestedWhileWaiting() {
  if (m_bQuit)
    return true;
  // A wait can fall in the middle of the start, before the bindings are resolved, so the look-up
  // below is not tried until then.
  if (GetState() < ORVCS_RESOLVED)
    return false;
  auto *manager = GetBoundContextAs<CWindowManagerContext>(
      this, CApplication::GetStaticBindingTable().WindowManager);
  std::string window;
  if (!manager || !IsWindowCloseWaiting(*manager, &window))
    return false;
  // EndRun replaces status and reason together, so an ending recorded earlier is kept by testing
  // for an empty reason first. Repeated polls of the same waiting close thus record it once.
  if (m_endReason.empty())
    EndRun(0, "the window at " + window +
                  " was asked to close: it received WM_CLOSE while the "
                  "program waited");
  return true;
}

CApplicationContext *FindApplicationContext(CComponent *component) {
  if (!component)
    return nullptr;
  for (CContext *context : component->GetContexts()) {
    const CContext *level = context;
    const CComponent *owner = component;
    bool mirrors = false;
    // Climbs both chains in step.
    while (level && owner) {
      // The state is tested before GetComponent is called, since a context that is merely created
      // has no component set yet.
      if (level->IsGenerated() || level->GetState() == ORVCS_CREATED ||
          level->GetComponent() != owner)
        break;
      // Both chains must reach their root at the same level. If one is longer, the other pointer
      // becomes null first and the loop ends with mirrors still false.
      if (!level->GetParent() && !owner->GetParent()) {
        mirrors = true;
        break;
      }
      level = level->GetParent();
      owner = owner->GetParent();
    }
    if (mirrors)
      return dynamic_cast<CApplicationContext *>(context);
  }
  return nullptr;
}

// ---- CEndApplicationCallback ----

CEndApplicationCallback::CEndApplicationCallbackTable::
    CEndApplicationCallbackTable()
    : Application("Application", false, ORVCS_DEFINED, false) {
  AddBinding(&Application);
}

CEndApplicationCallback::CEndApplicationCallback(const std::string &name)
    : CCallback<void (*)(CContext &)>(name, &EndApplication) {}

CEndApplicationCallback::~CEndApplicationCallback() = default;

CEndApplicationCallback::CEndApplicationCallbackTable &
CEndApplicationCallback::GetStaticBindingTable() {
  static CEndApplicationCallbackTable table;
  return table;
}

const CBindingTable &CEndApplicationCallback::GetBindingTable() const {
  return GetStaticBindingTable();
}

void CEndApplicationCallback::EndApplication(CContext &context) {
  // Keeps the binding look-up away from a context whose bindings are not resolved.
  if (context.GetState() < ORVCS_RESOLVED)
    return;
  if (auto *application = GetBoundContextAs<CApplicationContext>(
          &context, GetStaticBindingTable().Application)) {
    // Replaces any reason recorded before, unlike the wait hook, which keeps the first one.
    application->EndRun(0, LastWindowEnding());
    application->RequestQuit();
  }
}

template <class Archive>
void CEndApplicationCallback::serialize(Archive &archive,
                                        const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCallback<void (*)(CContext &)>>(
          *this));
}

GV_REGISTER_COMPONENT("OnWindowClosed", CEndApplicationCallback);
