// FakeEngineTree.cpp: building the "/Engine" tree of the render tests.
#include "tests/render/FakeEngineTree.h"

#include "image/RenderTargetCollection.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/support/ContextTree.h"

#include "framework/UpdateManager.h"

#include <memory>

using testsupport::ContextOf;

// Builds a component tree under m_root whose parts find one another through reference strings,
// most often absolute "/Engine/..." paths. A builder creates its component, gives it its
// references, passes ownership into the tree and usually hands back a raw pointer, so the caller
// never deletes the result. The builders open a CUpdateScope of their own, which nests when one
// calls another. The constructor sets m_pEngine first because the device and manager are added
// below it. Manager, Device and TextureFactory look up the contexts of these components anew on
// each call, while ReasonAfter works on exception text alone.
CFakeEngineTree::CFakeEngineTree(const std::vector<std::string> &managerEntries,
                                 const std::set<std::string> &omittedFactories)
    : m_root("Root") {
  CUpdateScope scope;
  auto engine = std::make_unique<CPlainParentComponent>("Engine");
  m_pEngine = engine.get();
  m_root.AddChild(std::move(engine));
  auto device = std::make_unique<CFakeDevice>("Device", omittedFactories);
  m_pDevice = device.get();
  AddFakeDeviceWithWindow(*m_pEngine, std::move(device));
  m_pManager = AddManager("RenderTargetManager", managerEntries);
}

// Creates no window or pipeline of its own: the new device shares the ones set up with the
// constructor's device, by referring to the same two paths.
CFakeDevice *
CFakeEngineTree::AddDevice(const std::string &name,
                           const std::set<std::string> &omittedFactories) {
  CUpdateScope scope;
  auto device = std::make_unique<CFakeDevice>(name, omittedFactories);
  device->AddReferenceString("Window", "/Engine/Window");
  device->AddReferenceString("DefaultShaderPipeline",
                             "/Engine/DefaultPipeline");
  return testsupport::AddChildTo(*m_pEngine, std::move(device));
}

CRenderTargetManager *
CFakeEngineTree::AddManager(const std::string &name,
                            const std::vector<std::string> &entries,
                            const std::string &device) {
  CUpdateScope scope;
  auto manager = std::make_unique<CRenderTargetManager>(name);
  // The device is given by its bare name and gets the prefix here, so "Device" becomes
  // "/Engine/Device".
  manager->AddReferenceString("Device", "/Engine/" + device);
  CRenderTargetManager *raw =
      testsupport::AddChildTo(*m_pEngine, std::move(manager));
  // Passing raw matters: while the constructor is still calling this method m_pManager is null,
  // and for a later manager a null argument would redirect the entries to the tree's own manager.
  if (!entries.empty())
    SetEntries(entries, raw);
  return raw;
}

void CFakeEngineTree::SetEntries(const std::vector<std::string> &names,
                                 CRenderTargetManager *manager) {
  manager = manager ? manager : m_pManager;
  CUpdateScope scope;
  // Two names give a count of 2 and the references Workload0 and Workload1; an empty list sets the
  // count to 0 and adds no reference.
  manager->SetCount(static_cast<std::uint32_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i)
    manager->AddReferenceString("Workload" + std::to_string(i),
                                "/Engine/" + names[i]);
}

// Supplies the "/Engine/Sets" and "/Engine/Binding" paths that AddRenderer refers to. The names
// are fixed, so call it once per tree.
CSimpleBatchSet *CFakeEngineTree::AddRendererInputs() {
  CUpdateScope scope;
  AddShaderOutputBinding(*m_pEngine);
  auto sets = std::make_unique<CSimpleBatchSet>("Sets");
  sets->AddReferenceString("Device", "/Engine/Device");
  return testsupport::AddChildTo(*m_pEngine, std::move(sets));
}

CRenderer *CFakeEngineTree::AddRenderer(const std::string &name) {
  CUpdateScope scope;
  auto renderer = std::make_unique<CRenderer>(name);
  renderer->AddReferenceString("Device", "/Engine/Device");
  renderer->AddReferenceString("BatchSet", "/Engine/Sets");
  renderer->AddReferenceString("ShaderOutputBinding", "/Engine/Binding");
  return testsupport::AddChildTo(*m_pEngine, std::move(renderer));
}

CSmart2DRenderTarget *CFakeEngineTree::AddTarget(const std::string &name,
                                                 const std::string &workload,
                                                 SVectorType type,
                                                 bool rendering, bool readWrite,
                                                 SSize size) {
  CUpdateScope scope;
  auto target = std::make_unique<CSmart2DRenderTarget>(name, size, type, 1,
                                                       rendering, readWrite);
  target->AddReferenceString("Workload", "/Engine/" + workload);
  return testsupport::AddChildTo(*m_pEngine, std::move(target));
}

void CFakeEngineTree::AddTargetCollection(
    CParentComponent *workload, const std::vector<std::string> &paths) {
  CUpdateScope scope;
  const auto count = static_cast<std::uint32_t>(paths.size());
  auto collection = std::make_unique<CRenderTargetCollection>(
      "RenderTargetCollection", count);
  // The paths are stored as given, without the "/Engine/" prefix that SetEntries puts before its
  // names.
  for (std::uint32_t i = 0; i < count; ++i)
    collection->AddReferenceString("RenderTarget" + std::to_string(i),
                                   paths[i]);
  workload->AddChild(std::move(collection));
}

std::vector<CSmart2DRenderTarget *>
CFakeEngineTree::AddTargets(CParentComponent *workload, std::uint32_t count,
                            bool rendering, bool readWrite, SSize size) {
  CUpdateScope scope;
  std::vector<CSmart2DRenderTarget *> targets;
  std::vector<std::string> paths;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string name = "Target" + std::to_string(i);
    // AddTarget builds "/Engine/" plus the workload's bare name, so the workload has to be a
    // direct child of the engine. The numbering restarts at Target0 on each call, so a second call
    // on the same tree repeats names.
    targets.push_back(AddTarget(name, workload->GetName(),
                                SVectorType(ORVST_FLOAT, 4), rendering,
                                readWrite, size));
    paths.push_back("/Engine/" + name);
  }
  AddTargetCollection(workload, paths);
  return targets;
}

CRenderTargetManagerContext *CFakeEngineTree::Manager() {
  return dynamic_cast<CRenderTargetManagerContext *>(ContextOf(m_pManager));
}

CFakeDeviceContext *CFakeEngineTree::Device() {
  return dynamic_cast<CFakeDeviceContext *>(ContextOf(m_pDevice));
}

CFake2DTextureFactoryContext *CFakeEngineTree::TextureFactory() {
  return dynamic_cast<CFake2DTextureFactoryContext *>(
      ContextOf(FindChild(m_pDevice, "_2DTextureFactory")));
}

std::string ReasonAfter(const CCausalException &exception,
                        const std::string &failure) {
  const std::string text = exception.FormatCauses();
  // For the failure "A failed" and the text "A failed\nReason: no device\nB", the marker ends just
  // before "no device", and that is what is returned.
  const std::string marker = failure + "\nReason: ";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos)
    return "<" + text + ">";
  const std::size_t start = at + marker.size();
  // When the reason is the last line, find gives npos; the length is then larger than what remains
  // and substr stops at the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}
