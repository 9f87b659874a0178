// FakeBatch.cpp: the scaffold of a batch and batches over it.
#include "tests/render/fakes/FakeBatch.h"

#include "tests/render/fakes/FakeGeometrySources.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSetCollection.h"
#include "geometry/VertexBuffer.h"

#include "image/RenderTargetCollection.h"
#include "render/BatchSet.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "shader/ShaderOutputCollection.h"

#include "framework/NamedBinding.h"
#include "framework/PersistentContextPath.h"
#include "framework/UpdateManager.h"

// Builds the component tree that a batch needs on a fake device, from window and device to shader
// pack, buffers and index sets. The parts find each other through path strings made from the
// parent's path, so a child's name and the paths that mention it must change together.
// AddFakeBatchScaffold fills the parent and returns the paths that MakeFakeBatch turns into a
// batch. AddSetsAndManager and MakeSetsRenderer supply the sets and the renderer, and
// RegisterBatchSets raises the sets' contexts. Helpers that add to a parent hold a CUpdateScope,
// while those returning a detached component do not.
std::string AddFakeDeviceWithWindow(CParentComponent &parent,
                                    std::unique_ptr<CFakeDevice> device) {
  CUpdateScope scope;
  const std::string base = parent.GetPathString() + "/";
  // Built while the device is still at hand; the pointer is empty once it has been moved into the
  // parent.
  const std::string path = base + device->GetName();
  parent.AddChild(std::make_unique<CTestWindow>("Window"));
  parent.AddChild(std::make_unique<CPipeline>("DefaultPipeline"));
  device->AddReferenceString("Window", base + "Window");
  device->AddReferenceString("DefaultShaderPipeline", base + "DefaultPipeline");
  parent.AddChild(std::move(device));
  return path;
}

void AddShaderOutputBinding(CParentComponent &parent) {
  CUpdateScope scope;
  auto outputs = std::make_unique<CShaderOutputCollection>("Outputs");
  // "Opaque" occurs three times: as the element, as the child of that name and as the entry the
  // binding selects. All three must agree.
  outputs->AddElement("Opaque");
  outputs->AddChild(std::make_unique<CPlainParentComponent>("Opaque"));
  parent.AddChild(std::move(outputs));
  parent.AddChild(std::make_unique<CNamedBinding<CShaderOutputCollection>>(
      "Binding", "Opaque", parent.GetPathString() + "/Outputs"));
}

// Adds children named Sets, Binding and RenderTargetManager. MakeSetsRenderer refers to the first
// two by name, so it needs the path of this same parent.
void AddSetsAndManager(CParentComponent &parent, const std::string &devicePath,
                       const std::string &workloadPath) {
  CUpdateScope scope;
  AddShaderOutputBinding(parent);
  auto sets = std::make_unique<CSimpleBatchSet>("Sets");
  sets->AddReferenceString("Device", devicePath);
  parent.AddChild(std::move(sets));
  auto manager = std::make_unique<CRenderTargetManager>("RenderTargetManager");
  manager->AddReferenceString("Device", devicePath);
  // The count creates the Workload0 entry that the reference on the next line is meant for.
  manager->SetCount(1);
  manager->AddReferenceString("Workload0", workloadPath);
  parent.AddChild(std::move(manager));
}

// The renderer is returned without a parent, and the caller decides where it goes. Its references
// are only strings here.
std::unique_ptr<CRenderer> MakeSetsRenderer(const std::string &name,
                                            const std::string &parentPath,
                                            const std::string &devicePath,
                                            const std::string &targetPath) {
  auto renderer = std::make_unique<CRenderer>(name);
  renderer->AddReferenceString("Device", devicePath);
  renderer->AddReferenceString("BatchSet", parentPath + "/Sets");
  renderer->AddReferenceString("ShaderOutputBinding", parentPath + "/Binding");
  // One entry, hence the single reference to RenderTarget0. The collection hangs below the
  // renderer as a child, not beside it as a path reference.
  auto targets =
      std::make_unique<CRenderTargetCollection>("RenderTargetCollection", 1);
  targets->AddReferenceString("RenderTarget0", targetPath);
  renderer->AddChild(std::move(targets));
  return renderer;
}

