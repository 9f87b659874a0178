// HlslCompiler.cpp: the caller's side of a compilation.
//
// The request goes to a compile server (CompileServer.h) over its channel;
// the caller answers the server's include requests through the request's
// IncludeHandler until the result comes. When the channel closes without a
// result, the server crashed: the compilation fails with a message, the
// server is reaped, and the next compilation in its slot starts a new one.
// A compilation that is not done by its deadline kills the server.
//
// While it waits for the compiler, a compilation asks the thread's wait hook
// (platform/waithook.h) every kWaitSliceMilliseconds, or on another thread
// whether the hook said so: once the program is ending, it kills the server
// and fails with "the program is ending", and the compilations that follow
// fail so at once.
//
// Up to MaxServers() servers run (one a processor, at least four), one per
// slot. A compilation takes the
// first idle slot whose server runs, else the first idle slot (starting a
// server there), and waits when every slot is busy; serial callers thus
// keep to one server, and callers on several threads compile at once.
//
// The former per-compilation fork of the calling process is kept as the
// benchmark's baseline (UseForkedShaderCompiler); it is not safe once the
// process runs other threads, and its compilations run one at a time.
//
// With GV_HLSL_COMPILE_CACHE=1 in the environment (or UseShaderCompileCache)
// a compilation that repeats an earlier one of the process takes its result
// from CompileCache.h without a server; GV_HLSL_COMPILE_CACHE_DIR names a
// directory through which the processes that set it share their results.
// A program turns it on with a per-user directory through
// platform::UseProgramShaderCache (platform/program.h). While the cache is
// in use, a request that repeats one being compiled on another thread
// waits for that result and takes it when its includes replay.
#include "platform/src/hlsl/HlslCompiler.h"

#include "platform/src/hlsl/ByteStream.h"
#include "platform/src/hlsl/CompileCache.h"
#include "platform/src/hlsl/CompileChannel.h"
#include "platform/src/hlsl/CompileServer.h"
#include "platform/src/hlsl/GlslangFrontEnd.h"

#include "platform/compilecache.h"
#include "platform/program.h"
#include "platform/testing.h"
#include "platform/waithook.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::hlsl {

namespace {

// The wall clock is a backstop three times the processor time a
// compilation may take (30 s; 90 s where a sanitized build gives 30 s of
// processor time).
constexpr unsigned kDefaultDeadlineMs = 3000 * kCompileProcessorSeconds;
// At least four, else one a processor.
std::size_t MaxServers() {
  static const std::size_t count =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 32);
  return count;
}
// How often a waiting compilation asks whether the program is ending.
constexpr long long kWaitSliceMilliseconds = kWaitHookInterval.count();

// Everything below is guarded by g_mutex, except the server of a busy slot,
// which belongs to the compilation that took the slot.
std::mutex g_mutex;
bool g_crashNextCompilation = false;
bool g_hangNextCompilation = false;
bool g_forkPerCompilation = false;
unsigned g_deadlineMs = kDefaultDeadlineMs;

bool CacheFromEnvironment() {
  const char *value = std::getenv("GV_HLSL_COMPILE_CACHE");
  return value && std::strcmp(value, "1") == 0;
}
bool g_useCache = CacheFromEnvironment();

// The compiler whose results the cache directory holds: the server
// program's build id (CompileCache.h), so that a server built from other
// code misses every file of the one before. Empty when it cannot be read.
std::string CompilerIdentity() {
  return CompilerBuildIdentity(CCompileServer::Path());
}

// Shares results through `directory` unless it is empty or the compiler
// cannot be found.
void UseCacheDirectory(CCompileCache &cache, const std::string &directory) {
  const std::string compiler = directory.empty() ? "" : CompilerIdentity();
  cache.UseDirectory(compiler.empty() ? "" : directory, compiler);
}

CCompileCache &Cache() {
  static CCompileCache cache;
  static std::once_flag directory;
  std::call_once(directory, [] {
    const char *path = std::getenv("GV_HLSL_COMPILE_CACHE_DIR");
    UseCacheDirectory(cache, path ? path : "");
  });
  return cache;
}

struct SServerSlot {
  CCompileServer server;
  bool busy = false;
};

