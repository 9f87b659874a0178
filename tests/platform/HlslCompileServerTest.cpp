// HlslCompileServerTest.cpp: the compile servers behind D3DCompile: one
// server for many compilations, include callbacks in the caller, crashes,
// hangs and deadlines, threads, a missing server, concurrent compilations
// on several servers, the servers' end with their process, and the cache
// of repeated compilations.
#include "tests/platform/HlslTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/compilecache.h"
#include "platform/src/hlsl/CompileCache.h"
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
// of processor time per compilation, four compilations' over its life.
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
  EXPECT_GE(cpuSoft, 10u);
  EXPECT_LE(cpuSoft, 12u);
  EXPECT_EQ(cpuHard, 40u);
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

// Compilations on eight threads give what the same compilations give one
// after another, on at most four servers.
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
  EXPECT_LE(platform::testing::ShaderCompileServerStarts(), 4u);
  EXPECT_GE(platform::testing::ShaderCompileServerStarts(), 2u);
  EXPECT_LE(RunningServers(), 4u);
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

} // namespace
