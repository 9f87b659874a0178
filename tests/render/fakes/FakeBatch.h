// FakeBatch.h: the components a batch needs to compile on the fake back
// end, and batches over them.
#ifndef GV_TESTS_RENDER_FAKES_FAKEBATCH_H
#define GV_TESTS_RENDER_FAKES_FAKEBATCH_H

#include "render/Batch.h"

#include "tests/render/fakes/BatchClassDoubles.h"
#include "tests/render/fakes/FakeDevice.h"

#include <memory>
#include <string>

// What AddFakeBatchScaffold made, by absolute path.
struct SFakeBatchScaffold {
  CFakeDevice *Device = nullptr;
  std::string DevicePath;
  std::string ShaderPackPath;
  std::string VertexFormatPath;
  std::string EmptyCollectionPath;
  std::string IndexBufferPath;
  std::string IndexSetCollectionPath;
};

// Adds under the parent (which must be in a tree under a root) "Window",
// "DefaultPipeline" and the device referencing both; returns the device's
// path.
std::string AddFakeDeviceWithWindow(CParentComponent &parent,
                                    std::unique_ptr<CFakeDevice> device);

// Adds under the parent the shader output collection "Outputs" with the one
// output "Opaque", and the binding "Binding" of that output name to it.
void AddShaderOutputBinding(CParentComponent &parent);

class CRenderer;

// Adds under the parent what a hand-built renderer draws with: the binding
// of AddShaderOutputBinding, the batch set "Sets" on the device and the
// manager "RenderTargetManager" on the device listing the one workload.
void AddSetsAndManager(CParentComponent &parent, const std::string &devicePath,
                       const std::string &workloadPath);

// A renderer on the device drawing the parent's "Sets" through its
// "Binding" (see AddSetsAndManager) into the one target.
std::unique_ptr<CRenderer> MakeSetsRenderer(const std::string &name,
                                            const std::string &parentPath,
                                            const std::string &devicePath,
                                            const std::string &targetPath);

// Adds under the parent (which must be in a tree under a root): "Window",
// "DefaultPipeline", the device (referencing both), "ShaderManager" bound
// to the device, "ShaderPack" bound to the shader manager with an empty
// "ShaderOutputCollection"; a vertex format "VertexFormat" on the device
// without declarations over the vertex buffer "VertexBuffer" of
// "VertexSource" (4 text vertices); the collection
// "EmptyCollection" of the buffer "EmptyVertexBuffer" of the empty source
// "EmptyVertexSource" of the same structure; the index buffer
// "IndexBuffer" of "IndexSource" (0, 1, 2, 2, 1, 3) and the index set
// collection "IndexSetCollection" over it with the triangles as Subset0
// and Subset1.
SFakeBatchScaffold AddFakeBatchScaffold(CParentComponent &parent,
                                        std::unique_ptr<CFakeDevice> device);

// A batch referencing the scaffold's vertex format and shader pack, and the
// superset at its path unless it is empty. It draws the index buffer and
// binds the index set collection (a "SubsetIndex" reference added later
// picks a subset); with nothingToDraw it draws the empty collection
// instead, which leaves it nothing to draw.
std::unique_ptr<CBatch> MakeFakeBatch(const std::string &name,
                                      const SFakeBatchScaffold &scaffold,
                                      const std::string &supersetPath,
                                      bool nothingToDraw = false);

// Raises every batch set of the subtree to ORVCS_REGISTERED, each before
// its children; the name of the first that fails, or the empty text.
std::string RegisterBatchSets(CComponent *component);

#endif
