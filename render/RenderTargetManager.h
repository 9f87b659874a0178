// RenderTargetManager.h: the render-target manager, which orders the
// workloads of a pipeline and lends them pooled render targets, and its
// context.
#ifndef GV_RENDER_RENDERTARGETMANAGER_H
#define GV_RENDER_RENDERTARGETMANAGER_H

#include "render/Workload.h"

#include "foundation/TexelType.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class C2DTextureContextData;

// What asks the manager for a texture.
enum ORV_RENDER_TARGET_REQUEST_KIND : std::uint8_t {
  // A smart render target in a workload's render-target collection.
  ORVRTR_RENDER_TARGET = 0,
  // A smart depth-stencil texture bound as a renderer's depth texture.
  ORVRTR_DEPTH_STENCIL_TEXTURE = 1,
  // A renderer without depth-stencil texture; the renderer context asks.
  ORVRTR_RENDERER_DEPTH = 2,
};

// A texture wanted by the context from workload level FirstLevel through
// LastLevel (positions in the ordered list). The flags are the requesting
// component's "SupportRendering" and "SupportReadWrite"; they count for
// render targets only.
struct SRenderTargetRequest {
  std::uint8_t Kind = ORVRTR_RENDER_TARGET;
  CContext *Context = nullptr;
  std::uint32_t FirstLevel = 0;
  std::uint32_t LastLevel = 0;
  bool SupportRendering = false;
  bool SupportReadWrite = false;
};

// What a texture must be to serve a request; requests of equal keys share
// a pool of textures.
struct SRenderTargetKey {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  CTexelType TexelType;
  std::uint32_t SampleCount = 0;
  std::uint8_t MultisampledView = 0;
  std::uint8_t Readable = 0;
};

// Width, height, texel type (CTexelTypeLess), sample count, multisampled
// view, readable: the first difference decides.
struct SRenderTargetKeyLess {
  bool operator()(const SRenderTargetKey &a, const SRenderTargetKey &b) const;
};

// The requests of each key, in the order they were collected.
typedef std::map<SRenderTargetKey, std::vector<SRenderTargetRequest>,
                 SRenderTargetKeyLess>
    CRenderTargetRequestMap;

// Lists the pipeline: class binding "Device", then the entries
// "Workload<i>". Archives hold the CWorkloadCollection part as "BaseType".
class CRenderTargetManager : public CWorkloadCollection {
public:
  class CRenderTargetManagerTable : public CBindingTable {
  public:
    CRenderTargetManagerTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
  };

  // No entries.
  explicit CRenderTargetManager(const std::string &name);
  ~CRenderTargetManager() override;

  static CRenderTargetManagerTable &GetStaticBindingTable();
  // A new CRenderTargetManagerContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CRenderTargetManager)

// Compiling orders the workloads (every dependency first), checks that they
// all belong to this manager and have no cycle, and creates the pooled
// textures through the device's 2D texture factory. It owns them.
class CRenderTargetManagerContext : public CContext {
public:
  // One assignment of a texture to a requesting context.
  struct SAssignment {
    std::uint8_t Kind;
    const CContext *Context;
    C2DTextureContextData *Texture;
  };

  ~CRenderTargetManagerContext() override;

  // Watches the ordered workloads: the list holds dependencies of the
  // entries too, which the manager does not bind.
  bool DoCompile() override;
  // Empties the assignments and the ordered list and deletes the targets.
  void DoDecompile() override;
  // A workload of the ordered list that leaves the tree leaves the list at
  // once (its place holds null, which a frame skips), and the manager is
  // queued to compile again: the bindings between the two may have been
  // left compiled, so that nothing else lowers the manager before the next
  // frame.
  void HandleContextEvent(CContext *sender, std::uint16_t mask) override;
  bool DoRegister() override;
  void DoUnregister() override;

  // The texture assigned to the context, or null.
  C2DTextureContextData *FindRenderTargetEntry(const CContext *context) const;
  C2DTextureContextData *FindDepthStencilEntry(const CContext *context) const;
  C2DTextureContextData *FindRendererDepthEntry(const CContext *context) const;

  // Steps 1 to 4 of the compile: numbers the workloads of the entries and
  // their dependencies depth first in post-order, stores them in that order,
  // checks membership and cycles, and returns the last level at which each
  // workload's targets are used. Every failure empties the ordered list and
  // throws CCausalException.
  std::vector<std::uint32_t> OrderWorkloads();

  // Gives every request a texture: per key in key order, requests whose
  // level ranges do not overlap share a slot, and one texture is created
  // per slot. A failed creation empties the assignments and the ordered
  // list, deletes every target and throws CCausalException.
  void AssignRenderTargets(const CRenderTargetRequestMap &requests);

  // Step 5 of the compile, over the ordered list: a request per smart render
  // target of each workload's collection, per smart depth-stencil texture of
  // a renderer and per renderer without one, each used from its workload's
  // level through the last level given for it (renderer depth buffers only
  // at their own level).
  CRenderTargetRequestMap
  CollectRequests(const std::vector<std::uint32_t> &last) const;

  // The workload contexts in execution order; null where one left the tree
  // since the compile.
  const std::vector<CWorkloadContext *> &GetOrderedWorkloads() const {
    return m_vOrderedWorkloads;
  }
  // The textures made by the compile, in creation order.
  const std::vector<C2DTextureContextData *> &GetOwnedTargets() const {
    return m_vOwnedTargets;
  }
  // Sorted by kind, then by context.
  const std::vector<SAssignment> &GetAssignments() const {
    return m_vAssignments;
  }

private:
  C2DTextureContextData *FindEntry(std::uint8_t kind,
                                   const CContext *context) const;
  // Empties everything, stops watching the workloads and deletes the
  // targets.
  void Clear();
  // Leaves the listener lists of the ordered workloads, when the compile
  // entered them: a list that only the ordering made is not watched, and
  // its workloads may be gone.
  void StopWatching();
  // The text of every compile failure.
  std::string FailureText() const;

  std::vector<C2DTextureContextData *> m_vOwnedTargets;
  std::vector<SAssignment> m_vAssignments;
  std::vector<CWorkloadContext *> m_vOrderedWorkloads;
  // Whether the manager listens for the removal of the ordered workloads.
  bool m_bWatching = false;
};

#endif