// The slots own their servers for the life of the process: as it exits,
// every idle server is ended and waited for, so that none outlives the
// program as a zombie for init to reap. A busy one belongs to a
// compilation still running on another thread.
struct SServerSlots {
  std::vector<SServerSlot> slots = std::vector<SServerSlot>(MaxServers());
  ~SServerSlots() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    for (SServerSlot &slot : slots)
      if (!slot.busy)
        slot.server.Kill();
  }
};

std::vector<SServerSlot> &Slots() {
  static SServerSlots owner;
  return owner.slots;
}

// The keys of the requests being compiled while the cache is in use, so
// that a request that repeats one in flight waits for its result instead
// of compiling it a second time. Guarded by g_mutex.
std::multiset<std::string> g_inFlight;
std::condition_variable g_inFlightDone;

// Waits, with `lock` holding g_mutex, until no compilation of `key` is in
// flight; false when the program is ending meanwhile.
bool WaitForSameRequest(std::unique_lock<std::mutex> &lock,
                        const std::string &key) {
  while (g_inFlight.count(key)) {
    g_inFlightDone.wait_for(lock, kWaitHookInterval);
    if (g_inFlight.count(key) && IsProgramEnding())
      return false;
  }
  return true;
}

// Signalled whenever a slot becomes idle.
std::condition_variable g_slotIdle;

// Takes a slot as described at the top of this file; `lock` holds g_mutex.
SServerSlot &TakeSlot(std::unique_lock<std::mutex> &lock) {
  std::vector<SServerSlot> &slots = Slots();
  while (true) {
    SServerSlot *idle = nullptr;
    for (SServerSlot &slot : slots) {
      if (slot.busy)
        continue;
      if (slot.server.Running()) {
        idle = &slot;
        break;
      }
      if (!idle)
        idle = &slot;
    }
    if (idle) {
      idle->busy = true;
      return *idle;
    }
    g_slotIdle.wait(lock);
  }
}

void GiveBackSlot(SServerSlot &slot) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    slot.busy = false;
  }
  g_slotIdle.notify_one();
}

// Forked workers that delivered their result and may still be tearing down
// their process; reaped without waiting by later compilations.
std::vector<pid_t> g_exitingWorkers;

// `wait`: also those still tearing down, waiting for them.
void ReapExitedWorkers(bool wait = false) {
  std::vector<pid_t> running;
  for (pid_t pid : g_exitingWorkers) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, wait ? 0 : WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    if (done == 0)
      running.push_back(pid);
  }
  g_exitingWorkers.swap(running);
}

CompileBehaviour TakeBehaviour() {
  CompileBehaviour behaviour = CompileBehaviour::Compile;
  if (g_hangNextCompilation)
    behaviour = CompileBehaviour::Hang;
  if (g_crashNextCompilation)
    behaviour = CompileBehaviour::Crash;
  g_crashNextCompilation = false;
  g_hangNextCompilation = false;
  return behaviour;
}

std::string MainName(const CompileRequest &request) {
  return request.sourceName.empty() ? std::string("memory")
                                    : request.sourceName;
}

CompileResult Failure(const CompileRequest &request, const std::string &text) {
  CompileResult result;
  result.messages = MainName(request) + ": error: " + text + "\n";
  return result;
}

// A compilation given up because the program is ending.
CompileResult EndingFailure(const CompileRequest &request) {
  return Failure(request, kCompilationLeftAtTheEnd);
}

CompileResult LateFailure(const CompileRequest &request, unsigned deadlineMs) {
  return Failure(request, "the HLSL compiler did not finish within " +
                              std::to_string(deadlineMs) + " ms");
}

