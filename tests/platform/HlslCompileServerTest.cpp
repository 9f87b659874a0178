// HlslCompileServerTest.cpp: the compile servers behind D3DCompile: one
// server for many compilations, include callbacks in the caller, crashes,
// hangs and deadlines, threads, a missing server, concurrent compilations
// on several servers, the servers' end with their process, and the cache
// of repeated compilations.
#include "tests/platform/HlslTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/compilecache.h"
#include "platform/src/hlsl/CompileCache.h"
#include "platform/src/hlsl/CompileServer.h"
#include "platform/testing.h"
#include "platform/waithook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using hlsltest::Compile;
using hlsltest::Compiled;
using hlsltest::RecordingInclude;

namespace {

const char kVertexShader[] =
    "cbuffer ConstantBuffer:register(b0){float4x4 World;};\n"
    "float4 Main(float3 p:POSITION0):SV_POSITION{return "
    "mul(float4(p,1),World);}\n";

const char kNestedIncludes[] =
    "#include \"a.hlsl\"\n"
    "#include <c.hlsl>\n"
    "float4 Main():SV_Target0{return FromA()+FromC();}\n";

// Programs that compile, fail, miss an include or warn, in each stage.
struct SProgram {
  const char *text;
  const char *profile;
};
const SProgram kPrograms[] = {
    {kVertexShader, "vs_5_0"},
    {kNestedIncludes, "ps_5_0"},
    {"float4 Main():SV_Target0{return undefinedThing;}\n", "ps_5_0"},
    {"#include \"missing.hlsl\"\nfloat4 Main():SV_Target0{return 0;}\n",
     "ps_4_0"},
    {"float4 Main(float4 p:SV_POSITION):SV_Target0{int x=1.5f;return p;}\n",
     "ps_5_0"},
    {"RWTexture2D<float> T;[numthreads(4,4,1)]void Main(uint3 "
     "i:SV_DispatchThreadID){T[i.xy]=i.x;}\n",
     "cs_5_0"}};

void ServeNestedIncludes(RecordingInclude &include) {
  include.files = {
      {"a.hlsl", "#include <b.hlsl>\nfloat4 FromA(){return FromB();}\n"},
      {"b.hlsl", "float4 FromB(){return float4(1,2,3,4);}\n"},
      {"c.hlsl", "#include \"d.hlsl\"\nfloat4 FromC(){return FromD();}\n"},
      {"d.hlsl", "float4 FromD(){return 1;}\n"}};
}

struct Child {
  pid_t pid = 0;
  std::string name;
  char state = '?';
};

// The child processes of this process, from /proc.
std::vector<Child> Children() {
  std::vector<Child> children;
  DIR *proc = opendir("/proc");
  if (!proc)
    return children;
  while (dirent *entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0)
      continue;
    // Another process may end while it is read.
    std::string text;
    try {
      std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
      text.assign(std::istreambuf_iterator<char>(file),
                  std::istreambuf_iterator<char>());
    } catch (const std::exception &) {
      continue;
    }
    // pid (name) state ppid ...; the name may hold spaces and brackets.
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::istringstream rest(text.substr(close + 1));
    char state = '?';
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid())
      children.push_back({pid, text.substr(open + 1, close - open - 1), state});
  }
  closedir(proc);
  return children;
}

pid_t ServerProcess() {
  for (const Child &child : Children())
    if (child.name == "gv_hlsl_server" && child.state != 'Z')
      return child.pid;
  return 0;
}

// Sends `signal` to the compile server; never to a process group, as
// kill(0, ...) would.
void SignalServer(int signal) {
  const pid_t server = ServerProcess();
  ASSERT_GT(server, 0) << "no compile server runs";
  kill(server, signal);
}

bool HasZombie() {
  for (const Child &child : Children())
    if (child.state == 'Z')
      return true;
  return false;
}

// Every compilation reaches a server: no cached results. Puts the compile
// settings back at the end of a test.
class HlslCompileServer : public ::testing::Test {
protected:
  void SetUp() override {
    m_cache = platform::testing::ShaderCompileCacheInUse();
    platform::testing::UseShaderCompileCache(false);
  }
  void TearDown() override {
    platform::testing::SetShaderCompileDeadline(30000);
    platform::testing::UseForkedShaderCompiler(false);
    platform::testing::UseShaderCompileCache(m_cache);
  }

private:
  bool m_cache = false;
};

TEST_F(HlslCompileServer, OneServerServesEveryCompilation) {
  const unsigned before = platform::testing::ShaderCompileServerStarts();
  for (int i = 0; i < 50; ++i) {
    const Compiled c = Compile(kVertexShader, "vs_5_0");
    ASSERT_EQ(c.hr, S_OK) << i << ": " << c.messages;
  }
  EXPECT_LE(platform::testing::ShaderCompileServerStarts() - before, 1u);
  EXPECT_GE(platform::testing::ShaderCompileServerStarts(), 1u);
  const std::vector<Child> children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].name, "gv_hlsl_server");
}

// The server is a contained worker (platform/childprocess.h): a
// system-call filter, no new privileges, no byte written to a file, and 10 s
// of processor time per compilation (30 s sanitized), four compilations'
// over its life.
TEST_F(HlslCompileServer, TheServerIsContained) {
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  const pid_t server = ServerProcess();
  ASSERT_GT(server, 0);
  const auto line = [&](const char *file, const std::string &start) {
    std::ifstream in("/proc/" + std::to_string(server) + "/" + file);
    std::string each;
    while (std::getline(in, each))
      if (each.compare(0, start.size(), start) == 0)
        return each.substr(start.size());
    return std::string();
  };
#if !defined(__SANITIZE_ADDRESS__)
  // A sanitized server, as these tests start, goes without the filter.
  EXPECT_EQ(line("status", "Seccomp:"), "\t2");
#endif
  EXPECT_EQ(line("status", "NoNewPrivs:"), "\t1");
  std::istringstream fileSize(line("limits", "Max file size"));
  std::istringstream cpu(line("limits", "Max cpu time"));
  std::string soft, hard;
  fileSize >> soft >> hard;
  EXPECT_EQ(soft + " " + hard, "0 0");
  unsigned cpuSoft = 0, cpuHard = 0;
  cpu >> cpuSoft >> cpuHard;
  EXPECT_GE(cpuSoft, platform::hlsl::kCompileProcessorSeconds);
  EXPECT_LE(cpuSoft, platform::hlsl::kCompileProcessorSeconds + 2);
  EXPECT_EQ(cpuHard, 4 * platform::hlsl::kCompileProcessorSeconds);
  EXPECT_EQ(getpgid(server), server);
}

