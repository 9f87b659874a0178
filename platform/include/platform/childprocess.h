// childprocess.h: contained workers, the helper processes in which this
// program lets libraries parse what it does not trust (image files, HLSL
// texts), and the channel through which it talks to them.
//
// The program side holds a CContainedWorker: Ensure starts the worker
// program with an empty environment (the sanitizers' options and
// GV_WORKER_ADDRESS_SPACE only), "/" as its working folder, its standard
// streams on /dev/null, no descriptor but its end of a socket pair at
// `childFd`, a process group of its own, no core files, no file it may
// write a byte to (RLIMIT_FSIZE 0), no new processes (RLIMIT_NPROC 0) and a
// hard processor-time limit. BeginPiece waits until the worker is ready and
// gives the wall-clock deadline of one piece of work (one file, one
// compilation); End kills the worker's whole process group.
//
// The worker program, once it has loaded what it needs and before it reads
// its first piece of work, calls EnterWorkerContainment: that limits its
// address space to its idle size plus the budget, sets PR_SET_NO_NEW_PRIVS,
// installs a system-call filter (reading and writing descriptors it holds,
// memory, clocks, signals, futexes and exit; no open, fork, exec or socket)
// and tells the program that it is ready.
//
// Both sides talk through CWorkerChannel: messages of a kind word and a
// length, sent and received with deadlines; on the program side every wait
// asks the thread's wait hook (platform/waithook.h) every 20 ms. The
// program checks a message's length against what it asked for before it
// allocates anything, and ends a worker whose answer fails a check
// (End): a worker is never trusted again once it said something wrong.
//
// A new kind of worker (fonts, say): a program whose main sets up its
// libraries, calls EnterWorkerContainment(kItsFd), then loops on
// CWorkerChannel(kItsFd, false).Receive, answering with Send; the program
// side keeps one CContainedWorker, and for each piece calls Ensure with the
// worker's SWorkerLaunch, BeginPiece, Send, and Receive / ReceiveHead with a
// length bound, ending the worker on anything unexpected.
#ifndef GV_PLATFORM_CHILDPROCESS_H
#define GV_PLATFORM_CHILDPROCESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// ---- The channel ----

using WorkerDeadline = std::optional<std::chrono::steady_clock::time_point>;

// How a send or receive ended.
enum class EChannelEnd {
  Done,
  Closed,   // the other side closed the channel, or it broke
  TimedOut, // the deadline passed
  Ending,   // the wait hook said the program is ending
  Garbled,  // a message longer than the receiver allows
};

// The head of every message: its kind and the length of its payload.
struct SWorkerMessageHead {
  std::uint32_t Kind = 0;
  std::uint32_t Reserved = 0;
  std::uint64_t Length = 0;
};

// The message a worker sends when it is contained and ready for work.
inline constexpr std::uint32_t kWorkerReadyMessage = 0xFFFFFFFFu;
// A fork server's request (no payload) and its answer: the new worker's
// process id (4 bytes), its channel passed along (SCM_RIGHTS).
inline constexpr std::uint32_t kWorkerForkRequest = 0xFFFFFFFEu;
inline constexpr std::uint32_t kWorkerForkedMessage = 0xFFFFFFFDu;

// One end of a worker's channel (a stream socket). Sends never raise
// SIGPIPE. With `askWaitHook` (the program side), waits ask the thread's
// wait hook every kWaitHookInterval and end with Ending when it says so;
// the worker side waits without it.
class CWorkerChannel {
public:
  explicit CWorkerChannel(int fd = -1, bool askWaitHook = true)
      : m_fd(fd), m_askWaitHook(askWaitHook) {}
  int Fd() const { return m_fd; }

  // The bytes as they are, without a head.
  EChannelEnd Write(const void *data, std::size_t size,
                    const WorkerDeadline &deadline = std::nullopt);
  EChannelEnd Read(void *data, std::size_t size,
                   const WorkerDeadline &deadline = std::nullopt);