// Why the compiler ended without a result, from its wait status.
CompileResult EndFailure(const CompileRequest &request, int status) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return Failure(request, "the HLSL compiler took more than " +
                                std::to_string(kCompileProcessorSeconds) +
                                " s of processor time");
  if (WIFSIGNALED(status))
    return Failure(request, "the HLSL compiler crashed (signal " +
                                std::to_string(WTERMSIG(status)) + ")");
  return Failure(
      request,
      "the HLSL compiler ended without a result (exit code " +
          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

enum class SessionEnd { Delivered, Closed, TimedOut, Garbled, Ending };

// The caller's side of one compilation: answers the compiler until it
// sends its result. Includes still open when it ends are closed by
// CloseIncludes or the destructor.
class Session {
public:
  // `record`, when given, receives the include calls for the cache.
  Session(const CompileRequest &request, Channel &channel,
          std::vector<SIncludeEvent> *record = nullptr)
      : m_request(request), m_channel(channel), m_record(record) {}
  ~Session() { CloseIncludes(); }

  SessionEnd Run(CompileResult *result, const Deadline &deadline) {
    while (true) {
      std::uint32_t type = 0;
      std::vector<std::uint8_t> payload;
      if (const SessionEnd end = Ended(m_channel.Receive(
              &type, &payload, kMaxCompileMessageBytes, deadline));
          end != SessionEnd::Delivered)
        return end;
      ByteReader r(payload.data(), payload.size());
      switch (type) {
      case kOpenInclude:
        if (const SessionEnd end = Open(r, deadline);
            end != SessionEnd::Delivered)
          return end;
        break;
      case kCloseInclude: {
        std::uint32_t id = 0;
        if (!r.U32(&id))
          return SessionEnd::Garbled;
        const auto it = m_open.find(id);
        if (it != m_open.end()) {
          if (m_record) {
            SIncludeEvent close;
            close.open = false;
            close.of = m_events[id];
            m_record->push_back(std::move(close));
          }
          m_request.includes->Close(it->second);
          m_open.erase(it);
        }
        break;
      }
      case kResult: {
        bool succeeded = false;
        if (!r.Bool(&succeeded) || !r.Str(&result->messages) ||
            !r.Bytes(&result->bytecode))
          return SessionEnd::Garbled;
        result->succeeded = succeeded;
        return SessionEnd::Delivered;
      }
      default:
        return SessionEnd::Garbled;
      }
    }
  }

  void CloseIncludes() {
    for (const auto &entry : m_open)
      m_request.includes->Close(entry.second);
    m_open.clear();
  }

private:
  // Answers one include request: Delivered when the answer went out.
  SessionEnd Open(ByteReader &r, const Deadline &deadline) {
    std::uint32_t system = 0, parent = 0;
    std::string name;
    if (!r.U32(&system) || !r.U32(&parent) || !r.Str(&name))
      return SessionEnd::Garbled;
    const void *parentData = nullptr;
    std::int32_t parentEvent = -1;
    if (const auto it = m_open.find(parent); it != m_open.end()) {
      parentData = it->second;
      parentEvent = m_events[parent];
    }
    const void *data = nullptr;
    std::size_t size = 0;
    const bool opened = OpenInclude(m_request.includes, system != 0, name,
                                    parentData, &data, &size);
    ByteWriter w;
    w.U32(opened ? 1 : 0);
    if (opened) {
      const std::uint32_t id = m_nextId++;
      m_open[id] = data;
      w.U32(id);
      w.Bytes(data, size);
      if (m_record)
        m_events[id] = static_cast<std::int32_t>(m_record->size());
    }
    if (m_record) {
      SIncludeEvent open;
      open.system = system != 0;
      open.name = name;
      open.parent = parentEvent;
      open.opened = opened;
      if (opened)
        open.text.assign(static_cast<const char *>(data), size);
      m_record->push_back(std::move(open));
    }
    return Ended(m_channel.Send(kIncludeText, w.Data(), deadline));
  }

  // How a transfer ended, as the session's end (Delivered: it went on).
  static SessionEnd Ended(platform::EChannelEnd end) {
    switch (end) {
    case platform::EChannelEnd::Done:
      return SessionEnd::Delivered;
    case platform::EChannelEnd::TimedOut:
      return SessionEnd::TimedOut;
    case platform::EChannelEnd::Ending:
      return SessionEnd::Ending;
    case platform::EChannelEnd::Garbled:
      return SessionEnd::Garbled;
    case platform::EChannelEnd::Closed:
      break;
    }
    return SessionEnd::Closed;
  }

  const CompileRequest &m_request;
  Channel &m_channel;
  std::vector<SIncludeEvent> *m_record;
  std::map<std::uint32_t, const void *> m_open;
  std::map<std::uint32_t, std::int32_t> m_events; // id: its open in m_record
  std::uint32_t m_nextId = 1;
};

Deadline DeadlineFromNow(unsigned deadlineMs) {
  return std::chrono::steady_clock::now() +
         std::chrono::milliseconds(deadlineMs);
}

// Runs the compilation on the slot's server without holding g_mutex. With
// `record`, a delivered result keeps its include calls there and sets
// *delivered.
CompileResult CompileOnServer(const CompileRequest &request,
                              CCompileServer &server,
                              const std::vector<std::uint8_t> &message,
                              unsigned deadlineMs,
                              std::vector<SIncludeEvent> *record = nullptr,
                              bool *delivered = nullptr) {
  std::string error;
  Deadline deadline;
  // A server that ended while idle is replaced once.
  platform::EChannelEnd end = platform::EChannelEnd::Closed;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error.clear();
    end = server.BeginCompilation(deadlineMs, &deadline, &error);
    if (end == platform::EChannelEnd::Done)
      end = server.Channel().Send(kCompile, message, deadline);
    if (end != platform::EChannelEnd::Closed)
      break;
    if (!error.empty())
      return Failure(request,
                     "the HLSL compiler could not be started: " + error);
    const int status = server.Reap();
    if (attempt == 1)
      return EndFailure(request, status);
  }
  switch (end) {
  case platform::EChannelEnd::Done:
  case platform::EChannelEnd::Closed:
    break;
  case platform::EChannelEnd::TimedOut:
    server.Kill();
    return LateFailure(request, deadlineMs);
  case platform::EChannelEnd::Ending:
    server.Kill();
    return EndingFailure(request);
  case platform::EChannelEnd::Garbled:
    server.Kill();
    return Failure(request, "the HLSL compiler sent a malformed message");
  }
  platform::CWorkerChannel &channel = server.Channel();
  CompileResult result;
  Session session(request, channel, record);
  switch (session.Run(&result, deadline)) {
  case SessionEnd::Delivered:
    if (delivered)
      *delivered = true;
    return result;
  case SessionEnd::TimedOut:
    server.Kill();
    session.CloseIncludes();
    return LateFailure(request, deadlineMs);
  case SessionEnd::Garbled:
    server.Kill();
    session.CloseIncludes();
    return Failure(request, "the HLSL compiler sent a malformed message");
  case SessionEnd::Ending:
    server.Kill();
    session.CloseIncludes();
    return EndingFailure(request);
  case SessionEnd::Closed:
    break;
  }
  const int status = server.Reap();
  session.CloseIncludes();
  return EndFailure(request, status);
}

