// ChildProcess.cpp: contained workers, their start, their containment and
// their channel.

#include "platform/childprocess.h"

#include "platform/waithook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

std::atomic<unsigned> g_starts{0};

// ---- The channel's waits ----

// Milliseconds to wait in one poll: a wait-hook slice when the hook is
// asked, none left (0) at the deadline, -1 for ever.
int PollSlice(const WorkerDeadline &deadline, bool askWaitHook, bool *passed) {
  using namespace std::chrono;
  long long slice = askWaitHook ? kWaitHookInterval.count() : -1;
  *passed = false;
  if (deadline) {
    const long long left =
        ceil<milliseconds>(*deadline - steady_clock::now()).count();
    if (left <= 0) {
      *passed = true;
      return 0;
    }
    slice = slice < 0 ? left : std::min(slice, left);
  }
  return static_cast<int>(std::min<long long>(slice, 1 << 30));
}

// ---- Starting ----

// The environment a worker gets: the sanitizers' options (a sanitized
// worker reports as the tests ask) and its address-space budget.
std::vector<std::string> WorkerEnvironment(const SWorkerLimits &limits) {
  std::vector<std::string> environment;
  for (char **entry = environ; entry && *entry; ++entry) {
    const std::string variable = *entry;
    for (const char *name :
         {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
      if (variable.rfind(name, 0) == 0)
        environment.push_back(variable);
  }
  if (limits.addressSpaceBytes != 0)
    environment.push_back("GV_WORKER_ADDRESS_SPACE=" +
                          std::to_string(limits.addressSpaceBytes));
  return environment;
}

void SetLimit(pid_t pid, int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  ::prlimit(pid, static_cast<__rlimit_resource>(resource), &limit, nullptr);
}

// The processor time the process took so far, in seconds; -1 if unknown.
double ProcessorSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The name in parentheses may hold anything; the fields follow the last
  // parenthesis, starting with the third (state). utime and stime are the
  // 14th and 15th.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return -1;
  const char *p = stat.c_str() + close + 1;
  char *end = nullptr;
  unsigned long long fields[13] = {};
  for (int i = 0; i < 13; ++i) {
    while (*p == ' ')
      ++p;
    if (i == 0) { // state, a letter
      ++p;
      continue;
    }
    fields[i] = std::strtoull(p, &end, 10);
    if (end == p)
      return -1;
    p = end;
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return ticks > 0 ? double(fields[11] + fields[12]) / double(ticks) : -1;
}

// True once the process ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR)
      return true; // not our child any more
  }
  return info.si_pid == pid;
}

