// RenderTargetManager.cpp: ordering of the pipeline, slot assignment of
// pooled render targets, their creation, and the manager's archive layout.
#include "render/RenderTargetManager.h"

#include "image/DepthStencilTexture.h"
#include "image/RenderTarget.h"
#include "render/DeviceContext.h"
#include "render/FactoryContext.h"
#include "render/Renderer.h"
#include "render/TextureContextData.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/ContextEvent.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/ElementType.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

namespace {

// Shares a small pool of textures among the render targets of a pipeline. Compiling numbers the
// workloads so that dependencies come first, finds the last level at which each workload's output
// is read, collects one request per target with its range of levels, and lets requests with equal
// keys and separate ranges use the same texture. The results are a list sorted for lookup and the
// textures the context owns. The steps depend on each other in that order, and a workload's
// removal sends the context back to be compiled again.
const std::uint32_t kNotNumbered = std::numeric_limits<std::uint32_t>::max();

// The context bound at the binding's index, or null.
CContext *BoundAt(const CContext *context, const CContextBinding &binding) {
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  return binding.GetIndex() < bound.size() ? bound[binding.GetIndex()]
                                           : nullptr;
}

// The workload context bound to each element of the collection context, in
// element order; null where none is bound.
std::vector<CWorkloadContext *> ElementWorkloads(const CContext *collection) {
  // Unbound elements and those of another type stay in the list as null, so callers have to test
  // each entry. A collection context whose component is of another type gives an empty list.
  std::vector<CWorkloadContext *> workloads;
  const auto *component = dynamic_cast<const CCollection<CParentComponent> *>(
      collection->GetComponent());
  if (!component)
    return workloads;
  for (std::uint32_t j = 0; j < component->GetElementCount(); ++j)
    workloads.push_back(dynamic_cast<CWorkloadContext *>(
        BoundAt(collection, *component->GetEntryBinding(j))));
  return workloads;
}

// The dependency collection context of a workload context, or null.
CContext *DependencyOf(const CContext *workload) {
  if (!dynamic_cast<const CWorkload *>(workload->GetComponent()))
    return nullptr;
  return GetBoundContextByName(workload, "Dependency");
}

// Depth-first numbering in which the map also serves as the visited set. If A depends on B and C,
// in that order, B gets 0, C gets 1 and A gets 2. After a false result some entries may still hold
// kNotNumbered, so the map must not be used then.
class CWorkloadNumbering {
public:
  std::map<const CContext *, std::uint32_t> Numbers;
  std::uint32_t Counter = 0;

  // Numbers the context after its dependencies; false when the context or
  // its dependency collection is not resolved.
  bool Number(CWorkloadContext *workload) {
    // Entered before the dependencies are visited, which ends the recursion on a cycle. If A and B
    // depend on each other and A comes first, B finds A already in the map, takes 0, and A takes
    // 1; OrderWorkloads detects the cycle later from these numbers.
    Numbers.emplace(workload, kNotNumbered);
    if (!NumberDependencies(workload))
      return false;
    Numbers[workload] = Counter++;
    return true;
  }

private:
  // A workload without a dependency collection succeeds at once. Elements already in the map are
  // passed over, so a workload shared by several others is numbered once.
  bool NumberDependencies(CWorkloadContext *workload) {
    if (workload->GetState() < ORVCS_RESOLVED)
      return false;
    CContext *dependency = DependencyOf(workload);
    if (!dependency)
      return true;
    if (dependency->GetState() < ORVCS_RESOLVED)
      return false;
    for (CWorkloadContext *element : ElementWorkloads(dependency))
      if (element && !Numbers.count(element) && !Number(element))
        return false;
    return true;
  }
};

// The name of the texel element type in creation failures.
std::string TexelTypeName(const CTexelType &type) {
  return ScalarTypeDisplayName(type.GetEquivalentVectorType().ScalarType);
}

// Kind, then context address.
bool AssignmentBefore(std::uint8_t kindA, const CContext *contextA,
                      std::uint8_t kindB, const CContext *contextB) {
  // std::less orders unrelated pointers consistently, which the plain operator does not promise.
  // The insertion in AssignRenderTargets and the search in FindEntry both use this order and must
  // keep doing so.
  if (kindA != kindB)
    return kindA < kindB;
  return std::less<const CContext *>()(contextA, contextB);
}

} // namespace

