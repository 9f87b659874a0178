// CompileServer.cpp: finding and starting the compile server.
#include "platform/src/hlsl/CompileServer.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace platform::hlsl {

namespace {

// Counted for the whole process, over every CCompileServer object. It is atomic because those
// objects hold no lock and different servers may be started at the same time.
std::atomic<unsigned> g_starts{0};

constexpr const char *kServerName = "gv_hlsl_server";

// GV_HLSL_SERVER, else gv_hlsl_server beside the library holding this code.
std::string ServerPath() {
  // An empty GV_HLSL_SERVER counts as unset, so the search goes on beside the library.
  if (const char *path = std::getenv("GV_HLSL_SERVER"); path && *path)
    return path;
  Dl_info info{};
  // The address of a function in this file makes dladdr name the library or program that contains
  // it, wherever that was loaded from.
  if (dladdr(reinterpret_cast<void *>(&ServerPath), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    // With "/opt/x/libgv.so" the result is "/opt/x/gv_hlsl_server"; a name without a slash falls
    // through to the working directory.
    if (slash != std::string::npos)
      return library.substr(0, slash + 1) + kServerName;
  }
  return std::string("./") + kServerName;
}

platform::SWorkerLaunch ServerSpec(unsigned backstopMs) {
  platform::SWorkerLaunch launch;
  launch.path = ServerPath();
  launch.arguments = {std::to_string(::getpid())};
  launch.childFd = kCompileServerFd;
  launch.limits.addressSpaceBytes = kCompileAddressSpaceBytes;
  launch.limits.cpuSeconds = kCompileProcessorSeconds;
  launch.limits.wallBackstop = std::chrono::milliseconds(backstopMs);
  return launch;
}

} // namespace

unsigned CCompileServer::Starts() { return g_starts.load(); }

std::string CCompileServer::Path() { return ServerPath(); }

bool CCompileServer::Ensure(std::string *error) {
  const pid_t before = m_worker.ProcessId();
  if (!m_worker.Ensure(ServerSpec(0), error))
    return false;
  // Ensure succeeds both for a server that already ran and for a new one; only a changed process
  // id tells a start apart.
  if (m_worker.ProcessId() != before)
    ++g_starts;
  return true;
}

platform::EChannelEnd CCompileServer::BeginCompilation(unsigned backstopMs,
                                                       Deadline *deadline,
                                                       std::string *error) {
  const pid_t before = m_worker.ProcessId();
  // The backstop also bounds the wait for a new server to be ready.
  if (!m_worker.Ensure(ServerSpec(backstopMs), error))
    return platform::EChannelEnd::Closed;
  const platform::EChannelEnd end = m_worker.BeginPiece(deadline, error);
  // Checked after BeginPiece and whatever it returned, so a server that started but did not become
  // ready still counts, provided the worker still holds its id.
  if (m_worker.ProcessId() != before && m_worker.ProcessId() > 0)
    ++g_starts;
  return end;
}

} // namespace platform::hlsl
