// HlslCompiler.h: the layer's HLSL compiler, free of any Direct3D API.
//
// CompileHlsl runs glslang in a forked worker process, so that a crash
// inside glslang ends the worker, not the program: the caller then gets a
// failed result with a message. Include directives are answered in the
// calling process through the IncludeHandler, over the worker's channel, so
// include callbacks run where the caller expects them. The engine is
// single-threaded; CompileHlsl must not run on two threads at once.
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
};

struct CompileResult {
  bool succeeded = false;
  std::vector<std::uint8_t> bytecode; // the serialised container
  std::string messages;               // errors and warnings, may be empty
};

// Compiles one shader. Every include opened is closed before it returns.
CompileResult CompileHlsl(const CompileRequest &request);

} // namespace platform::hlsl

#endif