// The server gives what the former per-compilation fork gave: the same
// bytes, the same messages, the same include calls in the same order.
TEST_F(HlslCompileServer, ServerAndForkedWorkerAgree) {
  for (const SProgram &c : kPrograms) {
    RecordingInclude onServer, forked;
    ServeNestedIncludes(onServer);
    ServeNestedIncludes(forked);
    const Compiled server =
        Compile(c.text, c.profile, nullptr, &onServer, "program.hlsl");
    platform::testing::UseForkedShaderCompiler(true);
    const Compiled fork =
        Compile(c.text, c.profile, nullptr, &forked, "program.hlsl");
    platform::testing::UseForkedShaderCompiler(false);
    EXPECT_EQ(server.hr, fork.hr) << c.text;
    EXPECT_EQ(server.code, fork.code) << c.text;
    EXPECT_EQ(server.messages, fork.messages) << c.text;
    EXPECT_EQ(onServer.events, forked.events) << c.text;
  }
}

TEST_F(HlslCompileServer, NestedIncludesOpenAndCloseInTheCaller) {
  RecordingInclude include;
  ServeNestedIncludes(include);
  const Compiled c = Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  ASSERT_EQ(c.hr, S_OK) << c.messages;
  ASSERT_EQ(include.opens.size(), 4u);
  EXPECT_EQ(include.opens[0].type, D3D_INCLUDE_LOCAL);
  EXPECT_EQ(include.opens[1].type, D3D_INCLUDE_SYSTEM);
  EXPECT_EQ(include.opens[1].parent, include.returned[0]);
  EXPECT_EQ(include.opens[2].type, D3D_INCLUDE_SYSTEM);
  EXPECT_EQ(include.opens[3].type, D3D_INCLUDE_LOCAL);
  EXPECT_EQ(include.opens[3].parent, include.returned[2]);
  EXPECT_EQ(include.closed.size(), 4u);
  // Every open comes before its close.
  for (const char *name : {"a.hlsl", "b.hlsl", "c.hlsl", "d.hlsl"}) {
    const auto &e = include.events;
    const auto open =
        std::find(e.begin(), e.end(), std::string("open ") + name);
    const auto close =
        std::find(e.begin(), e.end(), std::string("close ") + name);
    EXPECT_LT(open, close) << name;
  }
}

TEST_F(HlslCompileServer, CrashFailsOneCompilationAndTheNextStartsAServer) {
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  const unsigned starts = platform::testing::ShaderCompileServerStarts();
  platform::testing::CrashNextShaderCompilation();
  const Compiled crashed = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(crashed.hr, E_FAIL);
  EXPECT_EQ(crashed.messages,
            "memory: error: the HLSL compiler crashed (signal 11)\n");
  EXPECT_FALSE(HasZombie());
  EXPECT_EQ(ServerProcess(), 0);

  const Compiled next = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(next.hr, S_OK) << next.messages;
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), starts + 1);
  EXPECT_FALSE(HasZombie());
}

// A server that dies while an include is open: every include opened is
// closed, and the compilation reports the crash.
TEST_F(HlslCompileServer, IncludesOpenAtACrashAreClosed) {
  RecordingInclude include;
  ServeNestedIncludes(include);
  include.onOpen = [](const std::string &name) {
    if (name == "b.hlsl")
      SignalServer(SIGKILL);
  };
  const Compiled c = Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages,
            "memory: error: the HLSL compiler crashed (signal 9)\n");
  EXPECT_EQ(include.returned.size(), 2u);
  EXPECT_EQ(include.closed.size(), include.returned.size());
  EXPECT_FALSE(HasZombie());
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
}

TEST_F(HlslCompileServer, HangEndsAtTheDeadline) {
  platform::testing::SetShaderCompileDeadline(200);
  platform::testing::HangNextShaderCompilation();
  const auto start = std::chrono::steady_clock::now();
  const Compiled hung =
      Compile(kVertexShader, "vs_5_0", nullptr, nullptr, "hung.hlsl");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(hung.hr, E_FAIL);
  EXPECT_EQ(
      hung.messages,
      "hung.hlsl: error: the HLSL compiler did not finish within 200 ms\n");
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_FALSE(HasZombie());

  platform::testing::SetShaderCompileDeadline(30000);
  const Compiled next = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(next.hr, S_OK) << next.messages;
}