  // A message of `kind` whose payload is the parts one after the other.
  EChannelEnd
  Send(std::uint32_t kind,
       const std::vector<std::pair<const void *, std::size_t>> &parts,
       const WorkerDeadline &deadline = std::nullopt);
  EChannelEnd Send(std::uint32_t kind, const std::vector<std::uint8_t> &payload,
                   const WorkerDeadline &deadline = std::nullopt);

  // Waits until the next message begins to arrive (or the channel closes:
  // the read that follows tells); Done, TimedOut or Ending.
  EChannelEnd Await(const WorkerDeadline &deadline);

  // The head of the next message; the caller reads its payload with Read
  // after checking its length.
  EChannelEnd ReceiveHead(SWorkerMessageHead *head,
                          const WorkerDeadline &deadline = std::nullopt);
  // A whole message; Garbled, before anything is allocated, when its
  // payload is longer than maxLength.
  EChannelEnd Receive(std::uint32_t *kind, std::vector<std::uint8_t> *payload,
                      std::uint64_t maxLength,
                      const WorkerDeadline &deadline = std::nullopt);

private:
  // Waits until the socket is ready for `events`.
  EChannelEnd Wait(short events, const WorkerDeadline &deadline);

  int m_fd;
  bool m_askWaitHook;
};

// ---- The program side ----

// What a worker may take. The processor time is a hard limit of the
// process, per piece of work; over its life a worker may take
// kWorkerLifePieces times as much, after which it is replaced.
struct SWorkerLimits {
  // Address space beyond the worker's idle size, less what of it is
  // resident, so that its peak resident size stays within it; 0: none.
  std::uint64_t addressSpaceBytes = 0;
  unsigned cpuSeconds = 0; // 0: none
  // Wall-clock time a piece may take from when the worker is ready (and,
  // for a new worker, the time it may take to become ready); 0: none.
  std::chrono::milliseconds wallBackstop{0};

  bool operator==(const SWorkerLimits &) const = default;
};

inline constexpr unsigned kWorkerLifePieces = 4;

// Which worker to run: the program, its arguments after its name, the
// descriptor of its end of the channel, its limits.
struct SWorkerLaunch {
  std::string path;
  std::vector<std::string> arguments;
  int childFd = 3;
  SWorkerLimits limits;
  // The program serves forks (ServeWorkerForks): a CWorkerPool starts it
  // once and forks each worker from it, a fresh copy with the libraries
  // already loaded, a child of this process as a started worker is.
  bool forkServer = false;
};

class CContainedWorker {
public:
  CContainedWorker() = default;
  CContainedWorker(const CContainedWorker &) = delete;
  CContainedWorker &operator=(const CContainedWorker &) = delete;
  // Ends the worker (End).
  ~CContainedWorker();

  // Starts the worker unless one of the same launch runs (one that ended is
  // reaped first, one of another launch ended). Does not wait for it to be
  // ready. False, with the reason, when it cannot be started.
  bool Ensure(const SWorkerLaunch &launch, std::string *error);
  // True when a worker was started with the launch (its wall-clock backstop
  // aside), whether or not it still runs.
  bool Matches(const SWorkerLaunch &launch) const;
  // True while a started worker has not been seen to end.
  bool Running();

  // Before a piece of work: waits until the worker is ready (a worker that
  // spent its processor time for a life is replaced first), sets its
  // processor-time limit for the piece and gives the piece's wall-clock
  // deadline. Done, or how the wait ended: Closed (the worker ended; Reap
  // tells how), TimedOut, Ending or Garbled; the worker is ended on all but
  // Closed. Call after Ensure.
  EChannelEnd BeginPiece(WorkerDeadline *deadline, std::string *error);

  CWorkerChannel &Channel() { return m_channel; }
  pid_t ProcessId() const { return m_pid; }

