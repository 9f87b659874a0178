// CompileServer.h: the caller's handle on the compile server process,
// gv_hlsl_server (platform/server/HlslServerMain.cpp).
//
// The server is found next to the library that holds this code (through
// dladdr), or at the path GV_HLSL_SERVER names, and started with
// posix_spawn, which is safe whatever threads the process runs. Its channel
// is a socket pair: the caller's end is close-on-exec, the server's end sits
// at kCompileServerFd. Nothing here locks: HlslCompiler.cpp gives each
// server to one compilation at a time.
#ifndef GV_PLATFORM_SRC_HLSL_COMPILESERVER_H
#define GV_PLATFORM_SRC_HLSL_COMPILESERVER_H

#include "platform/src/hlsl/CompileChannel.h"

#include <string>

#include <sys/types.h>

namespace platform::hlsl {

class CCompileServer {
public:
  CCompileServer() = default;
  CCompileServer(const CCompileServer &) = delete;
  CCompileServer &operator=(const CCompileServer &) = delete;
  // Closes the channel; the server then ends by itself.
  ~CCompileServer();

  // Starts the server unless one runs (a server that ended is reaped
  // first). False, with the reason in *error, when it cannot be started.
  bool Ensure(std::string *error);
  // True while a started server has not been seen to end.
  bool Running();
  // The caller's end of the channel; -1 without a server.
  int Channel() const { return m_fd; }

  // Ends the server with SIGKILL and reaps it.
  void Kill();
  // After the channel closed: waits for the server to end (killing it
  // after a second) and reaps it. Returns its wait status.
  int Reap();

  // Servers started so far in this process.
  static unsigned Starts();
  // The server program a start runs.
  static std::string Path();

private:
  void Forget();

  pid_t m_pid = -1;
  int m_fd = -1;
};

} // namespace platform::hlsl

#endif
