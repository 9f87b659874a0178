// CompileServer.h: the caller's handle on the compile server process,
// gv_hlsl_server (platform/server/HlslServerMain.cpp), a contained worker
// (platform/childprocess.h).
//
// The server is found next to the library that holds this code (through
// dladdr), or at the path GV_HLSL_SERVER names. A compilation may take
// kCompileAddressSpaceBytes of memory and kCompileProcessorSeconds of
// processor time; the wall-clock deadline the caller gives is a backstop
// several times longer, counted from when the server is ready. Nothing
// here locks: HlslCompiler.cpp gives each server to one compilation at a
// time.
#ifndef GV_PLATFORM_SRC_HLSL_COMPILESERVER_H
#define GV_PLATFORM_SRC_HLSL_COMPILESERVER_H

#include "platform/src/hlsl/CompileChannel.h"

#include <cstdint>
#include <string>


namespace platform::hlsl {

// What one compilation may take.
constexpr std::uint64_t kCompileAddressSpaceBytes = std::uint64_t{1} << 30;
// A sanitized build compiles several times slower (an else-if ladder of
// 4,096 rungs took 11.7 s of processor time there): its servers get three
// times as long, so that a valid text stays within the limit there too.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kCompileProcessorSeconds = 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr unsigned kCompileProcessorSeconds = 30;
#else
constexpr unsigned kCompileProcessorSeconds = 10;
#endif
#else
constexpr unsigned kCompileProcessorSeconds = 10;
#endif

class CCompileServer {
public:
  CCompileServer() = default;
  CCompileServer(const CCompileServer &) = delete;
  CCompileServer &operator=(const CCompileServer &) = delete;

  // Starts the server unless one runs (a server that ended is reaped
  // first). False, with the reason in *error, when it cannot be started.
  bool Ensure(std::string *error);
  // True while a started server has not been seen to end.
  bool Running() { return m_worker.Running(); }
  // Before a compilation: waits until the server is ready and gives the
  // compilation's deadline, `backstopMs` from then (see
  // CContainedWorker::BeginPiece).
  platform::EChannelEnd BeginCompilation(unsigned backstopMs,
                                         Deadline *deadline,
                                         std::string *error);
  // The caller's end of the channel.
  platform::CWorkerChannel &Channel() { return m_worker.Channel(); }

  // Ends the server's process group with SIGKILL and reaps it.
  void Kill() { m_worker.End(); }
  // After the channel closed: waits for the server to end (killing it
  // after a second) and reaps it. Returns its wait status.
  int Reap() { return m_worker.Reap(); }

  // Servers started so far in this process.
  static unsigned Starts();
  // The server program a start runs.
  static std::string Path();

private:
  platform::CContainedWorker m_worker;
};

} // namespace platform::hlsl

#endif