// ---- The per-compilation fork, the benchmark's baseline ----

[[noreturn]] void RunWorker(const CompileRequest &request,
                            CompileBehaviour behaviour, int fd) {
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  Channel channel(fd, false);
  ServeCompileRequest(request, behaviour, channel);
  // No atexit handlers, no flushing of the caller's buffers, no leak check:
  // all of that belongs to the caller's process.
  _exit(0);
}

CompileResult CompileInForkedWorker(const CompileRequest &request) {
  const Deadline deadline = DeadlineFromNow(g_deadlineMs);
  ReapExitedWorkers();
  PrepareGlslang(request.profile.stage);
  const CompileBehaviour behaviour = TakeBehaviour();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return Failure(request,
                   std::string("the HLSL compiler could not be started: ") +
                       std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return Failure(request,
                   std::string("the HLSL compiler could not be started: ") +
                       std::strerror(error));
  }
  if (pid == 0) {
    ::close(fds[0]);
    RunWorker(request, behaviour, fds[1]);
  }
  ::close(fds[1]);

  CompileResult result;
  SessionEnd end = SessionEnd::Closed;
  {
    Channel channel(fds[0]);
    Session session(request, channel);
    end = session.Run(&result, deadline);
  }
  ::close(fds[0]);
  if (end == SessionEnd::Delivered) {
    // The worker only has to exit now; do not wait for its teardown.
    g_exitingWorkers.push_back(pid);
    ReapExitedWorkers();
    return result;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (end == SessionEnd::TimedOut)
    return LateFailure(request, g_deadlineMs);
  if (end == SessionEnd::Ending)
    return EndingFailure(request);
  return EndFailure(request, status);
}

} // namespace