// A compilation waiting on the server asks the thread's wait hook every
// 20 ms: once it answers that the program is ending, the server is killed
// and the compilation fails with that reason, and the compilations that
// follow fail so at once, also those of other threads (workers compiling
// for the hook's thread), until the hook goes.
TEST_F(HlslCompileServer, WaitGivesUpOnceTheProgramIsEnding) {
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  int asked = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration ending{};
  const int owner = 0;
  platform::SetWaitHook(&owner, [&] {
    ++asked;
    const auto now = std::chrono::steady_clock::now() - start;
    if (now < std::chrono::milliseconds(300))
      return false;
    if (ending == std::chrono::steady_clock::duration::zero())
      ending = now;
    return true;
  });
  struct SRemove {
    const int *owner;
    ~SRemove() { platform::RemoveWaitHook(owner); }
  } remove{&owner};
  platform::testing::HangNextShaderCompilation();
  const Compiled hung =
      Compile(kVertexShader, "vs_5_0", nullptr, nullptr, "hung.hlsl");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(hung.hr, E_FAIL);
  EXPECT_EQ(hung.messages, "hung.hlsl: error: the shader was not compiled: "
                           "the program is ending\n");
  // Asked every 20 ms, the first time before the compilation, and given up
  // within a slice of the answer.
  EXPECT_GE(asked, 3); // fewer when the machine is busy
  EXPECT_LE(asked, 300 / 20 + 3);
  EXPECT_LT(took - ending, std::chrono::milliseconds(200));
  EXPECT_FALSE(HasZombie());

  const auto next = std::chrono::steady_clock::now();
  const Compiled refused = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(refused.messages,
            "memory: error: the shader was not compiled: the program is "
            "ending\n");
  EXPECT_LT(std::chrono::steady_clock::now() - next,
            std::chrono::milliseconds(100));
  std::thread([] {
    EXPECT_EQ(Compile(kVertexShader, "vs_5_0").messages,
              "memory: error: the shader was not compiled: the program is "
              "ending\n");
  }).join();
  platform::RemoveWaitHook(&owner);
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  std::thread([] {
    EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  }).join();
}

// A worker's compilation that hangs on the server gives up once the hook's
// thread, waiting for it, hears that the program is ending.
TEST_F(HlslCompileServer, AWorkerGivesUpWhenTheWaitingThreadHearsTheEnding) {
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  const auto start = std::chrono::steady_clock::now();
  const int owner = 0;
  platform::SetWaitHook(&owner, [&] {
    return std::chrono::steady_clock::now() - start >
           std::chrono::milliseconds(200);
  });
  platform::testing::HangNextShaderCompilation();
  std::future<Compiled> worker = std::async(std::launch::async, [] {
    return Compile(kVertexShader, "vs_5_0", nullptr, nullptr, "worker.hlsl");
  });
  platform::WaitAskingWaitHook(worker);
  const Compiled hung = worker.get();
  const auto took = std::chrono::steady_clock::now() - start;
  platform::RemoveWaitHook(&owner);
  EXPECT_EQ(hung.messages, "worker.hlsl: error: the shader was not "
                           "compiled: the program is ending\n");
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_FALSE(HasZombie());
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
}

TEST_F(HlslCompileServer, IncludesOpenAtTheDeadlineAreClosed) {
  // A running server: its start does not eat into the short deadline.
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  platform::testing::SetShaderCompileDeadline(300);
  RecordingInclude include;
  ServeNestedIncludes(include);
  include.onOpen = [](const std::string &name) {
    if (name == "d.hlsl")
      SignalServer(SIGSTOP);
  };
  const Compiled c = Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages,
            "memory: error: the HLSL compiler did not finish within 300 ms\n");
  EXPECT_EQ(include.returned.size(), 4u);
  EXPECT_EQ(include.closed.size(), 4u);
  EXPECT_FALSE(HasZombie());
  platform::testing::SetShaderCompileDeadline(30000);
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
}

// Other threads allocate and free while the compiler starts, restarts and
// runs; no compilation waits on a lock a fork could have copied.
void CompileWhileThreadsAllocate(bool crashHalfway) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&stop] {
      while (!stop.load()) {
        auto block =
            std::make_unique<std::vector<char>>(4096 + std::rand() % 4096);
        (*block)[0] = 1;
      }
    });
  int failed = 0;
  for (int i = 0; i < 100; ++i) {
    if (crashHalfway && i == 50) {
      platform::testing::CrashNextShaderCompilation();
      EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, E_FAIL);
    }
    const std::string text =
        std::string(kVertexShader) + "// " + std::to_string(i) + "\n";
    if (Compile(text, "vs_5_0").hr != S_OK)
      ++failed;
  }
  stop = true;
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(failed, 0);
}

TEST_F(HlslCompileServer, ThreadsRunWhileTheServerCompiles) {
  ASSERT_TRUE(Compile(kVertexShader, "vs_5_0").hr == S_OK);
  const unsigned starts = platform::testing::ShaderCompileServerStarts();
  CompileWhileThreadsAllocate(false);
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), starts);
}

TEST_F(HlslCompileServer, ThreadsRunWhileTheServerRestarts) {
  ASSERT_TRUE(Compile(kVertexShader, "vs_5_0").hr == S_OK);
  const unsigned starts = platform::testing::ShaderCompileServerStarts();
  CompileWhileThreadsAllocate(true);
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), starts + 1);
}

TEST_F(HlslCompileServer, MissingServerFailsAtOnceNamingThePath) {
  // Make sure no server from an earlier compilation is still running.
  platform::testing::CrashNextShaderCompilation();
  Compile(kVertexShader, "vs_5_0");
  const char *previous = std::getenv("GV_HLSL_SERVER");
  const std::string saved = previous ? previous : "";
  setenv("GV_HLSL_SERVER", "/nonexistent/gv_hlsl_server_missing", 1);
  const auto start = std::chrono::steady_clock::now();
  const Compiled c = Compile(kVertexShader, "vs_5_0");
  const auto took = std::chrono::steady_clock::now() - start;
  if (previous)
    setenv("GV_HLSL_SERVER", saved.c_str(), 1);
  else
    unsetenv("GV_HLSL_SERVER");
  EXPECT_EQ(c.hr, E_FAIL);
  EXPECT_EQ(c.messages,
            "memory: error: the HLSL compiler could not be started: "
            "/nonexistent/gv_hlsl_server_missing: No such file or directory\n");
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
}

