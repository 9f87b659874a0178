// HlslServerMain.cpp: gv_hlsl_server, the long-lived process in which the
// layer's HLSL compiler runs glslang.
//
// Started by the engine process with posix_spawn, with its end of a socket
// pair at descriptor 3 and the spawner's process id as its one argument.
// It answers compile requests one at a time (CompileChannel.h) until the
// channel closes or the spawner dies, and leaves through _exit: it has no
// buffers to flush, and glslang's process-lifetime tables need no cleanup.
#include "platform/src/hlsl/CompileChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv) {
  using namespace platform::hlsl;
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // End with the spawner. The signal is tied to the spawning thread, and
  // the spawner may have died before this call: check its id afterwards.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 2 || getppid() != static_cast<pid_t>(std::atol(argv[1])))
    _exit(2);
  // Descriptors the engine opened without close-on-exec stay its own.
  close_range(kCompileServerFd + 1, ~0u, 0);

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