  // Ends the worker's process group with SIGKILL and reaps the worker;
  // returns its wait status (0 without a worker).
  int End();
  // Sends the worker's process group SIGKILL without waiting: Running
  // reaps it once it ended, End waits for it.
  void Kill();
  // Takes over a worker a fork server made: a child of this process with
  // its end of the channel `channel`, started with `launch`.
  void Adopt(pid_t pid, int channel, const SWorkerLaunch &launch);
  // After its channel closed: waits a second for the worker to end (then
  // kills the group) and reaps it; returns its wait status.
  int Reap();

  // Workers started so far in this process, all kinds together.
  static unsigned Starts();

private:
  void Forget();

  pid_t m_pid = -1;
  bool m_ready = false;
  SWorkerLaunch m_launch;
  CWorkerChannel m_channel;
};

// Workers of one launch started ahead, so that a piece of work finds one
// ready, or nearly so, instead of waiting for a start (the exec, the
// loading of the worker's libraries): each is taken for one piece and
// never given another. The spares start while the piece they follow is
// worked on (Refill) and load on their own; a worker done with its piece
// is killed at once and reaped later (Retire). Destroying the pool ends
// every worker it holds and waits for each. Not thread-safe: its user
// holds a lock.
class CWorkerPool {
public:
  explicit CWorkerPool(unsigned spares) : m_spares(spares) {}
  CWorkerPool(const CWorkerPool &) = delete;
  CWorkerPool &operator=(const CWorkerPool &) = delete;
  ~CWorkerPool();

  // The oldest spare of the launch (spares of another launch are retired), or
  // a worker started now. Null, with the reason, when none can be started.
  std::unique_ptr<CContainedWorker> Take(const SWorkerLaunch &launch,
                                         std::string *error);
  // Starts workers of the launch until `spares` of it wait.
  void Refill(const SWorkerLaunch &launch);
  // Kills the worker now; it is reaped by a later call or the destructor.
  void Retire(std::unique_ptr<CContainedWorker> worker);

  // Workers this pool started so far.
  unsigned Starts() const { return m_starts; }
  unsigned Spares() const { return static_cast<unsigned>(m_ready.size()); }

private:
  void ReapRetired();
  // A new worker of the launch: started, or forked from the fork server.
  std::unique_ptr<CContainedWorker> Start(const SWorkerLaunch &launch,
                                          std::string *error);
  std::unique_ptr<CContainedWorker> Fork(const SWorkerLaunch &launch,
                                         std::string *error);

  CContainedWorker m_server;
  unsigned m_spares;
  unsigned m_starts = 0;
  std::deque<std::unique_ptr<CContainedWorker>> m_ready;
  std::vector<std::unique_ptr<CContainedWorker>> m_retired;
};

// Starts the program at `path` with `arguments` after its name as
// CContainedWorker::Ensure does, without waiting for it: its end of a
// fresh socket pair is its descriptor `childFd`. False, with the reason,
// when the pair or the process cannot be made.
struct SChildProcess {
  pid_t pid = -1;
  int channel = -1;
};
bool SpawnWithChannel(const std::string &path,
                      const std::vector<std::string> &arguments, int childFd,
                      const SWorkerLimits &limits, SChildProcess *child,
                      std::string *error);

// ---- The worker side ----

// A fork server's loop, after it loaded what its workers need and before
// it touched anything untrusted: answers each kWorkerForkRequest on
// `channelFd` with a fresh worker, a child of the server's parent
// (CLONE_PARENT) in a process group of its own, whose end of a new channel
// it passes along. Returns only in such a worker, with its channel at
// `channelFd`: the worker then contains itself (EnterWorkerContainment)
// and serves its piece. The server ends when its channel closes. It must
// be single-threaded.
void ServeWorkerForks(int channelFd);

// Contains the calling worker as the top of this file says, and sends
// kWorkerReadyMessage over `channelFd`. Call once, with the threads the
// worker needs already started. False, with the reason, when a step
// failed (the worker should then end).
bool EnterWorkerContainment(int channelFd, std::string *error);

} // namespace platform

#endif
