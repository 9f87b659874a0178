// CompileServer.cpp: finding, spawning, watching and reaping the compile
// server.
#include "platform/src/hlsl/CompileServer.h"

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
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  int serverEnd = fds[1];
  // dup2 onto the same descriptor would keep its close-on-exec flag.
  if (serverEnd == kCompileServerFd) {
    serverEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kCompileServerFd + 1);
    ::close(fds[1]);
    if (serverEnd < 0) {
      *error = std::strerror(errno);
      ::close(fds[0]);
      return false;
    }
  }
  const std::string path = ServerPath();
  const std::string parent = std::to_string(::getpid());
  char *argv[] = {const_cast<char *>(path.c_str()),
                  const_cast<char *>(parent.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, serverEnd, kCompileServerFd);
  // The server's signals start unblocked, whatever this thread blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // The environment goes on, so that sanitizer options reach the server.
  const int spawned =
      ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(serverEnd);
  if (spawned != 0) {
    *error = path + ": " + std::strerror(spawned);
    ::close(fds[0]);
    return false;
  }
  m_pid = pid;
  m_fd = fds[0];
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
