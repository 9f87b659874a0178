// FakeBatch.cpp: the test batch's compile and the scaffold of a batch.
#include "tests/render/fakes/FakeBatch.h"

#include "render/BindingLookup.h"
#include "render/FactoryContext.h"

#include "shader/ShaderOutputCollection.h"

#include "geometry/VertexBuffer.h"

#include "framework/PersistentContextPath.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

bool CFakeBatchContext::DoCompile() {
  CContext *manager = GetBoundContextByName(
      GetBoundContextByName(this, "Shader"), "ShaderManager");
  // The pack needs its manager only defined; the shader outputs of a real
  // pack have compiled it by now, and the scaffold's pack has none.
  if (manager)
    manager->RaiseState(ORVCS_COMPILED);
  auto *device =
      dynamic_cast<CDeviceContext *>(GetBoundContextByName(manager, "Device"));
  auto *factory = dynamic_cast<CBatchSetupFactoryContext *>(
      GetBoundContextByName(device, "BatchSetupFactory"));
  std::unique_ptr<CBatchSetupContextData> data(
      factory ? factory->CreateBatchSetupData(this) : nullptr);
  if (!data || !data->IsValid())
    throw CCausalException(
        "Failed to compile the batch context at " + GetPathString() + ".",
        "The backend-specific factory was not able to translate all batch "
        "settings to backend-specific representations.");
  const auto *batch = dynamic_cast<const CFakeBatch *>(GetComponent());
  SetCompiled(device, nullptr, data.release(), batch && batch->NothingToDraw);
  return true;
}

std::string AddFakeDeviceWithWindow(CParentComponent &parent,
                                    std::unique_ptr<CFakeDevice> device) {
  CUpdateScope scope;
  const std::string base = parent.GetPathString() + "/";
  const std::string path = base + device->GetName();
  parent.AddChild(std::make_unique<CTestWindow>("Window"));
  parent.AddChild(std::make_unique<CPipeline>("DefaultPipeline"));
  device->AddReferenceString("Window", base + "Window");
  device->AddReferenceString("DefaultShaderPipeline", base + "DefaultPipeline");
  parent.AddChild(std::move(device));
  return path;
}

SFakeBatchScaffold AddFakeBatchScaffold(CParentComponent &parent,
                                        std::unique_ptr<CFakeDevice> device) {
  CUpdateScope scope;
  SFakeBatchScaffold scaffold;
  const std::string base = parent.GetPathString() + "/";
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
  parent.AddChild(std::make_unique<CEmptyVertexSource>(
      "VertexSource", GetTextVertexStructure()));
  auto buffer = std::make_unique<CVertexBuffer>("VertexBuffer");
  buffer->AddReferenceString("VertexSource", base + "VertexSource");
  buffer->AddReferenceString("Device", scaffold.DevicePath);
  parent.AddChild(std::move(buffer));
  auto format = std::make_unique<CVertexFormat>("VertexFormat");
  format->AddReferenceString("Device", scaffold.DevicePath);
  format->AddReferenceString("VertexBuffer0", base + "VertexBuffer");
  parent.AddChild(std::move(format));
  return scaffold;
}

std::unique_ptr<CFakeBatch> MakeFakeBatch(const std::string &name,
                                          const SFakeBatchScaffold &scaffold,
                                          const std::string &supersetPath,
                                          bool nothingToDraw) {
  auto batch = std::make_unique<CFakeBatch>(
      name, CComponentPath(scaffold.VertexFormatPath), nothingToDraw);
  batch->AddReferenceString("Shader", scaffold.ShaderPackPath);
  if (!supersetPath.empty())
    batch->AddReferenceString("Superset", supersetPath);
  return batch;
}

std::string RegisterBatchSets(CComponent *component) {
  if (dynamic_cast<CBatchSet *>(component) &&
      CPersistentContextPath(component).FindContext(true)->RaiseState(
          ORVCS_REGISTERED) != ORVCS_REGISTERED)
    return component->GetName();
  if (auto *parent = dynamic_cast<CParentComponent *>(component))
    for (const SChildEntry &child : parent->GetChildren()) {
      std::string failed = RegisterBatchSets(child.Child);
      if (!failed.empty())
        return failed;
    }
  return {};
}
