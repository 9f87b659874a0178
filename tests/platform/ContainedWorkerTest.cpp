// ContainedWorkerTest.cpp: a contained worker starts with nothing of the
// program's but its channel, is refused what its limits and filter forbid,
// and its channel gives up on a worker that stops reading or answers more
// than asked, answering the wait hook meanwhile.
#include "platform/childprocess.h"
#include "platform/waithook.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::EChannelEnd;

// A message without payload.
const std::vector<std::uint8_t> kNothing;
using namespace std::chrono;

// The probe's requests (tests/platform/support/ContainedWorkerProbe.cpp).
enum : std::uint32_t {
  kProbeFacts = 1,
  kProbeFork = 2,
  kProbeOpen = 3,
  kProbeWrite = 4,
  kProbeSpin = 5,
  kProbeStall = 6,
};

// Each test runs with workers started one by one and with workers forked
// from a fork server, through a pool (kept by the fixture).
class ContainedWorkers : public testsupport::TempDirTest,
                         public ::testing::WithParamInterface<bool> {
protected:
  platform::SWorkerLaunch Launch(unsigned cpuSeconds = 2) const {
    platform::SWorkerLaunch launch;
    launch.path = GV_CONTAINED_WORKER_PROBE;
    launch.arguments = {Dir().File("written")};
    if (GetParam()) {
      launch.arguments.push_back("--fork-server");
      launch.forkServer = true;
    }
    launch.limits.addressSpaceBytes = std::uint64_t{64} << 20;
    launch.limits.cpuSeconds = cpuSeconds;
    launch.limits.wallBackstop = milliseconds(20000);
    return launch;
  }

  // Starts (or forks) the probe and waits until it is ready.
  void Start(std::unique_ptr<platform::CContainedWorker> &worker,
             unsigned cpuSeconds = 2) {
    std::string error;
    worker = m_pool.Take(Launch(cpuSeconds), &error);
    ASSERT_TRUE(worker) << error;
    ASSERT_EQ(worker->BeginPiece(&m_deadline, &error), EChannelEnd::Done)
        << error;
  }
  platform::CWorkerPool m_pool{0};

  // The errno of the probe's attempt at `action`.
  int Try(platform::CContainedWorker &worker, std::uint32_t action) {
    EXPECT_EQ(worker.Channel().Send(action, kNothing, m_deadline),
              EChannelEnd::Done);
    std::uint32_t kind = 1;
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(worker.Channel().Receive(&kind, &answer, 4, m_deadline),
              EChannelEnd::Done);
    std::int32_t result = -1;
    if (answer.size() == sizeof result)
      std::memcpy(&result, answer.data(), sizeof result);
    return result;
  }

  // A line of the worker's /proc status or limits file, by its start.
  static std::string ProcLine(pid_t pid, const char *file,
                              const std::string &start) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, start.size(), start) == 0)
        return line;
    return "";
  }

  // The soft and hard values of a limit of the worker, "soft hard".
  static std::string Limit(pid_t pid, const std::string &name) {
    std::istringstream line(ProcLine(pid, "limits", name).substr(name.size()));
    std::string soft, hard;
    line >> soft >> hard;
    return soft + " " + hard;
  }

  platform::WorkerDeadline m_deadline;
};

