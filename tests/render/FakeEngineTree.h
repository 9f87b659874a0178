// FakeEngineTree.h: the component tree most render tests build under
// "/Engine" on the fake back end: a device with its window and default
// pipeline, the render-target manager on it, and the renderers and smart
// targets a test adds.
#ifndef GV_TESTS_RENDER_FAKEENGINETREE_H
#define GV_TESTS_RENDER_FAKEENGINETREE_H

#include "image/RenderTarget.h"
#include "render/BatchSet.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeFactoryContexts.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/CausalException.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CFakeEngineTree {
public:
  // "/Engine/Window", "/Engine/DefaultPipeline", the device "/Engine/Device"
  // (800 x 600, one sample) without the factories omitted, and the manager
  // "/Engine/RenderTargetManager" on it whose entries are the workloads
  // named.
  explicit CFakeEngineTree(const std::vector<std::string> &managerEntries = {},
                           const std::set<std::string> &omittedFactories = {});

  // A fake device "/Engine/<name>" referencing the window and the default
  // pipeline.
  CFakeDevice *AddDevice(const std::string &name,
                         const std::set<std::string> &omittedFactories = {});

  // A manager "/Engine/<name>" on the device named, whose entries are the
  // workloads named.
  CRenderTargetManager *AddManager(const std::string &name,
                                   const std::vector<std::string> &entries = {},
                                   const std::string &device = "Device");

  // The manager's entries "Workload<i>", referencing the workloads
  // "/Engine/<name>"; the tree's manager when none is given.
  void SetEntries(const std::vector<std::string> &names,
                  CRenderTargetManager *manager = nullptr);

  // What a renderer draws with: the shader outputs "/Engine/Outputs" with
  // the one output "Opaque", the binding "/Engine/Binding" to it and the
  // batch set "/Engine/Sets" on the device, which is returned.
  CSimpleBatchSet *AddRendererInputs();

  // A renderer "/Engine/<name>" on the device drawing "/Engine/Sets" with
  // "/Engine/Binding".
  CRenderer *AddRenderer(const std::string &name);

  // A smart target "/Engine/<name>" of one sample for the workload
  // "/Engine/<workload>".
  CSmart2DRenderTarget *
  AddTarget(const std::string &name, const std::string &workload,
            SVectorType type = SVectorType(ORVST_FLOAT, 4),
            bool rendering = true, bool readWrite = false,
            SSize size = SSize{800, 600});

  // The workload's child "RenderTargetCollection" listing the target paths.
  static void AddTargetCollection(CParentComponent *workload,
                                  const std::vector<std::string> &paths);

  // Smart targets "/Engine/Target<i>" (4 x float, one sample) of the
  // workload, listed in its child "RenderTargetCollection"; returns them.
  std::vector<CSmart2DRenderTarget *> AddTargets(CParentComponent *workload,
                                                 std::uint32_t count,
                                                 bool rendering, bool readWrite,
                                                 SSize size = SSize{800, 600});

  CRenderTargetManagerContext *Manager();
  CFakeDeviceContext *Device();
  CFake2DTextureFactoryContext *TextureFactory();

  CRoot m_root;
  CPlainParentComponent *m_pEngine = nullptr;
  CFakeDevice *m_pDevice = nullptr;
  CRenderTargetManager *m_pManager = nullptr;
};

// The reason a failure gives right after the text of the failure named;
// the whole text in angle brackets when that failure is not among its
// causes.
std::string ReasonAfter(const CCausalException &exception,
                        const std::string &failure);

#endif