// Requests whose keys compare equal may share a texture, so each property that must match has to
// take part here. The texel type offers only a less-than, hence the test in both directions before
// the remaining fields are compared.
bool SRenderTargetKeyLess::operator()(const SRenderTargetKey &a,
                                      const SRenderTargetKey &b) const {
  if (a.Width != b.Width)
    return a.Width < b.Width;
  if (a.Height != b.Height)
    return a.Height < b.Height;
  const CTexelTypeLess less;
  if (less(a.TexelType, b.TexelType))
    return true;
  if (less(b.TexelType, a.TexelType))
    return false;
  return std::tie(a.SampleCount, a.MultisampledView, a.Readable) <
         std::tie(b.SampleCount, b.MultisampledView, b.Readable);
}

template class CTypedBinding<CRenderTargetManagerContext, CComponent>;

CRenderTargetManager::CRenderTargetManagerTable::CRenderTargetManagerTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Device("Device", false, ORVCS_COMPILED, false) {
  AddBinding(&Device);
}

CRenderTargetManager::CRenderTargetManager(const std::string &name)
    : CWorkloadCollection(name, 0) {
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
}

CRenderTargetManager::~CRenderTargetManager() = default;

CRenderTargetManager::CRenderTargetManagerTable &
CRenderTargetManager::GetStaticBindingTable() {
  // The table is shared by all managers. AssignRenderTargets reads the number of the Device
  // binding from it to find the device among a context's bound contexts.
  static CRenderTargetManagerTable table;
  return table;
}

CContext *CRenderTargetManager::CreateContext() {
  return new CRenderTargetManagerContext();
}

template <class Archive>
void CRenderTargetManager::serialize(Archive &archive,
                                     const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CWorkloadCollection>(*this));
}

GV_REGISTER_COMPONENT("RenderTargetManager", CRenderTargetManager);

// The textures are owned through bare pointers, and the workloads may still list this context as a
// listener; Clear settles both.
CRenderTargetManagerContext::~CRenderTargetManagerContext() { Clear(); }

// Clear frees the textures of an earlier compile before new ones are made. OrderWorkloads must run
// before CollectRequests, which walks the ordered list and takes the last levels from it.
bool CRenderTargetManagerContext::DoCompile() {
  Clear();
  const std::vector<std::uint32_t> last = OrderWorkloads();
  AssignRenderTargets(CollectRequests(last));
  for (CWorkloadContext *workload : m_vOrderedWorkloads)
    workload->ConnectListener(this, ORVCE_REMOVED);
  // Set once the listeners are connected, as StopWatching disconnects only while this flag is set.
  m_bWatching = true;
  return true;
}

void CRenderTargetManagerContext::DoDecompile() { Clear(); }

// Handles the removal of a watched workload itself and passes other events on to the base class.
// The removed bit is taken out of the mask once handled, and a mask with no bits left is not
// forwarded.
void CRenderTargetManagerContext::HandleContextEvent(CContext *sender,
                                                     std::uint16_t mask) {
  const auto listed =
      std::find(m_vOrderedWorkloads.begin(), m_vOrderedWorkloads.end(), sender);
  // The sender is tested for null because a null one would match an entry that an earlier removal
  // has emptied. The entry is emptied, not erased, so that the others keep their levels, and
  // StopWatching then skips the removed workload.
  if (m_bWatching && (mask & ORVCE_REMOVED) && sender &&
      listed != m_vOrderedWorkloads.end()) {
    *listed = nullptr;
    DisconnectContextListener(sender->GetListeners(), this, ORVCE_REMOVED);
    QueueStateUpdate(this, ORVCS_RESOLVED);
    mask = static_cast<std::uint16_t>(mask & ~ORVCE_REMOVED);
  }
  if (mask)
    CContext::HandleContextEvent(sender, mask);
}

// Registering needs no work, since the textures and their assignments are complete after the
// compile.
bool CRenderTargetManagerContext::DoRegister() { return true; }

void CRenderTargetManagerContext::DoUnregister() {}