TEST_P(ContainedWorkers, StartWithNothingOfTheProgramButTheirChannel) {
  // A descriptor left open across exec and variables of the caller's.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(setenv("MALLOC_TOP_PAD_", "1073741824", 1), 0);
  std::unique_ptr<platform::CContainedWorker> worker;
  Start(worker);
  ASSERT_TRUE(worker);
  ::close(leaked);
  unsetenv("MALLOC_TOP_PAD_");
  ASSERT_EQ(worker->Channel().Send(kProbeFacts, kNothing, m_deadline),
            EChannelEnd::Done);
  std::uint32_t kind = 1;
  std::vector<std::uint8_t> text;
  ASSERT_EQ(worker->Channel().Receive(&kind, &text, 1 << 16, m_deadline),
            EChannelEnd::Done);
  const std::string facts(text.begin(), text.end());
  // The sanitizers' options pass, and the budget.
  EXPECT_EQ(facts.find("MALLOC_TOP_PAD_"), std::string::npos) << facts;
  EXPECT_NE(facts.find("GV_WORKER_ADDRESS_SPACE=67108864"), std::string::npos)
      << facts;
  EXPECT_NE(facts.find("\nfolder: /\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("\ndescriptors: 0 1 2 3"), std::string::npos) << facts;
  EXPECT_EQ(facts.substr(facts.rfind(' ')), " 3") << facts;
  // A child of this process (a forked one too), in a process group of its
  // own, no new privileges, a filter, and the limits.
  EXPECT_EQ(ProcLine(worker->ProcessId(), "status", "PPid:"),
            "PPid:\t" + std::to_string(::getpid()));
  EXPECT_EQ(::getpgid(worker->ProcessId()), worker->ProcessId());
  EXPECT_EQ(ProcLine(worker->ProcessId(), "status", "NoNewPrivs:"),
            "NoNewPrivs:\t1");
  EXPECT_EQ(ProcLine(worker->ProcessId(), "status", "Seccomp:"), "Seccomp:\t2");
  for (const char *limit :
       {"Max file size", "Max processes", "Max core file size"})
    EXPECT_EQ(Limit(worker->ProcessId(), limit), "0 0") << limit;
  // Processor time: the piece's two seconds (and what it took to start),
  // four pieces' over its life.
  const std::string cpu = Limit(worker->ProcessId(), "Max cpu time");
  EXPECT_TRUE(cpu == "2 8" || cpu == "3 8") << cpu;
}

TEST_P(ContainedWorkers, AreRefusedWhatTheirLimitsAndFilterForbid) {
  std::unique_ptr<platform::CContainedWorker> worker;
  Start(worker);
  ASSERT_TRUE(worker);
  EXPECT_EQ(Try(*worker, kProbeFork), EPERM);
  EXPECT_EQ(Try(*worker, kProbeOpen), EPERM);
  EXPECT_EQ(Try(*worker, kProbeWrite), EFBIG);
  std::ifstream written(Dir().File("written"), std::ios::ate);
  EXPECT_EQ(written.tellg(), 0);
  // Processor time beyond the piece's second (two, as it started within
  // one) ends the worker, however long the machine takes to give it.
  std::unique_ptr<platform::CContainedWorker> spinner;
  Start(spinner, 1);
  ASSERT_TRUE(spinner);
  ASSERT_EQ(spinner->Channel().Send(kProbeSpin, kNothing, m_deadline),
            EChannelEnd::Done);
  platform::SWorkerMessageHead head;
  EXPECT_EQ(spinner->Channel().ReceiveHead(&head, m_deadline),
            EChannelEnd::Closed);
  const int status = spinner->Reap();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) << status;
}

TEST_P(ContainedWorkers, AWorkerThatStopsReadingOrOverstatesIsGivenUp) {
  std::unique_ptr<platform::CContainedWorker> worker;
  Start(worker);
  ASSERT_TRUE(worker);
  ASSERT_EQ(worker->Channel().Send(kProbeStall, kNothing, m_deadline),
            EChannelEnd::Done);
  // 64 MiB do not fit in the socket's buffers.
  const std::vector<std::uint8_t> big(std::size_t{64} << 20);
  auto start = steady_clock::now();
  EXPECT_EQ(worker->Channel().Send(7, big, start + milliseconds(200)),
            EChannelEnd::TimedOut);
  EXPECT_LT(duration<double>(steady_clock::now() - start).count(), 0.5);
  // The wait hook is asked every 20 ms and heard at once, sending and
  // receiving.
  for (const bool sending : {true, false}) {
    SCOPED_TRACE(sending ? "sending" : "receiving");
    std::vector<steady_clock::time_point> calls;
    int owner = 0;
    platform::SetWaitHook(&owner, [&] {
      calls.push_back(steady_clock::now());
      return calls.size() == 10;
    });
    start = steady_clock::now();
    platform::SWorkerMessageHead head;
    const EChannelEnd end =
        sending ? worker->Channel().Send(7, big, m_deadline)
                : worker->Channel().ReceiveHead(&head, m_deadline);
    const auto ended = steady_clock::now();
    platform::RemoveWaitHook(&owner);
    EXPECT_EQ(end, EChannelEnd::Ending);
    ASSERT_EQ(calls.size(), 10u);
    // 20 ms apart, give or take what a busy machine adds.
    const double apart =
        duration<double>(calls.back() - calls.front()).count() / 9;
    EXPECT_GE(apart, 0.018);
    EXPECT_LT(apart, 0.05);
    EXPECT_LT(duration<double>(ended - calls.back()).count(), 0.02);
  }
  worker->End();
  EXPECT_FALSE(worker->Running());
}

INSTANTIATE_TEST_SUITE_P(StartedOrForked, ContainedWorkers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Forked"
                                                         : "Started");
                         });

TEST(WorkerChannels, AMessageLongerThanAllowedIsRefusedBeforeItsPayload) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  platform::CWorkerChannel sender(fds[0], false);
  platform::CWorkerChannel receiver(fds[1], true);
  // A head stating 4 GiB with nothing behind it.
  const platform::SWorkerMessageHead head{2, 0, std::uint64_t{1} << 32};
  ASSERT_EQ(sender.Write(&head, sizeof head), EChannelEnd::Done);
  std::uint32_t kind = 0;
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(receiver.Receive(&kind, &payload, 1 << 20,
                             steady_clock::now() + seconds(1)),
            EChannelEnd::Garbled);
  EXPECT_EQ(payload.capacity(), 0u);
  ::close(fds[0]);
  EXPECT_EQ(receiver.Receive(&kind, &payload, 1 << 20,
                             steady_clock::now() + seconds(1)),
            EChannelEnd::Closed);
  ::close(fds[1]);
}

// The workers' allocation checks replace malloc and free in the worker
// programs; the engine library leaves the program's allocator alone.
TEST(WorkerAllocationChecks, StayOutOfTheEngineLibrary) {
  Dl_info engine{};
  ASSERT_TRUE(
      dladdr(reinterpret_cast<void *>(&platform::CallWaitHook), &engine));
  // The symbols the library defines, as the dynamic linker sees them.
  const std::string command = std::string("nm -D --defined-only '") +
                              engine.dli_fname + "' 2>/dev/null";
  std::FILE *symbols = ::popen(command.c_str(), "r");
  ASSERT_TRUE(symbols);
  std::vector<std::string> defined;
  char line[4096];
  while (std::fgets(line, sizeof line, symbols)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name)
      defined.push_back(name);
  }
  ::pclose(symbols);
  ASSERT_GT(defined.size(), 1000u) << engine.dli_fname;
  for (const char *name :
       {"malloc", "free", "calloc", "realloc", "posix_memalign"})
    EXPECT_EQ(std::count(defined.begin(), defined.end(), name), 0) << name;
}

} // namespace