// Ends what is left of the process's group and reaps the process.
int Collect(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// ---- The filter ----

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the worker's system-call filter knows x86-64 and AArch64"
#endif

// What a worker does once ready: talk over its channel, manage memory,
// threads' futexes and signals, read clocks and its own limits and
// processor timer, close descriptors and end.
const long kAllowedCalls[] = {
    SYS_read,
    SYS_write,
    SYS_readv,
    SYS_writev,
    SYS_pread64,
    SYS_recvfrom,
    SYS_sendto,
    SYS_recvmsg,
    SYS_sendmsg,
    SYS_ppoll,
    SYS_pselect6,
    SYS_close,
    SYS_lseek,
    SYS_fstat,
    SYS_newfstatat,
    SYS_mmap,
    SYS_munmap,
    SYS_mremap,
    SYS_mprotect,
    SYS_madvise,
    SYS_brk,
    SYS_futex,
    SYS_set_robust_list,
    SYS_rt_sigaction,
    SYS_rt_sigprocmask,
    SYS_rt_sigreturn,
    SYS_sigaltstack,
    SYS_getpid,
    SYS_gettid,
    SYS_tgkill,
    SYS_clock_gettime,
    SYS_clock_getres,
    SYS_clock_nanosleep,
    SYS_nanosleep,
    SYS_gettimeofday,
    SYS_getitimer,
    SYS_setitimer,
    SYS_getrusage,
    SYS_sched_yield,
    SYS_sched_getaffinity,
    SYS_getrandom,
    SYS_restart_syscall,
    SYS_exit,
    SYS_exit_group,
#if defined(__x86_64__)
    SYS_poll,
    SYS_select,
    SYS_time,
#endif
};

bool InstallFilter(std::string *error) {
  using Filter = std::vector<sock_filter>;
  Filter program;
  const auto load = [&](std::uint32_t offset) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
  };
  const std::uint32_t deny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
  // Another architecture's calls would mean other numbers.
  load(offsetof(seccomp_data, arch));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  load(offsetof(seccomp_data, nr));
  // prlimit64 only to read a limit (its third argument null), or to set the
  // worker's own address-space limit (its first argument 0): a worker may
  // lower it for a piece of work and raise it again up to the hard limit.
  // The offsets count from the instruction after each jump: the denial
  // comes 11 after the prlimit64 test, the allowance calls + 13.
  const std::size_t calls = std::size(kAllowedCalls);
  const auto jump = [](std::size_t offset) {
    return static_cast<std::uint8_t>(offset);
  };
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 11));
  load(offsetof(seccomp_data, args[2]));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2));
  load(offsetof(seccomp_data, args[2]) + 4);
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, jump(calls + 8), 0));
  load(offsetof(seccomp_data, args[0]));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 4));
  load(offsetof(seccomp_data, args[0]) + 4);
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2));
  load(offsetof(seccomp_data, args[1]));
  program.push_back(
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RLIMIT_AS, jump(calls + 2), 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, deny));
  for (std::size_t i = 0; i < calls; ++i)
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                               static_cast<std::uint32_t>(kAllowedCalls[i]),
                               static_cast<std::uint8_t>(calls - i), 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, deny));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog fprog{static_cast<unsigned short>(program.size()),
                         program.data()};
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC,
                &fprog) != 0) {
    *error = std::string("the system-call filter: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// A value of /proc/self/status in bytes ("VmSize", "VmRSS"); 0 if unknown.
std::uint64_t StatusBytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
  return 0;
}

// The sanitizers reserve terabytes of shadow memory up front: a sanitized
// worker keeps no address-space limit.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace

// ---- CWorkerChannel ----

EChannelEnd CWorkerChannel::Wait(short events, const WorkerDeadline &deadline) {
  while (true) {
    bool passed = false;
    const int slice = PollSlice(deadline, m_askWaitHook, &passed);
    if (passed)
      return EChannelEnd::TimedOut;
    pollfd p{m_fd, events, 0};
    const int ready = ::poll(&p, 1, slice);
    if (ready > 0)
      return EChannelEnd::Done; // the transfer that follows tells what came
    if (ready < 0 && errno != EINTR)
      return EChannelEnd::Closed;
    if (ready == 0 && m_askWaitHook && IsProgramEnding())
      return EChannelEnd::Ending;
  }
}

EChannelEnd CWorkerChannel::Await(const WorkerDeadline &deadline) {
  return Wait(POLLIN, deadline);
}

EChannelEnd CWorkerChannel::Write(const void *data, std::size_t size,
                                  const WorkerDeadline &deadline) {
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  while (size > 0) {
    if (const EChannelEnd end = Wait(POLLOUT, deadline);
        end != EChannelEnd::Done)
      return end;
    const ssize_t sent = ::send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (sent <= 0)
      return EChannelEnd::Closed;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return EChannelEnd::Done;
}

EChannelEnd CWorkerChannel::Read(void *data, std::size_t size,
                                 const WorkerDeadline &deadline) {
  auto *bytes = static_cast<std::uint8_t *>(data);
  while (size > 0) {
    if (const EChannelEnd end = Wait(POLLIN, deadline);
        end != EChannelEnd::Done)
      return end;
    const ssize_t got = ::recv(m_fd, bytes, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got <= 0)
      return EChannelEnd::Closed;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return EChannelEnd::Done;
}

EChannelEnd CWorkerChannel::Send(
    std::uint32_t kind,
    const std::vector<std::pair<const void *, std::size_t>> &parts,
    const WorkerDeadline &deadline) {
  SWorkerMessageHead head{kind, 0, 0};
  for (const auto &part : parts)
    head.Length += part.second;
  EChannelEnd end = Write(&head, sizeof head, deadline);
  for (const auto &part : parts)
    if (end == EChannelEnd::Done)
      end = Write(part.first, part.second, deadline);
  return end;
}

EChannelEnd CWorkerChannel::Send(std::uint32_t kind,
                                 const std::vector<std::uint8_t> &payload,
                                 const WorkerDeadline &deadline) {
  return Send(kind, {{payload.data(), payload.size()}}, deadline);
}

EChannelEnd CWorkerChannel::ReceiveHead(SWorkerMessageHead *head,
                                        const WorkerDeadline &deadline) {
  return Read(head, sizeof *head, deadline);
}

EChannelEnd CWorkerChannel::Receive(std::uint32_t *kind,
                                    std::vector<std::uint8_t> *payload,
                                    std::uint64_t maxLength,
                                    const WorkerDeadline &deadline) {
  SWorkerMessageHead head;
  if (const EChannelEnd end = ReceiveHead(&head, deadline);
      end != EChannelEnd::Done)
    return end;
  if (head.Length > maxLength)
    return EChannelEnd::Garbled;
  *kind = head.Kind;
  payload->resize(static_cast<std::size_t>(head.Length));
  return Read(payload->data(), payload->size(), deadline);
}

// ---- Starting ----

bool SpawnWithChannel(const std::string &path,
                      const std::vector<std::string> &arguments, int childFd,
                      const SWorkerLimits &limits, SChildProcess *child,
                      std::string *error) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // Above the standard streams and childFd, so that neither the streams
  // nor the dup2 replace it before it is copied.
  const int childEnd =
      ::fcntl(fds[1], F_DUPFD_CLOEXEC, std::max(childFd, 2) + 1);
  ::close(fds[1]);
  if (childEnd < 0) {
    *error = std::strerror(errno);
    ::close(fds[0]);
    return false;
  }
  // The worker starts in "/": a relative path is the caller's.
  std::string program = path;
  if (!program.empty() && program[0] != '/') {
    char folder[4096];
    if (::getcwd(folder, sizeof folder))
      program = std::string(folder) + "/" + program;
  }
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = WorkerEnvironment(limits);
  std::vector<char *> envp;
  for (const std::string &variable : environment)
    envp.push_back(const_cast<char *>(variable.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childEnd, childFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, childFd + 1);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  // Whatever this process ignores or catches, the worker starts with the
  // default actions (the processor-time signals end it).
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions,
                                    &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(childEnd);
  if (spawned != 0) {
    *error = path + ": " + std::strerror(spawned);
    ::close(fds[0]);
    return false;
  }
  // Set before the worker is sent any work: no core files, no byte written
  // to a file, and processor time for kWorkerLifePieces pieces.
  SetLimit(pid, RLIMIT_CORE, 0, 0);
  SetLimit(pid, RLIMIT_FSIZE, 0, 0);
  if (limits.cpuSeconds != 0) {
    const rlim_t life = rlim_t(limits.cpuSeconds) * kWorkerLifePieces;
    SetLimit(pid, RLIMIT_CPU, life, life);
  }
  child->pid = pid;
  child->channel = fds[0];
  return true;
}

// ---- CContainedWorker ----

CContainedWorker::~CContainedWorker() { End(); }

unsigned CContainedWorker::Starts() { return g_starts.load(); }

void CContainedWorker::Forget() {
  if (m_channel.Fd() >= 0)
    ::close(m_channel.Fd());
  m_channel = CWorkerChannel();
  m_pid = -1;
  m_ready = false;
}

bool CContainedWorker::Running() {
  if (m_pid < 0)
    return false;
  if (!Ended(m_pid))
    return true;
  Collect(m_pid);
  Forget();
  return false;
}

bool CContainedWorker::Matches(const SWorkerLaunch &launch) const {
  // The wall-clock backstop is the caller's, not the process's.
  SWorkerLimits running = m_launch.limits;
  running.wallBackstop = launch.limits.wallBackstop;
  return m_launch.path == launch.path &&
         m_launch.arguments == launch.arguments &&
         m_launch.childFd == launch.childFd && running == launch.limits &&
         m_launch.forkServer == launch.forkServer;
}

bool CContainedWorker::Ensure(const SWorkerLaunch &launch, std::string *error) {
  const bool same = Matches(launch);
  if (Running()) {
    if (same) {
      m_launch.limits.wallBackstop = launch.limits.wallBackstop;
      return true;
    }
    End();
  }
  SChildProcess child;
  if (!SpawnWithChannel(launch.path, launch.arguments, launch.childFd,
                        launch.limits, &child, error))
    return false;
  m_launch = launch;
  m_pid = child.pid;
  m_channel = CWorkerChannel(child.channel, true);
  m_ready = false;
  ++g_starts;
  return true;
}

EChannelEnd CContainedWorker::BeginPiece(WorkerDeadline *deadline,
                                         std::string *error) {
  using namespace std::chrono;
  const SWorkerLimits &limits = m_launch.limits;
  const auto backstop = [&]() -> WorkerDeadline {
    if (limits.wallBackstop.count() <= 0)
      return std::nullopt;
    return steady_clock::now() + limits.wallBackstop;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_pid < 0)
      return EChannelEnd::Closed;
    if (!m_ready) {
      SWorkerMessageHead head;
      const EChannelEnd end = m_channel.ReceiveHead(&head, backstop());
      if (end == EChannelEnd::Closed)
        return end;
      if (end == EChannelEnd::Done &&
          (head.Kind != kWorkerReadyMessage || head.Length != 0)) {
        End();
        return EChannelEnd::Garbled;
      }
      if (end != EChannelEnd::Done) {
        End();
        return end;
      }
      m_ready = true;
      // Its threads are started: no more processes of its user.
      SetLimit(m_pid, RLIMIT_NPROC, 0, 0);
    }
    if (limits.cpuSeconds != 0) {
      const double used = ProcessorSeconds(m_pid);
      const rlim_t life = rlim_t(limits.cpuSeconds) * kWorkerLifePieces;
      const rlim_t soft =
          rlim_t(std::ceil(std::max(used, 0.0))) + limits.cpuSeconds;
      if (used >= 0 && soft > life) {
        // Spent: a new worker takes the piece.
        const SWorkerLaunch launch = m_launch;
        End();
        if (!Ensure(launch, error))
          return EChannelEnd::Closed;
        continue;
      }
      SetLimit(m_pid, RLIMIT_CPU, std::min(soft, life), life);
    }
    *deadline = backstop();
    return EChannelEnd::Done;
  }
  return EChannelEnd::Closed;
}

int CContainedWorker::End() {
  if (m_pid < 0) {
    Forget();
    return 0;
  }
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
  const int status = Collect(m_pid);
  Forget();
  return status;
}

void CContainedWorker::Adopt(pid_t pid, int channel,
                             const SWorkerLaunch &launch) {
  End();
  m_launch = launch;
  m_pid = pid;
  m_channel = CWorkerChannel(channel, true);
  m_ready = false;
  ++g_starts;
}

void CContainedWorker::Kill() {
  if (m_pid < 0)
    return;
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
}

int CContainedWorker::Reap() {
  if (m_pid < 0)
    return 0;
  // The channel closes as the process ends; its exit follows at once. A
  // worker that closed it and lives on is ended.
  using namespace std::chrono;
  const auto limit = steady_clock::now() + seconds(1);
  while (!Ended(m_pid) && steady_clock::now() < limit)
    std::this_thread::sleep_for(microseconds(200));
  const int status = Collect(m_pid);
  Forget();
  return status;
}

// ---- CWorkerPool ----

CWorkerPool::~CWorkerPool() {
  // Killed all first, then waited for: they end side by side.
  m_server.Kill();
  for (auto &worker : m_ready)
    worker->Kill();
  for (auto &worker : m_ready)
    worker->End();
  for (auto &worker : m_retired)
    worker->End();
}

void CWorkerPool::ReapRetired() {
  std::erase_if(m_retired, [](const std::unique_ptr<CContainedWorker> &worker) {
    return !worker->Running();
  });
}

std::unique_ptr<CContainedWorker> CWorkerPool::Take(const SWorkerLaunch &launch,
                                                    std::string *error) {
  ReapRetired();
  while (!m_ready.empty()) {
    std::unique_ptr<CContainedWorker> worker = std::move(m_ready.front());
    m_ready.pop_front();
    if (!worker->Matches(launch)) {
      Retire(std::move(worker));
      continue;
    }
    // A spare that ended before its piece (Running reaps it) is replaced.
    if (worker->Running() && worker->Ensure(launch, error))
      return worker;
  }
  return Start(launch, error);
}

std::unique_ptr<CContainedWorker>
CWorkerPool::Start(const SWorkerLaunch &launch, std::string *error) {
  if (launch.forkServer)
    return Fork(launch, error);
  auto worker = std::make_unique<CContainedWorker>();
  if (!worker->Ensure(launch, error))
    return nullptr;
  ++m_starts;
  return worker;
}

std::unique_ptr<CContainedWorker> CWorkerPool::Fork(const SWorkerLaunch &launch,
                                                    std::string *error) {
  using namespace std::chrono;
  // A server that ended or answered wrongly is started again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!m_server.Ensure(launch, error))
      return nullptr;
    WorkerDeadline deadline;
    if (launch.limits.wallBackstop.count() > 0)
      deadline = steady_clock::now() + launch.limits.wallBackstop;
    CWorkerChannel &channel = m_server.Channel();
    const SWorkerMessageHead request{kWorkerForkRequest, 0, 0};
    EChannelEnd end = channel.Write(&request, sizeof request, deadline);
    if (end == EChannelEnd::Done)
      end = channel.Await(deadline);
    if (end == EChannelEnd::Ending) {
      *error = "the program is ending";
      return nullptr;
    }
    if (end == EChannelEnd::Done) {
      // The head and the process id come in one message, with the channel.
      struct {
        SWorkerMessageHead head;
        std::int32_t pid;
      } answer{};
      iovec part{&answer, sizeof answer};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got =
          ::recvmsg(channel.Fd(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      int passed = -1;
      if (got >= 0)
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c;
             c = CMSG_NXTHDR(&message, c))
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
              c->cmsg_len == CMSG_LEN(sizeof(int)) && passed < 0)
            std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
      // The worker must be this process's child, not yet reaped.
      siginfo_t info{};
      const bool child =
          answer.pid > 0 && ::waitid(P_PID, static_cast<id_t>(answer.pid),
                                     &info, WEXITED | WNOHANG | WNOWAIT) == 0;
      if (got == static_cast<ssize_t>(sizeof answer) &&
          !(message.msg_flags & MSG_CTRUNC) &&
          answer.head.Kind == kWorkerForkedMessage &&
          answer.head.Length == sizeof answer.pid && passed >= 0 && child) {
        auto worker = std::make_unique<CContainedWorker>();
        worker->Adopt(answer.pid, passed, launch);
        ++m_starts;
        return worker;
      }
      if (passed >= 0)
        ::close(passed);
      if (child) {
        ::kill(answer.pid, SIGKILL);
        Collect(answer.pid);
      }
    }
    m_server.End();
    *error = "the fork server " + launch.path + " did not make a worker";
  }
  return nullptr;
}

void CWorkerPool::Refill(const SWorkerLaunch &launch) {
  ReapRetired();
  std::deque<std::unique_ptr<CContainedWorker>> kept;
  for (auto &worker : m_ready) {
    if (worker->Matches(launch))
      kept.push_back(std::move(worker));
    else
      Retire(std::move(worker));
  }
  m_ready.swap(kept);
  while (m_ready.size() < m_spares) {
    std::string error;
    std::unique_ptr<CContainedWorker> worker = Start(launch, &error);
    if (!worker)
      return; // the piece that takes it will say why
    m_ready.push_back(std::move(worker));
  }
}

void CWorkerPool::Retire(std::unique_ptr<CContainedWorker> worker) {
  if (!worker)
    return;
  worker->Kill();
  m_retired.push_back(std::move(worker));
}

// ---- The worker side ----

void ServeWorkerForks(int channelFd) {
  CWorkerChannel channel(channelFd, false);
  while (true) {
    SWorkerMessageHead head;
    if (channel.ReceiveHead(&head) != EChannelEnd::Done)
      _exit(0); // the program let go of the server
    if (head.Kind != kWorkerForkRequest || head.Length != 0)
      _exit(3);
    int ends[2] = {-1, -1};
    std::int32_t pid = -1;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      // A sibling of the server: the program waits for it and gets its
      // status as for a worker it started.
      pid = static_cast<std::int32_t>(
          ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
      if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(ends[1], channelFd); // without close-on-exec
        ::close(ends[0]);
        ::close(ends[1]);
        return;
      }
      ::close(ends[1]);
    }
    struct {
      SWorkerMessageHead head;
      std::int32_t pid;
    } answer{{kWorkerForkedMessage, 0, sizeof(std::int32_t)}, pid};
    iovec part{&answer, sizeof answer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (pid > 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr *c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &ends[0], sizeof(int));
    }
    const ssize_t sent = ::sendmsg(channelFd, &message, MSG_NOSIGNAL);
    if (ends[0] >= 0)
      ::close(ends[0]);
    if (sent != static_cast<ssize_t>(sizeof answer))
      _exit(0);
  }
}