TEST_F(HlslCompileServer, ForkedWorkerStillCompilesAndCrashes) {
  platform::testing::UseForkedShaderCompiler(true);
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  platform::testing::CrashNextShaderCompilation();
  const Compiled crashed = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(crashed.messages,
            "memory: error: the HLSL compiler crashed (signal 11)\n");
  platform::testing::SetShaderCompileDeadline(200);
  platform::testing::HangNextShaderCompilation();
  const Compiled hung = Compile(kVertexShader, "vs_5_0");
  EXPECT_EQ(hung.messages,
            "memory: error: the HLSL compiler did not finish within 200 ms\n");
}

bool ProcessGone(pid_t pid) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0)
      return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)),
                     std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() &&
        text[close + 2] == 'Z')
      return true; // ended, waiting for init to reap it
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Run in a child process by ServerEndsWithItsProcess: compiles, writes the
// server's process id to the file GV_SERVER_PID_FILE names, then ends as
// GV_END_BY says: "exit" returns normally, "kill" dies of SIGKILL.
TEST(HlslCompileServerChild, DISABLED_CompileThenEnd) {
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  std::ofstream(std::getenv("GV_SERVER_PID_FILE")) << ServerProcess() << "\n";
  if (std::string(std::getenv("GV_END_BY")) == "kill")
    raise(SIGKILL);
}

// Runs the disabled case HlslCompileServerChild.DISABLED_<name> in a child
// process of its own, with the extra environment entries, so that the
// servers it starts never meet the checks of one server. Every compilation
// of the child reaches a server (no cached results) unless `extra`, which
// comes first, turns the cache on. Returns the wait status.
int RunChildCase(const std::string &name,
                 const std::vector<std::string> &extra = {}) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
    return -1;
  std::vector<std::string> env = extra;
  env.push_back("GV_HLSL_COMPILE_CACHE=0");
  for (char **e = environ; *e; ++e)
    env.push_back(*e);
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=HlslCompileServerChild.DISABLED_" + name;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char *argv[] = {self, filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()) != 0)
    return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(HlslCompileServerChild, ServerEndsWithItsProcess) {
  for (const char *endBy : {"exit", "kill"}) {
    char pattern[] = "/tmp/gv_server_pid_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    RunChildCase("CompileThenEnd",
                 {std::string("GV_SERVER_PID_FILE=") + pattern,
                  std::string("GV_END_BY=") + endBy});
    pid_t server = 0;
    std::ifstream(pattern) >> server;
    unlink(pattern);
    ASSERT_GT(server, 0) << endBy;
    EXPECT_TRUE(ProcessGone(server)) << endBy;
  }
}

// A process that exits has ended its servers and waited for them: none is
// left behind for init to reap (this process stands in for init as the
// subreaper of its descendants; a server orphaned by the child's exit
// would become its child).
TEST(HlslCompileServerChild, ExitEndsAndWaitsForTheServers) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  char pattern[] = "/tmp/gv_server_pid_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  RunChildCase("CompileThenEnd", {std::string("GV_SERVER_PID_FILE=") + pattern,
                                  "GV_END_BY=exit"});
  pid_t server = 0;
  std::ifstream(pattern) >> server;
  unlink(pattern);
  int status = 0;
  errno = 0;
  const pid_t reaped = server > 0 ? waitpid(server, &status, 0) : 0;
  const int error = errno;
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_GT(server, 0);
  EXPECT_EQ(reaped, -1) << "the server outlived the process that started it";
  EXPECT_EQ(error, ECHILD);
}

// Programs that differ in their text, some of them failing.
std::vector<std::string> NumberedPrograms(int count) {
  std::vector<std::string> programs;
  for (int i = 0; i < count; ++i)
    programs.push_back(i % 5 == 4 ? "float4 Main():SV_Target0{return missing" +
                                        std::to_string(i) + ";}\n"
                                  : std::string(kVertexShader) + "// " +
                                        std::to_string(i) + "\n");
  return programs;
}

unsigned RunningServers() {
  unsigned count = 0;
  for (const Child &child : Children())
    count += child.name == "gv_hlsl_server" && child.state != 'Z';
  return count;
}

// The servers compilations may run on at once: one a processor, at least
// four.
unsigned MaxServers() {
  return std::clamp(std::thread::hardware_concurrency(), 4u, 32u);
}

// Compilations on eight threads give what the same compilations give one
// after another, on at most one server a processor (at least four).
TEST(HlslCompileServerChild, DISABLED_ConcurrentResultsEqualSerial) {
  const std::vector<std::string> programs = NumberedPrograms(40);
  std::vector<Compiled> serial;
  for (const std::string &program : programs)
    serial.push_back(Compile(program, "vs_5_0"));
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), 1u);

  std::vector<Compiled> concurrent(programs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < programs.size(); i = next++)
        concurrent[i] = Compile(programs[i], "vs_5_0");
    });
  for (std::thread &thread : threads)
    thread.join();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    EXPECT_EQ(concurrent[i].hr, serial[i].hr) << i;
    EXPECT_EQ(concurrent[i].code, serial[i].code) << i;
    EXPECT_EQ(concurrent[i].messages, serial[i].messages) << i;
  }
  EXPECT_LE(platform::testing::ShaderCompileServerStarts(), MaxServers());
  EXPECT_GE(platform::testing::ShaderCompileServerStarts(), 2u);
  EXPECT_LE(RunningServers(), MaxServers());
  EXPECT_FALSE(HasZombie());
}

// While one compilation waits in its include callback, another runs to its
// end; then the first finishes too.
TEST(HlslCompileServerChild, DISABLED_CompilationsOverlap) {
  std::promise<Compiled> otherDone;
  std::shared_future<Compiled> other = otherDone.get_future().share();
  std::thread otherThread;
  bool otherFinishedFirst = false;
  RecordingInclude include;
  ServeNestedIncludes(include);
  include.onOpen = [&](const std::string &name) {
    if (name != "b.hlsl")
      return;
    otherThread = std::thread([&otherDone] {
      otherDone.set_value(Compile(kVertexShader, "vs_5_0"));
    });
    otherFinishedFirst =
        other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  };
  const Compiled waiting =
      Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  otherThread.join();
  EXPECT_TRUE(otherFinishedFirst);
  EXPECT_EQ(waiting.hr, S_OK) << waiting.messages;
  EXPECT_EQ(other.get().hr, S_OK) << other.get().messages;
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), 2u);
}

