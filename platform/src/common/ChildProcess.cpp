// ChildProcess.cpp: helper processes started with a channel of their own.

#include "platform/childprocess.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace platform {

bool SpawnWithChannel(const std::string &path,
                      const std::vector<std::string> &arguments, int childFd,
                      SChildProcess *child, std::string *error) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  int childEnd = fds[1];
  // dup2 onto the same descriptor would keep its close-on-exec flag.
  if (childEnd == childFd) {
    childEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, childFd + 1);
    ::close(fds[1]);
    if (childEnd < 0) {
      *error = std::strerror(errno);
      ::close(fds[0]);
      return false;
    }
  }
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, childFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes,
                                    argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(childEnd);
  if (spawned != 0) {
    *error = path + ": " + std::strerror(spawned);
    ::close(fds[0]);
    return false;
  }
  child->pid = pid;
  child->channel = fds[0];
  return true;
}

} // namespace platform