// Returns for each level the last level that needs its targets, and fills m_vOrderedWorkloads. The
// list is emptied at the start and set only after all the checks, so a throw leaves it empty.
// Without a manager component or entries both results are empty.
std::vector<std::uint32_t> CRenderTargetManagerContext::OrderWorkloads() {
  // The listeners are found through the list, so they are disconnected before it is emptied.
  StopWatching();
  m_vOrderedWorkloads.clear();
  const auto *manager = dynamic_cast<const CRenderTargetManager *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  std::vector<CWorkloadContext *> entries;
  if (manager)
    for (std::uint32_t i = 0; i < manager->GetElementCount(); ++i)
      entries.push_back(dynamic_cast<CWorkloadContext *>(
          BoundAt(this, *manager->GetEntryBinding(i))));

  // 1. Enumerate, depth first, dependencies before their workloads.
  CWorkloadNumbering numbering;
  // An entry already reached as a dependency of an earlier one keeps its number. Entries that do
  // not depend on each other are numbered in collection order.
  for (CWorkloadContext *entry : entries)
    if (entry && !numbering.Numbers.count(entry) && !numbering.Number(entry))
      throw CCausalException(
          FailureText(),
          "A workload or a dependency collection in the pipeline are not "
          "resolved yet. Enumeration of relevant workloads has failed.");

  // 2. Order.
  const std::uint32_t count = numbering.Counter;
  std::vector<CWorkloadContext *> ordered(count, nullptr);
  // The map runs in address order, so each context is put at the place its number names. The cast
  // back is valid because only workload contexts are entered.
  for (const auto &[context, number] : numbering.Numbers) {
    assert(number < count && "numbers run from 0 below the counter");
    ordered[number] =
        static_cast<CWorkloadContext *>(const_cast<CContext *>(context));
  }

  // 3. Membership.
  for (CWorkloadContext *workload : ordered) {
    assert(workload && "every number below the counter was given out");
    // Dependencies can bring in workloads that are not entries of this manager, so each one is
    // checked. A workload that binds no manager fails as well.
    const CContext *bound =
        GetBoundContextByName(workload, "RenderTargetManager");
    if (bound != this)
      throw CCausalException(
          FailureText(),
          "The workload at path " + workload->GetPathString() +
              " is part of the pipeline of this render target manager but "
              "binds the render target manager at " +
              (bound ? bound->GetPathString() : std::string()) + ".");
  }

  // 4. Last use and cycles.
  std::vector<std::uint32_t> last(count, 0);
  // Each workload needs its own targets at least at its own level, and each reader moves the last
  // level of what it reads further back. If workload 2 depends on workload 0, last[0] becomes 2,
  // and the targets of 0 stay reserved through level 2.
  for (std::uint32_t j = 0; j < count; ++j) {
    last[j] = std::max(last[j], j);
    CContext *dependency = DependencyOf(ordered[j]);
    if (!dependency || dependency->GetState() < ORVCS_RESOLVED)
      continue;
    bool cycle = false;
    for (CWorkloadContext *element : ElementWorkloads(dependency)) {
      auto found =
          element ? numbering.Numbers.find(element) : numbering.Numbers.end();
      if (found == numbering.Numbers.end())
        continue;
      const std::uint32_t d = found->second;
      last[d] = std::max(last[d], j);
      // A dependency is numbered before its reader unless the two lie on a cycle, so a number not
      // below the reader's proves one. Equality is the case of a workload that depends on itself.
      if (d >= j)
        cycle = true;
    }
    if (cycle)
      throw CCausalException(FailureText(),
                             "There is a cyclic dependency among workloads.");
  }
  // The manager's own entries keep their targets to the end of the frame.
  for (CWorkloadContext *entry : entries)
    if (entry)
      last[numbering.Numbers[entry]] = count - 1;

  // Level count - 1 is well defined above: any non-null entry was numbered, so count is at least 1
  // there.
  m_vOrderedWorkloads = std::move(ordered);
  return last;
}