CompileResult CompileHlsl(const CompileRequest &request) {
  // The compilations that remain when the program is ending are not run.
  if (IsProgramEnding())
    return EndingFailure(request);
  std::unique_lock<std::mutex> lock(g_mutex);
  if (g_forkPerCompilation)
    return CompileInForkedWorker(request);
  // A compilation that is to crash or hang always reaches a server.
  const bool useCache =
      g_useCache && !g_crashNextCompilation && !g_hangNextCompilation;
  std::string key;
  if (useCache) {
    lock.unlock();
    const std::vector<std::uint8_t> message =
        EncodeCompileRequest(request, CompileBehaviour::Compile);
    key.assign(message.begin(), message.end());
    CompileResult cached;
    if (Cache().Find(key, request.includes, &cached))
      return cached;
    lock.lock();
    // The same request in flight: its result, when its includes replay,
    // else a compilation of this one.
    if (g_inFlight.count(key)) {
      if (!WaitForSameRequest(lock, key))
        return EndingFailure(request);
      lock.unlock();
      if (Cache().Find(key, request.includes, &cached))
        return cached;
      lock.lock();
    }
  }
  ReapExitedWorkers();
  SServerSlot &slot = TakeSlot(lock);
  const unsigned deadlineMs = g_deadlineMs;
  const CompileBehaviour behaviour = TakeBehaviour();
  const bool keep = useCache && behaviour == CompileBehaviour::Compile;
  if (keep)
    g_inFlight.insert(key);
  lock.unlock();
  struct SGiveBack {
    SServerSlot &slot;
    const std::string *inFlight;
    ~SGiveBack() {
      if (inFlight) {
        {
          std::lock_guard<std::mutex> hold(g_mutex);
          g_inFlight.erase(g_inFlight.find(*inFlight));
        }
        g_inFlightDone.notify_all();
      }
      GiveBackSlot(slot);
    }
  } giveBack{slot, keep ? &key : nullptr};
  const std::vector<std::uint8_t> message =
      EncodeCompileRequest(request, behaviour);
  if (!keep)
    return CompileOnServer(request, slot.server, message, deadlineMs);
  std::vector<SIncludeEvent> includes;
  bool delivered = false;
  CompileResult result = CompileOnServer(request, slot.server, message,
                                         deadlineMs, &includes, &delivered);
  if (delivered)
    Cache().Store(key, std::move(includes), result);
  return result;
}

bool StartCompileServer() {
  std::lock_guard<std::mutex> lock(g_mutex);
  SServerSlot &first = Slots()[0];
  if (first.busy)
    return true;
  std::string error;
  return first.server.Ensure(&error);
}

} // namespace platform::hlsl

namespace platform {

std::string UseProgramShaderCache() {
  using namespace platform::hlsl;
  CCompileCache &cache = Cache();
  const char *setting = std::getenv("GV_HLSL_COMPILE_CACHE");
  if (setting && std::strcmp(setting, "1") != 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_useCache = false;
    return {};
  }
  std::string directory;
  if (const char *named = std::getenv("GV_HLSL_COMPILE_CACHE_DIR");
      named && *named) {
    directory = named;
  } else if (const char *xdg = std::getenv("XDG_CACHE_HOME");
             xdg && *xdg == '/') {
    directory = std::string(xdg) + "/gloamview/hlsl";
  } else if (const char *home = std::getenv("HOME"); home && *home == '/') {
    directory = std::string(home) + "/.cache/gloamview/hlsl";
  }
  UseCacheDirectory(cache, directory);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_useCache = true;
  }
  return cache.Directory();
}

} // namespace platform

namespace platform::testing {

void CrashNextShaderCompilation() {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  platform::hlsl::g_crashNextCompilation = true;
}

void HangNextShaderCompilation() {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  platform::hlsl::g_hangNextCompilation = true;
}

void SetShaderCompileDeadline(unsigned milliseconds) {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  platform::hlsl::g_deadlineMs = milliseconds;
}

unsigned ShaderCompileServerStarts() {
  return platform::hlsl::CCompileServer::Starts();
}

void UseShaderCompileCache(bool cache) {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  platform::hlsl::g_useCache = cache;
  if (!cache)
    platform::hlsl::Cache().Clear();
}

bool ShaderCompileCacheInUse() {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  return platform::hlsl::g_useCache;
}

void UseShaderCompileCacheDirectory(const std::string &directory) {
  platform::hlsl::UseCacheDirectory(platform::hlsl::Cache(), directory);
}

std::string ShaderCompileCacheDirectory() {
  return platform::hlsl::Cache().Directory();
}

void UseForkedShaderCompiler(bool forked) {
  std::lock_guard<std::mutex> lock(platform::hlsl::g_mutex);
  platform::hlsl::g_forkPerCompilation = forked;
  if (!forked)
    platform::hlsl::ReapExitedWorkers(true);
}

} // namespace platform::testing