// A server that crashes fails its own compilation only: the one running
// beside it on another server finishes.
TEST(HlslCompileServerChild, DISABLED_CrashFailsOnlyItsCompilation) {
  std::promise<void> inInclude, crashed;
  std::shared_future<void> crashDone = crashed.get_future().share();
  RecordingInclude include;
  ServeNestedIncludes(include);
  include.onOpen = [&](const std::string &name) {
    if (name != "b.hlsl")
      return;
    inInclude.set_value();
    crashDone.wait_for(std::chrono::seconds(20));
  };
  std::future<Compiled> running = std::async(std::launch::async, [&] {
    return Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  });
  inInclude.get_future().wait();
  platform::testing::CrashNextShaderCompilation();
  const Compiled crash = Compile(kVertexShader, "vs_5_0");
  crashed.set_value();
  const Compiled survivor = running.get();
  EXPECT_EQ(crash.hr, E_FAIL);
  EXPECT_EQ(crash.messages,
            "memory: error: the HLSL compiler crashed (signal 11)\n");
  EXPECT_EQ(survivor.hr, S_OK) << survivor.messages;
  EXPECT_EQ(include.closed.size(), include.returned.size());
  EXPECT_FALSE(HasZombie());
  EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
}

// A server started by a thread that has ended serves later compilations
// without a restart.
TEST(HlslCompileServerChild, DISABLED_ServerOutlivesTheThreadThatStartedIt) {
  std::thread([] {
    EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  }).join();
  const pid_t server = ServerProcess();
  ASSERT_GT(server, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Compile(kVertexShader, "vs_5_0").hr, S_OK);
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), 1u);
  EXPECT_EQ(ServerProcess(), server);
}

TEST(HlslCompileServerChild, ConcurrentCompilations) {
  for (const char *name :
       {"ConcurrentResultsEqualSerial", "CompilationsOverlap",
        "CrashFailsOnlyItsCompilation",
        "ServerOutlivesTheThreadThatStartedIt"}) {
    const int status = RunChildCase(name);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << name << ": wait status " << status;
  }
}

// Run in a child process by ProcessesShareTheDirectory: every program
// compiles from the directory the environment names, with no server.
TEST(HlslCompileServerChild, DISABLED_CompileFromTheCacheDirectory) {
  for (const SProgram &c : kPrograms) {
    RecordingInclude include;
    ServeNestedIncludes(include);
    Compile(c.text, c.profile, nullptr, &include, "p.hlsl");
    EXPECT_EQ(include.closed.size(), include.returned.size()) << c.text;
  }
  EXPECT_EQ(platform::testing::ShaderCompileServerStarts(), 0u);
}

// Compilations with the cache of repeated compilations in use, in memory
// only unless a test gives it a directory.
class HlslCompileCache : public ::testing::Test {
protected:
  void SetUp() override {
    m_cache = platform::testing::ShaderCompileCacheInUse();
    m_directory = platform::testing::ShaderCompileCacheDirectory();
    // Empty at the start: the first compilation of each text runs.
    platform::testing::UseShaderCompileCache(false);
    platform::testing::UseShaderCompileCache(true);
    platform::testing::UseShaderCompileCacheDirectory("");
  }
  void TearDown() override {
    platform::testing::UseShaderCompileCacheDirectory(m_directory);
    platform::testing::UseShaderCompileCache(m_cache);
  }

private:
  bool m_cache = false;
  std::string m_directory;
};

// A repeated compilation gives what the first gave, bytes, messages and
// include calls alike, and needs no server: here none can start.
TEST_F(HlslCompileCache, RepeatsGiveTheFirstResultWithoutAServer) {
  std::vector<Compiled> first;
  std::vector<std::vector<std::string>> firstEvents;
  for (const SProgram &c : kPrograms) {
    RecordingInclude include;
    ServeNestedIncludes(include);
    first.push_back(Compile(c.text, c.profile, nullptr, &include, "p.hlsl"));
    firstEvents.push_back(include.events);
  }
  // Ends the server; the next one would come from a path that does not
  // exist.
  platform::testing::CrashNextShaderCompilation();
  ASSERT_EQ(Compile(kVertexShader, "vs_5_0").hr, E_FAIL);
  const char *previous = std::getenv("GV_HLSL_SERVER");
  const std::string saved = previous ? previous : "";
  setenv("GV_HLSL_SERVER", "/nonexistent/gv_hlsl_server_missing", 1);
  for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
    const SProgram &c = kPrograms[i];
    RecordingInclude include;
    ServeNestedIncludes(include);
    const Compiled again =
        Compile(c.text, c.profile, nullptr, &include, "p.hlsl");
    EXPECT_EQ(again.hr, first[i].hr) << c.text;
    EXPECT_EQ(again.code, first[i].code) << c.text;
    EXPECT_EQ(again.messages, first[i].messages) << c.text;
    EXPECT_EQ(include.events, firstEvents[i]) << c.text;
  }
  // Another name is another request: it needs the server.
  const Compiled renamed =
      Compile(kVertexShader, "vs_5_0", nullptr, nullptr, "other.hlsl");
  if (previous)
    setenv("GV_HLSL_SERVER", saved.c_str(), 1);
  else
    unsetenv("GV_HLSL_SERVER");
  EXPECT_EQ(renamed.hr, E_FAIL);
  EXPECT_NE(renamed.messages.find("could not be started"), std::string::npos)
      << renamed.messages;
}

