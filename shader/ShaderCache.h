// ShaderCache.h: the process-wide cache of GPU shaders keyed by the shader
// factory, the shader code manager and the shader description, with the
// holders that keep unused shaders for reuse and the
// retirement of shaders at a shader manager's decompile.
#ifndef GV_SHADER_SHADERCACHE_H
#define GV_SHADER_SHADERCACHE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class CGPUShader;
class CShaderCodeManagerContext;
class CShaderFactoryContext;
class CShaderOutputContext;
struct SSetupValueTable;
struct SShaderDescription;

// One cached shader. It owns its description and its GPU shader; both live
// exactly as long as the entry. The factory context that made the shader
// and the code manager context whose includes it read complete the key;
// they are compared by address and never dereferenced. Every entry of a
// factory or manager is released and purged when that context decompiles,
// so a context made later at the same address finds none of them.
struct SShaderCacheEntry {
  SShaderCacheEntry(std::unique_ptr<SShaderDescription> description,
                    std::unique_ptr<CGPUShader> shader);
  ~SShaderCacheEntry();
  SShaderCacheEntry(const SShaderCacheEntry &) = delete;
  SShaderCacheEntry &operator=(const SShaderCacheEntry &) = delete;

  const CShaderFactoryContext *pFactory = nullptr;
  const CShaderCodeManagerContext *pManager = nullptr;
  std::unique_ptr<SShaderDescription> pDescription;
  std::unique_ptr<CGPUShader> pGPUShader;
  // One 32-bit word: the number of shader setups that use the shader in the
  // low 31 bits, and in bit 31 whether the entry was retired (it was in use
  // when a shader code manager context decompiled).
  std::uint32_t nUser : 31 = 0;
  std::uint32_t Retired : 1 = 0;
};

// The cache. Its entries are unique by key (factory and manager addresses,
// then SShaderDescription::Less) and unique by GPU shader address at the
// same time; an erase removes an entry from both orders. Nothing is shared
// across factories or managers. While nHolder is above 0, entries that lost
// their last user stay for later lookups. Main thread only; nothing is locked.
struct SShaderCache {
  // Makes sure that the logger outlives a cache that is a static.
  SShaderCache();
  // Erases every entry, whatever its users.
  ~SShaderCache();
  SShaderCache(const SShaderCache &) = delete;
  SShaderCache &operator=(const SShaderCache &) = delete;

  void AddHold();
  // Gives back the hold that the holder's pointer stands for and clears the
  // pointer; a null pointer gives nothing back. The last hold first purges
  // the unused entries.
  void ReleaseHold(SShaderCache *&holder);
  // While held, erases every unused entry, in description order. Then, when
  // asked to retire, marks every remaining entry retired.
  void Purge(bool retire);

  // Read access: the number of entries; the entry of the factory, manager
  // and an equal description; the first entry (in key order) of an equal
  // description, whatever its factory and manager (a scan); the entry of
  // the GPU shader. Null when there is none.
  std::size_t GetEntryCount() const { return m_byShader.size(); }
  const SShaderCacheEntry *
  FindEntry(const CShaderFactoryContext *factory,
            const CShaderCodeManagerContext *manager,
            const SShaderDescription &description) const;
  const SShaderCacheEntry *
  FindEntry(const SShaderDescription &description) const;
  const SShaderCacheEntry *FindEntry(const CGPUShader *shader) const;

  std::uint32_t nHolder = 0;

private:
  friend CGPUShader *
  GetOrCreateCachedShader(SShaderCache &, CShaderCodeManagerContext &,
                          CShaderOutputContext &, SSetupValueTable &,
                          const std::string &, CShaderFactoryContext &);
  friend bool ReleaseShaderCacheEntry(SShaderCache &, const CGPUShader *);

  // What an entry is looked up by.
  struct SKey {
    const CShaderFactoryContext *pFactory;
    const CShaderCodeManagerContext *pManager;
    const SShaderDescription *pDescription;
  };
  struct SDescriptionOrder {
    using is_transparent = void;
    bool operator()(const SShaderCacheEntry *a,
                    const SShaderCacheEntry *b) const;
    bool operator()(const SShaderCacheEntry *a, const SKey &b) const;
    bool operator()(const SKey &a, const SShaderCacheEntry *b) const;
  };

  SShaderCacheEntry *Find(const SKey &key) const;
  SShaderCacheEntry *Find(const CGPUShader *shader) const;
  // A new entry of the key's factory and manager with one user that owns
  // both; null, leaving both with the caller, when an entry of an equal key
  // or of the same GPU shader exists.
  SShaderCacheEntry *Insert(const SKey &key,
                            std::unique_ptr<SShaderDescription> &description,
                            std::unique_ptr<CGPUShader> &shader);
  // Deletes the entry with its GPU shader and description.
  void Erase(SShaderCacheEntry *entry);

  std::set<SShaderCacheEntry *, SDescriptionOrder> m_byDescription;
  std::map<const CGPUShader *, std::unique_ptr<SShaderCacheEntry>> m_byShader;
};

// The one cache of the process: created empty on first use (thread-safe),
// destroyed at exit, when it erases what is left. Window application
// contexts of the linked engine hold it while they live.
SShaderCache &GetShaderCache();

// Gives back one use of the shader's entry: true when the entry was found
// and updated or erased. Without holders, or for a retired entry, the last
// use erases the entry; otherwise the entry stays with no user. A shader
// the cache does not hold gives false. An entry without users is left as
// it is (false without holders or when retired, true otherwise).
bool ReleaseShaderCacheEntry(SShaderCache &cache, const CGPUShader *shader);

#endif