bool EnterWorkerContainment(int channelFd, std::string *error) {
  const char *budget = std::getenv("GV_WORKER_ADDRESS_SPACE");
  if (budget && *budget && !kSanitized) {
    // Measured here, in the environment the program gave (no variable of
    // the caller's such as MALLOC_TOP_PAD_ reaches it).
    const std::uint64_t bytes = std::strtoull(budget, nullptr, 10);
    const std::uint64_t size = StatusBytes("VmSize");
    const std::uint64_t resident = StatusBytes("VmRSS");
    if (size == 0 || bytes == 0 || resident >= bytes) {
      *error = "the idle size could not be measured within the budget";
      return false;
    }
    const rlim_t limit = size + bytes - resident;
    const rlimit space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &space) != 0) {
      *error = std::string("the address-space limit: ") + std::strerror(errno);
      return false;
    }
  }
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *error = std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
    return false;
  }
  // The sanitizers' run-time makes calls of its own (reports, shadow
  // memory) that the filter refuses: a sanitized worker goes without it.
  if (!kSanitized && !InstallFilter(error))
    return false;
  CWorkerChannel channel(channelFd, false);
  if (channel.Send(kWorkerReadyMessage, std::vector<std::uint8_t>{}) !=
      EChannelEnd::Done) {
    *error = "the channel closed";
    return false;
  }
  return true;
}

} // namespace platform