// An include file that now gives another text, or fails, makes the
// compilation run again; every file the check opened is closed.
TEST_F(HlslCompileCache, ChangedIncludesCompileAgain) {
  RecordingInclude include;
  ServeNestedIncludes(include);
  const Compiled first = Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
  ASSERT_EQ(first.hr, S_OK) << first.messages;

  RecordingInclude changed;
  ServeNestedIncludes(changed);
  changed.files[3].second = "float4 FromD(){return 2;}\n";
  const Compiled second = Compile(kNestedIncludes, "ps_5_0", nullptr, &changed);
  EXPECT_EQ(second.hr, S_OK) << second.messages;
  EXPECT_NE(second.code, first.code);
  EXPECT_EQ(changed.closed.size(), changed.returned.size());

  RecordingInclude missing;
  ServeNestedIncludes(missing);
  missing.files.pop_back();
  const Compiled third = Compile(kNestedIncludes, "ps_5_0", nullptr, &missing);
  EXPECT_EQ(third.hr, E_FAIL);
  EXPECT_FALSE(third.messages.empty());
  EXPECT_EQ(missing.closed.size(), missing.returned.size());
}

std::size_t FilesIn(const std::filesystem::path &directory) {
  std::error_code error;
  std::filesystem::directory_iterator files(directory, error);
  return error ? 0
               : std::size_t(std::distance(
                     files, std::filesystem::directory_iterator()));
}

// The results of one process serve another through the directory: a child
// process compiles every program without starting a server.
TEST_F(HlslCompileCache, ProcessesShareTheDirectory) {
  const testsupport::TempDir directory;
  platform::testing::UseShaderCompileCacheDirectory(directory.Path());
  for (const SProgram &c : kPrograms) {
    RecordingInclude include;
    ServeNestedIncludes(include);
    Compile(c.text, c.profile, nullptr, &include, "p.hlsl");
  }
  EXPECT_EQ(FilesIn(directory.Path()), std::size(kPrograms));
  const int status =
      RunChildCase("CompileFromTheCacheDirectory",
                   {"GV_HLSL_COMPILE_CACHE=1",
                    "GV_HLSL_COMPILE_CACHE_DIR=" + directory.Path().string()});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "wait status " << status;
}

// A directory that cannot be made or written leaves the cache in memory:
// compilations run and repeat as without one.
TEST_F(HlslCompileCache, WithoutAUsableDirectoryCompilationsRun) {
  const testsupport::TempDir scratch;
  std::ofstream(scratch.File("file")) << "not a directory\n";
  for (const std::string &directory :
       {scratch.File("file") + "/cache", std::string("/proc")}) {
    platform::testing::UseShaderCompileCacheDirectory(directory);
    for (int i = 0; i < 2; ++i) {
      const Compiled c = Compile(kVertexShader, "vs_5_0");
      EXPECT_EQ(c.hr, S_OK) << directory << ": " << c.messages;
      // The second time as another process: nothing in memory.
      platform::testing::UseShaderCompileCache(false);
      platform::testing::UseShaderCompileCache(true);
    }
  }
  EXPECT_EQ(FilesIn(scratch.Path()), 1u);
}

// Serves include texts by name and counts the files left open.
class CTableInclude : public platform::hlsl::IncludeHandler {
public:
  explicit CTableInclude(std::string text) : m_text(std::move(text)) {}
  bool Open(bool, const std::string &name, const void *, const void **data,
            std::size_t *size) override {
    if (name != "a.hlsl")
      return false;
    *data = m_text.data();
    *size = m_text.size();
    ++opened;
    return true;
  }
  void Close(const void *) override { --opened; }
  int opened = 0;

private:
  std::string m_text;
};

// The include traffic of a compilation that opened "a.hlsl" with `text`.
std::vector<platform::hlsl::SIncludeEvent> OpenedA(const std::string &text) {
  platform::hlsl::SIncludeEvent open, close;
  open.name = "a.hlsl";
  open.opened = true;
  open.text = text;
  close.open = false;
  close.of = 0;
  return {open, close};
}

