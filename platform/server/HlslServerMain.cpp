// HlslServerMain.cpp: gv_hlsl_server, the long-lived process in which the
// layer's HLSL compiler runs glslang.
//
// Started by the engine process with posix_spawn, with its end of a socket
// pair at descriptor 3 and the spawner's process id as its one argument.
// It answers compile requests one at a time (CompileChannel.h) until the
// channel closes or the spawner's process ends, and leaves through _exit:
// it has no buffers to flush, and glslang's process-lifetime tables need no
// cleanup. Its address space is limited (LimitAddressSpace). The spawner
// is watched through a process descriptor rather than PR_SET_PDEATHSIG,
// which follows the spawning thread: a server started by a thread that
// ended goes on serving the process.
#include "platform/src/hlsl/CompileChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Leaves when the process behind the descriptor ends.
void WatchSpawner(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// The address space a server may take: enough for any real shader, far
// from the machine's memory. The sanitizers reserve terabytes of shadow
// memory up front and keep the limit off.
constexpr rlim_t kAddressSpaceLimit = rlim_t(4) << 30;

void LimitAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
  return;
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  return;
#endif
#endif
  rlim_t limit = kAddressSpaceLimit;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    limit = std::min(limit, rlim_t(pages) * rlim_t(pageSize) / 2);
  const rlimit space{limit, limit};
  setrlimit(RLIMIT_AS, &space);
#endif
}

} // namespace

int main(int argc, char **argv) {
  using namespace platform::hlsl;
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // A text must not take the machine's memory: an allocation beyond the
  // limit fails, which ends the server like a crash.
  LimitAddressSpace();
  if (argc != 2)
    _exit(2);
  // Descriptors the engine opened without close-on-exec stay its own; this
  // comes before the descriptor of the spawner is opened.
  close_range(kCompileServerFd + 1, ~0u, 0);
  // End with the spawner. It may have died before the descriptor was
  // opened: its id is checked afterwards.
  const pid_t spawner = static_cast<pid_t>(std::atol(argv[1]));
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, spawner, 0));
  if (pidfd < 0 || getppid() != spawner)
    _exit(2);
  std::thread(WatchSpawner, pidfd).detach();

  Channel channel(kCompileServerFd);
  while (true) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
    bool timedOut = false;
    if (!channel.Receive(&type, &payload, std::nullopt, &timedOut))
      _exit(0); // the channel closed: the caller is gone or let go of us
    CompileRequest request;
    CompileBehaviour behaviour = CompileBehaviour::Compile;
    if (type != kCompile ||
        !DecodeCompileRequest(payload, &request, &behaviour))
      _exit(3);
    if (!ServeCompileRequest(request, behaviour, channel))
      _exit(0);
  }
}
