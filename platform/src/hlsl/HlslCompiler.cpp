// HlslCompiler.cpp: runs glslang in a forked worker process.
//
// The worker and the caller talk over a socket pair in framed messages
// (type word, length word, payload): the worker asks the caller to open and
// close include files and finally sends its result. When the channel closes
// without a result, the worker crashed; the caller reports that as a failed
// compilation and closes whatever includes are still open.
#include "platform/src/hlsl/HlslCompiler.h"

#include "platform/src/hlsl/ByteStream.h"
#include "platform/src/hlsl/GlslangFrontEnd.h"

#include "platform/testing.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <map>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::hlsl {

namespace {

bool g_crashNextCompilation = false;

// Workers that delivered their result and may still be tearing down their
// process; reaped without waiting by later compilations.
std::vector<pid_t> g_exitingWorkers;

void ReapExitedWorkers() {
  std::vector<pid_t> running;
  for (pid_t pid : g_exitingWorkers) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0)
      running.push_back(pid);
  }
  g_exitingWorkers.swap(running);
}

// A compilation that makes no progress for this long is abandoned.
constexpr int kWorkerTimeoutMs = 120000;

enum MessageType : std::uint32_t {
  kOpenInclude = 1,  // worker: system, parent id, name
  kIncludeText = 2,  // caller: opened, id, text
  kCloseInclude = 3, // worker: id
  kResult = 4,       // worker: succeeded, messages, bytecode
};

class Channel {
public:
  explicit Channel(int fd) : m_fd(fd) {}

  bool Send(std::uint32_t type, const std::vector<std::uint8_t> &payload) {
    ByteWriter header;
    header.U32(type);
    header.U32(static_cast<std::uint32_t>(payload.size()));
    return SendAll(header.Data().data(), header.Data().size()) &&
           SendAll(payload.data(), payload.size());
  }

  // Waits at most `timeoutMs` (negative: forever) for the next message.
  // False when the other side closed the channel or the time ran out
  // (*timedOut tells which).
  bool Receive(std::uint32_t *type, std::vector<std::uint8_t> *payload,
               int timeoutMs, bool *timedOut) {
    *timedOut = false;
    std::uint8_t header[8];
    if (!ReceiveAll(header, sizeof header, timeoutMs, timedOut))
      return false;
    ByteReader r(header, sizeof header);
    std::uint32_t size = 0;
    r.U32(type);
    r.U32(&size);
    payload->resize(size);
    return ReceiveAll(payload->data(), size, timeoutMs, timedOut);
  }

private:
  bool SendAll(const std::uint8_t *data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool ReceiveAll(std::uint8_t *data, std::size_t size, int timeoutMs,
                  bool *timedOut) {
    while (size > 0) {
      pollfd p{m_fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, timeoutMs);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        *timedOut = true;
        return false;
      }
      if (ready < 0)
        return false;
      const ssize_t n = ::recv(m_fd, data, size, 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int m_fd;
};

// The worker's side of include handling: every request goes to the caller.
class ChannelIncludes : public FrontEndIncludes {
public:
  explicit ChannelIncludes(Channel &channel) : m_channel(channel) {}

  bool Open(bool system, const std::string &name, std::uint32_t parent,
            std::uint32_t *id, std::string *text) override {
    ByteWriter w;
    w.U32(system ? 1 : 0);
    w.U32(parent);
    w.Str(name);
    if (!m_channel.Send(kOpenInclude, w.Data()))
      return false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload;
    bool timedOut = false;
    if (!m_channel.Receive(&type, &payload, -1, &timedOut) ||
        type != kIncludeText)
      return false;
    ByteReader r(payload.data(), payload.size());
    bool opened = false;
    return r.Bool(&opened) && opened && r.U32(id) && r.Str(text);
  }

  void Close(std::uint32_t id) override {
    ByteWriter w;
    w.U32(id);
    m_channel.Send(kCloseInclude, w.Data());
  }

private:
  Channel &m_channel;
};

[[noreturn]] void RunWorker(const CompileRequest &request, int fd) {
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (g_crashNextCompilation) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &action, nullptr);
    raise(SIGSEGV);
    _exit(1);
  }
  Channel channel(fd);
  ChannelIncludes includes(channel);
  ByteWriter w;
  try {
    FrontEndResult result = RunGlslangFrontEnd(request, includes);
    w.U32(result.succeeded ? 1 : 0);
    w.Str(result.messages);
    if (result.succeeded) {
      const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(result.code);
      w.Bytes(bytes.data(), bytes.size());
    } else {
      w.Bytes(nullptr, 0);
    }
  } catch (const std::exception &e) {
    w = ByteWriter();
    w.U32(0);
    w.Str((request.sourceName.empty() ? std::string("memory") : request.sourceName) +
          ": error: internal compiler error: " + e.what() + "\n");
    w.Bytes(nullptr, 0);
  }
  channel.Send(kResult, w.Data());
  // No atexit handlers, no flushing of the caller's buffers, no leak check:
  // all of that belongs to the caller's process.
  _exit(0);
}

std::string MainName(const CompileRequest &request) {
  return request.sourceName.empty() ? std::string("memory") : request.sourceName;
}

CompileResult Failure(const CompileRequest &request, const std::string &text) {
  CompileResult result;
  result.messages = MainName(request) + ": error: " + text + "\n";
  return result;
}

// The caller's side: answers the worker until it sends its result.
class Session {
public:
  Session(const CompileRequest &request, Channel &channel)
      : m_request(request), m_channel(channel) {}