// Two cache objects on one directory share an entry; a changed include, a
// rebuilt compiler or a damaged file misses, and the compilation that
// follows rewrites the file for the next reader.
TEST_F(HlslCompileCache, DirectoryEntriesAreSharedAndDamagedOnesMiss) {
  namespace fs = std::filesystem;
  using platform::hlsl::CCompileCache;
  using platform::hlsl::CompileResult;
  const std::string key = "request", include = "float4 A(){return 1;}\n";
  CompileResult stored;
  stored.succeeded = true;
  stored.bytecode = {1, 2, 3, 4, 5, 6, 7, 8};
  stored.messages = "p.hlsl(1,1): warning: something\n";

  // Replaces the file with that of another key under the same compiler.
  const auto otherKeys = [&](const fs::path &entry) {
    const testsupport::TempDir other;
    CCompileCache cache;
    cache.UseDirectory(other.Path(), "server 1");
    cache.Store("another request", OpenedA(include), stored);
    fs::copy_file(fs::directory_iterator(other.Path())->path(), entry,
                  fs::copy_options::overwrite_existing);
  };
  const auto resize = [](double fraction) {
    return [fraction](const fs::path &entry) {
      fs::resize_file(entry, std::size_t(fs::file_size(entry) * fraction));
    };
  };
  // Changes a byte of the program, which still parses.
  const auto flip = [&](const fs::path &entry) {
    std::fstream file(entry, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file),
                            std::istreambuf_iterator<char>()};
    const std::size_t at =
        bytes.find(std::string(stored.bytecode.begin(), stored.bytecode.end()));
    ASSERT_NE(at, std::string::npos);
    file.clear();
    file.seekp(std::streamoff(at + 3));
    file.put(static_cast<char>(bytes[at + 3] ^ 0x10));
  };
  struct SCase {
    const char *name;
    std::function<void(const fs::path &)> damage;
    std::string include;
    const char *compiler;
    bool found;
  };
  const SCase cases[] = {
      {"intact", nullptr, include, "server 1", true},
      {"changed include", nullptr, "float4 A(){return 2;}\n", "server 1",
       false},
      {"rebuilt compiler", nullptr, include, "server 2", false},
      {"truncated", resize(0.5), include, "server 1", false},
      {"empty", resize(0), include, "server 1", false},
      {"corrupt", flip, include, "server 1", false},
      {"another key's", otherKeys, include, "server 1", false}};
  for (const SCase &c : cases) {
    const testsupport::TempDir directory;
    CCompileCache writer;
    writer.UseDirectory(directory.Path(), "server 1");
    writer.Store(key, OpenedA(include), stored);
    ASSERT_EQ(FilesIn(directory.Path()), 1u) << c.name;
    if (c.damage)
      c.damage(fs::directory_iterator(directory.Path())->path());

    CCompileCache reader;
    reader.UseDirectory(directory.Path(), c.compiler);
    CTableInclude served(c.include);
    CompileResult found;
    EXPECT_EQ(reader.Find(key, &served, &found), c.found) << c.name;
    EXPECT_EQ(served.opened, 0) << c.name;
    if (c.found) {
      EXPECT_EQ(found.succeeded, stored.succeeded);
      EXPECT_EQ(found.bytecode, stored.bytecode);
      EXPECT_EQ(found.messages, stored.messages);
      continue;
    }
    CompileResult again = stored;
    again.bytecode.push_back(9);
    reader.Store(key, OpenedA(c.include), again);
    CCompileCache next;
    next.UseDirectory(directory.Path(), c.compiler);
    CTableInclude servedAgain(c.include);
    EXPECT_TRUE(next.Find(key, &servedAgain, &found)) << c.name;
    EXPECT_EQ(found.bytecode, again.bytecode) << c.name;
    EXPECT_EQ(FilesIn(directory.Path()), 1u) << c.name;
  }
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// A copy of the compile server at `to`, with one byte of its build id
// changed when `otherBuild`: the same program built from other code.
void CopyServer(const std::filesystem::path &to, bool otherBuild) {
  namespace fs = std::filesystem;
  const std::string server = platform::hlsl::CCompileServer::Path();
  fs::create_directories(to.parent_path());
  fs::copy_file(server, to, fs::copy_options::overwrite_existing);
  if (!otherBuild)
    return;
  const std::string identity = platform::hlsl::CompilerBuildIdentity(server);
  ASSERT_EQ(identity.rfind("build-id ", 0), 0u) << identity;
  std::string id;
  for (std::size_t i = 9; i + 1 < identity.size(); i += 2)
    id.push_back(
        static_cast<char>(std::stoi(identity.substr(i, 2), nullptr, 16)));
  std::string bytes = ReadFile(to);
  const std::size_t at = bytes.find(std::string("GNU\0", 4) + id);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = static_cast<char>(bytes[at + 4] ^ 0x5a);
  std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(to, fs::perms::owner_all);
}

// The compiler's identity is its build: a copy elsewhere, younger, is the
// same compiler; a binary of another build is another, even with the same
// path, size, inode and modification time; a file without a build id is
// named by its contents.
TEST_F(HlslCompileCache, TheCompilerIsNamedByItsBuild) {
  namespace fs = std::filesystem;
  using platform::hlsl::CompilerBuildIdentity;
  const testsupport::TempDir scratch;
  const fs::path copy = scratch.Path() / "a" / "server";
  CopyServer(copy, false);
  const std::string original =
      CompilerBuildIdentity(platform::hlsl::CCompileServer::Path());
  EXPECT_EQ(CompilerBuildIdentity(copy.string()), original);

  // Changed in place, its time put back: only the contents tell.
  const fs::file_time_type time = fs::last_write_time(copy);
  {
    const testsupport::TempDir other;
    CopyServer(other.Path() / "server", true);
    const std::string rebuilt = ReadFile(other.Path() / "server");
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.write(rebuilt.data(), std::streamsize(rebuilt.size()));
  }
  fs::last_write_time(copy, time);
  const std::string changed = CompilerBuildIdentity(copy.string());
  EXPECT_EQ(changed.rfind("build-id ", 0), 0u) << changed;
  EXPECT_NE(changed, original);

  const fs::path plain = scratch.Path() / "plain";
  std::ofstream(plain, std::ios::binary) << "not an ELF file";
  const std::string named = CompilerBuildIdentity(plain.string());
  EXPECT_EQ(named.rfind("sha1 ", 0), 0u) << named;
  std::ofstream(plain, std::ios::binary) << "not an ELF file!";
  EXPECT_NE(CompilerBuildIdentity(plain.string()), named);
  EXPECT_EQ(CompilerBuildIdentity((scratch.Path() / "missing").string()), "");
}

