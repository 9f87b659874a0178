// ShaderCache.cpp: the shader cache, its holds and purges, the lookup and
// insertion of entries and the release of a use; and the hook through which
// window application contexts hold the cache.
#include "shader/ShaderCache.h"

#include "shader/ShaderDescription.h"

#include "render/GPUShader.h"

#include "application/ShaderCacheHold.h"

#include "foundation/Logger.h"

#include <functional>
#include <vector>

namespace {

bool OrdersBefore(const SShaderDescription &a, const SShaderDescription &b) {
  bool less = false;
  a.Less(b, less);
  return less;
}

// Factory address, manager address, then the description.
template <class A, class B> bool KeyOrdersBefore(const A &a, const B &b) {
  if (a.pFactory != b.pFactory)
    return std::less<const CShaderFactoryContext *>()(a.pFactory, b.pFactory);
  if (a.pManager != b.pManager)
    return std::less<const CShaderCodeManagerContext *>()(a.pManager,
                                                          b.pManager);
  return OrdersBefore(*a.pDescription, *b.pDescription);
}

SShaderCache *TakeCacheHold() {
  SShaderCache &cache = GetShaderCache();
  cache.AddHold();
  return &cache;
}

void GiveBackCacheHold(SShaderCache *cache) { cache->ReleaseHold(cache); }

const SShaderCacheHoldHook kCacheHoldHook{&TakeCacheHold, &GiveBackCacheHold};

// Installed when the engine library is loaded, before any window
// application context can exist: every one of them holds this cache.
[[maybe_unused]] const bool g_cacheHoldHookInstalled =
    (SetShaderCacheHoldHook(&kCacheHoldHook), true);

} // namespace

SShaderCacheEntry::SShaderCacheEntry(
    std::unique_ptr<SShaderDescription> description,
    std::unique_ptr<CGPUShader> shader)
    : pDescription(std::move(description)), pGPUShader(std::move(shader)) {}

SShaderCacheEntry::~SShaderCacheEntry() = default;

bool SShaderCache::SDescriptionOrder::operator()(
    const SShaderCacheEntry *a, const SShaderCacheEntry *b) const {
  return KeyOrdersBefore(*a, *b);
}

bool SShaderCache::SDescriptionOrder::operator()(const SShaderCacheEntry *a,
                                                 const SKey &b) const {
  return KeyOrdersBefore(*a, b);
}

bool SShaderCache::SDescriptionOrder::operator()(
    const SKey &a, const SShaderCacheEntry *b) const {
  return KeyOrdersBefore(a, *b);
}

SShaderCache::SShaderCache() {
  // Statics are destroyed in the reverse order of their construction: the
  // logger, made first, is still there when the GPU shaders that this
  // cache erases at exit report through it.
  GetLogger();
}

SShaderCache::~SShaderCache() {
  m_byDescription.clear();
  m_byShader.clear();
}

void SShaderCache::AddHold() { ++nHolder; }

void SShaderCache::ReleaseHold(SShaderCache *&holder) {
  if (!holder)
    return;
  if (nHolder != 0) {
    if (nHolder == 1)
      Purge(false);
    --nHolder;
  }
  holder = nullptr;
}

void SShaderCache::Purge(bool retire) {
  if (nHolder > 0) {
    std::vector<SShaderCacheEntry *> unused;
    for (SShaderCacheEntry *entry : m_byDescription)
      if (entry->nUser == 0)
        unused.push_back(entry);
    for (SShaderCacheEntry *entry : unused)
      Erase(entry);
  }
  if (retire)
    for (SShaderCacheEntry *entry : m_byDescription)
      entry->Retired = 1;
}

const SShaderCacheEntry *
SShaderCache::FindEntry(const CShaderFactoryContext *factory,
                        const CShaderCodeManagerContext *manager,
                        const SShaderDescription &description) const {
  return Find(SKey{factory, manager, &description});
}

const SShaderCacheEntry *
SShaderCache::FindEntry(const SShaderDescription &description) const {
  for (const SShaderCacheEntry *entry : m_byDescription)
    if (!OrdersBefore(*entry->pDescription, description) &&
        !OrdersBefore(description, *entry->pDescription))
      return entry;
  return nullptr;
}

const SShaderCacheEntry *
SShaderCache::FindEntry(const CGPUShader *shader) const {
  return Find(shader);
}

SShaderCacheEntry *SShaderCache::Find(const SKey &key) const {
  // The first entry that does not order before the key, if the key does
  // not order before it either.
  const auto found = m_byDescription.lower_bound(key);
  if (found == m_byDescription.end() || KeyOrdersBefore(key, **found))
    return nullptr;
  return *found;
}

SShaderCacheEntry *SShaderCache::Find(const CGPUShader *shader) const {
  const auto found = m_byShader.find(shader);
  return found == m_byShader.end() ? nullptr : found->second.get();
}

SShaderCacheEntry *
SShaderCache::Insert(const SKey &key,
                     std::unique_ptr<SShaderDescription> &description,
                     std::unique_ptr<CGPUShader> &shader) {
  if (Find(SKey{key.pFactory, key.pManager, description.get()}) ||
      Find(shader.get()))
    return nullptr;
  const CGPUShader *address = shader.get();
  auto entry = std::make_unique<SShaderCacheEntry>(std::move(description),
                                                   std::move(shader));
  entry->pFactory = key.pFactory;
  entry->pManager = key.pManager;
  entry->nUser = 1;
  SShaderCacheEntry *raw = entry.get();
  m_byShader.emplace(address, std::move(entry));
  try {
    m_byDescription.insert(raw);
  } catch (...) {
    m_byShader.erase(address);
    throw;
  }
  return raw;
}

void SShaderCache::Erase(SShaderCacheEntry *entry) {
  m_byDescription.erase(entry);
  m_byShader.erase(entry->pGPUShader.get());
}

SShaderCache &GetShaderCache() {
  static SShaderCache cache;
  return cache;
}

bool ReleaseShaderCacheEntry(SShaderCache &cache, const CGPUShader *shader) {
  SShaderCacheEntry *entry = cache.Find(shader);
  if (!entry)
    return false;
  if (cache.nHolder == 0 || entry->Retired) {
    if (entry->nUser == 0)
      return false;
    if (entry->nUser == 1)
      cache.Erase(entry);
    else
      --entry->nUser;
    return true;
  }
  if (entry->nUser > 0)
    --entry->nUser;
  return true;
}
