// CompileChannel.h: the messages between the HLSL compiler's caller and the
// process that runs glslang (the compile server, or a forked worker).
//
// A message is a type word, a length word and a payload. The caller sends a
// compile request; the compiling side may then ask for include files (the
// caller answers each with the file's text) and tells when it is done with
// one; it ends with the result. One request is in flight at a time.
#ifndef GV_PLATFORM_SRC_HLSL_COMPILECHANNEL_H
#define GV_PLATFORM_SRC_HLSL_COMPILECHANNEL_H

#include "platform/src/hlsl/HlslCompiler.h"

#include "platform/childprocess.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::hlsl {

enum MessageType : std::uint32_t {
  kOpenInclude = 1,  // compiler: system, parent id, name
  kIncludeText = 2,  // caller: opened, id, text
  kCloseInclude = 3, // compiler: id
  kResult = 4,       // compiler: succeeded, messages, bytecode
  kCompile = 5,      // caller: behaviour, then the request
};

// What the compiling side does with a request; the last two let tests
// provoke the failures of a real glslang.
enum class CompileBehaviour : std::uint32_t {
  Compile = 0,
  Crash = 1, // dies of SIGSEGV before it compiles
  Hang = 2,  // never answers
};

using Deadline = platform::WorkerDeadline;

// The descriptor of the compile server's end of its channel.
constexpr int kCompileServerFd = 3;

// The longest message either side takes: a text with its includes, or a
// result, far beyond any real shader.
constexpr std::uint64_t kMaxCompileMessageBytes = std::uint64_t{256} << 20;

// The server's side of the channel waits without a wait hook; the
// caller's asks it (platform/childprocess.h).
using Channel = platform::CWorkerChannel;

// The request as the caller sends it (without the include handler).
std::vector<std::uint8_t> EncodeCompileRequest(const CompileRequest &request,
                                               CompileBehaviour behaviour);
bool DecodeCompileRequest(const std::vector<std::uint8_t> &payload,
                          CompileRequest *request, CompileBehaviour *behaviour);

// The compiling side: runs one request, answering include requests over
// `channel`, and sends the result. Follows `behaviour`; a crash and a hang
// never return. False when the channel broke.
bool ServeCompileRequest(const CompileRequest &request,
                         CompileBehaviour behaviour, Channel &channel);

} // namespace platform::hlsl

#endif
