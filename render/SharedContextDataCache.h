// SharedContextDataCache.h: the cache through which equivalent contexts of
// one class share a single back-end data object.
#ifndef GV_RENDER_SHAREDCONTEXTDATACACHE_H
#define GV_RENDER_SHAREDCONTEXTDATACACHE_H

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

class CContext;

// Entries (context, data), ordered by CContext::IsEquivalenceLess with equal
// keys allowed; the contexts are not owned, the data objects are owned by
// the cache as a whole. This part holds the data untyped; each data object
// is deleted through the deleter given at construction.
class CSharedContextDataCacheBase {
public:
  typedef void (*FDeleteData)(void *data);

  explicit CSharedContextDataCacheBase(FDeleteData deleteData);
  CSharedContextDataCacheBase(const CSharedContextDataCacheBase &) = delete;
  CSharedContextDataCacheBase &
  operator=(const CSharedContextDataCacheBase &) = delete;
  // Deletes each data object still held, once.
  ~CSharedContextDataCacheBase();

  std::size_t GetEntryCount() const { return m_vEntries.size(); }
  // The number of entries holding the data.
  std::size_t CountEntries(const void *data) const;

protected:
  // The data of an equivalent entry, else what create gives; the context is
  // entered with a data object that is not null. An exception of create
  // passes through with nothing entered.
  void *FindOrCreateData(const CContext *context,
                         const std::function<void *()> &create);
  // Removes the entry of exactly this context and data, deleting the data
  // when no entry holds it any more; false when there is no such entry.
  bool RemoveDataReference(const CContext *context, void *data);

private:
  struct SEntry {
    const CContext *Context;
    void *Data;
  };

  // The first position whose entry does not order before the context. The
  // entries keep the places they were entered at, so this is a plain
  // bisection that never leaves the array.
  std::size_t LowerBound(const CContext *context) const;

  FDeleteData m_fDeleteData;
  std::vector<SEntry> m_vEntries;
  // Entries per data object.
  std::map<const void *, std::size_t> m_mDataCounts;
};

// The cache of one context class for its data class TData, which is deleted
// through its virtual destructor.
template <class TData>
class CSharedContextDataCache : public CSharedContextDataCacheBase {
public:
  CSharedContextDataCache() : CSharedContextDataCacheBase(&DeleteData) {}

  // The data object of an equivalent entry, else the one create makes (a
  // callable returning TData *, which may throw); null when create gives
  // none. The context is entered with the data it gets.
  template <class FCreate>
  TData *FindOrCreate(const CContext *context, FCreate &&create) {
    return static_cast<TData *>(
        FindOrCreateData(context, [&create]() -> void * { return create(); }));
  }
  // Removes the entry of this context and data; the data is deleted with
  // the last entry holding it. False when no such entry exists.
  bool RemoveReference(const CContext *context, TData *data) {
    return RemoveDataReference(context, data);
  }

private:
  static void DeleteData(void *data) { delete static_cast<TData *>(data); }
};

#endif
