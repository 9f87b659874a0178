// FakeBatch.h: a test batch whose context's compile takes the device and
// the back-end state as a batch compile does, without checking geometry,
// and the components a batch needs to compile.
#ifndef GV_TESTS_RENDER_FAKES_FAKEBATCH_H
#define GV_TESTS_RENDER_FAKES_FAKEBATCH_H

#include "render/Batch.h"

#include "tests/render/fakes/BatchClassDoubles.h"
#include "tests/render/fakes/FakeDevice.h"

#include <memory>
#include <string>

// Compiles with the device bound at "Device" of the shader manager that
// the "Shader" context binds (compiling the manager first), and with the
// data of that device's
// "BatchSetupFactory"; null or invalid data fail as in a batch compile.
// The nothing-to-draw flag is the component's NothingToDraw.
class CFakeBatchContext : public CBatchContext {
public:
  bool DoCompile() override;
};

class CFakeBatch : public CBatch {
public:
  CFakeBatch(const std::string &name, const CComponentPath &vertexFormatPath,
             bool nothingToDraw = false)
      : CBatch(name, vertexFormatPath), NothingToDraw(nothingToDraw) {}
  CContext *CreateContext() override { return new CFakeBatchContext(); }

  bool NothingToDraw;
};

// What AddFakeBatchScaffold made, by absolute path.
struct SFakeBatchScaffold {
  CFakeDevice *Device = nullptr;
  std::string DevicePath;
  std::string ShaderPackPath;
  std::string VertexFormatPath;
};

// Adds under the parent (which must be in a tree under a root) "Window",
// "DefaultPipeline" and the device referencing both; returns the device's
// path.
std::string AddFakeDeviceWithWindow(CParentComponent &parent,
                                    std::unique_ptr<CFakeDevice> device);

// Adds under the parent (which must be in a tree under a root): "Window",
// "DefaultPipeline", the device (referencing both), "ShaderManager" bound
// to the device, "ShaderPack" bound to the shader manager with an empty
// "ShaderOutputCollection", and a vertex
// format "VertexFormat" on the device without declarations, over the
// vertex buffer "VertexBuffer" of the empty source "VertexSource".
SFakeBatchScaffold AddFakeBatchScaffold(CParentComponent &parent,
                                        std::unique_ptr<CFakeDevice> device);

// A test batch referencing the scaffold's vertex format and shader pack,
// and the superset at its path unless it is empty.
std::unique_ptr<CFakeBatch> MakeFakeBatch(const std::string &name,
                                          const SFakeBatchScaffold &scaffold,
                                          const std::string &supersetPath,
                                          bool nothingToDraw = false);

// Raises every batch set of the subtree to ORVCS_REGISTERED, each before
// its children; the name of the first that fails, or the empty text.
std::string RegisterBatchSets(CComponent *component);

#endif
