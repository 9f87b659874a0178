// HlslServerMain.cpp: gv_hlsl_server, the long-lived process in which the
// layer's HLSL compiler runs glslang.
//
// Started by the engine process with posix_spawn, with its end of a socket
// pair at descriptor 3 and the spawner's process id as its one argument.
// It answers compile requests one at a time (CompileChannel.h) until the
// channel closes or the spawner's process ends, and leaves through _exit:
// it has no buffers to flush, and glslang's process-lifetime tables need no
// cleanup. It is a contained worker (platform/childprocess.h). The spawner
// is watched through a process descriptor rather than PR_SET_PDEATHSIG,
// which follows the spawning thread: a server started by a thread that
// ended goes on serving the process.
#include "platform/src/hlsl/CompileChannel.h"

#include <cerrno>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Leaves when the process behind the descriptor ends. `started` is set
// once the thread runs: what a thread's start needs (its memory, its
// system calls) comes before the containment.
void WatchSpawner(int pidfd, std::promise<void> *started) {
  started->set_value();
  pollfd p{pidfd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

} // namespace

int main(int argc, char **argv) {
  using namespace platform::hlsl;
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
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
  std::promise<void> started;
  std::thread(WatchSpawner, pidfd, &started).detach();
  started.get_future().wait();
  // From here on a text is all it reads: an allocation beyond the address
  // space a compilation may take fails, which the compilation answers (or
  // the server ends as after a crash).
  std::string error;
  if (!platform::EnterWorkerContainment(kCompileServerFd, &error))
    _exit(4);

  Channel channel(kCompileServerFd, false);
  while (true) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
    if (channel.Receive(&type, &payload, kMaxCompileMessageBytes) !=
        platform::EChannelEnd::Done)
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