void CRenderTargetManagerContext::AssignRenderTargets(
    const CRenderTargetRequestMap &requests) {
  // A pipeline without requests compiles even with no device or factory. With requests, a missing
  // factory ends in the creation failure below.
  if (requests.empty())
    return;
  CContext *device =
      BoundAt(this, CRenderTargetManager::GetStaticBindingTable().Device);
  auto *factory = dynamic_cast<C2DTextureFactoryContext *>(
      device ? GetBoundContextByName(device, "_2DTextureFactory") : nullptr);

  for (const auto &[key, list] : requests) {
    if (list.empty())
      continue;
    // 1. Requests starting and ending at each level.
    // A range given backwards counts from its last level to its first.
    std::uint32_t levels = 0;
    for (const SRenderTargetRequest &request : list)
      levels =
          std::max({levels, request.FirstLevel + 1, request.LastLevel + 1});
    // Both lists hold positions in the request list, grouped by level, so the sweep below visits
    // each request once when it starts and once when it ends.
    std::vector<std::vector<std::size_t>> starting(levels), ending(levels);
    for (std::size_t r = 0; r < list.size(); ++r) {
      const auto [first, last] =
          std::minmax(list[r].FirstLevel, list[r].LastLevel);
      starting[first].push_back(r);
      ending[last].push_back(r);
    }

    // 2. The lowest free slot at the first level, free again after the
    // last.
    std::vector<bool> occupied;
    std::vector<std::size_t> slotOf(list.size(), 0);
    // Ranges 0 to 1, 1 to 2 and 2 to 3 need two slots: the first takes slot 0, the second finds it
    // occupied and takes slot 1, and the third gets slot 0 again, which was freed after level 1.
    for (std::uint32_t i = 0; i < levels; ++i) {
      for (std::size_t r : starting[i]) {
        auto free = std::find(occupied.begin(), occupied.end(), false);
        const std::size_t slot =
            static_cast<std::size_t>(free - occupied.begin());
        if (free == occupied.end())
          occupied.push_back(true);
        else
          *free = true;
        slotOf[r] = slot;
      }
      // Slots are freed only after all requests of the level have started. Otherwise a target read
      // for the last time at this level could share its texture with one that is written at the
      // same level.
      for (std::size_t r : ending[i]) {
        assert(slotOf[r] < occupied.size() &&
               "a request ends no earlier than it starts, in a slot it took");
        occupied[slotOf[r]] = false;
      }
    }

    // 3. Slot flags.
    std::vector<bool> rendering(occupied.size(), false);
    std::vector<bool> readWrite(occupied.size(), false);
    // A slot's texture serves several requests, so it gets each ability that at least one of them
    // asks for. The two flags are not part of the key, and targets that differ only in them can
    // still share.
    for (std::size_t r = 0; r < list.size(); ++r)
      if (list[r].Kind == ORVRTR_RENDER_TARGET) {
        if (list[r].SupportRendering)
          rendering[slotOf[r]] = true;
        if (list[r].SupportReadWrite)
          readWrite[slotOf[r]] = true;
      }

    // 4. One texture per slot.
    const SSize resolution = {key.Width, key.Height};
    const bool multisampledView = key.MultisampledView != 0;
    std::vector<C2DTextureContextData *> textures;
    for (std::size_t s = 0; s < occupied.size(); ++s) {
      std::unique_ptr<C2DTextureContextData> texture;
      if (factory) {
        if (key.TexelType.Category == ORVTC_DEPTH_STENCIL)
          texture.reset(factory->CreateDepthTextureData(
              key.TexelType, resolution, key.SampleCount, multisampledView,
              key.Readable != 0));
        else
          texture.reset(factory->CreateColorTextureData(
              key.TexelType, resolution, key.SampleCount,
              multisampledView ? 1u : 0u, multisampledView, rendering[s],
              readWrite[s]));
      }
      // Clear deletes the textures already made for earlier slots and keys, so a failed compile
      // keeps none. An invalid texture of this slot is not in the owned list yet and goes with its
      // unique_ptr.
      if (!texture || !texture->IsValid()) {
        Clear();
        const bool depth = key.TexelType.Category == ORVTC_DEPTH_STENCIL;
        throw CCausalException(
            FailureText(),
            FormatString(
                true,
                "A %ux%u render target with %u channels of type %s%s and %ux "
                "antialiasing could not be created.",
                key.Width, key.Height,
                depth ? 1u : unsigned(key.TexelType.VectorType.EntrySet),
                TexelTypeName(key.TexelType).c_str(),
                readWrite[s] ? " with read write support" : "",
                key.SampleCount));
      }
      // The owned list takes the pointer before the unique_ptr releases it, so the texture has an
      // owner even if growing one of the vectors throws.
      m_vOwnedTargets.push_back(texture.get());
      textures.push_back(texture.release());
    }

    // 5. Assignments; the first for a kind and context stays.
    assert(textures.size() == occupied.size() && "one texture per slot");
    for (std::size_t r = 0; r < list.size(); ++r) {
      // Inserting at the lower bound keeps the list sorted by kind and context throughout, as the
      // binary search in FindEntry requires.
      const SAssignment assignment = {list[r].Kind, list[r].Context,
                                      textures[slotOf[r]]};
      auto at = std::lower_bound(
          m_vAssignments.begin(), m_vAssignments.end(), assignment,
          [](const SAssignment &a, const SAssignment &b) {
            return AssignmentBefore(a.Kind, a.Context, b.Kind, b.Context);
          });
      if (at == m_vAssignments.end() || at->Kind != assignment.Kind ||
          at->Context != assignment.Context)
        m_vAssignments.insert(at, assignment);
    }
  }
}

