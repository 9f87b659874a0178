// CompileCache.cpp: keeping delivered results and replaying their include
// traffic.
#include "platform/src/hlsl/CompileCache.h"

#include <cstring>
#include <map>
#include <utility>

namespace platform::hlsl {

namespace {

// Replays `events` through `includes` (null: every open fails): true when
// every open answers as it did. Every file opened is closed again, whatever
// the outcome.
bool Replay(const std::vector<SIncludeEvent> &events,
            IncludeHandler *includes) {
  // By event: the data the handler gave, while the file is open.
  std::map<std::int32_t, const void *> open;
  bool same = true;
  for (std::size_t i = 0; i < events.size() && same; ++i) {
    const SIncludeEvent &e = events[i];
    const auto at = static_cast<std::int32_t>(i);
    if (!e.open) {
      const auto it = open.find(e.of);
      if (it != open.end()) {
        includes->Close(it->second);
        open.erase(it);
      }
      continue;
    }
    const void *parent = nullptr;
    if (e.parent >= 0) {
      const auto it = open.find(e.parent);
      if (it == open.end()) {
        same = false;
        break;
      }
      parent = it->second;
    }
    const void *data = nullptr;
    std::size_t size = 0;
    const bool opened =
        OpenInclude(includes, e.system, e.name, parent, &data, &size);
    if (opened)
      open[at] = data;
    same = opened == e.opened &&
           (!opened ||
            (size == e.text.size() &&
             (size == 0 || std::memcmp(data, e.text.data(), size) == 0)));
  }
  // What the compilation left open closes as its end closed it: in the
  // order the files were opened.
  for (const auto &[event, data] : open)
    includes->Close(data);
  return same;
}

std::size_t BytesOf(const std::string &key,
                    const std::vector<SIncludeEvent> &includes,
                    const CompileResult &result) {
  std::size_t bytes = key.size() + result.bytecode.size() +
                      result.messages.size() + sizeof(CompileResult);
  for (const SIncludeEvent &e : includes)
    bytes += sizeof e + e.name.size() + e.text.size();
  return bytes;
}

} // namespace

bool OpenInclude(IncludeHandler *includes, bool system, const std::string &name,
                 const void *parent, const void **data, std::size_t *size) {
  *data = nullptr;
  *size = 0;
  if (!includes || !includes->Open(system, name, parent, data, size))
    return false;
  if (!*data && *size > 0) {
    includes->Close(*data);
    return false;
  }
  return true;
}

bool CCompileCache::Find(const std::string &key, IncludeHandler *includes,
                         CompileResult *result) {
  std::shared_ptr<const SEntry> entry;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_index.find(key);
    if (it == m_index.end())
      return false;
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    entry = *it->second;
  }
  if (!Replay(entry->includes, includes))
    return false;
  *result = entry->result;
  return true;
}

void CCompileCache::Store(const std::string &key,
                          std::vector<SIncludeEvent> includes,
                          const CompileResult &result) {
  auto entry = std::make_shared<SEntry>();
  entry->bytes = BytesOf(key, includes, result);
  if (entry->bytes > kCapacityBytes)
    return;
  entry->key = key;
  entry->includes = std::move(includes);
  entry->result = result;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const auto it = m_index.find(key); it != m_index.end()) {
    m_bytes -= (*it->second)->bytes;
    m_entries.erase(it->second);
    m_index.erase(it);
  }
  m_bytes += entry->bytes;
  m_entries.push_front(std::move(entry));
  m_index[key] = m_entries.begin();
  while (m_bytes > kCapacityBytes) {
    const std::shared_ptr<const SEntry> &last = m_entries.back();
    m_bytes -= last->bytes;
    m_index.erase(last->key);
    m_entries.pop_back();
  }
}

void CCompileCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_index.clear();
  m_entries.clear();
  m_bytes = 0;
}

std::size_t CCompileCache::Entries() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

} // namespace platform::hlsl
