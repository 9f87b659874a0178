// CompileChannel.cpp: framing, the request's encoding, and the compiling
// side of one request.
#include "platform/src/hlsl/CompileChannel.h"

#include "platform/src/d3dx9/ShaderBlob.h"
#include "platform/src/hlsl/ByteStream.h"
#include "platform/src/hlsl/GlslangFrontEnd.h"

#include <csignal>
#include <exception>
#include <new>

#include <unistd.h>

namespace platform::hlsl {

namespace {

// Encodes a compile request into bytes, decodes and checks it on the compiling side, then runs the
// front end there and sends one kResult message back. During the compilation, includes travel the
// other way over the same channel: an open is sent as kOpenInclude and waits for kIncludeText. The
// encoder and decoder must list the same fields in the same order, and the decoder refuses stages
// and behaviours outside the accepted values.
bool ValidRequestStage(std::uint32_t v) {
  return v == static_cast<std::uint32_t>(ShaderStage::Pixel) ||
         v == static_cast<std::uint32_t>(ShaderStage::Vertex) ||
         v == static_cast<std::uint32_t>(ShaderStage::Geometry) ||
         v == static_cast<std::uint32_t>(ShaderStage::Compute);
}

bool ValidBehaviour(std::uint32_t v) {
  // Relies on Hang being the largest accepted value; an enumerator added after it is refused until
  // this bound moves.
  return v <= static_cast<std::uint32_t>(CompileBehaviour::Hang);
}

// The compiling side's include handling: every request goes to the caller.
class ChannelIncludes : public FrontEndIncludes {
public:
  explicit ChannelIncludes(Channel &channel) : m_channel(channel) {}

  bool Open(bool system, const std::string &name, std::uint32_t parent,
            std::uint32_t *id, std::string *text) override {
    ByteWriter w;
    w.U32(system ? 1 : 0);
    w.U32(parent);
    w.Str(name);
    if (m_channel.Send(kOpenInclude, w.Data()) != platform::EChannelEnd::Done)
      return false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
    // The answer has to be the next message received; one of another type makes the open fail.
    if (m_channel.Receive(&type, &payload, kMaxCompileMessageBytes) !=
            platform::EChannelEnd::Done ||
        type != kIncludeText)
      return false;
    ByteReader r(payload.data(), payload.size());
    bool opened = false;
    // A refusal needs only its flag: id and text are read just when the flag is true.
    return r.Bool(&opened) && opened && r.U32(id) && r.Str(text);
  }

  void Close(std::uint32_t id) override {
    ByteWriter w;
    w.U32(id);
    // Unlike an open, a close expects no answer, so no Receive follows.
    m_channel.Send(kCloseInclude, w.Data());
  }

private:
  Channel &m_channel;
};

[[noreturn]] void Crash() {
  // The default action, not a sanitizer's report: the caller must see the
  // signal, as after a real crash.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &action, nullptr);
  raise(SIGSEGV);
  // Reached only if raise returns, as it does when the signal is blocked; the function must not
  // return to its caller.
  _exit(1);
}

[[noreturn]] void Hang() {
  // pause returns after a handled signal, so a single call would not be enough.
  for (;;)
    pause();
}

} // namespace

std::vector<std::uint8_t> EncodeCompileRequest(const CompileRequest &request,
                                               CompileBehaviour behaviour) {
  ByteWriter w;
  w.Enum(behaviour);
  w.Str(request.source);
  w.Str(request.sourceName);
  w.U32(static_cast<std::uint32_t>(request.macros.size()));
  for (const auto &[name, value] : request.macros) {
    w.Str(name);
    w.Str(value);
  }
  w.Str(request.entryPoint);
  w.Enum(request.profile.stage);
  w.U32(request.profile.major);
  w.U32(request.profile.minor);
  w.Str(request.profile.name);
  w.U32(request.direct3D9 ? 1 : 0);
  // Data returns a reference, so the move saves a copy of the whole source text.
  return std::move(w.Data());
}

bool DecodeCompileRequest(const std::vector<std::uint8_t> &payload,
                          CompileRequest *request,
                          CompileBehaviour *behaviour) {
  ByteReader r(payload.data(), payload.size());
  std::uint32_t macros = 0;
  // A macro takes at least 8 bytes, the length words of its name and value. The check keeps a
  // corrupt count from driving the resize below.
  if (!r.Enum(behaviour, ValidBehaviour) || !r.Str(&request->source) ||
      !r.Str(&request->sourceName) || !r.Count(&macros, 8))
    return false;
  request->macros.resize(macros);
  for (auto &[name, value] : request->macros)
    if (!r.Str(&name) || !r.Str(&value))
      return false;
  // Bytes left over fail the decoding as well. After a failure the request may be partly filled
  // and must not be used.
  return r.Str(&request->entryPoint) &&
         r.Enum(&request->profile.stage, ValidRequestStage) &&
         r.U32(&request->profile.major) && r.U32(&request->profile.minor) &&
         r.Str(&request->profile.name) && r.Bool(&request->direct3D9) &&
         r.Left() == 0;
}

bool ServeCompileRequest(const CompileRequest &request,
                         CompileBehaviour behaviour, Channel &channel) {
  // Crash and Hang do not return, so neither case runs on into the next.
  switch (behaviour) {
  case CompileBehaviour::Compile:
    break;
  case CompileBehaviour::Crash:
    Crash();
  case CompileBehaviour::Hang:
    Hang();
  }
  ChannelIncludes includes(channel);
  // Declared outside the try so that the handlers can replace what was written before an
  // exception.
  ByteWriter w;
  try {
    FrontEndResult result = RunGlslangFrontEnd(request, includes);
    w.U32(result.succeeded ? 1 : 0);
    w.Str(result.messages);
    if (result.succeeded) {
      std::vector<std::uint8_t> bytes = SerializeShaderBytecode(result.code);
      // Direct3D 9 callers get the serialized bytecode wrapped in a shader blob with its version
      // token and register data; others get it bare.
      if (request.direct3D9)
        bytes = d3dx9::WriteShaderBlob(d3dx9::VersionToken(request.profile),
                                       bytes, result.direct3D9Registers);
      w.Bytes(bytes.data(), bytes.size());
    } else {
      // A failed compilation still sends an empty run, so the message has the same three fields
      // either way.
      w.Bytes(nullptr, 0);
    }
  } catch (const std::bad_alloc &) {
    // The server's address space is limited (HlslServerMain.cpp).
    w = ByteWriter();
    w.U32(0);
    w.Str((request.sourceName.empty() ? std::string("memory")
                                      : request.sourceName) +
          ": error: the compilation needs more memory than the HLSL "
          "compiler may take\n");
    w.Bytes(nullptr, 0);
  } catch (const std::exception &e) {
    // Starting afresh drops fields already written, which would otherwise precede the error
    // result. bad_alloc is itself a std::exception, so its handler has to stand before this one.
    w = ByteWriter();
    w.U32(0);
    w.Str((request.sourceName.empty() ? std::string("memory")
                                      : request.sourceName) +
          ": error: internal compiler error: " + e.what() + "\n");
    w.Bytes(nullptr, 0);
  }
  // Tells whether the result was delivered, not whether the compilation succeeded.
  return channel.Send(kResult, w.Data()) == platform::EChannelEnd::Done;
}

} // namespace platform::hlsl