C2DTextureContextData *CRenderTargetManagerContext::FindRenderTargetEntry(
    const CContext *context) const {
  return FindEntry(ORVRTR_RENDER_TARGET, context);
}

C2DTextureContextData *CRenderTargetManagerContext::FindDepthStencilEntry(
    const CContext *context) const {
  return FindEntry(ORVRTR_DEPTH_STENCIL_TEXTURE, context);
}

// The context to pass is the renderer's own, since CollectRequests files this kind of depth under
// the workload and not under a texture context.
C2DTextureContextData *CRenderTargetManagerContext::FindRendererDepthEntry(
    const CContext *context) const {
  return FindEntry(ORVRTR_RENDERER_DEPTH, context);
}

C2DTextureContextData *
CRenderTargetManagerContext::FindEntry(std::uint8_t kind,
                                       const CContext *context) const {
  // The comparison ignores the texture, so null will do in the search value. The lower bound may
  // be a different entry, hence the test of kind and context. A texture returned here still
  // belongs to this context and is gone after Clear.
  auto at = std::lower_bound(m_vAssignments.begin(), m_vAssignments.end(),
                             SAssignment{kind, context, nullptr},
                             [](const SAssignment &a, const SAssignment &b) {
                               return AssignmentBefore(a.Kind, a.Context,
                                                       b.Kind, b.Context);
                             });
  return at != m_vAssignments.end() && at->Kind == kind &&
                 at->Context == context
             ? at->Texture
             : nullptr;
}

void CRenderTargetManagerContext::StopWatching() {
  if (!m_bWatching)
    return;
  m_bWatching = false;
  for (CWorkloadContext *workload : m_vOrderedWorkloads)
    if (workload)
      DisconnectContextListener(workload->GetListeners(), this, ORVCE_REMOVED);
}

void CRenderTargetManagerContext::Clear() {
  StopWatching();
  m_vAssignments.clear();
  m_vOrderedWorkloads.clear();
  for (C2DTextureContextData *texture : m_vOwnedTargets)
    delete texture;
  m_vOwnedTargets.clear();
}

std::string CRenderTargetManagerContext::FailureText() const {
  return "Failed to compile the render target manager context at " +
         GetPathString() + ".";
}

