// WicDiagnostics.cpp: live-object counts and the scaler log.
#include "platform/src/wic/WicDiagnostics.h"

#include <atomic>
#include <mutex>

namespace platform::wic {
namespace {

// Keeps process-wide state for tests: an atomic count for each object kind and a log of scaler
// set-ups guarded by a mutex. CLiveWicObject raises and lowers the counts, RecordWicScale appends
// to the log, and the testing functions read or clear it.
std::atomic<unsigned> g_live[testing::WO_COUNT];

struct ScaleLog {
  std::mutex mutex;
  std::vector<testing::SWicScaleRecord> records;
};

ScaleLog &Log() {
  static ScaleLog log;
  return log;
}

} // namespace

CLiveWicObject::CLiveWicObject(testing::ORV_WIC_OBJECT kind) : m_kind(kind) {
  ++g_live[m_kind];
}

CLiveWicObject::~CLiveWicObject() { --g_live[m_kind]; }

void RecordWicScale(const testing::SWicScaleRecord &record) {
  ScaleLog &log = Log();
  std::lock_guard lock(log.mutex);
  log.records.push_back(record);
}

} // namespace platform::wic

namespace platform::testing {

unsigned LiveWicObjects(ORV_WIC_OBJECT kind) {
  return kind >= 0 && kind < WO_COUNT ? wic::g_live[kind].load() : 0;
}

unsigned LiveWicObjects() {
  unsigned total = 0;
  // The counts are loaded one by one, so while other threads create or destroy objects the total
  // may match no single moment.
  for (const auto &count : wic::g_live)
    total += count.load();
  return total;
}

std::vector<SWicScaleRecord> RecordedWicScales() {
  wic::ScaleLog &log = wic::Log();
  std::lock_guard lock(log.mutex);
  return log.records;
}

void ClearWicScales() {
  wic::ScaleLog &log = wic::Log();
  std::lock_guard lock(log.mutex);
  log.records.clear();
}

} // namespace platform::testing
