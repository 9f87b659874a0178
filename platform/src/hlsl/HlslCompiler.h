// HlslCompiler.h: the layer's HLSL compiler, free of any Direct3D API.
//
// CompileHlsl runs glslang in a separate, long-lived process, a compile
// server gv_hlsl_server, so that a crash inside glslang ends the server, not
// the program: the caller then gets a failed result with a message, and the
// next compilation starts a new server. Include directives are answered in
// the calling process through the IncludeHandler, over the server's
// channel, on the thread that compiles. Compilations on several threads run
// at once on up to one server a processor (at least four); a process that
// compiles on one thread keeps one server. Each compilation has one deadline
// (30 s unless a test sets another), after which its server is killed and it
// fails. While it waits, it asks the thread's wait hook (platform/waithook.h),
// on another thread whether the hook said so (IsProgramEnding): once the
// program is ending, it gives up, and so do the compilations that follow.
//
// A server is started with posix_spawn (never a fork of this process), by
// a compilation or by StartCompileServer, from any thread. It ends when
// this process closes its channel or ends.
#ifndef GV_PLATFORM_SRC_HLSL_HLSLCOMPILER_H
#define GV_PLATFORM_SRC_HLSL_HLSLCOMPILER_H

#include "platform/src/hlsl/ShaderBytecode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::hlsl {

// Answers the include directives of a compilation.
class IncludeHandler {
public:
  virtual ~IncludeHandler() = default;
  // Opens the file of `#include "name"` (system false) or `#include <name>`
  // (system true). `parent` is the data pointer of the including file, null
  // for the main text. On success sets *data and *size, which stay valid
  // until Close(*data). Returns false when the file cannot be opened.
  virtual bool Open(bool system, const std::string &name, const void *parent,
                    const void **data, std::size_t *size) = 0;
  virtual void Close(const void *data) = 0;
};

struct CompileRequest {
  std::string source;
  std::string sourceName; // names the main text in messages
  std::vector<std::pair<std::string, std::string>> macros;
  std::string entryPoint;
  ShaderProfile profile;
  IncludeHandler *includes = nullptr; // null: every include fails
  // A Direct3D 9 profile: glslang's DX9-compatible mode (sampler2D,
  // tex2D), Direct3D 9 semantics, and as result the Direct3D 9 shader blob
  // (platform/src/d3dx9/ShaderBlob.h) instead of the bare container.
  bool direct3D9 = false;
};

struct CompileResult {
  bool succeeded = false;
  std::vector<std::uint8_t> bytecode; // the serialised container or blob
  std::string messages;               // errors and warnings, may be empty
};

// Compiles one shader. Every include opened is closed before it returns.
CompileResult CompileHlsl(const CompileRequest &request);

// Starts the first compile server unless it runs, so that later
// compilations do not pay for the start. False when it cannot be started; the
// compilations then fail with the reason.
bool StartCompileServer();

} // namespace platform::hlsl

#endif