  ~Session() {
    for (const auto &entry : m_open)
      m_request.includes->Close(entry.second);
  }

  // True with *result filled when the worker delivered a result.
  bool Run(CompileResult *result, bool *timedOut) {
    while (true) {
      std::uint32_t type = 0;
      std::vector<std::uint8_t> payload;
      if (!m_channel.Receive(&type, &payload, kWorkerTimeoutMs, timedOut))
        return false;
      ByteReader r(payload.data(), payload.size());
      switch (type) {
      case kOpenInclude:
        if (!Open(r))
          return false;
        break;
      case kCloseInclude: {
        std::uint32_t id = 0;
        if (!r.U32(&id))
          return false;
        const auto it = m_open.find(id);
        if (it != m_open.end()) {
          m_request.includes->Close(it->second);
          m_open.erase(it);
        }
        break;
      }
      case kResult: {
        bool succeeded = false;
        if (!r.Bool(&succeeded) || !r.Str(&result->messages) ||
            !r.Bytes(&result->bytecode))
          return false;
        result->succeeded = succeeded;
        return true;
      }
      default:
        return false;
      }
    }
  }

private:
  bool Open(ByteReader &r) {
    std::uint32_t system = 0, parent = 0;
    std::string name;
    if (!r.U32(&system) || !r.U32(&parent) || !r.Str(&name))
      return false;
    const void *parentData = nullptr;
    if (const auto it = m_open.find(parent); it != m_open.end())
      parentData = it->second;
    const void *data = nullptr;
    std::size_t size = 0;
    bool opened = m_request.includes &&
                  m_request.includes->Open(system != 0, name, parentData, &data, &size);
    if (opened && !data && size > 0) {
      m_request.includes->Close(data);
      opened = false;
    }
    ByteWriter w;
    w.U32(opened ? 1 : 0);
    if (opened) {
      const std::uint32_t id = m_nextId++;
      m_open[id] = data;
      w.U32(id);
      w.Bytes(data, size);
    }
    return m_channel.Send(kIncludeText, w.Data());
  }

  const CompileRequest &m_request;
  Channel &m_channel;
  std::map<std::uint32_t, const void *> m_open;
  std::uint32_t m_nextId = 1;
};

} // namespace

CompileResult CompileHlsl(const CompileRequest &request) {
  ReapExitedWorkers();
  PrepareGlslang(request.profile.stage);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return Failure(request, std::string("the HLSL compiler could not be started: ") +
                                std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return Failure(request, std::string("the HLSL compiler could not be started: ") +
                                std::strerror(error));
  }
  if (pid == 0) {
    ::close(fds[0]);
    RunWorker(request, fds[1]);
  }
  g_crashNextCompilation = false;
  ::close(fds[1]);

  CompileResult result;
  bool delivered = false;
  bool timedOut = false;
  {
    Channel channel(fds[0]);
    Session session(request, channel);
    delivered = session.Run(&result, &timedOut);
  }
  ::close(fds[0]);
  if (delivered) {
    // The worker only has to exit now; do not wait for its teardown.
    g_exitingWorkers.push_back(pid);
    ReapExitedWorkers();
    return result;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut)
    return Failure(request, "the HLSL compiler did not finish in time");
  if (WIFSIGNALED(status))
    return Failure(request, "the HLSL compiler crashed (signal " +
                                std::to_string(WTERMSIG(status)) + ")");
  return Failure(request, "the HLSL compiler ended without a result (exit code " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                              ")");
}

} // namespace platform::hlsl

namespace platform::testing {

void CrashNextShaderCompilation() {
  platform::hlsl::g_crashNextCompilation = true;
}

} // namespace platform::testing
