// SharedContextDataCache.cpp: entering, finding and removing shared data.
#include "render/SharedContextDataCache.h"

#include "framework/Context.h"

CSharedContextDataCacheBase::CSharedContextDataCacheBase(FDeleteData deleteData)
    : m_fDeleteData(deleteData) {}

CSharedContextDataCacheBase::~CSharedContextDataCacheBase() {
  for (const auto &each : m_mDataCounts)
    m_fDeleteData(const_cast<void *>(each.first));
}

std::size_t CSharedContextDataCacheBase::CountEntries(const void *data) const {
  const auto found = m_mDataCounts.find(data);
  return found == m_mDataCounts.end() ? 0 : found->second;
}

std::size_t
CSharedContextDataCacheBase::LowerBound(const CContext *context) const {
  std::size_t first = 0;
  std::size_t count = m_vEntries.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    if (m_vEntries[first + half].Context->IsEquivalenceLess(context)) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

void *CSharedContextDataCacheBase::FindOrCreateData(
    const CContext *context, const std::function<void *()> &create) {
  std::size_t at = LowerBound(context);
  void *data = nullptr;
  if (at < m_vEntries.size() &&
      !context->IsEquivalenceLess(m_vEntries[at].Context)) {
    data = m_vEntries[at].Data;
  } else {
    if (!(data = create()))
      return nullptr;
    // The creation step may have entered other contexts meanwhile.
    at = LowerBound(context);
  }
  // Make room for the count first, so that a failed allocation enters
  // nothing and a new data object goes back to its creator's deleter.
  try {
    ++m_mDataCounts[data];
  } catch (...) {
    if (!CountEntries(data))
      m_fDeleteData(data);
    throw;
  }
  try {
    m_vEntries.insert(m_vEntries.begin() + static_cast<std::ptrdiff_t>(at),
                      SEntry{context, data});
  } catch (...) {
    if (--m_mDataCounts[data] == 0) {
      m_mDataCounts.erase(data);
      m_fDeleteData(data);
    }
    throw;
  }
  return data;
}

bool CSharedContextDataCacheBase::RemoveDataReference(const CContext *context,
                                                      void *data) {
  std::size_t at = LowerBound(context);
  if (at >= m_vEntries.size() || m_vEntries[at].Context != context ||
      m_vEntries[at].Data != data) {
    // The orderings may have moved since the entry was made: look at each.
    at = 0;
    while (at < m_vEntries.size() &&
           (m_vEntries[at].Context != context || m_vEntries[at].Data != data))
      ++at;
    if (at == m_vEntries.size())
      return false;
  }
  m_vEntries.erase(m_vEntries.begin() + static_cast<std::ptrdiff_t>(at));
  const auto count = m_mDataCounts.find(data);
  if (--count->second == 0) {
    m_mDataCounts.erase(count);
    m_fDeleteData(data);
  }
  return true;
}
