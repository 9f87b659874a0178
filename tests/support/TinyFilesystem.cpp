// TinyFilesystem.cpp: the child process, its namespace and its mount.
#include "tests/support/TinyFilesystem.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

namespace {

// Exit codes of the child besides 0.
constexpr int kCannotMount = 42;

} // namespace

// Forks a child that mounts a tmpfs only it can see, runs the body there and sends the resulting
// text back through a pipe. The exit code tells a refused mount from a finished run.
std::optional<std::string>
RunOnTinyFilesystem(const std::filesystem::path &folder, int kilobytes,
                    bool readOnly, const std::function<std::string()> &body) {
  std::filesystem::create_directories(folder);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return std::nullopt;
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0)
    return std::nullopt;
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    // Making the mounts private first keeps the new tmpfs from propagating back to the parent's
    // namespace.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0,
              options.c_str()) != 0)
      _exit(kCannotMount);
    const std::string text = body();
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n =
          write(pipeEnds[1], text.data() + written, text.size() - written);
      if (n <= 0)
        break;
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // The read loop ends only when every write end is closed, the parent's own copy included.
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  // Read to the end before waiting: a text larger than the pipe's capacity would block the child
  // while the parent waited for it.
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
    return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child process ended abnormally";
  return text;
}

} // namespace testsupport
