// childprocess.h: starting a helper process that talks to this one over a
// socket pair, as the HLSL compile server and the image decoder do.
#ifndef GV_PLATFORM_CHILDPROCESS_H
#define GV_PLATFORM_CHILDPROCESS_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// A started helper: its process and this process's end of its channel.
struct SChildProcess {
  pid_t pid = -1;
  int channel = -1;
};

// Starts the program at `path` with `arguments` after its name, this
// process's environment (so that sanitizer options reach it) and its
// signals unblocked whatever the calling thread blocks. The helper's end
// of a fresh socket pair is its descriptor `childFd`; no other descriptor
// of this process reaches it. False, with the reason, when the pair or the
// process cannot be made.
bool SpawnWithChannel(const std::string &path,
                      const std::vector<std::string> &arguments, int childFd,
                      SChildProcess *child, std::string *error);

} // namespace platform

#endif