// Through D3DCompile with a cache directory, as a program keeps it between
// runs (each run here a cache emptied in memory): the same build of the
// compiler elsewhere finds the entry, another build of it misses and
// rewrites it, as does a damaged entry; a changed include misses.
TEST_F(HlslCompileCache, RunsOfAnotherCompilerOrWithDamagedFilesCompileAgain) {
  namespace fs = std::filesystem;
  const testsupport::TempDir scratch;
  const fs::path directory = scratch.Path() / "cache";
  const char *previous = std::getenv("GV_HLSL_SERVER");
  const std::string saved = previous ? previous : "";
  CopyServer(scratch.Path() / "a" / "gv_hlsl_server", false);
  CopyServer(scratch.Path() / "b" / "gv_hlsl_server", false);
  CopyServer(scratch.Path() / "c" / "gv_hlsl_server", true);
  // A run of the program with the server of `build`: the file of the entry
  // afterwards.
  const auto run = [&](const char *build, RecordingInclude &include,
                       Compiled *compiled) {
    const std::string server =
        (scratch.Path() / build / "gv_hlsl_server").string();
    setenv("GV_HLSL_SERVER", server.c_str(), 1);
    platform::testing::UseShaderCompileCache(false);
    platform::testing::UseShaderCompileCache(true);
    platform::testing::UseShaderCompileCacheDirectory(directory.string());
    *compiled = Compile(kNestedIncludes, "ps_5_0", nullptr, &include);
    EXPECT_EQ(FilesIn(directory), 1u) << build;
    return ReadFile(fs::directory_iterator(directory)->path());
  };
  RecordingInclude include;
  ServeNestedIncludes(include);
  Compiled first, again;
  const std::string written = run("a", include, &first);
  ASSERT_EQ(first.hr, S_OK) << first.messages;
  const std::string identityA = platform::hlsl::CompilerBuildIdentity(
      (scratch.Path() / "a" / "gv_hlsl_server").string());
  const std::string identityC = platform::hlsl::CompilerBuildIdentity(
      (scratch.Path() / "c" / "gv_hlsl_server").string());
  EXPECT_NE(written.find(identityA), std::string::npos);

  // The same build elsewhere: found, the file as it was.
  RecordingInclude same;
  ServeNestedIncludes(same);
  EXPECT_EQ(run("b", same, &again), written);
  EXPECT_EQ(again.code, first.code);

  // Another build: compiled again, the entry now of that build.
  RecordingInclude rebuilt;
  ServeNestedIncludes(rebuilt);
  const std::string ofC = run("c", rebuilt, &again);
  EXPECT_EQ(again.hr, S_OK) << again.messages;
  EXPECT_EQ(ofC.find(identityA), std::string::npos);
  EXPECT_NE(ofC.find(identityC), std::string::npos);

  // A damaged entry: compiled again and rewritten whole.
  const fs::path entry = fs::directory_iterator(directory)->path();
  fs::resize_file(entry, fs::file_size(entry) / 2);
  RecordingInclude damaged;
  ServeNestedIncludes(damaged);
  EXPECT_EQ(run("c", damaged, &again), ofC);
  EXPECT_EQ(again.code, first.code);

  // A changed include: compiled again, other code.
  RecordingInclude changed;
  ServeNestedIncludes(changed);
  changed.files[3].second = "float4 FromD(){return 2;}\n";
  EXPECT_NE(run("c", changed, &again), ofC);
  EXPECT_EQ(again.hr, S_OK) << again.messages;
  EXPECT_NE(again.code, first.code);
  if (previous)
    setenv("GV_HLSL_SERVER", saved.c_str(), 1);
  else
    unsetenv("GV_HLSL_SERVER");
}

// The directory keeps about its capacity: the entries used least recently
// go first, an entry read counts as used.
TEST_F(HlslCompileCache, TheDirectoryStaysWithinItsCapacity) {
  namespace fs = std::filesystem;
  using platform::hlsl::CCompileCache;
  using platform::hlsl::CompileResult;
  const testsupport::TempDir directory;
  CompileResult stored;
  stored.succeeded = true;
  stored.bytecode.assign(1000, 7);
  const auto total = [&] {
    std::uintmax_t bytes = 0;
    for (const auto &file : fs::directory_iterator(directory.Path()))
      bytes += file.file_size();
    return bytes;
  };
  CCompileCache writer;
  writer.UseDirectory(directory.Path(), "server 1", 10000);
  CTableInclude none("");
  for (int i = 0; i < 30; ++i) {
    writer.Store("request " + std::to_string(i), {}, stored);
    // A process looks after every eighth of the capacity it wrote.
    EXPECT_LE(total(), 10000u + 10000u / 8 + 1200u) << i;
    // The first entry is read after each write, by another process.
    CCompileCache reader;
    reader.UseDirectory(directory.Path(), "server 1", 10000);
    CompileResult found;
    EXPECT_TRUE(reader.Find("request 0", &none, &found)) << i;
    EXPECT_TRUE(reader.Find("request " + std::to_string(i), &none, &found))
        << i;
    // The clock's steps between the writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(FilesIn(directory.Path()), 5u);
}

// Two threads that ask for the same compilation at once compile it once:
// the second waits for the first's result (asking for its includes only
// to check that they give the same texts) and gets the same code.
TEST_F(HlslCompileCache, ARequestInFlightIsCompiledOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> opened;
  RecordingInclude first;
  ServeNestedIncludes(first);
  bool signalled = false;
  first.onOpen = [&](const std::string &) {
    if (signalled)
      return;
    signalled = true;
    opened.set_value();
    released.wait();
  };
  std::future<Compiled> firstDone = std::async(std::launch::async, [&] {
    return Compile(kNestedIncludes, "ps_5_0", nullptr, &first);
  });
  opened.get_future().wait();
  RecordingInclude second;
  ServeNestedIncludes(second);
  std::atomic<bool> firstFinished{false};
  std::atomic<bool> openedEarly{false};
  second.onOpen = [&](const std::string &) {
    if (!firstFinished)
      openedEarly = true;
  };
  std::future<Compiled> secondDone = std::async(std::launch::async, [&] {
    return Compile(kNestedIncludes, "ps_5_0", nullptr, &second);
  });
  // Time for the second to compile on a server of its own, were it to.
  EXPECT_EQ(secondDone.wait_for(std::chrono::milliseconds(500)),
            std::future_status::timeout);
  firstFinished = true;
  release.set_value();
  const Compiled a = firstDone.get();
  const Compiled b = secondDone.get();
  EXPECT_FALSE(openedEarly);
  EXPECT_EQ(a.hr, S_OK) << a.messages;
  EXPECT_EQ(b.code, a.code);
  EXPECT_EQ(second.events, first.events);
}

} // namespace