SFakeBatchScaffold AddFakeBatchScaffold(CParentComponent &parent,
                                        std::unique_ptr<CFakeDevice> device) {
  CUpdateScope scope;
  SFakeBatchScaffold scaffold;
  const std::string base = parent.GetPathString() + "/";
  // Taken before the device is moved away. The parent owns the device from then on, so this raw
  // pointer lasts only as long as the device stays in the tree.
  scaffold.Device = device.get();
  scaffold.ShaderPackPath = base + "ShaderPack";
  scaffold.VertexFormatPath = base + "VertexFormat";
  scaffold.DevicePath = AddFakeDeviceWithWindow(parent, std::move(device));
  auto manager = std::make_unique<CTestShaderManager>("ShaderManager");
  manager->AddReferenceString("Device", scaffold.DevicePath);
  parent.AddChild(std::move(manager));
  auto pack = std::make_unique<CShaderPack>("ShaderPack");
  pack->AddReferenceString("ShaderManager", base + "ShaderManager");
  pack->AddChild(
      std::make_unique<CShaderOutputCollection>("ShaderOutputCollection"));
  parent.AddChild(std::move(pack));
  // Four vertices match the index list further down, whose highest index is 3.
  parent.AddChild(std::make_unique<CFakeVertexSource>(
      "VertexSource", GetTextVertexStructure(), 4));
  parent.AddChild(std::make_unique<CEmptyVertexSource>(
      "EmptyVertexSource", GetTextVertexStructure()));
  // The prefix selects both the buffer's name and its source: "" joins VertexBuffer to
  // VertexSource, and "Empty" joins EmptyVertexBuffer to EmptyVertexSource.
  for (const std::string prefix : {"", "Empty"}) {
    auto buffer = std::make_unique<CVertexBuffer>(prefix + "VertexBuffer");
    buffer->AddReferenceString("VertexSource", base + prefix + "VertexSource");
    buffer->AddReferenceString("Device", scaffold.DevicePath);
    parent.AddChild(std::move(buffer));
  }
  auto format = std::make_unique<CVertexFormat>("VertexFormat");
  format->AddReferenceString("Device", scaffold.DevicePath);
  format->AddReferenceString("VertexBuffer0", base + "VertexBuffer");
  parent.AddChild(std::move(format));
  scaffold.EmptyCollectionPath = base + "EmptyCollection";
  // Reaches only the buffer over the empty source; MakeFakeBatch uses it for a batch with nothing
  // to draw.
  auto empty = std::make_unique<CVertexBufferCollection>("EmptyCollection");
  empty->AddReferenceString("VertexBuffer0", base + "EmptyVertexBuffer");
  parent.AddChild(std::move(empty));

  parent.AddChild(std::make_unique<CFakeIndexSource>(
      "IndexSource", std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
  scaffold.IndexBufferPath = base + "IndexBuffer";
  auto indexBuffer = std::make_unique<CIndexBuffer>("IndexBuffer");
  indexBuffer->AddReferenceString("IndexSource", base + "IndexSource");
  indexBuffer->AddReferenceString("Device", scaffold.DevicePath);
  parent.AddChild(std::move(indexBuffer));
  scaffold.IndexSetCollectionPath = base + "IndexSetCollection";
  auto sets = std::make_unique<CIndexSetCollection>("IndexSetCollection", 2);
  sets->AddReferenceString("IndexSource", base + "IndexSource");
  // The arguments are 0, 0, 3 for the first set and 1, 3, 6 for the second, so the ranges meet at
  // 3 and end at the six indices of the source.
  for (std::uint32_t subset = 0; subset < 2; ++subset)
    sets->AddChild(
        std::make_unique<CIndexSet>(subset, 3 * subset, 3 * subset + 3));
  parent.AddChild(std::move(sets));
  return scaffold;
}

std::unique_ptr<CBatch> MakeFakeBatch(const std::string &name,
                                      const SFakeBatchScaffold &scaffold,
                                      const std::string &supersetPath,
                                      bool nothingToDraw) {
  auto batch =
      std::make_unique<CBatch>(name, CComponentPath(scaffold.VertexFormatPath));
  batch->AddReferenceString("Shader", scaffold.ShaderPackPath);
  // The empty case names a vertex buffer collection and no index data; the normal case does the
  // reverse. Both keep the same vertex format and shader pack.
  if (nothingToDraw) {
    batch->AddReferenceString("VertexBufferCollection",
                              scaffold.EmptyCollectionPath);
  } else {
    batch->AddReferenceString("IndexBuffer", scaffold.IndexBufferPath);
    batch->AddReferenceString("IndexSetCollection",
                              scaffold.IndexSetCollectionPath);
  }
  // An empty path means no superset, and the reference is then not added at all.
  if (!supersetPath.empty())
    batch->AddReferenceString("Superset", supersetPath);
  return batch;
}

// Walks the tree depth first and returns the name of the first batch set whose context does not
// reach the registered state, or an empty string if all do. A null component also gives an empty
// string, as both casts fail.
std::string RegisterBatchSets(CComponent *component) {
  // The cast is tested first, so no context is looked up or raised for components that are not
  // batch sets.
  if (dynamic_cast<CBatchSet *>(component) &&
      CPersistentContextPath(component).FindContext(true)->RaiseState(
          ORVCS_REGISTERED) != ORVCS_REGISTERED)
    return component->GetName();
  if (auto *parent = dynamic_cast<CParentComponent *>(component))
    for (const SChildEntry &child : parent->GetChildren()) {
      // The first failure ends the whole walk, so sets that come later in the order are not
      // raised.
      std::string failed = RegisterBatchSets(child.Child);
      if (!failed.empty())
        return failed;
    }
  return {};
}
