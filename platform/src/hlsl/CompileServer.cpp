// CompileServer.cpp: finding, spawning, watching and reaping the compile
// server.
#include "platform/src/hlsl/CompileServer.h"

#include "platform/childprocess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::hlsl {

namespace {

std::atomic<unsigned> g_starts{0};

constexpr const char *kServerName = "gv_hlsl_server";

// GV_HLSL_SERVER, else gv_hlsl_server beside the library holding this code.
std::string ServerPath() {
  if (const char *path = std::getenv("GV_HLSL_SERVER"); path && *path)
    return path;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&ServerPath), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    if (slash != std::string::npos)
      return library.substr(0, slash + 1) + kServerName;
  }
  return std::string("./") + kServerName;
}

bool WaitNoHang(pid_t pid, int *status) {
  while (true) {
    const pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done < 0 && errno == EINTR)
      continue;
    return done == pid || done < 0; // < 0: not our child any more
  }
}

void WaitBlocking(pid_t pid, int *status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

CCompileServer::~CCompileServer() {
  if (m_fd >= 0)
    ::close(m_fd);
}

unsigned CCompileServer::Starts() { return g_starts.load(); }

std::string CCompileServer::Path() { return ServerPath(); }

void CCompileServer::Forget() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_pid = -1;
}

bool CCompileServer::Running() {
  if (m_pid < 0)
    return false;
  int status = 0;
  if (!WaitNoHang(m_pid, &status))
    return true;
  Forget();
  return false;
}

bool CCompileServer::Ensure(std::string *error) {
  if (Running())
    return true;
  // The environment goes on, so that sanitizer options reach the server.
  platform::SChildProcess child;
  if (!platform::SpawnWithChannel(ServerPath(), {std::to_string(::getpid())},
                                  kCompileServerFd, &child, error))
    return false;
  m_pid = child.pid;
  m_fd = child.channel;
  ++g_starts;
  return true;
}

void CCompileServer::Kill() {
  if (m_pid < 0)
    return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  WaitBlocking(m_pid, &status);
  Forget();
}

int CCompileServer::Reap() {
  int status = 0;
  if (m_pid < 0)
    return status;
  // The channel closes as the process ends; its exit follows at once. A
  // server that closed it and lives on is ended.
  using namespace std::chrono;
  const auto limit = steady_clock::now() + seconds(1);
  while (!WaitNoHang(m_pid, &status)) {
    if (steady_clock::now() >= limit) {
      ::kill(m_pid, SIGKILL);
      WaitBlocking(m_pid, &status);
      break;
    }
    std::this_thread::sleep_for(microseconds(200));
  }
  Forget();
  return status;
}

} // namespace platform::hlsl
