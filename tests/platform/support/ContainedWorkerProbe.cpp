// ContainedWorkerProbe.cpp: gv_contained_worker_probe, a contained worker
// that tries, on request, what its containment forbids and answers with the
// error it got, for the contained worker's tests.
//
// Its first argument names a file it opens for writing before it is
// contained; a second, "--fork-server", makes it a fork server whose
// workers do so. Requests (kinds of ProbeAction) have no payload; each answer
// is kind 0 with one word, the errno of the attempt (0: it succeeded). The
// first answer, to kProbeFacts, is the text of what it was started with.
#include "platform/childprocess.h"

#include <cerrno>
#include <csignal>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::atomic<std::uint64_t> g_spins{0};

enum ProbeAction : std::uint32_t {
  kProbeFacts = 1, // the environment, working folder and descriptors
  kProbeFork = 2,
  kProbeOpen = 3,  // open a file for reading
  kProbeWrite = 4, // write to the file opened before containment
  kProbeSpin = 5,  // take processor time until ended
  kProbeStall = 6, // stop reading for good
};

std::string Facts() {
  std::string facts = "environment:";
  for (char **entry = environ; *entry; ++entry)
    facts += std::string(" ") + *entry;
  char folder[4096] = {};
  facts += "\nfolder: ";
  facts += getcwd(folder, sizeof folder) ? folder : "?";
  facts += "\ndescriptors:";
  if (DIR *dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
        continue;
      facts += std::string(" ") + entry->d_name;
    }
    closedir(dir);
  }
  return facts;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--fork-server"))
    return 2;
  if (argc == 3)
    platform::ServeWorkerForks(3);
  const std::string facts = Facts();
  const int file = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The file-size limit is seen as EFBIG rather than as its signal.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string error;
  if (!platform::EnterWorkerContainment(3, &error))
    return 4;
  platform::CWorkerChannel channel(3, false);
  while (true) {
    std::uint32_t kind = 0;
    std::vector<std::uint8_t> payload;
    if (channel.Receive(&kind, &payload, 0) != platform::EChannelEnd::Done)
      _exit(0);
    std::int32_t result = 0;
    switch (kind) {
    case kProbeFacts: {
      const std::vector<std::uint8_t> text(facts.begin(), facts.end());
      channel.Send(0, text);
      continue;
    }
    case kProbeFork: {
      const pid_t pid = fork();
      if (pid == 0)
        _exit(0);
      result = pid < 0 ? errno : 0;
      if (pid > 0)
        waitpid(pid, nullptr, 0);
      break;
    }
    case kProbeOpen: {
      const int fd = open("/etc/hostname", O_RDONLY);
      result = fd < 0 ? errno : 0;
      break;
    }
    case kProbeWrite:
      result = file < 0 ? EBADF : write(file, "x", 1) < 0 ? errno : 0;
      break;
    case kProbeSpin:
      while (true)
        g_spins.fetch_add(1, std::memory_order_relaxed);
    case kProbeStall:
      while (true)
        sleep(1000);
    default:
      _exit(3);
    }
    channel.Send(0, {{&result, sizeof result}});
  }
}