// A workload's place in the ordered list is its level. Only pooled targets yield requests; a
// target context of another type, or one still in the created state, is skipped.
CRenderTargetRequestMap CRenderTargetManagerContext::CollectRequests(
    const std::vector<std::uint32_t> &last) const {
  CRenderTargetRequestMap requests;
  const auto add = [&requests](const SRenderTargetKey &key,
                               const SRenderTargetRequest &request) {
    requests[key].push_back(request);
  };
  // All unspecified texel types share one key.
  const auto keyType = [](const CTexelType &type) {
    return type.IsSpecified() ? type : CTexelType();
  };
  for (std::uint32_t l = 0; l < m_vOrderedWorkloads.size(); ++l) {
    CWorkloadContext *workload = m_vOrderedWorkloads[l];
    const std::uint32_t lastLevel = l < last.size() ? last[l] : l;
    CContext *collection =
        GetBoundContextByName(workload, "RenderTargetCollection");
    const auto *elements =
        collection && collection->GetState() > ORVCS_CREATED
            ? dynamic_cast<const CCollection<CParentComponent> *>(
                  collection->GetComponent())
            : nullptr;

    // Base size: the last element of the collection, else the back buffer
    // (also for an empty collection, which has no last element).
    const auto *device = dynamic_cast<const CDeviceContext *>(
        GetBoundContextByName(workload, "Device"));
    SSize base = {device ? device->BackBufferWidth : 0,
                  device ? device->BackBufferHeight : 0};
    std::uint32_t baseSamples = device ? device->BackBufferSampleCount : 0;
    std::vector<CContext *> targets;
    if (elements) {
      const std::vector<CContext *> &bound = collection->GetBoundContexts();
      for (std::uint32_t i = 0; i < elements->GetElementCount(); ++i) {
        const std::uint32_t index = elements->GetEntryBinding(i)->GetIndex();
        targets.push_back(index < bound.size() ? bound[index] : nullptr);
      }
      // Each output texture in the collection replaces the size found before it, so the last one
      // counts. With targets of 1920x1080 and then 960x540, a renderer without a bound depth
      // texture gets one of 960x540, with the sample count of that last target.
      for (CContext *target : targets)
        if (const auto *output = target && target->GetState() > ORVCS_CREATED
                                     ? dynamic_cast<const C2DOutputTexture *>(
                                           target->GetComponent())
                                     : nullptr) {
          base = output->Resolution;
          baseSamples = output->nSample;
        }
    }

    // Colour targets.
    for (CContext *target : targets) {
      auto *smart = dynamic_cast<CSmart2DRenderTargetContext *>(target);
      const auto *component =
          smart && smart->GetState() > ORVCS_CREATED
              ? dynamic_cast<const C2DRenderTargetBase *>(smart->GetComponent())
              : nullptr;
      if (!component)
        continue;
      SRenderTargetKey key;
      key.Width = component->Resolution.Width;
      key.Height = component->Resolution.Height;
      key.TexelType = keyType(component->TexelType);
      key.SampleCount = component->nSample;
      key.MultisampledView = 0;
      key.Readable = 1;
      // The range runs to the last reader of this workload, so no other request of the same key
      // gets this texture while a dependent workload still needs it.
      add(key, {ORVRTR_RENDER_TARGET, smart, l, lastLevel,
                component->SupportRendering, component->SupportReadWrite});
    }

    // Depth.
    if (!dynamic_cast<CRendererContext *>(workload))
      continue;
    // Only renderers reach this point. One with no depth texture bound gets a depth buffer of its
    // own, one with a pooled texture gets a request for that, and a bound context of another type
    // gives no request.
    CContext *depth = GetBoundContextByName(workload, "DepthStencilTexture");
    if (!depth) {
      SRenderTargetKey key;
      key.Width = base.Width;
      key.Height = base.Height;
      key.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
      key.SampleCount = baseSamples;
      key.MultisampledView = 1;
      key.Readable = 0;
      // First and last level are the same, as no other workload reads this depth. Renderers at
      // different levels with equal size and sample count can therefore take turns on one texture.
      add(key, {ORVRTR_RENDERER_DEPTH, workload, l, l, false, false});
    } else if (auto *smart =
                   dynamic_cast<CSmart2DDepthStencilTextureContext *>(depth)) {
      const auto *component =
          smart->GetState() > ORVCS_CREATED
              ? dynamic_cast<const C2DOutputTexture *>(smart->GetComponent())
              : nullptr;
      if (!component)
        continue;
      SRenderTargetKey key;
      key.Width = component->Resolution.Width;
      key.Height = component->Resolution.Height;
      key.TexelType = keyType(component->TexelType);
      key.SampleCount = component->nSample;
      key.MultisampledView = component->Multisampled ? 1 : 0;
      key.Readable = 1;
      // A bound depth texture can be read by later workloads, so unlike the renderer's own depth
      // it is kept to the last level. The two flags are false because slot flags are taken from
      // colour targets alone.
      add(key,
          {ORVRTR_DEPTH_STENCIL_TEXTURE, smart, l, lastLevel, false, false});
    }
  }
  return requests;
}
